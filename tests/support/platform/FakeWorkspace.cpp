/*
 * Answers questions about the desktop from fields the test sets, and changes the application in
 * front only through bringToFront() or those fields.
 */
#include "support/platform/FakeWorkspace.h"

namespace quillmot::test {

std::optional<quint32> FakeWorkspace::frontmostWindowNumber(qint32 processIdentifier)
{
    const auto it = frontWindows.constFind(processIdentifier);
    if (it == frontWindows.constEnd())
        return std::nullopt;
    return *it;
}

bool FakeWorkspace::activateWindow(quint32 windowNumber)
{
    // The request is recorded only; the application in front stays as it was.
    activated.append(windowNumber);
    return true;
}

void FakeWorkspace::bringToFront(qint32 pid, const QString &wmClass, quint32 window)
{
    FrontmostApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = wmClass;
    app.localizedName = wmClass.toLower();
    app.windowNumber = window;
    frontmost = app;
    // Both records are updated before the announcement, so a handler that asks for the front
    // window gets the new one.
    frontWindows.insert(pid, window);
    if (onActiveWindowChange)
        onActiveWindowChange();
}

} // namespace quillmot::test
