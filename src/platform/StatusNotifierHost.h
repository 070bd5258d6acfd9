#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace quillmot {

// A StatusNotifier host on the session bus: the watcher (org.kde.StatusNotifierWatcher) runs and a
// host that shows icons has registered with it. Qt's tray icon speaks StatusNotifier only where
// such a host is there when the first icon is made, XEmbed otherwise.
class StatusNotifierHost : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHost(QObject *parent = nullptr);
    ~StatusNotifierHost() override;

    // Asked of the watcher now (a short call); false without a watcher or a host.
    static bool isRegistered();
    // The bus connection that holds the watcher's name now; empty when none does.
    static QString watcherOwner();

Q_SIGNALS:
    // A watcher took the bus name: one that restarted knows none of the icons it had.
    void watcherAppeared();
    // A host registered with the watcher.
    void hostRegistered();

private Q_SLOTS:
    void onHostRegistered() { Q_EMIT hostRegistered(); }

private:
    QDBusServiceWatcher *m_watcher;
};

} // namespace quillmot
