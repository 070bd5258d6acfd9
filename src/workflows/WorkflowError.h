#pragma once

#include "core/Error.h"

namespace quillmot {

// Why the application controller refused a request before any model call: the input was blank,
// or another request of the same kind still holds the slot it needs.
class WorkflowError : public Error {
public:
    enum class Kind {
        emptyInput,
        recordingBusy,
        testDriveHelperMissing,
        testDriveRecordingTooShort,
        testDriveLikelySilence,
        // A second prompt generation while one still runs: dropped, and said so, so that the
        // window that asked goes back to ready instead of waiting for a result that never comes.
        promptGenerationBusy,
    };

    explicit WorkflowError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    static QString messageFor(Kind kind);

    friend bool operator==(const WorkflowError &a, const WorkflowError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace quillmot
