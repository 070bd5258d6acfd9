#pragma once

#include "model/EnumStrings.h"

#include <QList>
#include <QString>

#include <array>

namespace quillmot {

// A modifier of a press shortcut. The stored names are the case names; on Linux command is the
// Super key, option is Alt, control is Ctrl.
enum class HotkeyModifier {
    command,
    shift,
    option,
    control,
};

inline constexpr std::array allHotkeyModifiers = {
    HotkeyModifier::command,
    HotkeyModifier::shift,
    HotkeyModifier::option,
    HotkeyModifier::control,
};

QString toString(HotkeyModifier modifier);
template <> std::optional<HotkeyModifier> fromString<HotkeyModifier>(const QString &text);

// What the user reads for a modifier: "Super", "Shift", "Alt", "Ctrl".
QString displayLabel(HotkeyModifier modifier);

} // namespace quillmot
