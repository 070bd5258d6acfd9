/*
 * Appends each accepted stroke to a list and then hands it to the test's hook, while a refused
 * stroke is neither recorded nor announced.
 */
#include "support/platform/FakeKeyboardSynthesizer.h"

namespace quillmot::test {

bool FakeKeyboardSynthesizer::postKeyStroke(quint16 keyCode, ModifierFlags strokeModifiers)
{
    if (failStrokes)
        return false;
    Stroke stroke { keyCode, strokeModifiers, now ? now() : -1 };
    strokes.append(stroke);
    if (onStroke)
        onStroke(stroke);
    return true;
}

} // namespace quillmot::test
