// Saving a changed settings document and applying exactly what changed, without taking our own
// file writes for an outside edit.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigChanges.h"
#include "model/ConfigLoader.h"
#include "model/HelperFileChangedError.h"
#include "model/PromptCatalogLoader.h"
#include "model/SettingsFileChangedError.h"
#include "storage/LogHistoryStore.h"
#include "system/LaunchAtLoginService.h"
#include "windows/WindowControllers.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace quillmot {
namespace {

QList<Helper> sortedByOrder(QList<Helper> helpers)
{
    // A list already in order (as a load gives it) stays shared with the configuration's rather
    // than copied: a thousand helpers are not held twice.
    const auto byOrder = [](const Helper &a, const Helper &b) { return a.order < b.order; };
    if (!std::is_sorted(helpers.cbegin(), helpers.cend(), byOrder))
        std::stable_sort(helpers.begin(), helpers.end(), byOrder);
    return helpers;
}

// The settings file as another program left it, with the save's own change put onto it (the
// configuration the app last had is the base). The file holds no helpers: they are the helper
// files', which refuse to be written over on their own.
AppConfig withOutsideSettings(const AppConfig &previous, const AppConfig &toSave, AppConfig onDisk)
{
    onDisk.helpers = previous.helpers;
    AppConfig merged = configchanges::applied(previous, toSave, onDisk);
    merged.helpers = toSave.helpers;
    return merged;
}

} // namespace

