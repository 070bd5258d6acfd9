#pragma once

#include "platform/ModifierFlags.h"

#include <QtGlobal>

#include <optional>

namespace quillmot {

// Synthetic key strokes sent to whatever window has the keyboard focus.
class KeyboardSynthesizer {
public:
    virtual ~KeyboardSynthesizer() = default;

    // Modifier keys physically down now.
    virtual ModifierFlags physicalModifiers() const = 0;
    // A key other than a modifier is physically down now (a shortcut's letter still held).
    virtual bool nonModifierKeyDown() const = 0;
    // A keyboard hold of ours is on (a window of ours on its way): a stroke posted now would come
    // back to it instead of reaching the window in front.
    virtual bool keyboardHeld() const = 0;
    // The window of this process that has the keyboard focus, when one has: a stroke posted now
    // would land there, not in another application.
    virtual std::optional<quint64> ownWindowWithKeyboard() const = 0;
    // Posts one key (a virtual key code of the key table, or 114 for Insert) down and up with
    // exactly `modifiers`, resolved through the active keyboard layout; false when the stroke
    // cannot be made. Modifier keys the user still holds are let go first (they would ride along)
    // and are not pressed again.
    virtual bool postKeyStroke(quint16 keyCode, ModifierFlags modifiers) = 0;
};

} // namespace quillmot
