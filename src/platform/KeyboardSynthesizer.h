#pragma once

#include "platform/ModifierFlags.h"

#include <QtGlobal>

namespace quillmot {

// Synthetic key strokes sent to whatever window has the keyboard focus.
class KeyboardSynthesizer {
public:
    virtual ~KeyboardSynthesizer() = default;

    // Modifier keys physically down now.
    virtual ModifierFlags physicalModifiers() const = 0;
    // Posts one key (a virtual key code of the key table) down and up with exactly `modifiers`,
    // resolved through the active keyboard layout; false when the stroke cannot be made.
    virtual bool postKeyStroke(quint16 keyCode, ModifierFlags modifiers) = 0;
};

} // namespace quillmot
