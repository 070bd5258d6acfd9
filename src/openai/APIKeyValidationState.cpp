/*
 * Turns the stage of a key check into a fixed lower-case word for the views; a value outside the
 * enum reads as "idle".
 */
#include "openai/APIKeyValidationState.h"

namespace quillmot {

QString APIKeyValidationState::name() const
{
    switch (kind) {
    case Kind::rejected:
        return QStringLiteral("rejected");
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::verified:
        return QStringLiteral("verified");
    }
    return QStringLiteral("idle");
}

} // namespace quillmot
