// Menu commands and the panels and windows they open.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "app/AdaptiveColor.h"
#include "app/StatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/UserDefaults.h"
#include "windows/WindowControllers.h"

#include <QTimer>

namespace quillmot {
namespace {

template <typename Controller> Controller &ensureWindow(std::unique_ptr<Controller> &slot)
{
    if (!slot)
        slot = std::make_unique<Controller>();
    return *slot;
}

} // namespace

void AppDelegate::ensurePanels()
{
    if (!panels.statusPanelController) {
        // Each button holds the controller weakly: a press that arrives as the process shuts
        // down does nothing.
        const std::weak_ptr<char> alive = m_alive;
        const auto guarded = [alive](std::function<void()> action) {
            return [alive, action = std::move(action)] {
                if (alive.lock())
                    action();
            };
        };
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
        callbacks.onDismiss = guarded([this] {
            if (status.activeRecordingWarningOverlay)
                dismissRecordingWarningOverlay(QStringLiteral("ensurePanels()"));
            else if (voiceRuns().pendingResume())
                cancelPendingVoiceResume(std::nullopt);
            else {
                // A kept recording's offer closed unanswered waits for the next launch.
                if (!voiceRuns().keptRecordingOffers().isEmpty()
                    && panels.statusPanelController->state().secondaryTerminalAction
                        == StatusPanelTerminalAction::dismissVoiceRecovery(voiceRuns().keptRecordingOffers().first()))
                    voiceRuns().keptRecordingOffers().removeFirst();
                dismissStatusPanel(QStringLiteral("ensurePanels()"));
                offerNextKeptRecording();
            }
        });
        callbacks.onStopRecording = guarded([this] { stopVoiceRecordingAndTranscribe(); });
        callbacks.onOpenAccessibilitySettings = guarded([this] { openAccessibilitySettingsFromStatusPanel(); });
        callbacks.onOpenScreenRecordingSettings = guarded([this] { openScreenRecordingSettingsFromStatusPanel(); });
        callbacks.onOpenActivityLog = guarded([this] {
            dismissStatusPanel(QStringLiteral("ensurePanels()"));
            openHistoryWindow();
        });
        callbacks.onOpenActivityLogEntry = guardedWithID([this](const QUuid &id) {
            dismissStatusPanel(QStringLiteral("ensurePanels()"));
            DebugLogger::log(QStringLiteral("status panel: open Activity Log at entry ")
                + id.toString(QUuid::WithoutBraces).toUpper());
            openHistoryWindow();
        });
        callbacks.onRetryVoiceRecovery
            = guardedWithID([this](const QUuid &id) { retryRecoveredVoiceEntry(id, std::nullopt); });
        callbacks.onDismissVoiceRecovery = guardedWithID([this](const QUuid &id) { dismissRecoveredVoiceEntry(id); });
        callbacks.onResumeVoiceRecording
            = guardedWithID([this](const QUuid &id) { resumeInterruptedVoiceRecording(id); });
        callbacks.onOpenResult = [this, alive](const QUrl &url) {
            if (alive.lock())
                openResultFromStatusPanel(url);
        };
        callbacks.prefersDark = [this, alive] {
            return alive.lock()
                && Appearance::forPreference(shell.appliedAppearancePreference).name == Appearance::dark().name;
        };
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
}

void AppDelegate::openResultFromStatusPanel(const QUrl &fileURL)
{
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
    if (panels.helpersPanelController->isVisible()) {
        hideHelpersPanel(true, false);
        return;
    }
    panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addSecs(1);
    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock() || panels.helpersPanelController->isVisible())
            return;
        panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addSecs(1);
        refreshPanels(false);
        panels.helpersPanelController->show();
        defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), true);
    });
}

void AppDelegate::openHistoryWindow()
{
    RunHistoryWindowController &window = ensureWindow(windows.runHistory);
    window.update(history.entries(), {});
    window.showWindow();
    presentAppWindow(window.window(), false);
}

