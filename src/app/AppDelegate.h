#pragma once

// The application controller: owns every long-lived service and holds the whole runtime state
// of the workflows. One instance per process, on the main thread. Its members are implemented by
// concern in the AppDelegate+<Concern>.cpp files beside this header.

#include "app/AppDelegateTypes.h"
#include "app/AppUpdateState.h"
#include "app/ShellState.h"
#include "app/StatusItemImages.h"
#include "app/StatusMenuModel.h"
#include "app/Updater.h"
#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "model/AppConfig.h"
#include "model/GeneratedPromptResult.h"
#include "model/Helper.h"
#include "model/HelperSaveProblem.h"
#include "model/LoadedConfig.h"
#include "model/PromptCatalog.h"
#include "model/PromptLanguageMode.h"
#include "model/ShortcutRecordingIssue.h"
#include "openai/OpenAIAccessState.h"
#include "openai/OpenAIPromptResult.h"
#include "panels/Ask/AskPanelTypes.h"
#include "panels/PanelState.h"
#include "panels/StatusPanelState.h"
#include "panels/StatusPresenter.h"
#include "platform/ApplicationActivation.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyEventMonitor.h"
#include "storage/OutputSource.h"
#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsIndex.h"
#include "storage/UsageStatisticsRules.h"
#include "system/AutoPasteService.h"
#include "system/HotKeyManager.h"
#include "system/HotkeyCaptureShield.h"
#include "system/VoicePasteTargetSnapshot.h"
#include "triggers/ClipboardImage.h"
#include "triggers/CompletionSoundID.h"
#include "voice/VoiceAudioServices.h"
#include "voice/VoicePromptContext.h"
#include "voice/VoiceRecoveryEntry.h"
#include "voice/VoiceRecoveryHistorySource.h"
#include "windows/CreateHelperWizard/CreateHelperWizardTypes.h"
#include "windows/HelperEdit/HelperEditTarget.h"
#include "windows/Onboarding/OnboardingModel.h"
#include "windows/PromptSandbox/PromptSandboxTypes.h"
#include "windows/WindowState.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/AskRunPorts.h"
#include "workflows/AskCapture/ScreenshotRunPorts.h"
#include "workflows/RunHistoryBookkeeping.h"
#include "workflows/RunHistoryService.h"
#include "workflows/StatusState.h"
#include "workflows/VoiceRun/VoiceRun.h"
#include "workflows/WorkflowTypes.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <compare>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillmot {

class AccessibilityClient;
class ActivityLogWindowController;
class AutoPasteService;
class ControllerWorkflowPorts;
class HelperRunWorkflow;
class WorkflowCoordinator;
class AskCaptureInstructionPanelController;
class AskPanelController;
class EditableTextView;
class KeyboardSynthesizer;
class Pasteboard;
struct RecoveredAudioItem;
class CaptureRegionController;
class ConfigLoader;
class CreateHelperWizardWindowController;
class DictionaryWindowController;
class FileSystemMonitor;
class FloatingPanelManager;
class GeneratePromptFlowModel;
class GeneratePromptWindowController;
class GlobalKeyMonitor;
class HelperEditWindowController;
struct HelperDraftSave;
struct HelperEditNotice;
class HelpersPanelController;
class HotKeyManager;
class OnboardingWindowController;
class OpenAIAPIKeyStoring;
class OpenAIAPIKeyTesting;
class OpenAIClient;
class OutputStore;
class OutputVolume;
class OutputVolumeDucker;
class PresentableWindow;
class PromptSandboxStatus;
class PromptSandboxWindowController;
class PromptSandboxWorkflow;
struct RunPromptOption;
class SettingsWindowController;
class SoundPlayer;
class StatusItem;
class StatusPanelController;
class TestDriveWorkflow;
class ControllerTestDrivePorts;
class ControllerAskPorts;
class ControllerCapturePorts;
class AskRegionCapture;
class ScreenCapture;
struct CaptureRegionSelection;
class AskRun;
class ScreenshotRun;
class AskResultDelivery;
class UsageStatisticsWindowController;
class UserDefaults;
class VoiceRecordingSession;
class VoiceRecoveryStore;
class VoiceRunWorkflow;
class Workspace;

class AppDelegate : public QObject {
    Q_OBJECT
    // The runs' ports reach the controller's private parts (the audio services, the clipboard).
    friend class ControllerWorkflowPorts;
    friend class ControllerAskPorts;
    friend class ControllerCapturePorts;

public:
    // What the controller is built with. Tests give fakes; `main` gives the desktop's.
    struct Services {
        StatusItem *statusItem = nullptr;
        ApplicationActivation *activation = nullptr;
        Clock *clock = nullptr; // defaults to Clock::system()
        UserDefaults *defaults = nullptr; // defaults to UserDefaults::standard()
        // Whether the gated operations (synthetic keys, global key monitoring) are available.
        std::function<bool()> isAccessibilityTrusted;
        std::function<bool(const QUrl &)> openURL;
        // Opens a link and answers once the desktop's opener says whether an application took it
        // (the chat hand-off reopens its result otherwise); default: `openURL`.
        std::function<QCoro::Task<bool>(QUrl)> openURLConfirmed;
        // Shows a result file; default: a new result viewer.
        std::function<void(const QString &)> showResultFile;
        std::function<void()> terminate; // asks the application to quit
        // The X11 layer. Without one, that facility is off: no Escape monitor, no activation
        // observer, no global shortcuts.
        KeyEventMonitor *keyEventMonitor = nullptr;
        Workspace *workspace = nullptr;
        HotKeyCenter *hotKeyCenter = nullptr;
        // Reading the selection and pasting; without all three no helper run can start.
        AccessibilityClient *accessibility = nullptr;
        Pasteboard *pasteboard = nullptr;
        KeyboardSynthesizer *keyboard = nullptr;
        // Reads the screens for the region overlay; without it a Screenshot fails with a message.
        ScreenCapture *screenCapture = nullptr;
        // Where the API key is kept; default: the sealed store of the configuration folder.
        std::shared_ptr<OpenAIAPIKeyStoring> apiKeyStore;
        // Replace the configuration folder and the default helpers' folder (tests).
        std::optional<QString> configDirectoryOverride;
        std::optional<QString> defaultHelpersDirectory;
        // The one network session of the OpenAI client and the update check; default: a new one.
        std::shared_ptr<QNetworkAccessManager> network;
        // Makes one sound channel (completion sounds, the beep). Without it no sound plays.
        std::function<std::unique_ptr<SoundPlayer>()> makeSoundPlayer;
        // The microphone and recorder of voice runs, and the output volume they duck; default:
        // the sound server's.
        std::optional<VoiceAudioServices> voiceAudio;
        std::shared_ptr<OutputVolume> outputVolume;
        // Holds the main thread for a moment, at the quit only, while a change waits for a settings
        // file another program is writing; default: the thread sleeps.
        std::function<void(std::chrono::milliseconds)> pauseAtQuit;
    };

    explicit AppDelegate(Services services, QObject *parent = nullptr);
    ~AppDelegate() override;

    // ---- Entry points the platform calls ----
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void applicationDidBecomeActive();

