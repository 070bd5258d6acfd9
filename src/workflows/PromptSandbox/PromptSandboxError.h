#pragma once

#include "core/Error.h"

namespace quillmot {

// Why a sandbox run did not start. Nothing was sent and nothing recorded; the caller shows the
// message where the run was asked for.
class PromptSandboxError : public Error {
public:
    enum class Kind {
        emptyInput, // the source text or the prompt is blank
        busy, // another run holds the processing task
    };

    // "The selected input was empty"
    static PromptSandboxError emptyInput();
    // "Another run is in progress"
    static PromptSandboxError busy();

    Kind kind() const noexcept { return m_kind; }

private:
    PromptSandboxError(Kind kind, QString message)
        : Error(std::move(message))
        , m_kind(kind)
    {
    }

    Kind m_kind;
};

} // namespace quillmot
