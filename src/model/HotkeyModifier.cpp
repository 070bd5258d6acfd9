/*
 * Turns modifiers into stored words and display labels, and reads stored words back by comparing
 * them with toString, so the spelling is kept in one place.
 */
#include "model/HotkeyModifier.h"

namespace quillmot {

QString toString(HotkeyModifier modifier)
{
    switch (modifier) {
    case HotkeyModifier::command:
        return QStringLiteral("command");
    case HotkeyModifier::shift:
        return QStringLiteral("shift");
    case HotkeyModifier::option:
        return QStringLiteral("option");
    case HotkeyModifier::control:
        return QStringLiteral("control");
    }
    Q_UNREACHABLE();
    return {};
}

template <> std::optional<HotkeyModifier> fromString<HotkeyModifier>(const QString &text)
{
    // The match is exact: "command" is found, "Command" and "cmd" are not. A modifier left out of
    // allHotkeyModifiers could be written but not read back.
    for (const HotkeyModifier modifier : allHotkeyModifiers) {
        if (toString(modifier) == text)
            return modifier;
    }
    return std::nullopt;
}

QString displayLabel(HotkeyModifier modifier)
{
    switch (modifier) {
    case HotkeyModifier::command:
        return QStringLiteral("Super");
    case HotkeyModifier::shift:
        return QStringLiteral("Shift");
    case HotkeyModifier::option:
        return QStringLiteral("Alt");
    case HotkeyModifier::control:
        return QStringLiteral("Ctrl");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace quillmot
