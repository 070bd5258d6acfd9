/*
 * Gives each target kind its fixed word for the log; a value outside the enum gives an empty
 * string.
 */
#include "HelperEditTarget.h"

namespace quillmot {

QString toString(HelperEditTarget::Kind kind)
{
    switch (kind) {
    case HelperEditTarget::Kind::custom:
        return QStringLiteral("custom");
    case HelperEditTarget::Kind::ask:
        return QStringLiteral("ask");
    case HelperEditTarget::Kind::capture:
        return QStringLiteral("capture");
    }
    return QString();
}

} // namespace quillmot