    // ---- Menu commands (status menu and in-window keys) ----
    void toggleHelpersPanelFromMenu();
    // The Activity Log on no particular entry.
    void openHistoryWindow();
    // The status panel goes; the Activity Log shows, made on first use and given the history
    // held in memory, with `entryID` selected (the first visible entry when it is none or
    // filtered out).
    void openHistoryWindowSelectingEntry(const std::optional<QUuid> &entryID);
    // A recent-activity row: its saved Markdown answer in the result viewer, else the Activity
    // Log on its entry (the status panel stays as it is).
    void openHistoryEntryFromMenu(qint64 tag);
    // The entry's saved Markdown answer: the first of its output path and its output text that,
    // trimmed, ends in ".md" and names a file that exists.
    static std::optional<QString> outputFilePath(const RunHistoryEntry &entry);
    // The folder of saved outputs (made when missing) in the file manager; a beep and a log
    // line when it cannot be made or shown.
    void openOutputArtifactsFolder();
    // The Activity Log's "View in popup": the entry's saved answer in the result viewer; an entry
    // without one gets its shown result (trimmed; nothing for no result) saved as its output file
    // first. A save that fails shows "Could not open popup".
    void viewHistoryResultInPopup(const RunHistoryEntry &entry, const QString &resultText);
    // Shows the Prompt Sandbox, made on its first opening (AppDelegate+PromptSandbox.cpp) over the
    // newest history entry's input and the whole history, and shown unchanged afterwards.
    void openPromptLibrary();
    void openFeedback();
    void openGeneratePromptFromMenu();
    void openSettings();
    void checkForUpdates();
    void openOnboarding();
    void showAllHelpers();
    void quitApp();
    void openSettingsWindow(const SettingsOpenTarget &target);
    // The Settings page's dictionary button: what waits for its save is written, Settings closes
    // and the dictionary editor opens.
    void openDictionaryEditorFromSettings();
    // Shows the dictionary editor with the configured entries.
    void openDictionaryEditor();
    void ensurePanels();

    // ---- Launch ----
    // The in-window Ctrl keys belong to the windows themselves; this keeps the update item's
    // title for whoever shows it (X11 has no global menu bar).
    void configureMainMenu();
    // Ctrl+, opens Settings from any window of the application.
    void configureInAppKeys();
    void configureEscapeCancellationMonitor();
    // Follows the window manager's active window and reports other applications' activation.
    void configureExternalActivationPanelBehavior();
    void configureWindowLifecycleTracking();
    void setSetupRequiredState();
    void showLaunchSetupRequiredStatus();
    bool hasUnpresentedRecoverableVoiceOnLaunch();
    void showLaunchWelcomeStatus();
    void openSettingsOnLaunchIfRequested();

    // ---- Configuration reload, auto-reload, save and apply ----
    // What a reload does with a settings file that does not read as settings: set it aside (in
    // favour of the settings in effect, or of the defaults at the first reload), or leave it and
    // throw InvalidSettingsFileError, changing nothing, to read it again after a short settle.
    enum class InvalidSettingsFile { setAside, leaveForAReread };
    // Throws the loader's error or the shortcut registration's; a registration error is thrown
    // only after the rest of the reload ran, so menus, panels and file watches stay current.
    void reloadConfiguration(InvalidSettingsFile invalidSettings = InvalidSettingsFile::setAside);
    // Tells the user about the helper files the last load skipped that were not told yet, as a
    // warning status; whether one was shown. Nothing while a run owns the status.
    bool showSkippedHelperFilesIfAny();
    // Tells the user about the data files set aside since last told (SetAsideFiles), as a warning
    // status; whether one was shown. Nothing while a run owns the status or another status waits
    // to be read: they are told once it has gone.
    bool showSetAsideFilesIfAny();
    // Gives the status panel, once it is free, what waits for it (WaitingStatusPolicy): the
    // notice of data files set aside, else the next kept recording's offer. Called at every way
    // a status goes: its countdown's end, its close, its offer dismissed or answered.
    void showNextWaitingStatus();
    // What the status panel shows; idle when it is hidden.
    StatusPanelState statusPanelShown() const;
    void configureOpenAIClient();
    void configureFileMonitoring(const LoadedConfig &loaded);
    void scheduleAutoReload();
    // A file event came while our own saves' events are ignored: the files are looked at again
    // once that time has ended (one timer, however many events), and read where they changed.
    void recheckAfterQuietTime();
    void applyAppearancePreference(AppAppearancePreference preference);
    // Throws the validation error, the configuration-folder error or the file error.
    void saveConfiguration(const AppConfig &newConfig, const std::optional<QUuid> &savingHelperID = std::nullopt);
    void applySavedConfiguration(const AppConfig &saved, const AppConfig &previousConfig);
    // A save found a file changed on disk and wrote nothing over it: the files are read at once.
    void readChangedFilesNow();
    // A window's save, as saveConfiguration makes it; one refused because the settings file does
    // not read yet (another program is writing it) waits for the read on its way and is then made
    // onto the file as read, the window open or not (SavesWaitingForRead), after the saves already
    // waiting; `done` is told how it went then. `shown` is the configuration as the window showed
    // it before this change, its own changes still waiting among them: a change that waits is what
    // differs from it, so a later change of the same window goes on top of its waiting one (a word
    // added and deleted again stays deleted), and what the window never showed is not taken back.
    // Returns why the change waits (the person's words), none when it was saved. Throws every other
    // refusal, with nothing saved.
    std::optional<QString> saveConfigurationOrWait(const AppConfig &shown, const AppConfig &newConfig,
        const std::optional<QUuid> &savingHelperID, const QString &what,
        std::function<void(const std::optional<QString> &failure)> done = {});
    // Makes the saves waiting for the settings file again, onto the configuration as now read.
    void saveChangesWaitingForRead();
    // The quit: what waits for the settings file is saved once it reads, waiting as long as the
    // running app would have (the reload on its way settles from its own first read); a file that
    // still does not read is set aside as a reload sets it aside, and the changes go onto the
    // settings last read.
    void saveChangesWaitingForReadBeforeQuit();
    // The windows that hold a copy of what is saved (Settings, kept while the process lives, and
    // an open Edit Helper) take the configuration as it now is, each keeping its edits not yet
    // saved. Every save and every reload ends here.
    void bringWindowCopiesUpToDate();
    QList<RunPromptOption> makeRunPromptOptions() const;

    // ---- Press shortcuts ----
    // Throws HotKeyError; afterwards no press shortcut is registered.
    void registerHotkeys();
    std::optional<HotKeyRegistration> makeWindowRegistration(WindowHotkeyTarget target) const;
    static QStringList pressHotkeySignature(const QList<Helper> &helpers);
    static QStringList holdHotkeySignature(const QList<Helper> &helpers);
    static QStringList windowHotkeySignature(const WindowHotkeys &hotkeys);
    static QStringList helpersPresentationSignature(const QList<Helper> &helpers);
    // `keyboardHold`: the keyboard the press of the shortcut holds for the window it opens.
    void handleRegisteredHotKeyEvent(
        quint32 registrationID, HotKeyEventKind kind, std::shared_ptr<KeyboardHold> keyboardHold = {});

    // ---- Software updates ----
    Updater &updateController();
    void configureUpdateController();
    void startUpdateController();
    static std::optional<QUrl> overrideUpdateFeedURL();
    std::optional<QString> feedURLString() const;
    std::optional<UpdateItem> bestValidUpdate(const QList<UpdateItem> &items) const;
    static std::optional<UpdateItem> bestValidUpdate(
        const QList<UpdateItem> &items, const QString &shortVersion, const QString &buildNumber);
    static QList<qint64> numericVersionComponents(const QString &version);
    // less: `a` is older than `b`.
    static std::strong_ordering compareVersion(const QString &a, const QString &b);
    static QString updateDisplayVersion(const UpdateItem &item);
    void updaterDidFindValidUpdate(const UpdateItem &item);
    void updaterFailedToDownloadUpdate(const UpdateItem &item, const UpdaterError &error);
    void updaterDidNotFindUpdate();
    void updaterUserDidMakeChoice(UpdateChoice choice, const UpdateItem &item);
    void updaterDidAbortWithError(const UpdaterError &error);
    void updaterWillScheduleUpdateCheckAfterDelay(double seconds);
    void updaterWillNotScheduleUpdateCheck();
    static bool shouldPresentUpdateFailureAlert(const std::exception &error, bool afterFindingUpdate);
    void presentUpdateFailureAlert(const std::exception &error, const std::optional<QString> &version);
    void scheduleUpdateWindowForegroundPasses();
    void presentUpdateWindows();
    static bool isUpdateWindow(const QString &title, const QString &className);
    static QUrl productHomePageURL();

