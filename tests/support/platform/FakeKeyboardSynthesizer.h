#pragma once

#include "platform/KeyboardSynthesizer.h"

#include <QList>

#include <functional>
#include <optional>

namespace quillmot::test {

// Records key strokes; `onStroke` plays the application that receives them.
class FakeKeyboardSynthesizer final : public KeyboardSynthesizer {
public:
    struct Stroke {
        quint16 keyCode = 0;
        ModifierFlags modifiers;
        qint64 atMs = -1; // when it was posted, on the test's clock (set by the test's hook)
    };

    ModifierFlags physicalModifiers() const override { return modifiers; }
    bool nonModifierKeyDown() const override { return keyDown && keyDown(); }
    bool keyboardHeld() const override { return held && held(); }
    std::optional<quint64> ownWindowWithKeyboard() const override
    {
        return ownWindowFocused ? ownWindowFocused() : std::nullopt;
    }
    bool postKeyStroke(quint16 keyCode, ModifierFlags strokeModifiers) override;

    QList<Stroke> strokes;
    ModifierFlags modifiers;
    std::function<bool()> keyDown; // a key other than a modifier is held while it says so
    std::function<bool()> held; // a keyboard hold of ours is on while it says so
    std::function<std::optional<quint64>()> ownWindowFocused; // the window of ours with the keyboard, if any
    bool failStrokes = false;
    std::function<qint64()> now; // stamps strokes when set
    std::function<void(const Stroke &)> onStroke; // runs after a stroke was recorded
};

} // namespace quillmot::test