void AppDelegate::openHistoryEntryFromMenu(qint64 tag)
{
    const auto id = shell.logEntryIDByMenuTag.value(tag);
    DebugLogger::log(QStringLiteral("open history entry from menu tag=%1 id=%2")
                         .arg(tag)
                         .arg(id.isNull() ? QStringLiteral("nil") : id.toString(QUuid::WithoutBraces).toUpper()));
    openHistoryWindow();
}

void AppDelegate::openUsageStatisticsWindow()
{
    dismissStatusPanel(QStringLiteral("openUsageStatisticsWindow()"));
    UsageStatisticsWindowController &window = ensureWindow(windows.usageStatistics);
    window.update(history.entries(), shell.helpers);
    window.showWindow();
    presentAppWindow(window.window(), false);
}

void AppDelegate::openPromptLibrary()
{
    PromptSandboxWindowController &window = ensureWindow(windows.promptSandbox);
    window.showWindow();
    presentAppWindow(window.window(), false);
}

void AppDelegate::openGeneratePromptFromMenu()
{
    GeneratePromptWindowController &window = ensureWindow(windows.generatePrompt);
    window.showWindow();
    presentAppWindow(window.window(), false);
}

void AppDelegate::openFeedback()
{
    const QUrl url = AppRuntimeMetadata::feedbackMailtoURL(
        QStringLiteral("Quillmot Feedback"), QStringLiteral("I'd like to share feedback."));
    if (!m_services.openURL || !m_services.openURL(url))
        DebugLogger::log(QStringLiteral("feedback: no mail application could open the feedback link"));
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
    if (!windows.settings)
        windows.settings = makeSettingsWindowController();
    windows.settings->showWindow();
    presentAppWindow(windows.settings->window(), false);
    // The page has no helpers of its own: every target lands on the OpenAI section.
    DebugLogger::log(QStringLiteral("settings: scroll target requested target=")
        + (target.kind == SettingsOpenTarget::Kind::helpers ? QStringLiteral("helpers") : QStringLiteral("openAI")));
    windows.settings->model().requestScroll(QStringLiteral("openAI"));
}

std::unique_ptr<SettingsWindowController> AppDelegate::makeSettingsWindowController()
{
    SettingsWindowController::Setup setup;
    setup.config = shell.config;
    setup.updateActionTitle
        = shell.appUpdateState.isNone() ? QStringLiteral("Check for Updates") : QStringLiteral("Install Update");
    // The window lives no longer than this controller, which owns it.
    setup.callbacks.onSave = [this](const AppConfig &config) { saveConfiguration(config); };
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
    // document, and Settings' copy of it, as they were.
    setup.callbacks.onSave = [this](const QList<DictionaryEntry> &entries) {
        AppConfig config = shell.config;
        config.dictionary.entries = entries;
        saveConfiguration(config);
        if (windows.settings)
            windows.settings->update(shell.config);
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
    if (!windows.onboarding) {
        OnboardingWindowController &window = ensureWindow(windows.onboarding);
        window.showWindow();
        presentAppWindow(window.window(), false);
    }
}

void AppDelegate::presentOnboardingIfNeeded(const QString &reason)
{
    const bool completed = defaults().boolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce")).value_or(false);
    const auto prerequisites = onboardingPrerequisites();
    if (completed && prerequisites.apiKeyStored && prerequisites.accessibilityTrusted)
        return;
    if (!windows.onboarding) {
        DebugLogger::log(QStringLiteral("onboarding: presenting wizard reason=") + reason);
        windows.onboarding = std::make_unique<OnboardingWindowController>();
    }
    windows.onboarding->showWindow();
    presentAppWindow(windows.onboarding->window(), false);
}

AppDelegate::OnboardingPrerequisites AppDelegate::onboardingPrerequisites() const
{
    OnboardingPrerequisites result;
    if (openAI.apiKeyStore) {
        try {
            const auto key = openAI.apiKeyStore->loadAPIKey();
            result.apiKeyStored = key && !key->trimmed().isEmpty();
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("onboarding: key store check failed"));
        }
    }
    result.accessibilityTrusted = isAccessibilityTrusted();
    return result;
}

void AppDelegate::quitApp()
{
    if (m_services.terminate)
        m_services.terminate();
}

} // namespace quillmot
