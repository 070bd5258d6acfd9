#pragma once

namespace quillmot {

// Stacking levels of our windows: ordinary, floating with the panels, and above the panels.
enum class WindowLevel { normal, floating, aboveFloating, other };

// One of the application's windows as the presentation rules see it.
class PresentableWindow {
public:
    virtual ~PresentableWindow() = default;
    virtual bool isVisible() const = 0;
    virtual WindowLevel level() const = 0;
    virtual void setLevel(WindowLevel level) = 0;
    // Raises the window even when another application is in front.
    virtual void orderFrontRegardless() = 0;
    // Shows, raises and focuses the window.
    virtual void makeKeyAndOrderFront() = 0;
};

} // namespace quillmot
