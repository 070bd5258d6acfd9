/*
 * Turns raw watcher events into single, delayed change callbacks. An event counts when it names a
 * watched path, or when it lets a lost path be watched again; either way it opens a window on the
 * clock, and further events are absorbed until that window's timer delivers.
 */
#include "core/FileSystemMonitor.h"

#include "core/DebugLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace quillmot {

FileSystemMonitor::FileSystemMonitor(Clock &clock)
    : m_clock(clock)
{
}

FileSystemMonitor::~FileSystemMonitor()
{
    stop();
    // `stop()` leaves scheduled deliveries alone, but their callbacks hold `this`, so they must be
    // cancelled before the monitor goes.
    for (const Clock::TimerId timer : std::as_const(m_scheduledDeliveries))
        m_clock.cancel(timer);
}

void FileSystemMonitor::start(const QStringList &paths, Callback onChange)
{
    stop();
    // A delivery left over from the previous start may still be due with its old callback;
    // clearing the flag lets the new watch open a window of its own.
    m_pendingChange = false;
    m_onChange = std::move(onChange);

    QStringList distinct;
    for (const QString &path : paths) {
        const QString standardised = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!distinct.contains(standardised))
            distinct << standardised;
    }
    DebugLogger::log(QStringLiteral("FileSystemMonitor start: urls=") + distinct.join(QStringLiteral(", ")));

    m_watcher = std::make_unique<QFileSystemWatcher>();
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(),
        [this](const QString &path) { handleEvent(path); });
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
        [this](const QString &path) { handleEvent(path); });

    for (const QString &path : std::as_const(distinct)) {
        // Checked first: the watcher warns on standard error about paths it cannot add.
        if (QFileInfo::exists(path) && m_watcher->addPath(path))
            m_watches << path;
    }
    // Parents are watched so that a file's return under its old name raises an event. The root
    // folder is its own parent and is skipped, as is a parent already watched; two files in one
    // folder add that folder once.
    for (const QString &path : std::as_const(m_watches)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path || m_watches.contains(parent) || m_parentFolders.contains(parent))
            continue;
        if (QFileInfo(parent).isDir() && m_watcher->addPath(parent))
            m_parentFolders.insert(parent);
    }
}

void FileSystemMonitor::stop()
{
    if (!m_watches.isEmpty())
        DebugLogger::log(QStringLiteral("FileSystemMonitor stop"));
    m_watcher.reset();
    m_watches.clear();
    m_parentFolders.clear();
}

bool FileSystemMonitor::isWatching(const QString &path) const
{
    return m_watcher->files().contains(path) || m_watcher->directories().contains(path);
}

void FileSystemMonitor::handleEvent(const QString &path)
{
    bool changed = m_watches.contains(path);
    // Runs even when the path already counts as changed, because the same event may mean that its
    // watch was lost.
    if (rewatchReturnedPaths())
        changed = true;
    if (changed)
        noteChange();
}

// A watched path whose file was replaced or deleted has lost its watch; once something stands at
// the path again, watch it and count that as a change of the path.
bool FileSystemMonitor::rewatchReturnedPaths()
{
    bool rewatched = false;
    for (const QString &path : std::as_const(m_watches)) {
        // A path with nothing standing at it stays in `m_watches`, so a later event of its parent
        // folder tries it again.
        if (isWatching(path) || !QFileInfo::exists(path))
            continue;
        if (m_watcher->addPath(path)) {
            DebugLogger::log(QStringLiteral("FileSystemMonitor rewatch: ") + path);
            rewatched = true;
        }
    }
    return rewatched;
}

void FileSystemMonitor::noteChange()
{
    if (m_pendingChange)
        return;
    m_pendingChange = true;
    // The id exists only once `schedule()` has returned, so the lambda shares a cell that is
    // filled afterwards. The callback is copied now, so a later `start()` does not change who gets
    // this delivery.
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = m_clock.schedule(coalescingDelay, [this, timer, callback = m_onChange] { deliver(*timer, callback); });
    m_scheduledDeliveries.insert(*timer);
}

void FileSystemMonitor::deliver(Clock::TimerId timer, const Callback &callback)
{
    m_scheduledDeliveries.remove(timer);
    m_pendingChange = false;
    DebugLogger::log(QStringLiteral("FileSystemMonitor change"));
    if (callback)
        callback();
}

} // namespace quillmot
