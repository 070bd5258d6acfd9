// Reading the configuration from disk and making the running system follow it, again whenever
// the files change from outside.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "app/WaitingStatusPolicy.h"
#include "core/DebugLogger.h"
#include "core/FileSystemMonitor.h"
#include "core/LogText.h"
#include "core/SetAsideFiles.h"
#include "model/ConfigLoader.h"
#include "model/HelperIdentity.h"
#include "model/InvalidSettingsFileError.h"
#include "model/TranscriptionDictionarySettings.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "openai/OpenAIClient.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPresenter.h"
#include "system/LaunchAtLoginService.h"
#include "ui/Theme.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillmot {
namespace {

constexpr auto autoReloadDelay = std::chrono::milliseconds(300);

QList<Helper> helpersInRunOrder(QList<Helper> helpers)
{
    // A list already in order (as a load gives it) stays shared with the configuration's rather
    // than copied: a thousand helpers are not held twice.
    const auto byOrder = [](const Helper &a, const Helper &b) { return a.order < b.order; };
    if (!std::is_sorted(helpers.cbegin(), helpers.cend(), byOrder))
        std::stable_sort(helpers.begin(), helpers.end(), byOrder);
    return helpers;
}

// Whether the helpers just read come from the folder the running helpers were read from.
bool sameHelpersFolder(
    const AppConfig &current, const std::optional<QString> &currentURL, const QString &loadedHelpersFolder)
{
    if (!currentURL)
        return false; // the first load
    const QString folder = ConfigLoader::resolveHelpersDirectoryURL(current, QFileInfo(*currentURL).absolutePath());
    return folder == QDir::cleanPath(loadedHelpersFolder);
}

// The debounce remembers helpers that exist; a deleted helper's last press goes with it.
void forgetPressesOfRemovedHelpers(TriggerState &triggers, const QList<Helper> &helpers)
{
    QSet<QUuid> ids;
    for (const Helper &helper : helpers)
        ids.insert(helper.id);
    triggers.lastHelperHotkeyTriggerAt.removeIf(
        [&](QHash<QUuid, qint64>::iterator entry) { return !ids.contains(entry.key()); });
}

} // namespace

void AppDelegate::reloadConfiguration(InvalidSettingsFile invalidSettings)
{
    // Once settings were read, a file that stays unreadable does not take them away: they are
    // written in its place. Only the first reload has none to keep.
    ConfigLoader::InvalidSettings invalid;
    invalid.leaveInPlace = invalidSettings == InvalidSettingsFile::leaveForAReread;
    if (shell.configURL)
        invalid.replacement = shell.config;

    // The files as they are before they are read: an edit that lands while they are read then
    // differs from this and reloads again. Taken after the read, it would hold that edit and hide
    // it. The first read looks where a configuration keeps its files unless it names a helpers
    // folder of its own. With files elsewhere now, or none known after a failure, none is kept:
    // the next file event reloads.
    std::optional<ConfigFilesSnapshot> beforeRead;
    if (shell.configFilesOnDisk) {
        beforeRead = ConfigFilesSnapshot::take(
            shell.configFilesOnDisk->settingsFile(), shell.configFilesOnDisk->helpersFolder());
    } else if (!shell.configURL) {
        const QString folder = shell.configLoader->resolveConfigDirectory();
        beforeRead = ConfigFilesSnapshot::take(
            folder + QStringLiteral("/settings.json"), ConfigLoader::resolveHelpersDirectoryURL(AppConfig(), folder));
    }
    shell.configFilesOnDisk.reset();
    const LoadedConfig loaded = shell.configLoader->loadWithSource(invalid);
    if (beforeRead && beforeRead->settingsFile() == loaded.url
        && beforeRead->helpersFolder() == loaded.helpersDirectoryURL)
        shell.configFilesOnDisk = std::move(beforeRead);
    DebugLogger::configure(loaded.directoryURL);
    shell.logsDirectoryURL = loaded.directoryURL;
    DebugLogger::log(
        QStringLiteral("reloadConfiguration: settingsURL=%1, configExists=%2, helpersDirectoryURL=%3, helpers=%4")
            .arg(loaded.url, boolText(loaded.configExists), loaded.helpersDirectoryURL)
            .arg(loaded.config.helpers.size()));
    AppConfig config = loaded.config;
    if (sameHelpersFolder(shell.config, shell.configURL, loaded.helpersDirectoryURL))
        keepHelperIdentities(config.helpers, shell.config.helpers);
    // A word another program copied, id and all, is that program's word wherever it put it: the
    // word read before keeps its id, so the dictionary window's change goes to it.
    if (shell.configURL)
        config.dictionary.entries = TranscriptionDictionarySettings::withDistinctIDs(
            config.dictionary.entries, shell.config.dictionary.entries);
    shell.config = std::move(config);
    applyAppearancePreference(shell.config.appearancePreference);
    shell.configURL = loaded.url;
    shell.skippedHelperFiles.setSkipped(loaded.skippedHelperFiles);
    shell.helpers = helpersInRunOrder(shell.config.helpers);
    forgetPressesOfRemovedHelpers(triggers, shell.helpers);

    reloadRunHistory();

    try {
        LaunchAtLoginService::setEnabled(shell.config.startOnLogin);
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Launch at login sync failed: ") + QString::fromUtf8(error.what()));
    }
    configureOpenAIClient();

    // A shortcut that cannot be registered must not leave the rest of the system on the old
    // document: the hold monitor, the menus and above all the file watch still follow this
    // load, so a corrected file reloads by itself. The error is reported once all that is done.
    std::exception_ptr registrationError;
    try {
        registerHotkeys();
    } catch (const HotKeyError &) {
        registrationError = std::current_exception();
    }
    configureHoldShortcutMonitor();
    rebuildStatusItemMenu();
    refreshPanels(true);
    configureFileMonitoring(loaded);
    // The file reads: the saves that waited for it go onto it now, before the windows take the
    // configuration, so that none of them shows the file without its own change.
    saveChangesWaitingForRead();
    bringWindowCopiesUpToDate();
    if (windows.dictionary)
        windows.dictionary->model().setEntries(shell.config.dictionary.entries);
    if (registrationError)
        std::rethrow_exception(registrationError);
}

