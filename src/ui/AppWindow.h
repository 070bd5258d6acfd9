#pragma once

#include <QRect>

#include <functional>

namespace quillmot {

// An application window as its controller sees it: an ordinary decorated window made on its
// first show and let go a while after it closes, while its model (and any draft in it) stays
// with the controller. Coordinates are the desktop's, origin top left.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    // Puts the window in front with the keyboard focus, building it first when it does not exist
    // (the first show, or a show after it was let go). A window that is open comes to the front.
    virtual void show() = 0;
    // Hides the window as its close button does and gives the keyboard back to the window that
    // had it; the window is let go a while later unless it is shown again.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    // Whether the window exists now (from its show until it is let go after a close).
    virtual bool isBuilt() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect &frame) = 0;

    // The window is about to close, still shown, by its close button or by `close`.
    std::function<void()> onWillClose;
    // The window closed, by its close button or by `close`.
    std::function<void()> onClose;
    // Escape pressed in the window and taken by no control of the content (an open menu closes
    // on the first Escape and gets this far only with the next).
    std::function<void()> escapeHandler;
    // The window took the keyboard focus: after a show, or when the user comes back to it from
    // another window.
    std::function<void()> onBecameKey;
    // The window put a new frame on screen, on the main thread. A window whose content does not
    // move draws none.
    std::function<void()> onFrame;
};

} // namespace quillmot
