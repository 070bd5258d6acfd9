/*
 * Turns an input mode into its stored word and back; matching is exact, so "Voice" or an empty
 * text gives nullopt rather than a default.
 */
#include "model/RuntimeInputMode.h"

namespace quillmot {

QString toString(RuntimeInputMode mode)
{
    return mode == RuntimeInputMode::voice ? QStringLiteral("voice") : QStringLiteral("keyboard");
}

template <> std::optional<RuntimeInputMode> fromString<RuntimeInputMode>(const QString &text)
{
    if (text == QLatin1String("voice"))
        return RuntimeInputMode::voice;
    if (text == QLatin1String("keyboard"))
        return RuntimeInputMode::keyboard;
    return std::nullopt;
}

} // namespace quillmot