void AppDelegate::reloadRunHistory()
{
    // The file is read on a thread of its own, so neither the tray icon nor a reload waits for
    // it; runs recorded meanwhile are merged on top. Whatever needs the whole history (the
    // reconciliation after a crash, the views and the menu of recent entries) runs once it is in.
    std::weak_ptr<char> alive = m_alive;
    history.startLoad([this, alive] {
        if (!alive.lock())
            return;
        reconcileInterruptedRunHistoryEntriesAfterLaunch();
        reconcileRecoverableVoiceEntriesToHistoryOnLaunch();
        cleanupVoiceRecoveryHistoryEntries(std::nullopt);
        if (windows.runHistory && windows.runHistory->isWindowVisible())
            windows.runHistory->update(history.entries(), makeRunPromptOptions());
        refreshUsageStatisticsWindowIfVisible();
        rebuildStatusItemMenu();
        // The history, its journal and the usage index are read only now.
        showSetAsideFilesIfAny();
    });
}

void AppDelegate::configureOpenAIClient()
{
    std::optional<QString> key;
    try {
        key = openAI.apiKeyStore->loadAPIKey();
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("OpenAI client setup failed: ") + QString::fromUtf8(error.what()));
        openAI.client.reset();
        return;
    }
    if (!key) {
        DebugLogger::log(QStringLiteral("OpenAI client not configured: missing API key"));
        openAI.client.reset();
        return;
    }
    try {
        openAI.client = std::make_shared<OpenAIClient>(
            *key, shell.config.openAI.model, shell.config.voice.transcriptionModel, shell.networkSession);
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("OpenAI client setup failed: ") + QString::fromUtf8(error.what()));
        openAI.client.reset();
        return;
    }
    DebugLogger::log(QStringLiteral("OpenAI client configured: model=%1, transcriptionModel=%2")
                         .arg(shell.config.openAI.model, shell.config.voice.transcriptionModel));
}

