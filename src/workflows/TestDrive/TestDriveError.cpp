/*
 * Turns each reason a test drive can fail into a fixed message, hands it to the base error and
 * keeps the kind for callers.
 */
#include "workflows/TestDrive/TestDriveError.h"

namespace quillmot {

using namespace Qt::StringLiterals;

TestDriveError::TestDriveError(Kind kind)
    : Error(messageFor(kind))
    , m_kind(kind)
{
}

QString TestDriveError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::recordingBusy:
        return u"Please wait until the previous recording finishes processing."_s;
    case Kind::recordingTooShort:
        return u"Recording was too short. Hold the key a bit longer and speak a full phrase."_s;
    case Kind::helperMissing:
        return u"No hold-to-talk voice helper is available for Test Drive."_s;
    case Kind::likelySilence:
        return u"No clear speech was detected. Try again with a slightly longer phrase."_s;
    }
    // Only a value outside the enum gets here; it yields a null string.
    return {};
}

} // namespace quillmot
