#pragma once

#include "platform/KeyboardHold.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace quillmot {

// A floating panel's window as its controller sees it: placed, shown and hidden by the
// controller, never closed. Coordinates are the desktop's, origin top left.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    virtual bool isVisible() const = 0;
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect &frame) = 0;
    // Shows the panel above other windows. A panel that takes no keyboard input leaves the focus
    // with the application in front; one that does asks for it when it appears. The first call
    // builds its content.
    virtual void orderFrontRegardless() = 0;
    // Starts loading the content ahead of the first show, where that takes time.
    virtual void prepareContent() { }
    virtual void orderOut() = 0;
    // Lays the content out and draws it now, so the first frame on screen is current.
    virtual void displayNow() = 0;
    // The usable area of the screen a newly shown panel belongs on: the screen of our focused
    // window, else the one under the pointer, else the primary one; none without screens.
    virtual std::optional<QRect> placementArea() const = 0;

    // ---- For panels that take the keyboard and change their size (the helpers panel) ----
    // Moves and resizes the window over `durationMs`, easing in and out; at once without time.
    virtual void animateFrame(const QRect &frame, int durationMs)
    {
        Q_UNUSED(durationMs)
        setFrame(frame);
    }
    // Fades the whole window to `opacity` over `durationMs` (where the desktop can blend).
    virtual void setWindowOpacity(double opacity, int durationMs)
    {
        Q_UNUSED(opacity)
        Q_UNUSED(durationMs)
    }
    // The smallest and largest size the window may be given.
    virtual void setSizeLimits(const QSize &minimum, const QSize &maximum)
    {
        Q_UNUSED(minimum)
        Q_UNUSED(maximum)
    }
    // Whether the window holds the keyboard focus, and the request for it.
    virtual bool isKeyWindow() const { return false; }
    virtual void makeKey() { }
    // Keys typed while the keyboard was held for the window, delivered now as if typed into it.
    virtual void deliverHeldKeys(const QList<HeldKey> &keys) { Q_UNUSED(keys) }
    // The available area of the screen under the pointer (else the primary screen, else the first);
    // none without screens.
    virtual std::optional<QRect> availableAreaUnderPointer() const { return placementArea(); }
    // The available area of every screen, for a remembered position that must lie on one of them.
    virtual QList<QRect> availableAreas() const
    {
        const auto area = placementArea();
        return area ? QList<QRect> { *area } : QList<QRect> {};
    }
    // The whole area of the screen the window is on; none without screens.
    virtual std::optional<QRect> screenFrame() const { return placementArea(); }
    // Centres the window on its screen as the window system does when nothing better is known.
    virtual void center() { }

    // Gives the keyboard focus to the first text field of the content, searched depth first.
    struct TextFieldFocus {
        bool found = false;
        bool accepted = false; // the field holds the focus now
        QString focusItem; // what holds the focus afterwards ("nil" for nothing)
        QString text; // the field's text
    };
    virtual TextFieldFocus focusFirstTextField() { return {}; }
    // A button of the content holds the keyboard focus: Return is that button's to press, not the
    // panel's own key.
    virtual bool buttonHasFocus() const { return false; }

    // The window manager asked to close the window; it stays open (the controller decides).
    std::function<void()> onCloseRequest;
    // Escape pressed in a panel that takes the keyboard: the key goes nowhere else, and nothing
    // runs when this is unset.
    std::function<void()> escapeHandler;
    // The window moved or was resized, by us or by the window manager.
    std::function<void(bool resized)> onFrameChange;
    // The window got the keyboard focus.
    std::function<void()> onBecameKey;
    // The window is on screen: its first frame after it was shown is drawn.
    std::function<void()> onMapped;
    // For a panel that takes the keyboard: asked before the window appears and before each
    // request for the keyboard; when it answers false, the window neither appears nor asks.
    std::function<bool()> mayTakeKeyboard;
};

} // namespace quillmot