void AppDelegate::configureFileMonitoring(const LoadedConfig &loaded)
{
    // The helper files themselves too: an editor that saves in place (nano, a shell's ">") changes
    // a file without any event of its folder.
    QStringList urls = { loaded.url, loaded.helpersDirectoryURL };
    for (const Helper &helper : loaded.config.helpers) {
        if (helper.storageFileName)
            urls.append(loaded.helpersDirectoryURL + QLatin1Char('/') + *helper.storageFileName);
    }
    QSet<QString> paths;
    for (const QString &url : urls)
        paths.insert(QDir::cleanPath(QDir(url).absolutePath()));
    if (paths == shell.monitoredConfigPaths) {
        DebugLogger::log(QStringLiteral("configureFileMonitoring unchanged"));
        return;
    }
    shell.monitoredConfigPaths = paths;
    std::weak_ptr<char> alive = m_alive;
    shell.fileSystemMonitor->start(urls, [this, alive] {
        if (alive.lock())
            scheduleAutoReload();
    });
    // Said once the watches are in place: an edit made after this line is seen.
    DebugLogger::log(QStringLiteral("configureFileMonitoring: watchedURLs=") + urls.join(QStringLiteral(", ")));
}

void AppDelegate::scheduleAutoReload()
{
    const qint64 uptime = clock().elapsedMs();
    // Events in the quiet time after our own saves are mostly those saves' own; another program's
    // edit may be among them, so the files are looked at once that time has ended.
    if (shell.suppressAutoReload) {
        DebugLogger::log(QStringLiteral("auto reload ignored reason=saveInProgress"));
        recheckAfterQuietTime();
        return;
    }
    if (uptime < shell.ignoreAutoReloadUntilMs) {
        DebugLogger::log(QStringLiteral("auto reload ignored reason=recentSave"));
        recheckAfterQuietTime();
        return;
    }
    shell.pendingAutoReloadTask.cancel();
    shell.pendingAutoReloadFirstReadMs = uptime + autoReloadDelay.count();
    std::weak_ptr<char> alive = m_alive;
    Clock *clockRef = &clock();
    shell.pendingAutoReloadTask.start([this, alive, clockRef](CancellationToken token) -> QCoro::Task<void> {
        if (!alive.lock())
            co_return;
        try {
            co_await sleepFor(autoReloadDelay, token, *clockRef);
        } catch (const CancellationError &) {
            co_return; // a newer request replaced this one
        }
        if (!alive.lock() || token.isCancelled())
            co_return;
        // A watch lost when our save replaced a file is put back at the next event of its folder,
        // which may come long after the save (any file written there): such an event changed
        // nothing we read.
        if (shell.configFilesOnDisk && shell.configFilesOnDisk->isCurrent()) {
            DebugLogger::log(QStringLiteral("auto reload ignored reason=filesUnchanged"));
            co_return;
        }
        // A settings file that does not read right after it changed may be another program's,
        // half written (truncated and not yet filled, or paused half way): it is read again after
        // a short settle, and set aside only when it still does not read. A further edit of it
        // starts the wait over.
        for (int reread = 0;; ++reread) {
            const bool lastRead = reread >= ConfigLoader::invalidSettingsRereads;
            try {
                reloadConfiguration(lastRead ? InvalidSettingsFile::setAside : InvalidSettingsFile::leaveForAReread);
                break;
            } catch (const InvalidSettingsFileError &) {
                if (reread == 0)
                    shell.pendingAutoReloadFirstReadMs = clockRef->elapsedMs();
                DebugLogger::log(QStringLiteral("auto reload: the settings file does not read yet; reading it again "
                                                "in %1 ms (reread %2 of %3)")
                                     .arg(ConfigLoader::invalidSettingsSettle.count())
                                     .arg(reread + 1)
                                     .arg(ConfigLoader::invalidSettingsRereads));
            } catch (const std::exception &error) {
                const QString description = QString::fromUtf8(error.what());
                DebugLogger::log(QStringLiteral("Auto reload failed: ") + description);
                setErrorStatus(QStringLiteral("Auto reload failed"), description,
                    StatusPanelTerminalAction::openActivityLog(), true);
                co_return;
            }
            try {
                co_await sleepFor(ConfigLoader::invalidSettingsSettle, token, *clockRef);
            } catch (const CancellationError &) {
                co_return; // a newer request replaced this one
            }
            if (!alive.lock() || token.isCancelled())
                co_return;
        }
        stopStatusAnimation();
        dismissConfigurationFailureStatus();
        applyIdleStatus();
        if (!showSkippedHelperFilesIfAny())
            showSetAsideFilesIfAny();
    });
}