void AppDelegate::saveConfiguration(const AppConfig &newConfig, const std::optional<QUuid> &savingHelperID)
{
    if (!shell.configURL) {
        QString folder;
        try {
            folder = shell.configLoader->resolveConfigDirectory();
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("settings: app save skipped reason=configURL nil error=")
                + QString::fromUtf8(error.what()));
            throw;
        }
        shell.configURL = folder + QStringLiteral("/settings.json");
        DebugLogger::log(
            QStringLiteral("settings: app save recovered missing configURL configURL=") + *shell.configURL);
    }
    const QString settingsFile = *shell.configURL;

    QElapsedTimer total;
    total.start();
    const AppConfig previousConfig = shell.config;
    AppConfig toSave = newConfig;
    toSave.helpers = sortedByOrder(toSave.helpers);
    toSave.validate(savingHelperID);

    const QString helperCount = QString::number(toSave.helpers.size());
    DebugLogger::log(QStringLiteral("settings: app save begin helpers=") + helperCount + QStringLiteral(" configURL=")
        + settingsFile);
    if (toSave == previousConfig) {
        DebugLogger::log(QStringLiteral("settings: app save skipped reason=unchanged durationMs=") + ms(total)
            + QStringLiteral(" helpers=") + helperCount);
        bringWindowCopiesUpToDate();
        return;
    }

    // Another program's version of the settings file is never written over: the window's change
    // goes onto it. A version that cannot be read, or that moves the helpers elsewhere (they are
    // read from there before anything is saved), is refused until the files are read again.
    std::optional<AppConfig> settingsOnDisk;
    try {
        settingsOnDisk = shell.configLoader->readSettingsIfChanged(settingsFile, previousConfig);
    } catch (const SettingsFileChangedError &) {
        readChangedFilesNow();
        throw;
    }
    if (settingsOnDisk) {
        // A word both sides changed is settled by the merge; the log says how, so that what the
        // other program's change lost is on record.
        const QStringList clashes = configchanges::dictionaryClashes(
            previousConfig.dictionary.entries, toSave.dictionary.entries, settingsOnDisk->dictionary.entries);
        toSave = withOutsideSettings(previousConfig, toSave, *settingsOnDisk);
        DebugLogger::log(QStringLiteral("settings: app save took in an outside edit of the settings file configURL=")
            + settingsFile
            + (clashes.isEmpty() ? QString() : QStringLiteral(" dictionary: ") + clashes.join(QStringLiteral("; "))));
    }
    // A change on disk that no reload has read yet (its event may still be on its way, its reload
    // may wait, or it came in the quiet time after a save): the look at the files after this save
    // must not take it for ours.
    const bool unreadChangeOnDisk
        = shell.pendingAutoReloadTask.isActive() || !(shell.configFilesOnDisk && shell.configFilesOnDisk->isCurrent());

    // From just before the write until the newest save is 0.7 s old, file events are ours.
    const quint64 generation = ++shell.autoReloadSuppressionGeneration;
    shell.suppressAutoReload = true;
    shell.pendingAutoReloadTask.cancel();

    QElapsedTimer step;
    step.start();
    try {
        // A new helper's file is its own from now on: later saves write it in place and the file
        // watch covers it.
        const QList<Helper> saved = shell.configLoader->saveConfig(toSave, settingsFile);
        QHash<QUuid, QString> fileNames;
        for (const Helper &helper : saved) {
            if (helper.storageFileName)
                fileNames.insert(helper.id, *helper.storageFileName);
        }
        for (Helper &helper : toSave.helpers) {
            if (const auto it = fileNames.constFind(helper.id); it != fileNames.cend())
                helper.storageFileName = it.value();
        }
    } catch (const HelperFileChangedError &) {
        readChangedFilesNow();
        throw;
    } catch (const SettingsFileChangedError &) {
        readChangedFilesNow();
        throw;
    } catch (...) {
        shell.configFilesOnDisk.reset(); // partly written, perhaps
        shell.suppressAutoReload = false;
        // The other version taken in above counts as read: the app reads it, since this save
        // did not bring it in.
        if (settingsOnDisk)
            readChangedFilesNow();
        throw;
    }
    DebugLogger::log(QStringLiteral("settings: disk save end durationMs=") + ms(step));

    const QString settingsFolder = QFileInfo(settingsFile).absolutePath();
    QString helpersFolder;
    try {
        helpersFolder = ConfigLoader::resolveHelpersDirectoryURL(toSave, settingsFolder);
    } catch (...) {
        shell.suppressAutoReload = false;
        throw;
    }
    shell.logsDirectoryURL = settingsFolder;
    shell.configURL = settingsFile;
    if (unreadChangeOnDisk)
        shell.configFilesOnDisk.reset(); // the look after the quiet time reads them all again
    else
        shell.configFilesOnDisk = ConfigFilesSnapshot::take(settingsFile, helpersFolder);

    step.restart();
    applySavedConfiguration(toSave, previousConfig);
    bringWindowCopiesUpToDate();
    if (settingsOnDisk && windows.dictionary && settingsOnDisk->dictionary != previousConfig.dictionary)
        windows.dictionary->model().setEntries(shell.config.dictionary.entries);
    DebugLogger::log(QStringLiteral("settings: app apply end durationMs=") + ms(step));

    step.restart();
    configureFileMonitoring(LoadedConfig { toSave, settingsFile, settingsFolder, helpersFolder, true });
    DebugLogger::log(QStringLiteral("settings: file monitor update end durationMs=") + ms(step));

    shell.ignoreAutoReloadUntilMs
        = std::max(shell.ignoreAutoReloadUntilMs, clock().elapsedMs() + ShellState::autoReloadQuietAfterSave.count());
    if (unreadChangeOnDisk)
        recheckAfterQuietTime();
    std::weak_ptr<char> alive = m_alive;
    clock().schedule(ShellState::autoReloadSuppressionRelease, [this, alive, generation] {
        if (!alive.lock() || shell.autoReloadSuppressionGeneration != generation)
            return; // a newer save lifts it
        shell.suppressAutoReload = false;
        DebugLogger::log(QStringLiteral("settings: auto reload suppression released generation=%1").arg(generation));
    });
    DebugLogger::log(
        QStringLiteral("settings: app save end durationMs=") + ms(total) + QStringLiteral(" helpers=") + helperCount);
}

