// Menu commands and the panels and windows they open.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "app/AdaptiveColor.h"
#include "app/ControllerTestDrivePorts.h"
#include "app/StatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/SetAsideFiles.h"
#include "model/ConfigChanges.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/AccessibilityClient.h"
#include "platform/QtAudioFilePlayer.h"
#include "platform/UserDefaults.h"
#include "storage/OutputStore.h"
#include "voice/VoiceRecoveryAudioValidator.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/ActivityLog/ActivityLogWindowController.h"
#include "windows/Onboarding/OnboardingProgressStore.h"
#include "windows/Onboarding/SystemOnboardingPermissions.h"
#include "windows/WindowControllers.h"
#include "workflows/TestDrive/TestDriveRules.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace quillmot {
namespace {

// finishOnboarding() stores true under this key, and both places that read it take a missing value
// as false, so a fresh profile counts as not set up. Changing the text would make every finished
// setup look unfinished.
constexpr const char *onboardingCompletedKey = "Quillmot.Onboarding.CompletedOnce";

// Trusted by the keyboard access the application needs; the page's button asks the desktop for
// its accessibility support.
class ControllerAccessibilityPermission final : public AccessibilityPermission {
public:
    // Trust comes in as a function, so isTrusted() asks again on each call instead of keeping the
    // answer from construction. An empty function would throw when called. The client is borrowed,
    // not owned: it may be null, and if given must outlive this object.
    ControllerAccessibilityPermission(std::function<bool()> isTrusted, AccessibilityClient *client)
        : m_isTrusted(std::move(isTrusted))
        , m_client(client)
    {
    }
    bool isTrusted() override { return m_isTrusted(); }
    // With no client both support methods answer false, while isTrusted() goes on working, since
    // it does not use the client.
    bool isSupportOn() override { return m_client && m_client->isAccessibilitySupportOn(); }
    bool turnOnSupport() override { return m_client && m_client->requestAccessibility(); }

private:
    std::function<bool()> m_isTrusted;
    AccessibilityClient *m_client;
};

} // namespace

// Each of the three panels is made only when it is missing, so this can be called before every use
// and a panel that exists keeps its state. Callers such as toggleHelpersPanelFromMenu() rely on
// it: they use the helpers panel straight afterwards without a null check.
void AppDelegate::ensurePanels()
{
    if (!panels.statusPanelController) {
        // Each button holds the controller weakly: a press that arrives as the process shuts
        // down does nothing.
        const std::weak_ptr<char> alive = m_alive;
        // The actions capture a bare this, so the lock has to succeed before the action is called
        // at all. The weak pointer is copied into the returned lambda, because that lambda lives
        // on after ensurePanels() has returned.
        const auto guarded = [alive](std::function<void()> action) {
            return [alive, action = std::move(action)] {
                if (alive.lock())
                    action();
            };
        };
        // The same check for actions that take an entry's ID, which the wrapper above cannot pass
        // on.
        const auto guardedWithID = [alive](std::function<void(const QUuid &)> action) {
            return [alive, action = std::move(action)](const QUuid &id) {
                if (alive.lock())
                    action(id);
            };
        };
        StatusPanelController::Callbacks callbacks;
        callbacks.onCancel = guarded([this] {
            DebugLogger::log(QStringLiteral("status panel: cancel requested"));
            cancelCurrentWorkflow();
        });
        // One press does one thing, by the first case that holds: the recording warning, then a
        // voice resume that is pending, then the ordinary status. With the warning up while a
        // resume is also pending, the press takes the warning away and does not reach the
        // cancelling of the resume.
        callbacks.onDismiss = guarded([this] {
            if (status.activeRecordingWarningOverlay)
                dismissRecordingWarningOverlay(QStringLiteral("ensurePanels()"), true);
            else if (voiceRuns().pendingResume())
                cancelPendingVoiceResume(std::nullopt);
            else {
                forgetShownKeptRecordingOffer();
                // The files count as told only if their notice is the status now presented. If the
                // notice was presented as number 7 and the current number is 8, the press
                // dismissed something else and the list is kept. The exchange empties the list, so
                // the same files are not reported twice.
                if (status.setAsideNoticeSequence == status.presentationSequence)
                    SetAsideFiles::told(std::exchange(status.setAsideNoticeFiles, {}));
                // The order matters: the panel is dismissed first and the next waiting status
                // shown after it. The other way round, the dismissal would hit the status that had
                // just been put up.
                dismissStatusPanel(QStringLiteral("ensurePanels()"));
                showNextWaitingStatus();
            }
        });
        callbacks.onStopRecording = guarded([this] { stopVoiceRecordingAndTranscribe(); });
        callbacks.onOpenAccessibilitySettings = guarded([this] { openAccessibilitySettingsFromStatusPanel(); });
        callbacks.onOpenScreenRecordingSettings = guarded([this] { openScreenRecordingSettingsFromStatusPanel(); });
        // No dismissal is written here because openHistoryWindowSelectingEntry() does it before
        // showing the window. The waiting status comes last for the same reason as in the dismiss
        // case above.
        callbacks.onOpenActivityLog = guarded([this] {
            forgetShownKeptRecordingOffer();
            openHistoryWindowSelectingEntry(std::nullopt);
            showNextWaitingStatus();
        });
        callbacks.onOpenAPIKeySetup = guarded([this] { openAPIKeySetupFromStatusPanel(); });
        callbacks.onOpenActivityLogEntry = guardedWithID([this](const QUuid &id) {
            DebugLogger::log(QStringLiteral("status panel: open Activity Log at entry ")
                + id.toString(QUuid::WithoutBraces).toUpper());
            forgetShownKeptRecordingOffer();
            openHistoryWindowSelectingEntry(id);
            showNextWaitingStatus();
        });
        // The status panel knows only the recovery's ID, so no history entry is passed. The
        // Activity Log's callback of the same name passes both.
        callbacks.onRetryVoiceRecovery
            = guardedWithID([this](const QUuid &id) { retryRecoveredVoiceEntry(id, std::nullopt); });
        callbacks.onDismissVoiceRecovery = guardedWithID([this](const QUuid &id) { dismissRecoveredVoiceEntry(id); });
        callbacks.onResumeVoiceRecording
            = guardedWithID([this](const QUuid &id) { resumeInterruptedVoiceRecording(id); });
        callbacks.onOpenResult = [this, alive](const QUrl &url) {
            if (alive.lock())
                openResultFromStatusPanel(url);
        };
        // The preference is resolved on each call, so a change of appearance is seen without
        // building the panel again. Once the process is shutting down the answer is simply false.
        callbacks.prefersDark = [this, alive] {
            return alive.lock()
                && Appearance::forPreference(shell.appliedAppearancePreference).name == Appearance::dark().name;
        };
        // The empty result covers both a missing status item and shutdown, so whoever places the
        // panel must manage without an icon position.
        callbacks.trayIconGeometry = [this, alive]() -> std::optional<QRect> {
            if (!alive.lock() || !shell.statusItem)
                return std::nullopt;
            return shell.statusItem->iconGeometry();
        };
        panels.statusPanelController = std::make_unique<StatusPanelController>(
            std::move(callbacks), panels.makeStatusPanelWindow ? panels.makeStatusPanelWindow() : nullptr);
    }
    if (!panels.helpersPanelController)
        panels.helpersPanelController = makeHelpersPanelController();
    // The Ask panel belongs to the capture runs and not to the panels group, so its presence is
    // asked there.
    if (!m_askCaptureRuns->instructionPanel())
        m_askCaptureRuns->setInstructionPanel(makeAskPanelController());
}

