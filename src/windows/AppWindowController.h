#pragma once

#include "platform/PresentableWindow.h"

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
};

} // namespace quillmot
