/*
 * Gives each refusal kind its fixed sentence, which becomes the base error's message, while the
 * kind is kept for comparison.
 */
#include "workflows/WorkflowError.h"

namespace quillmot {

using namespace Qt::StringLiterals;

WorkflowError::WorkflowError(Kind kind)
    : Error(messageFor(kind))
    , m_kind(kind)
{
}

// Static because the constructor calls it for the base class, before m_kind is set.
QString WorkflowError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::emptyInput:
        return u"The selected input was empty"_s;
    case Kind::recordingBusy:
        return u"Please wait until the previous recording finishes processing."_s;
    case Kind::testDriveHelperMissing:
        return u"No hold-to-talk voice helper is available for Test Drive."_s;
    case Kind::testDriveRecordingTooShort:
        return u"Recording was too short. Hold the key a bit longer and speak a full phrase."_s;
    case Kind::testDriveLikelySilence:
        return u"No clear speech was detected. Try again with a slightly longer phrase."_s;
    case Kind::promptGenerationBusy:
        return u"Another prompt is still being generated. Try again when it is done."_s;
    }
    // Reached only by a value outside the listed kinds, which yields a null string.
    return {};
}

} // namespace quillmot