    // ---- Onboarding ----
    // What the desktop and the key store say now; a key store that cannot be read counts as no key.
    OnboardingPrerequisites onboardingPrerequisites();
    // Where a new wizard opens, from the prerequisites and the position saved by the last one.
    OnboardingStep onboardingInitialStep();
    // Shows the wizard unless setup was finished and the key and keyboard access are still there.
    void presentOnboardingIfNeeded(const QString &reason);
    // A wizard at `initialStep` wired to this controller; neither shown nor kept.
    std::unique_ptr<OnboardingWindowController> makeOnboardingWindowController(OnboardingStep initialStep);
    // Brings the open wizard back once the user returns from granting a permission elsewhere.
    void bringOnboardingToFront();
    // "Finish setup": marks setup done, forgets the saved position, closes the wizard and puts the
    // application in its ready state.
    void finishOnboarding();
    // Makes the settings' start-on-login agree with the autostart entry; a failed save is logged.
    void persistOnboardingStartOnLoginStateIfNeeded();
    // The wizard's test drive listens to the hold keys itself: true while the wizard shows its Test
    // Drive step. Every other time, hold shortcuts dictate as usual, wizard open or not.
    bool onboardingTakesHoldKeys() const;

    // ---- Status menu ----
    void rebuildStatusItemMenu();
    void scheduleDeferredStatusMenuRebuild();
    void menuWillOpen();
    void refreshUpdateActionTitles();
    void setAppUpdateState(const AppUpdateState &state);
    std::optional<MenuKeyEquivalent> windowMenuShortcut(WindowHotkeyTarget target) const;
    std::optional<QString> windowHotkeyDisplay(WindowHotkeyTarget target) const;
    std::optional<QString> savedTimeMenuTitle() const;
    void refreshUsageStatisticsAfterSuccess(const RunHistoryEntry &entry);
    const StatusMenuModel &currentStatusMenu() const { return m_currentStatusMenu; }

    // ---- Status item ----
    using StatusAnimationKind = quillmot::StatusAnimationKind;
    void applyIndicatorSymbol(const QString &symbolName);
    void applySparkleDriftIndicator(double elapsed);
    void applyRecordingWaveformIndicator(double elapsed);
    void applyHoldDelayIndicator(double progress);
    void startStatusAnimation(StatusAnimationKind kind);
    void renderStatusAnimationFrame();
    // One tick of the recording meter: the recording's waveform in the tray moves with it.
    void advanceRecordingIndicator();
    void stopStatusAnimation();
    // The success burst over the icon; its particles are removed 0.7 s later.
    void playCompletionEffect();
    void cleanupCompletionEffect();
    // Draws the icon again in the tray's current ink: the running animation's frame, else the
    // last static indicator.
    void redrawStatusIndicator();
    StatusItemPreviewBadge previewBadge() const;
    // The icon's images, drawn in the ink of the tray's panel.
    StatusItemImages statusImages() const;

    // ---- Status presentation ----
    // An in-progress status: reading, applying, recording, transcribing or postProcessing.
    void setActiveStatus(
        StatusPanelPhase phase, const QString &title, const QString &detail, const std::optional<QString> &helperName);
    // A final status (warning, success or error) with its buttons and, when asked, a countdown
    // after which it dismisses itself; built by StatusPresenter.
    using TerminalStatus = PresentedStatus;
    // Shows a status of the presenter: its preamble (the tray symbol, the burst, the sounds), then
    // the panel.
    void presentStatus(const PresentedStatus &status);
    void startTerminalStatus(const TerminalStatus &status);
    // The user acted on the status, or a new workflow took it over: pending dismissals stand down.
    quint64 bumpStatusInteractionGeneration(const QString &reason);
    bool isTerminalWarningStatusVisible() const;
    // Whole seconds of a countdown: `requested`, else the configured length rounded; at least 1.
    qint64 statusCountdownSeconds(std::optional<int> requested) const;
    void setSuccessStatus(
        const QString &title, const QString &detail, const std::optional<QString> &helperName, bool playsSound);
    void setResultAvailableStatus(const QString &helperName, const std::optional<QUrl> &outputFileURL,
        const std::optional<OutputSource> &resultPanelSource, const std::optional<QString> &title,
        const std::optional<QString> &detail, bool playsSound);
    QCoro::Task<bool> openChatGPTContinuation(QUrl url, QString successDetail);
    void setErrorStatus(
        const QString &title, const QString &detail, const StatusPanelTerminalAction &action, bool logToHistory);
    void showAutoPasteFallbackStatus(const std::exception_ptr &error, const Helper &helper, bool didCopy);
    void showAskOutputWindowStatus(const QString &helperName, bool didCopy);
    void showSmartOutputWindowStatus(const Helper &helper);
    void showVoiceTargetChangedStatus(
        const Helper &helper, bool didCopy, const std::optional<QUrl> &outputFileURL, const QString &reason);
    void showCancelledRunStatus(const RunHistoryEntry &entry);
    void showRecordingWarningOverlay(const QString &title, const QString &detail);
    // The capture ended on its own: the warning stays until the recording is stopped.
    void showRecordingInterruption(const QString &failure);
    // The status panel's accessibility and screen-recording buttons.
    void openAccessibilitySettingsFromStatusPanel();
    void openAPIKeySetupFromStatusPanel();
    void openScreenRecordingSettingsFromStatusPanel();

