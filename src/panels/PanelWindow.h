#pragma once

#include <QRect>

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
    // Shows the panel above other windows without taking the keyboard focus from the
    // application in front. The first call builds its content.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    // Lays the content out and draws it now, so the first frame on screen is current.
    virtual void displayNow() = 0;
    // The usable area of the screen a newly shown panel belongs on: the screen of our focused
    // window, else the one under the pointer, else the primary one; none without screens.
    virtual std::optional<QRect> placementArea() const = 0;

    // The window manager asked to close the window; it stays open (the controller decides).
    std::function<void()> onCloseRequest;
};

} // namespace quillmot
