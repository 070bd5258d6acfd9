#pragma once

#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"

namespace quillmot {

// An application window as the presentation rules see it. The level is what they asked for last;
// the window itself is an ordinary decorated one, raised and focused on every request.
class AppWindowPresence final : public PresentableWindow {
public:
    explicit AppWindowPresence(AppWindow &window)
        : m_window(window)
    {
    }
    bool isVisible() const override { return m_window.isVisible(); }
    WindowLevel level() const override { return m_level; }
    void setLevel(WindowLevel level) override { m_level = level; }
    void orderFrontRegardless() override { m_window.show(); }
    void makeKeyAndOrderFront() override { m_window.show(); }

private:
    AppWindow &m_window;
    WindowLevel m_level = WindowLevel::normal;
};

} // namespace quillmot