std::optional<QString> AppDelegate::saveConfigurationOrWait(const AppConfig &shown, const AppConfig &newConfig,
    const std::optional<QUuid> &savingHelperID, const QString &what,
    std::function<void(const std::optional<QString> &failure)> done)
{
    SavesWaitingForRead &waiting = shell.savesWaitingForRead;
    // The saves already waiting go first, so a later change of the same thing stays the later.
    // With the read on its way they are made there; without one (it failed), they are tried now.
    if (!waiting.isEmpty() && !shell.pendingAutoReloadTask.isActive())
        saveChangesWaitingForRead();
    if (!waiting.isEmpty()) {
        waiting.add({ shown, newConfig, savingHelperID, what, std::move(done) }, waiting.why());
        return waiting.why();
    }
    try {
        saveConfiguration(newConfig, savingHelperID);
    } catch (const SettingsFileChangedError &refusal) {
        // Nothing was written and nothing changed in memory: the change is kept as the window made
        // it, for the read that saveConfiguration asked for.
        waiting.add({ shown, newConfig, savingHelperID, what, std::move(done) }, refusal.messageForAWaitingChange());
        return refusal.messageForAWaitingChange();
    }
    return std::nullopt;
}

void AppDelegate::saveChangesWaitingForRead()
{
    shell.savesWaitingForRead.saveAgain([this] { return shell.config; },
        [this](const AppConfig &config, const std::optional<QUuid> &savingHelperID) {
            saveConfiguration(config, savingHelperID);
        });
}

void AppDelegate::readChangedFilesNow()
{
    // The other version on disk wins; it is read at once, even within the time our own saves'
    // events are ignored, so the next save starts from it.
    shell.configFilesOnDisk.reset();
    shell.suppressAutoReload = false;
    shell.ignoreAutoReloadUntilMs = 0;
    scheduleAutoReload();
}