    // ---- Run-history bookkeeping (forwards to `history`, the RunHistoryService) ----
    // Every change of the live history goes through these. The live list answers at once; the
    // file follows on a worker thread. A change the file could not take is kept and written again
    // by the next change, the next reload and the quit.
    //
    // Gives the service the controller's folder, clock, in-flight runs and views; once, at
    // construction.
    void configureRunHistory();
    // The one append step; callers give the entry a new id and the current time.
    void appendRunHistoryEntry(const RunHistoryEntry &entry, bool rebuildMenu);
    // After the stored API key changed: removes the error entries that only said a key was missing.
    void clearOpenAIConfigurationErrorsFromHistory();
    // Replaces the entry with the same id or inserts it; returns its argument.
    RunHistoryEntry upsertRunHistoryEntry(const RunHistoryEntry &entry);
    // Completes the run's entry when `existingID` is still in the live list, else appends a new
    // one with a new id. Returns the entry as recorded.
    RunHistoryEntry recordWorkflowHistoryEntry(
        const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record);
    RunHistoryEntry recordCancelledRun(const CancelledRunRecord &record);
    // Nothing for an absent id or one no longer in the live list.
    void updateRunHistoryPipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update);
    // The entry of the voice recording in progress, appended once when a helper and a recording
    // are given.
    std::optional<QUuid> ensureActiveVoiceHistoryEntry(const std::optional<Helper> &helper,
        const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration);
    void removeRunHistoryEntries(const QSet<QUuid> &ids);
    // The Activity Log's edit of an entry's result: written into its saved output file (header and
    // image links kept), then into the entry's output text. The reason when nothing could be
    // saved (the entry is gone, the file could not be written); an edit back to the stored text
    // or to the no-result sentence saves nothing.
    std::optional<QString> saveEditedHistoryResult(const QUuid &entryID, const QString &text);
    // A change of the live history did not reach the file (a full disk): the run's result stands
    // but its entry may be lost at a quit, so the user is told with a warning status (unless a run
    // owns the status panel; the debug log has it either way).
    void reportRunHistorySaveFailure(const QString &reason);
    // Writes a text result as an output file; none when that failed (logged).
    std::optional<QString> saveOpenAIOutput(const QString &markdown, OutputSource source,
        const std::optional<QString> &helperName, const std::optional<QString> &sourceQuestion,
        const std::optional<QString> &sourceContext, const std::optional<double> &audioDurationSeconds);
    // "1440x900" for a source image that decodes; the size part of a capture's image detail.
    static std::optional<QString> sourceImageSizeText(const ClipboardImage &image);
    // Blocks until the history file and the usage index hold every change handed over so far (or
    // their write failed).
    void flushRunHistoryWrites();
    // A list read from the history file with the changes it could not take put back on top; also
    // schedules their write again.
    QList<RunHistoryEntry> withUnsavedRunHistoryChanges(QList<RunHistoryEntry> loaded);
    // Brings the usage index (memory and file) into line with the history.
    void syncUsageStatisticsIndex(
        const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry);
    // Rewrites entries that a crash or quit left in the middle of their run; gives recordings that
    // can be retried their entry; drops the entries of recordings that cannot. The entries and
    // recordings of runs still going are left alone, as a reload during a run must.
    void reconcileInterruptedRunHistoryEntriesAfterLaunch();
    void reconcileRecoverableVoiceEntriesToHistoryOnLaunch();
    void cleanupVoiceRecoveryHistoryEntries(const std::optional<QUuid> &keepingRecoveryEntryID);
    RunHistoryEntry ensureRecoverableVoiceHistoryEntry(const RecoverableRecording &recording);
    // The recovery store as this bookkeeping asks it (the voice runs' own).
    VoiceRecoveryHistorySource &voiceRecoveryHistory();
    // The entries and the recordings of the transform, voice, Ask and test-drive runs in flight.
    QSet<QUuid> inFlightRunHistoryEntryIDs() const;
    QSet<QUuid> inFlightVoiceRecoveryIDs() const;

    // ---- Panels, idle status, dismissal ----
    void refreshPanels(bool rebuildMenu);
    void clearAccessibilityPermissionWarningsIfNeeded();
    void hideHelpersPanel(bool rebuildMenu, bool preserveFrozenSelection);
    void applyIdleStatus();
    void applyIdleStatusIfPossible();
    void dismissStatusPanel(const QString &source);
    void logHelpersPanelAppDelegatePerf(const QString &phase, qint64 startedAtMs);

    // ---- The helpers panel's commands (AppDelegate+HelpersPanel.cpp) ----
    // The panel with its callbacks wired; made once by ensurePanels().
    std::unique_ptr<HelpersPanelController> makeHelpersPanelController();
    // Replaces the configured helper with the same id by `edited` and saves; none when saved (or
    // when no helper has that id). A shortcut the settings refuse comes back as its issue, a save
    // that fails as a write failure; either way nothing is saved. A save refused because the
    // settings file does not read yet is no problem: it waits for the read and is made then
    // (saveConfigurationOrWait), as the change from `shown` (the helper as the editor showed it),
    // which `waitsForSettingsFile` tells.
    std::optional<HelperSaveProblem> saveEditedHelper(
        const Helper &shown, const Helper &edited, bool *waitsForSettingsFile = nullptr);
    // The shortcut check of saveEditedHelper without the save.
    std::optional<ShortcutRecordingIssue> validateEditedHelperShortcut(const Helper &helper);
    // Why the settings would refuse `candidate`, as a shortcut recorder shows it; none when they
    // accept it. The refusal is logged.
    std::optional<ShortcutRecordingIssue> shortcutIssue(const AppConfig &candidate,
        const std::optional<QUuid> &savingHelperID, const std::optional<Helper> &attemptedHelper);
    void deleteHelperFromPanel(const QUuid &id);
    // Moves the dragged helper to the target's place and numbers every helper by position.
    void reorderHelpersInPanel(const QUuid &draggedID, const QUuid &targetID);
    // The helper's editor inside the helpers panel; a beep for an id no helper has. The return
    // flag is accepted for the callers' sake: the editor always opens in the panel.
    void openCustomHelperEditor(const QUuid &helperID, bool returnToHelpersPanel);
    // Shows the helpers panel and opens the helper's editor in it; a beep for an unknown id.
    void openCustomHelperEditorInHelpersPanel(const QUuid &helperID);

    // ---- Helper creation: the create-helper wizard and new helpers (AppDelegate+CreateHelper.cpp) ----
    // Opens a fresh "Create Helper" wizard, closing an open one. With `onCreate` the wizard's
    // result goes there; without, the wizard's create saves a new helper from it.
    void openCreateHelperPopup(std::function<void(const GeneratedPromptResult &)> onCreate = nullptr);
    // What the wizard of one opening asks of the controller: the prompt improvement, the create
    // (to `onCreate` when given, else a new helper "Draft Helper" saved without opening its
    // editor), the language choice and the shortcut check.
    CreateHelperWizardCallbacks makeCreateHelperWizardCallbacks(
        std::function<void(const GeneratedPromptResult &)> onCreate);
    // Why the settings would refuse `draft`'s shortcut, with the draft in place of the saved
    // helper of its id or added as a new one; none when they accept it. Nothing is saved.
    std::optional<ShortcutRecordingIssue> shortcutIssueForDraftHelper(const Helper &draft);
    // Builds a helper from the result (its name, symbol and accent from the draft, the template,
    // the suggestion or the prompt, in that order), appends it and saves. None when it was saved,
    // or when an empty prompt is not allowed and nothing was made; otherwise the refusal or the
    // failed write, also shown as "Could not save helper". After a save the new helper's editor
    // opens when asked, else the helpers panel shows.
    std::optional<HelperSaveProblem> createHelperFromGeneratedResult(const GeneratedPromptResult &result,
        const std::optional<PromptTemplate> &sourceTemplate, const QString &fallbackName, bool allowEmptyPrompt,
        bool openEditorAfterCreate);

    // ---- The helper edit window (AppDelegate+HelperEdit.cpp) ----
    // Opens the "Edit Helper" window for the target under a new opening, replacing an open one.
    // The helpers panel comes back when the window closes if asked, or if it was visible now.
    void openHelperEditWindow(const HelperEditTarget &target, bool returnToHelpersPanel);
    void saveAskWindowActionSettings(const AskWindowActionSettings &settings);
    // None when saved; a refused shortcut or a failed write otherwise, shown in the status panel.
    std::optional<HelperSaveProblem> saveAskWindowHotkey(const WindowHotkey &hotkey);
    void saveCaptureWindowActionSettings(const CaptureWindowActionSettings &settings);
    // The window's "Back to all helpers": the window closes and the panel shows with its search.
    void closeHelperEditWindowAndShowHelpersPanel(const QString &sessionLogID);
    // After an ordinary close of a window opened from the panel: the panel shows, and is shown
    // again 0.18 s and 0.45 s later if something hid it meanwhile.
    void returnToHelpersPanelAfterEditClose(const QString &sessionLogID);
    static QString helperEditTargetLogValue(const HelperEditTarget &target);
    // The save refused while an edit window closed, shown now that the form is gone.
    void reportHelperEditFlushRefused(const HelperSaveProblem &problem);
    // The edit window's save. A helper no longer configured saves nothing: when the window
    // deleted it itself that is no problem; otherwise its file went from the disk, which the
    // window is told as a failed save naming the file (never written again unasked).
    std::optional<HelperSaveProblem> saveHelperFromEditWindow(
        const Helper &lastSaved, const Helper &helper, bool deletedInWindow);
    // An editor's draft saved as saveHelperFromEditWindow saves: only what differs between
    // `baseline` (the helper as the editor began from it) and `draft` goes onto the helper as it
    // is stored now, the prompt merged line by line. Where both changed the same lines, the
    // person's win and the other version is kept beside the helper, which the result tells.
    HelperDraftSave saveHelperDraft(const Helper &baseline, const Helper &draft);
    // What a helper editor's save told once the editor that would have shown it is gone.
    void reportHelperEditNotice(const HelperEditNotice &notice);
    // Where the helper's file is (or would be), for what is written beside it and for messages.
    QString helperFilePath(const Helper &helper) const;

    // ---- The Prompt Sandbox (AppDelegate+PromptSandbox.cpp) ----
    // What the sandbox window asks of the application: the sandbox run, prompt generation in its
    // apply mode, the clipboard (silent, but a refused write shows "Copy failed"), saving as a
    // helper and the Activity Log. Each holds the controller weakly; a run asked of a controller
    // that is gone fails.
    PromptSandboxCallbacks makePromptSandboxCallbacks();
    // Creates a helper from the sandbox's prompt (its name and look from the template, else the
    // suggestion, else the model's classification) and opens its editor; `onComplete` is called
    // once it is over, at once for a blank prompt.
    void savePromptSandboxAsHelper(const PromptSandboxSaveAsHelperContext &context, std::function<void()> onComplete);

    // ---- Prompt generation (AppDelegate+GeneratePrompt.cpp) ----
    // Opens a fresh Generate Prompt window in place of any open one. Without `apply` the window
    // stands alone (the generated prompt replaces the description); with it the result, a
    // suggested identity and the default draft go to `apply` and the window closes.
    void openGeneratePromptPopup(std::function<void(const GeneratedPromptResult &)> apply);
    // One model request through the library's "Turn My Thought Into a Prompt" template; returns
    // the prompt as the model wrote it. Throws OpenAIClientError (no key, the request's failure,
    // an image reply), WorkflowError (a blank description, before any request) or
    // PromptTemplateMissingError.
    QCoro::Task<QString> generatePromptFromDescription(QString description, PromptLanguageMode languageMode);
    // A name, symbol and accent for a helper with that prompt: the model's classification, else
    // the prompt's keywords. Never throws; none without a key, for a blank prompt, or when
    // nothing fits.
    QCoro::Task<std::optional<GeneratedHelperSuggestion>> suggestHelperMetadata(QString prompt);
    // Saves the language choice as the settings flag; the choice already stored saves nothing.
    void persistPromptGenerationLanguageMode(PromptLanguageMode mode);
    struct GeneratePromptRouting {
        // Counts the openings; a callback acts on the window only while its opening is current.
        quint64 opening = 0;
        quint64 requests = 0;
        // The request that holds `windows.isGeneratingPromptFromPopup`, and its opening.
        std::optional<quint64> holder;
        quint64 holderOpening = 0;
        // Controllers of ended openings, let go on the next turn (never inside their callbacks).
        std::vector<std::unique_ptr<GeneratePromptWindowController>> retired;
        // Makes the window around the flow; unset, the real one (tests put a fake here).
        std::function<std::unique_ptr<AppWindow>(GeneratePromptFlowModel &)> makeWindow;
    };
    GeneratePromptRouting generatePrompt;
    // The window's generate callback: one request at a time across openings (a second one fails
    // with the busy error), its failure shown as "Prompt generation failed" and rethrown, its
    // result handed on to `apply` or into the window of `opening` while that is still open.
    QCoro::Task<void> generatePromptForWindow(quint64 opening, std::function<void(const GeneratedPromptResult &)> apply,
        QString description, PromptLanguageMode languageMode);
    // The window's copy: on the clipboard the window closes and "Ready to Paste" shows; a refused
    // write shows "Copy failed" and leaves the window open.
    void copyGeneratedPrompt(quint64 opening, const QString &text);
    // The open Generate Prompt window when it is the one of `opening`; none otherwise.
    GeneratePromptWindowController *generatePromptWindowOf(quint64 opening) const;
    // Closes the open Generate Prompt window and forgets it.
    void closeGeneratePromptWindow();

    // ---- Activation and window presentation ----
    void presentAppWindow(PresentableWindow *window, bool aboveFloatingPanels);
    void restoreAccessoryActivationIfNeeded();
    // Another application came to the front (not this process).
    void handleExternalApplicationActivated(qint64 processIdentifier, const QString &name, bool isRegularApplication);
    void handleWindowWillClose();

    // ---- Workflow activity (the trigger subsystem's tests) ----
    bool isWorkflowActive() const;
    bool isHoldShortcutWorkflowActiveForMonitorReconfigure() const;
    void configureHoldShortcutMonitor();

    // ---- Shortcut dispatch and the busy rules (AppDelegate+Dispatch.cpp) ----
    using VoiceTrigger = quillmot::VoiceTrigger;
    HotkeyCollisionNotice hotkeyCollisionNotice(const RegisteredHotKey &owner) const;
    // The helper's own shortcut as a refusal names it: the hold key's title, or the modifiers and
    // the key; "This shortcut" when it has no key.
    static QString helperHotkeyAttemptLabel(const Helper &helper);
    std::optional<Helper> helperWithID(const QUuid &id) const;
    bool shouldStopActiveToggleVoiceRecording(const Helper &helper);
    // Records the trigger time when it answers true.
    bool shouldAcceptHotkeyTrigger(const Helper &helper);
    // The one entry for running a helper on demand (its shortcut, the helpers panel, a double
    // press): the busy rules, the pre-run housekeeping, then the run with the press trigger.
    void runHelper(const Helper &helper);
    void handleWindowHotkey(WindowHotkeyTarget target, std::shared_ptr<KeyboardHold> keyboardHold = {});
    void toggleAskPanel();
    // Refreshes the helpers panel at once; the panel shows after the selection probe.
    void showHelpersPanel(std::shared_ptr<KeyboardHold> keyboardHold = {});
    static QString windowActionTitle(WindowHotkeyTarget target);

    // ---- Hold shortcuts (AppDelegate+HoldShortcuts.cpp) ----
    void startHoldAccessibilityPollingIfNeeded();
    void handleHoldHelperPressed(const Helper &helper);
    void handleHoldHelperReleased(const Helper &helper);
    void handleHoldHelperDoublePressed(const Helper &helper);
    // The hold countdown on the tray icon and the preparation of a hold run.
    void startHoldDelayVisualOnly(double duration, const Helper &helper, quint64 pressSequence);
    void completeHoldDelayActivation(const Helper &helper, quint64 pressSequence);
    // The ring's progress on the tray icon, unless another animation has the icon.
    void showHoldDelayProgress(double progress);
    // Ends the countdown's timer, and its ring if the icon shows it.
    void stopHoldCountdown();
    // When another run has begun: ends the countdown, leaves its release nothing to stop, answers true.
    bool refusesHoldActivationWhileBusy();
    void cancelPendingHoldHotkeyUI();
    void prepareHoldHotkeyForNewWorkflow();
    void clearHoldWorkflowState(const Helper &helper);

    // ---- Sounds (AppDelegate+Sounds.cpp) ----
    // The alert sound: a refused action.
    void beep();
    // The completion sound of the settings; the settings' preview passes its own choice.
    void playCompletionSound();
    void playCompletionSound(CompletionSoundID id);

    // ---- The run entry points and the helpers panel's selection probe (AppDelegate+HelperRunSeams.cpp) ----
    // The run itself, routed by the helper's universal flag and source. `panelSelection`: what the
    // helpers panel read, for a run started from it.
    void runHelper(const Helper &helper, VoiceTrigger trigger,
        std::optional<AutoPasteService::InvocationSelection> panelSelection = std::nullopt);
    void setRecordingBlockedNotice(const QString &requestedHelperName);
    void dismissStaleStatusPanelIfNeeded();
    // The second half of showing the helpers panel: freeze the selection in front, then show.
    void showHelpersPanelAfterSelectionProbe(qint64 showRequestedAtMs, std::shared_ptr<KeyboardHold> keyboardHold);
    // ---- Seams to the Ask and capture workflows (AppDelegate+AskCaptureSeams.cpp) ----
    void openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper);
    // As above, with the selection already known (a retried Ask keeps the one it was given, an Ask
    // started from the helpers panel takes the one the panel read): the front application is not
    // read again.
    void openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper,
        const std::optional<AutoPasteService::InvocationSelection> &frozenSelection);
    // The Ask panel with its callbacks wired; made once by ensurePanels().
    std::shared_ptr<AskPanelController> makeAskPanelController();
    // The Ask panel, when it is the desktop's (tests may give the runs a plain stand-in).
    AskPanelController *askPanel() const;
    // ---- Dictating the Ask instruction ----
    void startAskInstructionRecording();
    // `autoSubmit`: the transcript is sent with the typed instruction as soon as it arrives.
    void stopAskInstructionRecordingAndTranscribe(bool autoSubmit);
    void discardActiveAskInstructionRecording();
    // The Ask panel left voice input while dictating: the dictation goes, and with it the
    // recording's status panel and tray animation.
    void cancelAskInstructionRecordingForModeSwitch();
    // `existingInstruction`: what the panel held at the stop; sent before the transcript, and put
    // back into a panel that a sending stop closed when the dictation ends without text.
    void transcribeAskInstructionEntry(const VoiceRecoveryEntry &entry, bool autoSubmit,
        std::optional<AskCaptureInstructionMode> mode, const QString &existingInstruction);
    // The panel's instruction goes to its run; false when the run refused it.
    bool submitAskInstruction(AskCaptureInstructionMode mode, const QString &instruction);
    void startCaptureWorkflow(const std::optional<QString> &initialInstruction);
    bool ensureScreenRecordingPermissionForCapture();
    void beginCaptureRegionSelection(const std::optional<QString> &initialInstruction);
    void captureSelectedRegion(
        const CaptureRegionSelection &selection, const std::optional<QString> &initialInstruction);
    // A screen-region selection is on screen.
    bool isCaptureRegionSelectionOnScreen() const;
    // ---- The Ask panel's image actions (AppDelegate+AskCaptureSeams.cpp) ----
    // A screen region for the typed instruction: the capture workflow, which reopens the panel.
    void beginCaptureFromAsk(const QString &instruction);
    // "Add Image": a file chosen in a dialog, then loaded as below; a cancelled dialog resumes a
    // dictation.
    void loadImageFromFileForAsk(const QString &instruction);
    // An image file (chosen or dropped) becomes the pending image and the panel shows it in
    // Screenshot mode; a file that is refused leaves everything as it was and says why.
    void loadImageFileForAsk(const QString &instruction, const QString &filePath);
    // The panel dropped its image: nothing waits any more.
    void discardPendingAskImage();

    // ---- The Ask run (AppDelegate+AskCaptureSeams.cpp; forwards to AskRun and AskResultDelivery) ----
    // The action behind an Ask panel: the built-in Ask action of the settings without a helper,
    // else the helper as the current list has it (the passed copy when it is gone).
    AskPanelContext askPanelContext(const std::optional<Helper> &helper) const;
    // The trimmed baseline, a blank line and the instruction; the instruction alone without one.
    static QString askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt);
    // Sends the instruction with the frozen selection (none: the one frozen when the panel
    // opened; a given text, even empty, replaces it). `context` none: the built-in Ask action.
    void runAsk(const QString &instruction, const std::optional<AskPanelContext> &context,
        const std::optional<QString> &frozenSelection);
    // Saves the answer, completes the run's entry, and delivers it by the action's output mode
    // (a mixed answer opens in the result viewer). Throws OpenAIClientError (emptyOutput).
    QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request);
    QCoro::Task<void> deliverAskTextResult(
        QString text, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName);
    QCoro::Task<void> deliverAskImageResult(
        ClipboardImage image, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName);
    // Opens a result viewer on the file for Ask and capture outputs; any other source only logs.
    void showResultPanel(const QString &filePath, const std::optional<OutputSource> &source);
    // The Ask panel's selection indicator rests (when the panel has been made).
    void setAskSelectedTextIdle();
    AskRun &askRun() const { return *m_askRun; }
    AskRegionCapture &regionCapture() const { return *m_regionCapture; }

    // ---- The Screenshot run (AppDelegate+AskCaptureSeams.cpp; forwards to ScreenshotRun) ----
    // Sends the instruction with the image waiting in the Ask panel (or the pending capture).
    void runCaptureAction(const QString &instruction);
    // Saves the answer of a plain Screenshot run, completes its entry and opens it in the result
    // viewer; never pasted or copied, except an image that could not be saved, which goes to the
    // clipboard with a warning. Throws OpenAIClientError (emptyOutput).
    QCoro::Task<void> finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request);
    // The image as sent, beside the outputs; none when it could not be written (logged).
    std::optional<QString> saveSourceImageArtifact(
        const ClipboardImage &image, OutputSource source, const std::optional<QString> &helperName);
    ScreenshotRun &screenshotRun() const { return *m_screenshotRun; }
    // What the open panel's action remembers: the built-in action in the settings, a helper in
    // its own file (voice and the full layout when it remembers nothing, or is gone).
    RuntimeInputMode activeAskInputMode() const;
    bool activeAskCompactViewPreference() const;
    // Saves the user's switch for the open panel's action; nothing when it is already stored or
    // no action is open. A failed save says so and leaves an error entry.
    void persistActiveAskInputMode(RuntimeInputMode mode);
    void persistActiveAskCompactView(bool compact);
    // Leaves the panel for the editor of its action: the helper's editor in the helpers panel,
    // else the Ask window settings.
    void openActiveAskHelperEditorFromAskPanel();

    // ---- Neighbours until their own subsystems land ----
    void ensureGeneratePromptWindowVisibleForVoice();
    // Closes the Ask panel; an instruction being dictated is cancelled first.
    void hideAskCaptureInstructionPanel();

    // ---- Helper runs ----
    void runSelectionFirstHelper(const Helper &helper, VoiceTrigger trigger,
        std::optional<AutoPasteService::InvocationSelection> panelSelection = std::nullopt);
    void runTransformHelper(const Helper &helper, VoiceTrigger trigger,
        std::optional<AutoPasteService::InvocationSelection> panelSelection = std::nullopt);
    void runUniversalHelper(const Helper &helper, VoiceTrigger trigger,
        std::optional<AutoPasteService::InvocationSelection> panelSelection = std::nullopt);
    void runDictateHelper(const Helper &helper, VoiceTrigger trigger);
    void startVoiceRecording(
        const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext);
    // What the helpers panel read as it opened, for a run started now: the panel's while it is up
    // (a press in it, or a shortcut pressed over it), taken once. With the panel gone it belongs
    // to no run: it is dropped and the run reads its own selection.
    std::optional<AutoPasteService::InvocationSelection> consumeHelpersPanelFrozenSelectionIfAvailable();
    // The selection, its text trimmed; throws AutoPasteService::Error (copyTimedOut) when `required`
    // and empty.
    QCoro::Task<AutoPasteService::InvocationSelection> resolveInvocationSelectedText(
        AutoPasteService::SelectedTextProbeTrigger trigger, bool required, CancellationToken token = {});
    // Saves, records and delivers an answer; throws OpenAIClientError (emptyOutput) for an empty one.
    // `selectionWindow`: the window of ours the run read its selection in, the one window of ours
    // its paste may go into.
    QCoro::Task<void> finishHelperResult(OpenAIPromptResult result, Helper helper, OutputSource source,
        QString inputText, QString prompt, std::optional<double> audioDurationSeconds,
        std::optional<QUuid> historyEntryID, std::optional<quint64> selectionWindow = std::nullopt);
    // `writeRecords`, when given, writes the output file and the Activity Log entry and gives the
    // file; it runs once, when the paste has been sent (or, without a paste, when the text was
    // copied), so that nothing is recorded as delivered before it was.
    QCoro::Task<void> deliverTextResult(QString text, Helper helper, std::optional<QString> outputFile,
        std::function<std::optional<QString>()> writeRecords = {},
        std::optional<quint64> selectionWindow = std::nullopt);
    // `endWithUnsaved`, when given, ends the run instead of the image's own status, told where the
    // image went: for an answer of which the image is only a part, the rest of it unsaved.
    QCoro::Task<void> deliverImageResult(ClipboardImage image, Helper helper, std::optional<QString> outputFile,
        std::function<void(AskCaptureRules::UnsavedFirstImage)> endWithUnsaved = {},
        std::optional<quint64> selectionWindow = std::nullopt);
    void showFallbackOutputPanel(const QString &filePath, const QString &helperName);
    // The status panel's "View": the result viewer for the file, labelled with the status's helper.
    void openResultFromStatusPanel(const QUrl &fileURL);
    static bool shouldDismissStaleTerminalStatus(const StatusPanelState &state);
    void restoreHelpersPanelAfterWorkflowIfNeeded();

    // ---- Voice runs (one-line forwards to VoiceRunWorkflow; AppDelegate+VoiceRun.cpp) ----
    void beginVoiceRecording(
        const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext);
    void stopVoiceRecordingAndTranscribe();
    bool isLikelyNoiseShortRecording(double durationSeconds) const;
    // Judged with the statistics of the last recording.
    bool isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const;
    void deliverVoiceTextToGeneratePrompt(const QString &text, const Helper &helper, const QString &transcript,
        const QString &prompt, const std::optional<double> &audioDurationSeconds,
        const std::optional<QUuid> &historyEntryID);
    void deliverVoiceTextToFocusedInput(const QString &text, const Helper &helper, const QString &transcript,
        const QString &prompt, const std::optional<double> &audioDurationSeconds,
        const std::optional<QUuid> &historyEntryID);
    void transcribeVoiceEntry(const VoiceRecoveryEntry &entry, const Helper &helper, bool isRecoveryRetry,
        const std::optional<QUuid> &historyEntryID);
    static Helper recoveredVoiceHelper(const VoiceRecoveryEntry &entry, const QList<Helper> &existingHelpers);
    void showRecoverableVoiceCancelledStatus(
        const std::optional<Helper> &helper, const QUuid &entryID, const std::optional<QUuid> &historyEntryID);
    void showInterruptedVoiceResumeStatus(const PendingVoiceResumeContext &context);
    void resumeInterruptedVoiceRecording(const QUuid &id);
    // None drops any open offer; an id drops only the offer it names.
    void cancelPendingVoiceResume(const std::optional<QUuid> &id);
    // At launch: offers the newest recording not yet offered, once.
    void showRecoverableVoiceStatusIfNeeded();
    QList<RecoveredAudioItem> launchOfferedVoiceItems(const QDateTime &now) const;
    void offerNextKeptRecording();
    void showKeptRecordingOffer(const VoiceRecoveryEntry &offered);
    void retryRecoveredVoiceEntry(const QUuid &id, const std::optional<QUuid> &replacingHistoryEntryID);
    void dismissRecoveredVoiceEntry(const QUuid &id);
    // The offer on the panel was closed or answered in the Activity Log: this launch offers it
    // no more.
    void forgetShownKeptRecordingOffer();
    void removeVoiceRecoveryHistoryEntries(const QUuid &recoveryEntryID);

    // ---- Retry, re-run and the sandbox run (AppDelegate+RunHistory.cpp) ----
    // The Activity Log's Retry of an interrupted run: a usable kept recording is transcribed
    // again in place of the entry; otherwise the stored prompt is replayed on the stored input
    // through the sandbox run, or the run is asked again (the Ask panel's stand-in until it
    // exists); a blank input beeps.
    void retryInterruptedHistoryEntry(const RunHistoryEntry &entry);
    // The Activity Log's "Run Prompt": the option's prompt on the entry's trimmed input, as a new
    // sandbox run with an entry of its own, selected in the Activity Log once it is there. An
    // empty input shows "Could not run helper" and records an error entry under the option.
    void runPromptFromHistory(const RunHistoryEntry &entry, const RunPromptOption &option);
    // Under which output source the entry's result is saved when opened in the result viewer.
    static OutputSource outputSource(const RunHistoryEntry &entry);
    // The newest entry of the live history with that id.
    std::optional<RunHistoryEntry> historyEntry(const QUuid &id) const;
    // One model request on the text with the prompt, recorded as a "Prompt Sandbox" entry;
    // returns the answer. Throws what PromptSandboxWorkflow::run throws.
    QCoro::Task<QString> runPromptSandbox(QString sourceText, QString prompt);

    // ---- The recording meter (AppDelegate+Status.cpp) ----
    // The 45 ms poll of whichever recording runs (voice run, Ask dictation, test drive).
    void startRecordingLevelUpdates();
    static QString recordingTimerText(double elapsedSeconds);
    // `byUser`: the status panel's Dismiss, which ends a recording whose capture has ended.
    void dismissRecordingWarningOverlay(const QString &source, bool byUser = false);

    // ---- Our windows as a dictation's target (AppDelegate+Activation.cpp) ----
    // One of the application's ordinary windows (not a panel or a result viewer).
    bool isQuillmotOwnedWindow(const PresentableWindow *window) const;
    // The editable text view focused in the key window, when that window is one of ours.
    std::shared_ptr<EditableTextView> focusedInputTextViewForVoiceInsertion() const;

    // ---- Result viewers ----
    // A new result viewer of the file (made on first use).
    void showResultFile(const QString &filePath);
    // A run whose answer opens in the result viewer begins: the viewer's process starts now, so
    // the window opens as soon as the answer arrives (Ask and Screenshot runs call it too once
    // they exist). Nothing for a helper whose answer is pasted.
    void prepareResultViewer(const Helper &helper);
    FloatingPanelManager &floatingPanelManager();

    // ---- Usage Statistics window (AppDelegate+UsageStatistics.cpp) ----
    // Where the range last picked in the window is kept; the tray's saved-time line reads it too.
    inline static const QString usageStatisticsSelectedRangeKey
        = QStringLiteral("Quillmot.UsageStatistics.SelectedRange");
    // The status panel goes; the window shows, made on its first opening on the stored range and
    // given the live history and helpers on every later one.
    void openUsageStatisticsWindow();
    // The stored range: a raw value or an older title; the last 7 days for anything else.
    UsageStatisticsRange storedUsageStatisticsRange() const;
    // The user picked another range in the window: it is stored and the tray menu rebuilt.
    void usageStatisticsRangeChanged(UsageStatisticsRange range);
    // Gives the window the live history and helpers, only while it shows.
    void refreshUsageStatisticsWindowIfVisible();

    // ---- Chat hand-off (AppDelegate+ResultViewer.cpp) ----
    // Opens the chat service's page with the result (a result file's Markdown, header included)
    // in "q", through the desktop's URL opener, trying shorter and shorter prompts: the whole
    // hand-off, the inputs alone, the inputs shortened by the model (when a key is set) to 1200
    // and then 800 characters, and head-and-tail previews. True when the page opened; on false
    // the status says why and the result viewer reopens the result.
    QCoro::Task<bool> continueOutputInChatGPT(QString markdown);
    // What the model is told when it shortens the inputs to at most `limit` characters.
    static QString chatGPTCompressionInstruction(int limit);
    // The viewers run in a process of their own: their windows are still ours.
    bool isResultViewerProcess(qint64 processIdentifier) const;

    // ---- The user's cancel (AppDelegate+HoldShortcuts.cpp) ----
    // Ends every kind of work in flight: a helper's recording pauses with a resume offer, one
    // without a helper is kept (5 s or more) or discarded, tasks record their own cancelled run.
    // Errors in the next 0.9 s close quietly.
    void cancelCurrentWorkflow();
    // True when the Escape press was taken (the local monitor then swallows it).
    bool handleEscapeForHoldWorkflow(int virtualKeyCode);
    void resetHoldShortcutInteractionAfterCancel();

    // ---- Shared values ----
    static const QSet<QString> &openAIConfigurationErrorMessages();
    static QString hotkeyDebugDescription(const QString &key, const QList<HotkeyModifier> &modifiers);

    // ====================================================================================
    // State, one struct per subsystem; the operations that use it live in the matching
    // AppDelegate+<Concern>.cpp.
    // ====================================================================================
    ShellState shell;
    OpenAIAccessState openAI;
    TriggerState triggers;
    RunHistoryService history;
    StatusState status;
    PanelState panels;
    WindowState windows;
    const BuildChannel buildChannel;

    // The voice runs: their run in flight, offers, recovery store and ducker.
    VoiceRunWorkflow &voiceRuns() const { return *m_voiceRuns; }
    // The families of runs and the one processing task they share.
    WorkflowCoordinator &workflows() const { return *m_workflows; }
    HelperRunWorkflow &helperRuns() const { return *m_helperRuns; }
    AskCaptureWorkflow &askCaptureRuns() const { return *m_askCaptureRuns; }
    TestDriveWorkflow &testDriveRuns() const { return *m_testDriveRuns; }
    PromptSandboxWorkflow &promptSandboxRuns() const { return *m_promptSandboxRuns; }

    // The platform pieces the controller was built with.
    Clock &clock() const { return *m_clock; }
    UserDefaults &defaults() const { return *m_defaults; }
    ApplicationActivation &activation() const { return *m_activation; }

