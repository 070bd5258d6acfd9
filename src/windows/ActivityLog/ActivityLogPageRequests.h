#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace quillmot {

// What the Activity Log's page asks of its controller through signals of its root item
// (`closeRequested()`, `openSettingsRequested()`, `viewOutputsFolderRequested()`), handed to the
// controller's functions. A page built anew after its window was let go is connected again.
class ActivityLogPageRequests final : public QObject {
    Q_OBJECT

public:
    std::function<void()> onClose;
    std::function<void()> onOpenSettings;
    std::function<void()> onViewOutputsFolder;

    // Connects the page's signals; the ones it does not declare, by name.
    QStringList connectPage(QObject *page);

private Q_SLOTS:
    void closeRequested();
    void openSettingsRequested();
    void viewOutputsFolderRequested();
};

} // namespace quillmot
