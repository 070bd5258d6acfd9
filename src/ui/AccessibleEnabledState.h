#pragma once

namespace quillmot::AccessibleEnabledState {

// Qt 6.4 tells the desktop's accessibility bus that every Qt Quick item is enabled, however the
// item was disabled: a screen reader then announces a dimmed button as one that works, and its
// press "succeeds" doing nothing. After this, a disabled item (or one under a disabled parent)
// reports the disabled state, offers no action (not even a step of its value), and the bus hears
// when it turns on or off; a label no longer reports itself focusable; a password field, which
// Qt Quick leaves nameless, is named by its label; a control dimmed with the keyboard, which its
// window keeps the keyboard for, has the focus in place of the scope Qt gave it to; and a spin
// button of the kit takes a number written over the bus itself (or, without a number, offers none
// to read or write).
// Installs once however often it is asked; call before the first item reaches the bus.
void install();

} // namespace quillmot::AccessibleEnabledState
