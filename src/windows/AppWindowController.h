#pragma once

#include "platform/EditableTextView.h"
#include "platform/PresentableWindow.h"

#include <memory>

namespace quillmot {

// Common ground of the application's ordinary windows (settings, Activity Log …): each is
// created on first use, kept, and presented through the controller's activation rules.
class AppWindowController {
public:
    virtual ~AppWindowController() = default;
    // The window, once it exists.
    virtual PresentableWindow *window() const { return nullptr; }
    virtual void showWindow() { }
    bool isWindowVisible() const { return window() && window()->isVisible(); }
    // Whether the window has the keyboard focus of the application.
    virtual bool isKeyWindow() const { return false; }
    // The text view that has the focus inside the window, editable or not; none when the focus is
    // on something else.
    virtual std::shared_ptr<EditableTextView> focusedTextView() const { return nullptr; }
    // Writes what the window still holds back (a save waiting for a pause, a choice kept until the
    // close), as its close does. A quit closes no window, so the application calls this on each
    // one as it quits; a window that writes every change at once has nothing to do.
    virtual void writeWaitingChanges() { }
};

} // namespace quillmot