void AppDelegate::recheckAfterQuietTime()
{
    if (shell.autoReloadRecheck)
        return; // already set for the end of the quiet time; a later save moves it on from there
    const qint64 quietFor = std::max<qint64>(shell.ignoreAutoReloadUntilMs - clock().elapsedMs(),
        shell.suppressAutoReload ? ShellState::autoReloadSuppressionRelease.count() : 0);
    std::weak_ptr<char> alive = m_alive;
    shell.autoReloadRecheck = clock().schedule(std::chrono::milliseconds(quietFor), [this, alive] {
        if (!alive.lock())
            return;
        shell.autoReloadRecheck = 0;
        DebugLogger::log(QStringLiteral("auto reload recheck after quiet time"));
        // A save since then starts the wait again; otherwise the reload reads what differs from
        // what we last read or wrote, and nothing when the events were all our own.
        scheduleAutoReload();
    });
}

bool AppDelegate::showSkippedHelperFilesIfAny()
{
    // A run's own status is not replaced: the files are told at the next load instead.
    if (isWorkflowActive())
        return false;
    const QList<SkippedHelperFile> untold = shell.skippedHelperFiles.takeUntold();
    if (untold.isEmpty())
        return false;
    const QString title = SkippedHelperFilesNotice::title(untold);
    const QString detail = SkippedHelperFilesNotice::detail(untold);
    DebugLogger::log(QStringLiteral("skipped helper files shown: ") + detail.split(QLatin1Char('\n')).join(u"; "));
    presentStatus(StatusPresenter::warning(title, detail));
    return true;
}

StatusPanelState AppDelegate::statusPanelShown() const
{
    return panels.statusPanelController && panels.statusPanelController->isVisible()
        ? panels.statusPanelController->state()
        : StatusPanelState::idle();
}

bool AppDelegate::showSetAsideFilesIfAny()
{
    // A status the user has to answer or read first keeps the panel; the notice follows when it
    // has gone (showNextWaitingStatus, at every way a status goes).
    if (WaitingStatusPolicy::next(statusPanelShown(), isWorkflowActive(), SetAsideFiles::hasUntold(), false)
        != WaitingStatus::setAsideNotice)
        return false;
    const QList<SetAsideFile> untold = SetAsideFiles::takeUntold();
    if (untold.isEmpty())
        return false;
    PresentedStatus notice = StatusPresenter::filesSetAside(untold);
    // Read once it has counted down (or been dismissed, in the panel's callbacks): a launch that
    // ends while it shows leaves the files to the next launch's notice.
    notice.onAutoDismiss = [untold] { SetAsideFiles::told(untold); };
    DebugLogger::log(
        QStringLiteral("set-aside data files shown: ") + notice.detail.split(QLatin1Char('\n')).join(u"; "));
    presentStatus(notice);
    status.setAsideNoticeSequence = status.presentationSequence;
    status.setAsideNoticeFiles = untold;
    return true;
}

void AppDelegate::showNextWaitingStatus()
{
    switch (WaitingStatusPolicy::next(statusPanelShown(), isWorkflowActive(), SetAsideFiles::hasUntold(),
        !voiceRuns().keptRecordingOffers().isEmpty())) {
    case WaitingStatus::setAsideNotice:
        showSetAsideFilesIfAny();
        break;
    case WaitingStatus::keptRecordingOffer:
        offerNextKeptRecording();
        break;
    case WaitingStatus::none:
        break;
    }
}

void AppDelegate::dismissConfigurationFailureStatus()
{
    // The file is fine again: a failure it caused earlier no longer holds.
    if (!panels.statusPanelController || !panels.statusPanelController->isVisible())
        return;
    const StatusPanelState &shown = panels.statusPanelController->state();
    if (shown.phase == StatusPanelPhase::error
        && (shown.title == QLatin1String("Failed to start") || shown.title == QLatin1String("Auto reload failed")))
        dismissStatusPanel(QStringLiteral("configurationReloaded"));
}

void AppDelegate::applyAppearancePreference(AppAppearancePreference preference)
{
    // The kit's windows and panels redraw from the theme at once; "system" follows the desktop's
    // colour scheme. Result viewers live in their own process and are told; an unchanged
    // preference is not sent, since a viewer in edit mode goes back to its preview.
    const bool changed = shell.appliedAppearancePreference != preference;
    shell.appliedAppearancePreference = preference;
    Theme::instance()->setAppearancePreference(preference);
    if (changed && panels.floatingPanelManager)
        panels.floatingPanelManager->setAppearancePreference(preference);
}

} // namespace quillmot
