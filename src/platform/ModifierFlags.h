#pragma once

#include <QFlags>

namespace quillmot {

// Modifier keys as the rest of the system thinks of them. `command` is the Super key and
// `option` the Alt key on X11; `function` exists for stored settings but no X11 key sends it.
enum class ModifierFlag : quint32 {
    shift = 0x1,
    control = 0x2,
    option = 0x4,
    command = 0x8,
    function = 0x10,
};
Q_DECLARE_FLAGS(ModifierFlags, ModifierFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierFlags)

// The four modifiers a shortcut can carry (function and the lock keys are ignored).
inline constexpr ModifierFlags shortcutModifierMask()
{
    return ModifierFlags(ModifierFlag::shift) | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;
}

} // namespace quillmot
