#pragma once

#include "platform/Workspace.h"

#include <QHash>

namespace quillmot::test {

// A desktop described by hand: the application in front and each process's front window.
class FakeWorkspace final : public Workspace {
public:
    std::optional<FrontmostApplication> frontmostApplication() override { return frontmost; }
    std::optional<quint32> frontmostWindowNumber(qint32 processIdentifier) override;
    bool activateWindow(quint32 windowNumber) override;
    qint32 currentProcessIdentifier() const override { return ownProcessIdentifier; }
    bool observeActiveWindow(std::function<void()> onChange) override
    {
        onActiveWindowChange = std::move(onChange);
        return announcesActiveWindow;
    }

    // Puts an ordinary application in front with one window, and announces it.
    void bringToFront(qint32 pid, const QString &wmClass, quint32 window);

    std::optional<FrontmostApplication> frontmost;
    QHash<qint32, quint32> frontWindows;
    QList<quint32> activated;
    qint32 ownProcessIdentifier = 4242;
    bool announcesActiveWindow = true;
    std::function<void()> onActiveWindowChange;
};

} // namespace quillmot::test
