#pragma once

#include <QString>

#include <functional>

#include <optional>

namespace quillmot {

// The application that owns the active window.
struct FrontmostApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier; // the window's WM_CLASS class ("XTerm")
    std::optional<QString> localizedName; // the window's WM_CLASS instance ("xterm")
    std::optional<quint32> windowNumber; // the active window's id
    bool isRegular = true; // an ordinary application window (not a dock or panel)
};

// The desktop's windows and applications.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The application of the active window; none when no window is active.
    virtual std::optional<FrontmostApplication> frontmostApplication() = 0;
    // The front-most normal window of a process that is on screen; none when it has none.
    virtual std::optional<quint32> frontmostWindowNumber(qint32 processIdentifier) = 0;
    // Asks the window manager to activate a window; false when the request could not be sent.
    virtual bool activateWindow(quint32 windowNumber) = 0;
    // Calls `onChange` on the main thread each time the desktop announces a new active window,
    // until the workspace is destroyed. False when it announces none (no window manager that
    // publishes the active window): then activation cannot be watched.
    virtual bool observeActiveWindow(std::function<void()> onChange) = 0;
    // This process's id.
    virtual qint32 currentProcessIdentifier() const = 0;
};

} // namespace quillmot
