#pragma once

// Which window has the keyboard, asked of the server rather than of Qt: the focus may have moved
// to (or from) a window of ours whose focus event Qt has not read yet.

namespace quillmot::x11 {

class X11Connection;

// The window that has the keyboard focus now; 0 when none has it, or without a display.
unsigned long keyboardFocus(X11Connection &x);
// Whether `window` is one of this process's windows.
bool isOwnWindow(const X11Connection &x, unsigned long window);

} // namespace quillmot::x11