void AppDelegate::applySavedConfiguration(const AppConfig &saved, const AppConfig &previousConfig)
{
    const bool openAIChanged = previousConfig.openAI.model != saved.openAI.model
        || previousConfig.voice.transcriptionModel != saved.voice.transcriptionModel;
    const bool pressHotkeysChanged
        = pressHotkeySignature(previousConfig.helpers) != pressHotkeySignature(saved.helpers);
    const bool windowHotkeysChanged
        = windowHotkeySignature(previousConfig.windowHotkeys) != windowHotkeySignature(saved.windowHotkeys);
    const bool holdHotkeysChanged = holdHotkeySignature(previousConfig.helpers) != holdHotkeySignature(saved.helpers);
    const bool helpersChanged = previousConfig.helpers != saved.helpers;
    const bool presentationChanged
        = helpersPresentationSignature(previousConfig.helpers) != helpersPresentationSignature(saved.helpers);
    const bool loginChanged = previousConfig.startOnLogin != saved.startOnLogin;
    const bool retentionChanged = previousConfig.logHistory.retentionDays != saved.logHistory.retentionDays;

    QElapsedTimer step;
    step.start();
    shell.config = saved;
    // Open windows, panels and result viewers follow a changed appearance at once.
    applyAppearancePreference(shell.config.appearancePreference);
    shell.helpers = sortedByOrder(shell.config.helpers);
    DebugLogger::log(QStringLiteral("settings: apply step stateAssign durationMs=") + ms(step));
    DebugLogger::log(
        QStringLiteral("settings: apply diff openAIChanged=%1 pressHotkeysChanged=%2 holdHotkeysChanged=%3 "
                       "helpersChanged=%4 helpersPresentationChanged=%5")
            .arg(boolText(openAIChanged), boolText(pressHotkeysChanged), boolText(holdHotkeysChanged),
                boolText(helpersChanged), boolText(presentationChanged)));

    if (openAIChanged) {
        step.restart();
        configureOpenAIClient();
        DebugLogger::log(QStringLiteral("settings: configureOpenAIClient durationMs=") + ms(step));
    }
    if (loginChanged) {
        try {
            LaunchAtLoginService::setEnabled(shell.config.startOnLogin);
        } catch (const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            DebugLogger::log(QStringLiteral("Launch at login update failed: ") + reason);
            // The switch shows the stored choice; the person who flipped it learns that the
            // desktop will not follow it.
            const QString title = shell.config.startOnLogin ? QStringLiteral("Could not turn on Start on login")
                                                            : QStringLiteral("Could not turn off Start on login");
            if (windows.settings && windows.settings->isWindowVisible())
                windows.settings->model().presentBanner(title, reason, SettingsBannerSeverity::error, true);
            else
                setErrorStatus(title, reason, StatusPanelTerminalAction::dismiss(), false);
        }
    }
    if (retentionChanged) {
        // The history is read again and pruned under the new retention off the main thread; a
        // history that cannot be read stays as shown.
        std::weak_ptr<char> alive = m_alive;
        history.startLoad(
            [this, alive] {
                if (!alive.lock())
                    return;
                if (windows.runHistory && windows.runHistory->isWindowVisible())
                    windows.runHistory->update(history.entries(), makeRunPromptOptions());
                refreshUsageStatisticsWindowIfVisible();
            },
            RunHistoryService::OnReadFailure::keepList);
        DebugLogger::log(QStringLiteral("settings: apply step logRetention durationMs=") + ms(step));
    }
    if (helpersChanged) {
        step.restart();
        refreshUsageStatisticsWindowIfVisible();
        DebugLogger::log(QStringLiteral("settings: apply step usageStatisticsUpdate durationMs=") + ms(step));
    }
    if (pressHotkeysChanged || windowHotkeysChanged) {
        step.restart();
        try {
            registerHotkeys();
            DebugLogger::log(QStringLiteral("settings: registerHotkeys durationMs=") + ms(step));
        } catch (const std::exception &error) {
            // The save stands; the shortcuts are off until a registration succeeds.
            DebugLogger::log(
                QStringLiteral("registerHotkeys failed after config save: ") + QString::fromUtf8(error.what()));
        }
    }
    if (holdHotkeysChanged) {
        step.restart();
        configureHoldShortcutMonitor();
        DebugLogger::log(QStringLiteral("settings: configureHoldShortcutMonitor durationMs=") + ms(step));
    }
    if (presentationChanged) {
        step.restart();
        refreshPanels(true);
        DebugLogger::log(QStringLiteral("settings: refreshPanels durationMs=") + ms(step));
    } else if (helpersChanged) {
        DebugLogger::log(QStringLiteral("settings: refreshPanels skipped reason=contentOnlyHelperChange"));
    }
}

void AppDelegate::bringWindowCopiesUpToDate()
{
    if (windows.settings)
        windows.settings->update(shell.config);
    if (windows.helperEdit)
        windows.helperEdit->followConfiguration(shell.config);
}

QList<RunPromptOption> AppDelegate::makeRunPromptOptions() const
{
    QList<RunPromptOption> options;
    for (const Helper &helper : sortedByOrder(shell.helpers)) {
        if (helper.prompt.trimmed().isEmpty())
            continue;
        options << RunPromptOption { QStringLiteral("helper::") + helper.id.toString(QUuid::WithoutBraces).toLower(),
            helper.name, helper.prompt, RunPromptOption::Section::myHelpers };
    }
    // The library is read afresh each time, so an edit of its file shows at the next opening; an
    // unreadable library gives the helper options only (its problem is in the debug log).
    // It lives in the configuration folder, wherever the configuration loader was pointed.
    const PromptCatalogLoader loader(
        shell.configLoader ? shell.configLoader->configDirectoryOverrideURL() : std::nullopt);
    for (const PromptTemplate &entry : PromptLibrary::read(loader).catalog.allTemplates())
        options << RunPromptOption { QStringLiteral("library::") + entry.id, entry.title, entry.body,
            RunPromptOption::Section::promptLibrary };
    return options;
}

} // namespace quillmot
