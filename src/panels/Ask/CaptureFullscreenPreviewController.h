#pragma once

#include "panels/Ask/CaptureFullscreenPreviewModel.h"
#include "panels/PanelWindow.h"
#include "platform/KeyEventMonitor.h"

#include <QImage>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillmot {

// The picture attached to an Ask instruction, alone and large on a dimmed overlay that covers the
// whole screen the Ask panel is on. It only displays: its close button, a click on the backdrop
// and Escape close it, and the Ask panel closes it when it hides or lets go of the picture. The
// overlay never takes the keyboard, so the Ask panel keeps it; Escape is caught before the panel
// sees it, and closes the overlay alone. At most one overlay shows: a second request replaces the
// picture. The window is made at the first request and kept for the next.
class CaptureFullscreenPreviewController {
public:
    // Where the overlay goes when the Ask panel's window knows no screen.
    static constexpr QRect fallbackFrame { 0, 0, 1280, 800 };

    struct Environment {
        // Without one Escape is not watched; the button and the backdrop still close.
        KeyEventMonitor *keyEventMonitor = nullptr;
        // The overlay's QML view, used when no window factory is given.
        QUrl viewSource;
        std::function<std::unique_ptr<PanelWindow>(CaptureFullscreenPreviewModel &)> makeWindow;
    };

    explicit CaptureFullscreenPreviewController(Environment environment);
    ~CaptureFullscreenPreviewController();
    CaptureFullscreenPreviewController(const CaptureFullscreenPreviewController &) = delete;
    CaptureFullscreenPreviewController &operator=(const CaptureFullscreenPreviewController &) = delete;

    // Shows `image` over the whole screen of `relativeTo`, replacing what an open overlay shows.
    void present(const QImage &image, const PanelWindow &relativeTo);
    // Closes the overlay; nothing happens when none is open.
    void dismiss();
    bool isOpen() const { return m_window && m_window->isVisible(); }

    CaptureFullscreenPreviewModel &model() { return *m_model; }
    // The overlay's window once the first request made it.
    PanelWindow *window() const { return m_window.get(); }

private:
    bool handleKeyDown(const KeyEvent &event);

    Environment m_env;
    std::unique_ptr<CaptureFullscreenPreviewModel> m_model;
    std::unique_ptr<PanelWindow> m_window; // after the model: the view lets go of it first
    KeyEventMonitor::MonitorId m_keyMonitor = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
