#pragma once

#include "core/Clock.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace quillmot {

// Watches a few files and folders (the settings file, the helpers folder) and reports that
// something changed, at most once per 0.2 s, through one callback. It does not say what changed.
//
// Editors and our own saves replace a file by renaming a new one over it; the kernel then drops
// the watch with the old file. The monitor therefore also watches the folders that hold the
// watched paths, and puts a dropped path back under watch as soon as it exists again, so edits
// after any number of such saves are still seen. Events of those folders alone are not reported.
//
// Used on the main thread; the callback runs there too.
class FileSystemMonitor {
public:
    using Callback = std::function<void()>;

    static constexpr std::chrono::milliseconds coalescingDelay { 200 };

    explicit FileSystemMonitor(Clock &clock = Clock::system());
    // Stops watching; a delivery still scheduled is dropped with the monitor.
    ~FileSystemMonitor();
    FileSystemMonitor(const FileSystemMonitor &) = delete;
    FileSystemMonitor &operator=(const FileSystemMonitor &) = delete;

    // Stops what was watched, then watches `paths` (files or folders). A path that does not exist
    // is left out. The first event opens a 0.2 s window; `onChange` is called once at its end.
    void start(const QStringList &paths, Callback onChange);
    // Forgets every watch. A delivery already scheduled still runs, with the callback it had.
    void stop();

    // The given paths that are being watched (standardised).
    QStringList watchedPaths() const { return m_watches; }

private:
    void handleEvent(const QString &path);
    bool rewatchReturnedPaths();
    bool isWatching(const QString &path) const;
    void noteChange();
    void deliver(Clock::TimerId timer, const Callback &callback);

    Clock &m_clock;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QStringList m_watches;
    QSet<QString> m_parentFolders;
    Callback m_onChange;
    bool m_pendingChange = false;
    QSet<Clock::TimerId> m_scheduledDeliveries;
};

} // namespace quillmot