void AppDelegate::openResultFromStatusPanel(const QUrl &fileURL)
{
    // The helper's name is read from the panel's state before the panel is dismissed further down,
    // because it is that same panel that holds it. A missing controller and a state without a name
    // both give "Helper".
    bumpStatusInteractionGeneration(QStringLiteral("openResult"));
    const QString helperName = panels.statusPanelController
        ? panels.statusPanelController->state().helperName.value_or(QStringLiteral("Helper"))
        : QStringLiteral("Helper");
    // Ask and Screenshot answers open in the same viewer; only the helper run's label differs.
    status.pendingResultPanelSource.reset();
    dismissStatusPanel(QStringLiteral("openResult"));
    showFallbackOutputPanel(fileURL.toLocalFile(), helperName);
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::toggleHelpersPanelFromMenu()
{
    // The panel is shown at once and remembered as visible in the defaults, unlike in
    // showAllHelpers(), which waits a turn of the event loop and leaves the showing to
    // showHelpersPanel(). The refresh comes before show(), so the panel does not appear with old
    // content.
    ensurePanels();
    if (panels.helpersPanelController->isVisible()) {
        hideHelpersPanel(true, false);
        return;
    }
    refreshPanels(false);
    panels.helpersPanelController->show();
    defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), true);
}

void AppDelegate::showAllHelpers()
{
    DebugLogger::log(QStringLiteral("show all helpers requested"));
    ensurePanels();
    // This works as a toggle: a request made while the panel is visible hides it and goes no
    // further.
    if (panels.helpersPanelController->isVisible()) {
        hideHelpersPanel(true, false);
        return;
    }
    // The menu is still closing: the panel shows once it is gone, the same way as from its
    // shortcut (the selection in front is read first), and the focus moving back meanwhile does
    // not hide it.
    panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addSecs(1);
    std::weak_ptr<char> alive = m_alive;
    // A zero timer runs once control is back in the event loop. The panel may have been shown by
    // other means by then, so its visibility is tested again and not taken from the check above.
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock() || panels.helpersPanelController->isVisible())
            return;
        // The second of grace is counted afresh from the actual showing. If the timer only gets
        // its turn 0.4 seconds after the click, protection ends 1.4 seconds after the click
        // instead of 1.0.
        panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addSecs(1);
        showHelpersPanel();
    });
}

void AppDelegate::openHistoryWindow()
{
    openHistoryWindowSelectingEntry(std::nullopt);
}

void AppDelegate::openHistoryWindowSelectingEntry(const std::optional<QUuid> &entryID)
{
    // This is the way in for callers that want the status panel gone. Those that must leave it
    // alone call presentHistoryWindow() directly, as openHistoryEntryFromMenu() does for an entry
    // without a file.
    dismissStatusPanel(QStringLiteral("openHistoryWindowSelectingEntry(_:)"));
    presentHistoryWindow(entryID);
}

void AppDelegate::presentHistoryWindow(const std::optional<QUuid> &entryID)
{
    // The window is given the history held in memory: opening never reads the file again.
    if (windows.runHistory)
        windows.runHistory->update(history.entries(), makeRunPromptOptions());
    else
        windows.runHistory = makeActivityLogWindowController();
    // Selection follows the update, so an entry added since the window was last shown is already
    // in the list when it is looked for. An empty ID is passed on as well, which is how callers
    // say that they want no particular entry.
    windows.runHistory->selectEntry(entryID);
    windows.runHistory->showWindow();
    presentAppWindow(windows.runHistory->window(), false);
}

