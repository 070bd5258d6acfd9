#pragma once

#include "platform/ModifierFlags.h"

#include <QtGlobal>

#include <optional>

// Between the key table's virtual key codes and X keysyms. The keysym values are plain numbers
// here so that callers need no X header.
namespace quillmot::x11 {

// The keysym a virtual key code stands for (letters, digits, the left and right modifiers);
// none for codes without a key on X11 ("fn").
std::optional<unsigned long> keysymForVirtualKey(quint16 keyCode);
// The virtual key code of a keysym as the keyboard's first level reports it; AltGr counts as
// the right Alt key; Escape (53), Return (36), keypad Enter (76), Tab (48) and the down and up
// arrows (125, 126) have codes outside the key table.
std::optional<quint16> virtualKeyForKeysym(unsigned long keysym);
// The modifier a modifier key's keysym stands for; none for other keys.
std::optional<ModifierFlag> modifierForKeysym(unsigned long keysym);

} // namespace quillmot::x11
