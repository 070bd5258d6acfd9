#pragma once

// The shell's state: the loaded configuration and its file watching, the tray icon and menu
// bookkeeping, updates, the observers installed at launch.

#include "app/AppUpdateState.h"
#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "model/AppAppearancePreference.h"
#include "model/AppConfig.h"
#include "model/ConfigFilesSnapshot.h"
#include "model/Helper.h"
#include "model/SavesWaitingForRead.h"
#include "model/SkippedHelperFiles.h"
#include "platform/KeyEventMonitor.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace quillmot {

class ConfigLoader;
class FileSystemMonitor;
class StatusItem;
class Updater;

struct ShellState {
    StatusItem *statusItem = nullptr; // not owned
    std::shared_ptr<ConfigLoader> configLoader;
    std::unique_ptr<FileSystemMonitor> fileSystemMonitor;
    AppConfig config;
    std::optional<QString> configURL;
    QList<Helper> helpers;

    // Auto-reload after outside edits; our own saves are not reloaded. File events are ours from
    // just before a save writes until its newest save is 0.7 s old, and are set aside until any
    // save is 2 s old.
    static constexpr std::chrono::milliseconds autoReloadSuppressionRelease { 700 };
    static constexpr std::chrono::milliseconds autoReloadQuietAfterSave { 2000 };
    TaskSlot pendingAutoReloadTask;
    // When that reload reads the settings file first, or read it and found it did not read: its
    // settle counts from there, and a quit meanwhile waits for the file at least as long.
    qint64 pendingAutoReloadFirstReadMs = 0;
    bool suppressAutoReload = false;
    qint64 ignoreAutoReloadUntilMs = 0;
    quint64 autoReloadSuppressionGeneration = 0;
    // The one look at the files once the quiet time after our saves has ended, set when a file
    // event fell into that time (0: none). An event is postponed there, never dropped.
    Clock::TimerId autoReloadRecheck = 0;
    QSet<QString> monitoredConfigPaths;
    // The files as last read or written by us; none when that failed (the next event reloads).
    std::optional<ConfigFilesSnapshot> configFilesOnDisk;
    // Windows' saves refused while the settings file did not read: made at the next read.
    SavesWaitingForRead savesWaitingForRead;
    // The helper files the last load skipped, and which of them the user has been told about.
    SkippedHelperFilesNotice skippedHelperFiles;

    bool statusMenuRebuildScheduled = false;
    bool isTerminatingApplication = false;
    std::optional<QString> logsDirectoryURL;
    std::optional<QDateTime> suppressAccessoryActivationRestoreUntil;
    QMap<qint64, QUuid> logEntryIDByMenuTag;

    // Updates.
    std::optional<QUrl> effectiveUpdateFeedURL;
    AppUpdateState appUpdateState;
    std::optional<std::pair<QString, QDateTime>> lastPresentedUpdateFailureAlert;
    // The update command's title as a menu would show it ("Check for Updates..." or "Install Update").
    struct MainMenuItem {
        QString title;
    };
    std::optional<MainMenuItem> mainMenuUpdateItem;
    std::unique_ptr<Updater> updateControllerInstance;
    std::shared_ptr<QNetworkAccessManager> networkSession;

    // Observers installed at launch.
    KeyEventMonitor::MonitorId globalEscapeMonitor = 0;
    KeyEventMonitor::MonitorId localEscapeMonitor = 0;
    bool observingActiveWindow = false;
    std::optional<std::pair<qint32, quint32>> lastObservedActiveWindow; // pid and window
    std::unique_ptr<QObject> windowWillCloseObserver;
    std::unique_ptr<QObject> inAppKeys;
    AppAppearancePreference appliedAppearancePreference = AppAppearancePreference::system;
};

} // namespace quillmot