void AppDelegate::openHistoryEntryFromMenu(qint64 tag)
{
    // The tag is only a key into the map of menu rows. A tag mapped to an entry whose answer file
    // exists opens that file, one whose file is gone opens the entry in the log, and a tag that is
    // not in the map opens the log with nothing chosen.
    const auto found = shell.logEntryIDByMenuTag.constFind(tag);
    const std::optional<QUuid> id
        = found != shell.logEntryIDByMenuTag.constEnd() ? std::optional<QUuid>(*found) : std::nullopt;
    DebugLogger::log(QStringLiteral("open history entry from menu tag=%1 id=%2")
                         .arg(tag)
                         .arg(id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil")));
    if (!id) {
        openHistoryWindowSelectingEntry(std::nullopt);
        return;
    }
    const QList<RunHistoryEntry> &entries = history.entries();
    const auto entry = std::find_if(
        entries.cbegin(), entries.cend(), [&](const RunHistoryEntry &candidate) { return candidate.id == *id; });
    // An ID can still be in the menu's map when its entry is no longer in the history. That case
    // falls through to the log window too.
    if (entry != entries.cend()) {
        if (const std::optional<QString> file = outputFilePath(*entry)) {
            showResultFile(*file);
            return;
        }
    }
    // A row whose answer is not on disk (an error, a run whose file went) opens its entry; the
    // status panel is left as it is.
    presentHistoryWindow(id);
}

std::optional<QString> AppDelegate::outputFilePath(const RunHistoryEntry &entry)
{
    // The recorded path is tried first, then the output text, since the text of an entry may
    // itself be nothing but the path of its answer. The first candidate that passes wins.
    QStringList candidates;
    if (entry.outputFilePath)
        candidates << *entry.outputFilePath;
    candidates << entry.outputText;
    for (const QString &candidate : std::as_const(candidates)) {
        // Trimming lets a path with a trailing line break still match, and the trimmed form is
        // what callers get back. The ending is tested before the disk is asked, so ordinary answer
        // text rarely costs a file lookup. The test minds case: "answer.MD" does not pass.
        const QString path = candidate.trimmed();
        if (!path.isEmpty() && path.endsWith(QStringLiteral(".md")) && QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

void AppDelegate::openOutputArtifactsFolder()
{
    // Three failures end in the one handler: the store throwing, no opener being set, and an
    // opener that answers false. The last two are turned into an exception so that each of them is
    // logged and followed by a beep.
    try {
        const QString folder = history.outputStore().outputDirectory();
        if (!m_services.openURL || !m_services.openURL(QUrl::fromLocalFile(folder)))
            throw std::runtime_error(("no file manager opened " + folder).toStdString());
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Failed to open output artifacts folder: ") + QString::fromUtf8(error.what()));
        beep();
    }
}

void AppDelegate::viewHistoryResultInPopup(const RunHistoryEntry &entry, const QString &resultText)
{
    // An answer that already has a file is shown from it, and nothing is written. Only without one
    // is the text saved as a new file and recorded on the entry, so that the next request finds it
    // by this first test.
    if (const std::optional<QString> file = outputFilePath(entry)) {
        showResultFile(file->trimmed());
        return;
    }
    // Blank text and the exact placeholder sentence are not answers, and saving them would leave a
    // useless file behind. The comparison is made after trimming, so spaces around the placeholder
    // do not get it through.
    const QString text = resultText.trimmed();
    if (text.isEmpty() || text == QStringLiteral("No result available yet."))
        return;
    OutputRecord record;
    record.markdown = text;
    record.source = outputSource(entry);
    record.helperName = entry.helperName;
    record.sourceQuestion = entry.prompt;
    record.sourceContext = entry.inputText;
    record.audioDurationSeconds = entry.audioDurationSeconds;
    record.createdAt = entry.createdAt;
    QString path;
    try {
        // Saving comes before any change to the entry. If it throws, the history still holds the
        // entry as it was, with no path to a file that does not exist.
        path = history.outputStore().save(record);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Failed to create Activity Log popup output artifact"));
        setErrorStatus(QStringLiteral("Could not open popup"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), false);
        return;
    }
    RunHistoryEntry saved = entry;
    saved.outputFilePath = path;
    QStringList artifacts;
    // The list is rebuilt with trimmed paths, without blanks or repeats, and in first-seen order.
    // For example, " a.md", "a.md" and "" together with the new path "b.md" become "a.md", "b.md".
    for (const QString &artifact : entry.artifactFilePaths.value_or(QStringList()) + QStringList { path }) {
        const QString trimmed = artifact.trimmed();
        if (!trimmed.isEmpty() && !artifacts.contains(trimmed))
            artifacts << trimmed;
    }
    saved.artifactFilePaths = artifacts;
    // The whole entry is stored under its old ID with only the two path fields changed, so it
    // replaces the earlier one and does not become a second run.
    upsertRunHistoryEntry(saved);
    showResultFile(path);
}

std::unique_ptr<ActivityLogWindowController> AppDelegate::makeActivityLogWindowController()
{
    ActivityLogWindowController::Setup setup;
    setup.entries = history.entries();
    setup.runPromptOptions = makeRunPromptOptions();
    setup.defaults = &defaults();
    // The window lives no longer than this controller, which owns it; a callback that comes as
    // the process shuts down does nothing.
    setup.retentionDays = [this] { return shell.config.logHistory.retentionDays; };
    const std::weak_ptr<char> alive = m_alive;
    // This wrapper passes on any arguments but returns nothing, so it suits only callbacks without
    // a result. onSaveResultEdit has to answer with a value and therefore makes its own check.
    const auto guarded = [alive](auto action) {
        return [alive, action = std::move(action)](auto &&...arguments) {
            if (alive.lock())
                action(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    ActivityLogWindowController::Callbacks &callbacks = setup.callbacks;
    callbacks.onOpenSettings = guarded([this] { openSettingsWindow(SettingsOpenTarget::openAI()); });
    callbacks.onViewArtifactsFolder = guarded([this] { openOutputArtifactsFolder(); });
    callbacks.onViewResultInPopup
        = guarded([this](const RunHistoryEntry &entry, const QString &text) { viewHistoryResultInPopup(entry, text); });
    callbacks.onDeleteEntry = guarded([this](const RunHistoryEntry &entry) { removeRunHistoryEntries({ entry.id }); });
    callbacks.onRetryVoiceRecovery = guarded([this](const QUuid &recoveryID, const std::optional<QUuid> &entryID) {
        retryRecoveredVoiceEntry(recoveryID, entryID);
    });
    callbacks.onRetryInterruptedEntry
        = guarded([this](const RunHistoryEntry &entry) { retryInterruptedHistoryEntry(entry); });
    callbacks.onRunPromptSelection = guarded(
        [this](const RunHistoryEntry &entry, const RunPromptOption &option) { runPromptFromHistory(entry, option); });
    callbacks.onCopyText = guarded([this](const QString &text) {
        if (!copyResultText(text)) {
            DebugLogger::log(QStringLiteral("activity log: the clipboard refused the copy"));
            beep();
        }
    });
    // An empty result means the edit was saved, and a text says why it was not. Shutdown must
    // therefore give a text: an empty answer would make the window believe that the edit had been
    // stored.
    callbacks.onSaveResultEdit = [this, alive](const RunHistoryEntry &entry, const QString &text) {
        if (!alive.lock())
            return std::optional<QString>(QStringLiteral("Quillmot is quitting."));
        const std::optional<QString> failure = saveEditedHistoryResult(entry.id, text);
        // During quitting the failure is still returned to the window, but no status is put up for
        // it.
        if (failure && !shell.isTerminatingApplication)
            setErrorStatus(QStringLiteral("Edit not saved"),
                *failure + QStringLiteral(" The edit stays in the Activity Log and is saved again when it closes."),
                StatusPanelTerminalAction::openActivityLogEntry(entry.id), false);
        return failure;
    };
    callbacks.beep = guarded([this] { beep(); });
    setup.environment.clock = &clock();
    setup.environment.recoveryFolder = voiceRuns().recoveryStore().rootDirectory();
    setup.environment.makeAudioPlayer = windows.makeActivityLogAudioPlayer ? windows.makeActivityLogAudioPlayer : [] {
        return std::unique_ptr<AudioFilePlayer>(std::make_unique<QtAudioFilePlayer>());
    };
    // An entry can have a recording in two places: the file it names, and the one the recovery
    // store keeps for its recovery ID. One usable file is enough. A path alone proves nothing, so
    // each candidate goes to the validator, and blank paths are skipped before that.
    setup.environment.hasUsableRecording = [this](const RunHistoryEntry &entry) {
        QStringList candidates;
        if (entry.audioFilePath)
            candidates << entry.audioFilePath->trimmed();
        if (entry.recoveryEntryID)
            candidates << voiceRuns().recoveryStore().audioFilePath(*entry.recoveryEntryID);
        return std::any_of(candidates.cbegin(), candidates.cend(), [](const QString &path) {
            return !path.isEmpty() && VoiceRecoveryAudioValidator::isUsableAudioFile(path);
        });
    };
    // The window factory is read here, when the controller is made. The controller is then reused
    // for every later opening, so a replacement factory must be in place before the log is first
    // opened.
    setup.makeWindow
        = windows.makeActivityLogWindow ? windows.makeActivityLogWindow : &ActivityLogWindowController::makeQuickWindow;
    return std::make_unique<ActivityLogWindowController>(std::move(setup));
}

void AppDelegate::openGeneratePromptFromMenu()
{
    openGeneratePromptPopup(nullptr);
}

void AppDelegate::openFeedback()
{
    const QUrl url = AppRuntimeMetadata::feedbackMailtoURL(
        QStringLiteral("Quillmot Feedback"), QStringLiteral("I'd like to share feedback."));
    // No opener at all is treated like one that refused: both go on to the error status below.
    if (m_services.openURL && m_services.openURL(url))
        return;
    // Without a word the click would look like a message sent.
    DebugLogger::log(QStringLiteral("feedback: no mail application could open the feedback link"));
    setErrorStatus(QStringLiteral("Could not open the link"),
        QStringLiteral("No mail application opened the feedback message."), StatusPanelTerminalAction::dismiss(),
        false);
}

void AppDelegate::openSettings()
{
    openSettingsWindow(SettingsOpenTarget::openAI());
}

void AppDelegate::openSettingsWindow(const SettingsOpenTarget &target)
{
    DebugLogger::log(QStringLiteral("settings: open requested target=") + target.logValue()
        + QStringLiteral(" existingController=")
        + (windows.settings ? QStringLiteral("true") : QStringLiteral("false")));
    // A controller made earlier is reused together with its model, and is not handed the current
    // configuration here. That is why onSave merges its changes instead of writing the model's
    // configuration whole.
    if (!windows.settings)
        windows.settings = makeSettingsWindowController();
    windows.settings->showWindow();
    presentAppWindow(windows.settings->window(), false);
    // The page has no helpers of its own: every target lands on the OpenAI section, the key's
    // target with the keyboard in the key's row.
    DebugLogger::log(QStringLiteral("settings: scroll target requested target=")
        + (target.kind == SettingsOpenTarget::Kind::helpers ? QStringLiteral("helpers") : QStringLiteral("openAI")));
    // The log line above and this request name the target differently. A helpers target is logged
    // as helpers but scrolls to openAI, while an apiKey target is logged as openAI but scrolls to
    // apiKey.
    windows.settings->model().requestScroll(
        target.kind == SettingsOpenTarget::Kind::apiKey ? QStringLiteral("apiKey") : QStringLiteral("openAI"));
}

std::unique_ptr<SettingsWindowController> AppDelegate::makeSettingsWindowController()
{
    SettingsWindowController::Setup setup;
    setup.config = shell.config;
    // The title is chosen from the update state at the moment the window is made.
    setup.updateActionTitle
        = shell.appUpdateState.isNone() ? QStringLiteral("Check for Updates") : QStringLiteral("Install Update");
    // The window lives no longer than this controller, which owns it.
    // Only what Settings changed is saved, onto the configuration as it is now.
    setup.callbacks.onSave = [this](const AppConfig &config) {
        // Three versions meet here: the one Settings started from, the one it now holds, and the
        // current one. If Settings changed a value from 30 to 7 while startOnLogin became true
        // elsewhere, the result has both the 7 and the true. Saving the window's version alone
        // would put startOnLogin back. With no window there is no starting point, so the
        // configuration is saved as given.
        saveConfiguration(windows.settings
                ? configchanges::applied(windows.settings->model().baseConfig(), config, shell.config)
                : config);
    };
    // The client is set up with the new key first, and only then are the entries about a bad
    // configuration cleared. The setup wizard's callback does the same two steps in the same
    // order.
    setup.callbacks.onAPIKeyChanged = [this] {
        configureOpenAIClient();
        clearOpenAIConfigurationErrorsFromHistory();
    };
    setup.callbacks.beep = [this] { beep(); };
    setup.callbacks.onCheckForUpdates = [this] { checkForUpdates(); };
    setup.callbacks.openURL = m_services.openURL;
    setup.callbacks.onEditDictionary = [this] { openDictionaryEditorFromSettings(); };
    setup.callbacks.system.playCompletionSound = [this](CompletionSoundID id) { playCompletionSound(id); };
    setup.callbacks.system.appearanceChosen
        = [this](AppAppearancePreference preference) { applyAppearancePreference(preference); };
    setup.environment.clock = &clock();
    setup.environment.apiKeyStore = openAI.apiKeyStore;
    setup.environment.apiKeyTester = openAI.apiKeyValidator;
    setup.environment.accessibilityTrusted = m_services.isAccessibilityTrusted;
    setup.environment.audioDevices = voiceAudioServices().devices;
    setup.environment.keyEventMonitor = m_services.keyEventMonitor;
    setup.makeWindow
        = windows.makeSettingsWindow ? windows.makeSettingsWindow : &SettingsWindowController::makeQuickWindow;
    return std::make_unique<SettingsWindowController>(std::move(setup));
}

void AppDelegate::openDictionaryEditorFromSettings()
{
    if (windows.settings && windows.settings->model().isSavePending()) {
        DebugLogger::log(QStringLiteral("settings: flush pending save"));
        // The pending save has to be made before the window closes and before the editor takes its
        // words from shell.config. Otherwise the editor could open on a configuration that lacks
        // what was just changed in Settings.
        windows.settings->model().saveImmediately();
    }
    if (windows.settings)
        windows.settings->closeWindow();
    openDictionaryEditor();
}

void AppDelegate::openDictionaryEditor()
{
    if (windows.dictionary) {
        // Reopening shows what the file holds now, not what the editor showed last.
        windows.dictionary->model().setEntries(shell.config.dictionary.entries);
    } else {
        windows.dictionary = makeDictionaryWindowController();
    }
    windows.dictionary->showWindow();
    presentAppWindow(windows.dictionary->window(), false);
}

std::unique_ptr<DictionaryWindowController> AppDelegate::makeDictionaryWindowController()
{
    DictionaryWindowController::Setup setup;
    setup.entries = shell.config.dictionary.entries;
    // The editor lives no longer than this controller, which owns it. A save that throws leaves the
    // document as it was. The editor shows the configuration's list, so that is what its change is
    // made on; the save puts it onto the settings file as another program may have left it, and
    // one refused while that file does not read is made once it has been read, as the change from
    // the list the editor showed (its words still waiting among them).
    setup.callbacks.onSave
        = [this](const QList<DictionaryEntry> &shown, const QList<DictionaryEntry> &entries) -> DictionaryStoring {
        // Both copies start from the current configuration and differ only in the dictionary, so
        // the change between them is only the user's edit. With A and B shown and A, B and C
        // returned, the change is the adding of C, and no other setting is touched.
        AppConfig before = shell.config;
        before.dictionary.entries = shown;
        AppConfig config = shell.config;
        config.dictionary.entries = entries;
        const std::weak_ptr<char> alive = m_alive;
        // An empty answer means the save is done. A text says why it has to wait, and the function
        // passed here is then called later with the outcome, by which time the editor may be
        // closed; hence the checks for its presence inside.
        const std::optional<QString> waits = saveConfigurationOrWait(before, config, std::nullopt,
            QStringLiteral("the dictionary"), [this, alive](const std::optional<QString> &failure) {
                if (!alive.lock())
                    return;
                if (windows.dictionary)
                    windows.dictionary->model().waitingChangeDone(shell.config.dictionary.entries, failure);
                // A window no longer on screen, or going with the quit, tells nobody: the Activity
                // Log keeps it.
                if (failure
                    && (shell.isTerminatingApplication
                        || !(windows.dictionary && windows.dictionary->isWindowVisible())))
                    setErrorStatus(QStringLiteral("Could not save the dictionary"), *failure,
                        StatusPanelTerminalAction::openActivityLog(), true);
            });
        // While the change waits, the editor keeps the user's own list along with the reason.
        // After a completed save it gets the list from the configuration instead, which can differ
        // from what was sent if the file held other words.
        if (waits)
            return { entries, waits };
        return shell.config.dictionary.entries;
    };
    setup.callbacks.beep = [this] { beep(); };
    setup.callbacks.chooseImportFile = windows.chooseDictionaryImportFile
        ? windows.chooseDictionaryImportFile
        : &DictionaryWindowController::chooseImportFileWithDialog;
    setup.callbacks.chooseExportFile = windows.chooseDictionaryExportFile
        ? windows.chooseDictionaryExportFile
        : &DictionaryWindowController::chooseExportFileWithDialog;
    setup.makeWindow
        = windows.makeDictionaryWindow ? windows.makeDictionaryWindow : &DictionaryWindowController::makeQuickWindow;
    return std::make_unique<DictionaryWindowController>(std::move(setup));
}

void AppDelegate::checkForUpdates()
{
    // The policy is changed only when it differs. The application is brought forward before the
    // check starts, and the foreground passes are scheduled after it, for an update window that
    // appears later.
    if (activation().policy() != ActivationPolicy::regular)
        activation().setPolicy(ActivationPolicy::regular);
    activation().activateIgnoringOtherApps();
    DebugLogger::log(QStringLiteral("Autoupdater: user-initiated check requested"));
    updateController().checkForUpdates();
    scheduleUpdateWindowForegroundPasses();
}

void AppDelegate::openOnboarding()
{
    presentOnboardingIfNeeded(QStringLiteral("manualMenu"));
    // An unfinished setup always leaves a wizard behind from the call above. Getting past this
    // test therefore means that setup is complete and no wizard is open, so a second one is never
    // made over the first.
    if (windows.onboarding)
        return;
    // Setup is complete, but the user asked for the wizard.
    windows.onboarding = makeOnboardingWindowController(onboardingInitialStep());
    windows.onboarding->showWindow();
    presentAppWindow(windows.onboarding->window(), false);
}

void AppDelegate::openAPIKeySetupFromStatusPanel()
{
    dismissStatusPanel(QStringLiteral("openAPIKeySetupFromStatusPanel()"));
    // A setup finished once lost only its key, which Settings holds; otherwise the wizard goes on
    // at its first step, the key.
    if (defaults().boolean(QString::fromLatin1(onboardingCompletedKey)).value_or(false)) {
        DebugLogger::log(QStringLiteral("api key: opening Settings at the key field"));
        openSettingsWindow(SettingsOpenTarget::apiKey());
        return;
    }
    DebugLogger::log(QStringLiteral("api key: opening the setup wizard at the key step"));
    // An open wizard is moved to the key step instead of being replaced. A new one is started
    // there directly, without onboardingInitialStep(), which could pick a different step from the
    // saved progress.
    if (windows.onboarding)
        windows.onboarding->model().setCurrentStep(OnboardingStep::apiKey);
    else
        windows.onboarding = makeOnboardingWindowController(OnboardingStep::apiKey);
    windows.onboarding->showWindow();
    presentAppWindow(windows.onboarding->window(), false);
}

void AppDelegate::presentOnboardingIfNeeded(const QString &reason)
{
    if (isOnboardingSetupComplete())
        return;
    if (!windows.onboarding) {
        DebugLogger::log(QStringLiteral("onboarding: presenting wizard reason=") + reason);
        windows.onboarding = makeOnboardingWindowController(onboardingInitialStep());
    }
    windows.onboarding->showWindow();
    presentAppWindow(windows.onboarding->window(), false);
}

bool AppDelegate::isOnboardingSetupComplete() const
{
    // Having finished once is not enough: if the key is removed or accessibility trust is lost
    // later, setup counts as incomplete and the wizard can be presented again. The stored flag is
    // tested first, so the key store is not read at all for someone who never finished.
    return defaults().boolean(QString::fromLatin1(onboardingCompletedKey)).value_or(false) && hasStoredOpenAIKey()
        && isAccessibilityTrusted();
}

bool AppDelegate::hasStoredOpenAIKey() const
{
    if (!openAI.apiKeyStore)
        return false;
    // A store that cannot be read counts as having no key, so a failure leads to the setup and
    // does not stop the caller. A key made only of spaces counts as none too.
    try {
        const auto key = openAI.apiKeyStore->loadAPIKey();
        return key && !key->trimmed().isEmpty();
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("onboarding: key store check failed"));
        return false;
    }
}

OnboardingPrerequisites AppDelegate::onboardingPrerequisites()
{
    const OnboardingModel::Environment environment = onboardingEnvironment();
    // The microphone and login item are tested for null before being asked, and a missing one
    // counts as not granted.
    return { .hasStoredAPIKey = hasStoredOpenAIKey(),
        .accessibilityTrusted = isAccessibilityTrusted(),
        .microphoneAuthorized = environment.microphone && environment.microphone->isAuthorized(),
        .startOnLoginEnabled = environment.loginItem && environment.loginItem->isEnabled() };
}

OnboardingStep AppDelegate::onboardingInitialStep()
{
    const OnboardingProgressStore progress(defaults());
    // The starting step depends on both what is already in place and the progress saved by
    // onProgressChanged, so a wizard closed halfway can go on from there.
    return OnboardingRules::initialStep(
        onboardingPrerequisites(), progress.loadCurrentStep(), progress.loadSkippedSteps());
}

OnboardingModel::Environment AppDelegate::onboardingEnvironment()
{
    // The environment is put together anew on each call. Where no replacement is set in windows,
    // the permission objects are new as well, so nothing that must last should be kept in them.
    OnboardingModel::Environment environment;
    environment.apiKeyStore = openAI.apiKeyStore;
    environment.apiKeyTester = openAI.apiKeyValidator;
    environment.accessibility = windows.onboardingAccessibility;
    if (!environment.accessibility) {
        // Trust is what the rest of the application goes by (keyboard access); the page's button
        // turns on the desktop's accessibility support through the client.
        environment.accessibility = std::make_shared<ControllerAccessibilityPermission>(
            [this] { return isAccessibilityTrusted(); }, m_services.accessibility);
    }
    environment.microphone = windows.onboardingMicrophone
        ? windows.onboardingMicrophone
        : std::make_shared<SoundServerMicrophonePermission>(voiceAudioServices().devices);
    environment.loginItem
        = windows.onboardingLoginItem ? windows.onboardingLoginItem : std::make_shared<AutostartLoginItemPermission>();
    return environment;
}

std::unique_ptr<OnboardingWindowController> AppDelegate::makeOnboardingWindowController(OnboardingStep initialStep)
{
    OnboardingWindowController::Setup setup;
    setup.environment = onboardingEnvironment();
    setup.initialStep = initialStep;
    setup.helpersPanelHotkeyDisplay
        = windowHotkeyDisplay(WindowHotkeyTarget::helpersPanel).value_or(QStringLiteral("Super+Shift+H"));
    setup.openURL = m_services.openURL;
    // Every callback may outlive this controller (a reply still on its way): each checks first.
    const std::weak_ptr<char> alive = m_alive;
    setup.callbacks.onAPIKeyChanged = [this, alive] {
        if (!alive.lock())
            return;
        configureOpenAIClient();
        clearOpenAIConfigurationErrorsFromHistory();
    };
    setup.callbacks.onPermissionGrantedReturnToWizard = [this, alive] {
        if (alive.lock())
            bringOnboardingToFront();
    };
    // The step and the skipped set are saved together at each change, and onboardingInitialStep()
    // reads both back. finishOnboarding() removes them.
    setup.callbacks.onProgressChanged = [this, alive](OnboardingStep step, OnboardingStepSet skipped) {
        if (alive.lock())
            OnboardingProgressStore(defaults()).save(step, skipped);
    };
    setup.callbacks.onStartOnLoginEnabled = [this, alive] {
        if (!alive.lock() || shell.config.startOnLogin)
            return;
        // The change is made on a copy, so if saving throws, this code has not altered
        // shell.config.
        AppConfig config = shell.config;
        config.startOnLogin = true;
        saveConfiguration(config); // throws what kept it from being saved; the wizard says so
        DebugLogger::log(QStringLiteral("onboarding: persisted startOnLogin=true"));
    };
    setup.callbacks.onFinish = [this, alive] {
        if (alive.lock())
            finishOnboarding();
    };
    // This must come before the wizard can call back: the hold key handler below reports its
    // failure through m_testDrivePorts, which is created by this call.
    configureTestDriveRuns();
    setup.environment.keyEventMonitor = m_services.keyEventMonitor;
    // Both a missing test drive helper and a helper without a hold key give an empty text.
    setup.callbacks.initialTestDriveHoldKey = [this] {
        const std::optional<qsizetype> index = TestDriveRules::helperIndex(shell.config.helpers);
        return index ? shell.config.helpers[*index].holdKey.value_or(QString()) : QString();
    };
    setup.callbacks.onTestDriveHoldKeyChanged = [this, alive](const QString &key) {
        if (!alive.lock())
            return;
        // Without a voice helper in hold mode there is nothing to write the key onto.
        const std::optional<AppConfig> config = TestDriveRules::configWithHoldKey(shell.config, key);
        if (!config)
            return;
        // Unlike the start-on-login callback, this one does not let the exception reach the
        // wizard. The failure goes to the test drive's ports, where it is shown as a failed
        // status.
        try {
            saveConfiguration(*config);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("onboarding: test drive hold key not saved"));
            m_testDrivePorts->failed(QStringLiteral("Hold key not saved"), QString::fromUtf8(error.what()));
            return;
        }
    };
    // Only what runs before the first suspension reads the captures: the wizard may drop them.
    setup.callbacks.onTestDriveStart = [this, alive]() -> QCoro::Task<void> {
        // The captures of a lambda coroutine live in the lambda object, not in the coroutine's own
        // frame. If the wizard drops the callback during the wait, they are gone, so neither this
        // nor alive may be used after the co_await.
        if (!alive.lock())
            co_return;
        co_await m_testDriveRuns->start();
    };
    setup.callbacks.onTestDriveStop = [this, alive]() -> QCoro::Task<QString> {
        if (!alive.lock())
            co_return QString();
        // The same limit holds here: the member is read before the coroutine is suspended, and the
        // text is returned without touching a capture again.
        co_return co_await m_testDriveRuns->stopAndTranscribe();
    };
    setup.callbacks.onTestDriveAbandoned = [this, alive] {
        if (alive.lock())
            m_testDriveRuns->discard();
    };
    // Only this wizard is let go: after a finish, a close may be reported when another is open.
    const auto made = std::make_shared<OnboardingWindowController *>(nullptr);
    // The controller's address is not known until it has been constructed, so the callback shares
    // a cell that is filled in at the end of this method. After finishOnboarding() has released
    // the wizard, windows.onboarding no longer matches the cell, and the close that follows leaves
    // it alone.
    setup.onClose = [this, alive, made] {
        if (!alive.lock() || windows.onboarding.get() != *made)
            return;
        DebugLogger::log(QStringLiteral("onboarding: wizard closed"));
        windows.onboarding.reset();
    };
    setup.makeWindow = windows.makeOnboardingWindow
        ? windows.makeOnboardingWindow
        : [this](OnboardingModel &model, OnboardingViewContext &context) {
              return OnboardingWindowController::makeQuickWindow(model, context, clock());
          };
    auto controller = std::make_unique<OnboardingWindowController>(std::move(setup));
    *made = controller.get();
    return controller;
}

void AppDelegate::bringOnboardingToFront()
{
    if (!windows.onboarding)
        return;
    // Give the desktop a moment to hand the focus back from the settings the user went to. The
    // wizard open now is the one shown, unless it is gone by then.
    const std::weak_ptr<char> alive = m_alive;
    // The bare pointer is kept for comparison. It is used only after it has proved equal to the
    // wizard still owned by windows, because the wizard may have been destroyed during the 180
    // milliseconds.
    OnboardingWindowController *wizard = windows.onboarding.get();
    clock().schedule(std::chrono::milliseconds(180), [this, alive, wizard] {
        if (!alive.lock() || windows.onboarding.get() != wizard)
            return;
        wizard->showWindow();
        presentAppWindow(wizard->window(), false);
    });
}

void AppDelegate::finishOnboarding()
{
    // Completion is recorded and the saved progress removed before anything else. A wizard opened
    // later from the menu therefore does not take up a step left over from this run.
    defaults().setBoolean(QString::fromLatin1(onboardingCompletedKey), true);
    defaults().remove(QString::fromLatin1(OnboardingProgressStore::currentStepKey));
    defaults().remove(QString::fromLatin1(OnboardingProgressStore::skippedStepsKey));
    persistOnboardingStartOnLoginStateIfNeeded();
    if (windows.onboarding) {
        // "Finish setup" is still being handled inside the wizard's model: let the wizard go on
        // the next turn of the event loop, not under its own feet.
        std::shared_ptr<OnboardingWindowController> wizard(windows.onboarding.release());
        // The wizard was released from windows before this close, so its onClose finds another
        // pointer there and returns. Were it still owned by windows, closing would destroy it in
        // the middle of its own call.
        if (AppWindow *window = wizard->appWindow())
            window->close();
        // The empty function does its work through its capture: it holds a share of the wizard
        // beyond the end of this block. The wizard is destroyed when the timer has fired and drops
        // the function.
        QTimer::singleShot(0, this, [wizard] {});
    }
    DebugLogger::log(QStringLiteral("onboarding: finished"));
    configureOpenAIClient();
    // By now windows.onboarding is empty, so onboardingTakesHoldKeys() answers false and the
    // wizard no longer claims the hold keys.
    configureHoldShortcutMonitor();
    refreshPanels(true);
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::persistOnboardingStartOnLoginStateIfNeeded()
{
    const OnboardingModel::Environment environment = onboardingEnvironment();
    // The login item's real state decides, not the wish in the configuration. If the configuration
    // says true but the item is not enabled, false is saved. A missing item counts as not enabled.
    const bool enabled = environment.loginItem && environment.loginItem->isEnabled();
    if (enabled == shell.config.startOnLogin)
        return;
    AppConfig config = shell.config;
    config.startOnLogin = enabled;
    try {
        // A failed save is only logged, so the rest of finishOnboarding() still runs and the
        // wizard can close.
        saveConfiguration(config);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("onboarding: failed to persist startOnLogin state"));
        return;
    }
    DebugLogger::log(QStringLiteral("onboarding: persisted startOnLogin=")
        + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void AppDelegate::configureTestDriveRuns()
{
    // The ports double as the mark that this has been done: every new wizard calls here, but the
    // environment is set only the first time.
    if (m_testDrivePorts)
        return;
    m_testDrivePorts = std::make_unique<ControllerTestDrivePorts>(*this);
    TestDriveWorkflow::Environment environment;
    environment.status = m_testDrivePorts.get();
    environment.recoveryStore = &voiceRuns().recoveryStore();
    environment.audio = voiceAudioServices();
    // The configuration and the client are given as functions, so each use sees the current ones.
    // A client taken by value here would stay the old one after a new key is entered in the
    // wizard. The spelled-out return type keeps the configuration from being copied.
    environment.config = [this]() -> const AppConfig & { return shell.config; };
    environment.client = [this] { return std::shared_ptr<const OpenAIClient>(openAI.client); };
    // Either a workflow being processed or a voice recording in progress counts as another run.
    environment.otherRunActive
        = [this] { return m_workflows->processingTask().isActive() || voiceRuns().recording() != nullptr; };
    m_testDriveRuns->setEnvironment(std::move(environment));
}

bool AppDelegate::onboardingTakesHoldKeys() const
{
    // All three must hold: a wizard exists, its window is visible and it stands at the test drive.
    // A wizard open at the key step, or one hidden at the test drive, leaves the hold keys to the
    // rest of the application.
    return windows.onboarding && windows.onboarding->isWindowVisible()
        && windows.onboarding->model().currentStep() == OnboardingStep::testDrive;
}

void AppDelegate::quitApp()
{
    // With no terminate function set, the command does nothing.
    if (m_services.terminate)
        m_services.terminate();
}

} // namespace quillmot