private:
    // The Settings window on its first open, wired to the save, the key and the update check.
    std::unique_ptr<SettingsWindowController> makeSettingsWindowController();
    // The dictionary editor on its first open, saving into the settings document.
    std::unique_ptr<DictionaryWindowController> makeDictionaryWindowController();
    // The helper edit window of one opening, its callbacks bound to that opening.
    std::unique_ptr<HelperEditWindowController> makeHelperEditWindowController(const HelperEditTarget &target,
        const QUuid &sessionID, const QString &sessionLogID, bool shouldReturnToHelpersPanel);
    // The Ask window's settings, and its shortcut when it could be registered.
    HelperEditTarget askHelperEditTarget() const;
    void handleHelperEditWindowClose(const QUuid &sessionID, const QString &sessionLogID, bool shouldReturn);
    // Lets go of an edit window controller on the next turn, never inside its own callback.
    void retireHelperEditWindowController(std::unique_ptr<HelperEditWindowController> controller);
    // Lets go of a create-helper wizard on the next turn, never inside its own callback.
    void retireCreateHelperWizard(std::unique_ptr<CreateHelperWizardWindowController> controller);
    // The application to the front; the helpers panel is not hidden for `suppressHideFor`.
    void bringApplicationForward(std::optional<std::chrono::milliseconds> suppressHideFor);
    // The Usage Statistics window on its first opening, on `selectedRange`.
    std::unique_ptr<UsageStatisticsWindowController> makeUsageStatisticsWindowController(
        UsageStatisticsRange selectedRange);
    // The Activity Log on its first open, with the history in memory and its callbacks wired.
    std::unique_ptr<ActivityLogWindowController> makeActivityLogWindowController();
    // Shows the Activity Log (made when missing) with fresh data and `entryID` selected.
    void presentHistoryWindow(const std::optional<QUuid> &entryID);
    const VoiceAudioServices &voiceAudioServices();
    void pollRecordingLevel(VoiceRecordingSession &session, std::optional<double> raw);
    bool isEscapeForOwnWindows() const;
    // Registers every family of runs with the coordinator (the constructor's last step).
    void registerWorkflows();
    // Makes the sandbox runs and their status port; they register themselves.
    void configurePromptSandboxRuns();
    void scheduleDeferredPanelRefresh();
    bool copyResultText(const QString &text);
    void showCopyFailureWarning(const Helper &helper);
    void showResultOnlyInActivityLogWarning(const Helper &helper);
    bool isAccessibilityTrusted() const;
    // The paste service when keys may be sent to other applications, else null.
    AutoPasteService *trustedAutoPaste() const;
    // Plays the sound chosen now once a paste is sent, unless the app is gone by then.
    std::function<void()> completionSoundAtDispatch();
    // Onboarding was finished once and the key and keyboard access it set up are still there.
    bool isOnboardingSetupComplete() const;
    bool hasStoredOpenAIKey() const;
    // The wizard's questions to the desktop: the test's fakes, else the desktop's answers.
    OnboardingModel::Environment onboardingEnvironment();
    // Gives the test drive its status port, recorder and client, once: the first wizard asks.
    void configureTestDriveRuns();
    bool anyPrimaryWindowVisible() const;
    void scheduleStatusAnimationTick(std::chrono::milliseconds interval);
    void onStatusItemAction(StatusMenuAction action, qint64 tag);
    void activeWindowDidChange();
    void reportLaunchFailure(const std::exception &error);
    // Moves the output files of earlier releases into the outputs folder of today.
    void moveLegacyOutputs();
    void dismissConfigurationFailureStatus();
    void reloadRunHistory();
    void persistInterruptedWorkflowSnapshotIfNeeded();

    Services m_services;
    Clock *m_clock;
    UserDefaults *m_defaults;
    ApplicationActivation *m_activation;
    StatusMenuModel m_currentStatusMenu;
    // Reads the selection and pastes; absent without the desktop's keyboard and clipboard.
    std::unique_ptr<AutoPasteService> m_autoPaste;
    // Nothing sets it: a run started from the helpers panel leaves the panel closed.
    bool m_restoreHelpersPanelAfterWorkflow = false;
    std::unique_ptr<WorkflowCoordinator> m_workflows;
    std::unique_ptr<ControllerWorkflowPorts> m_ports;
    std::unique_ptr<HelperRunWorkflow> m_helperRuns;
    std::unique_ptr<VoiceRunWorkflow> m_voiceRuns;
    std::unique_ptr<AskCaptureWorkflow> m_askCaptureRuns;
    std::unique_ptr<ControllerAskPorts> m_askPorts;
    std::unique_ptr<AskRun> m_askRun;
    std::unique_ptr<ScreenshotRun> m_screenshotRun;
    std::unique_ptr<AskResultDelivery> m_askDelivery;
    std::unique_ptr<ControllerCapturePorts> m_capturePorts;
    std::unique_ptr<AskRegionCapture> m_regionCapture;
    // The test drive's status port; made with the first wizard, which gives the runs their services.
    std::unique_ptr<ControllerTestDrivePorts> m_testDrivePorts;
    std::unique_ptr<TestDriveWorkflow> m_testDriveRuns;
    // Declared before the runs, so it outlives what reports to it.
    std::unique_ptr<PromptSandboxStatus> m_promptSandboxStatus;
    std::unique_ptr<PromptSandboxWorkflow> m_promptSandboxRuns;
    // Guards delayed work: a callback that outlives the controller finds the flag gone.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
