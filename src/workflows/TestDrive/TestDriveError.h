#pragma once

#include "core/Error.h"

namespace quillmot {

// Why a test drive ends without text, in the words the wizard shows under its step.
class TestDriveError : public Error {
public:
    enum class Kind { recordingBusy, recordingTooShort, helperMissing, likelySilence };

    explicit TestDriveError(Kind kind);
    Kind kind() const { return m_kind; }

    static QString messageFor(Kind kind);

private:
    Kind m_kind;
};

} // namespace quillmot
