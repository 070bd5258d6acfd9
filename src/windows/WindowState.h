#pragma once

// The application windows, each created on first use and kept.

#include "model/Helper.h"
#include "ui/AppWindow.h"

#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmot {

class AccessibilityPermission;
class AppWindowController;
class ActivityLogDetailModel;
class ActivityLogModel;
class ActivityLogWindowController;
class AudioFilePlayer;
class CreateHelperWizardModel;
class CreateHelperWizardWindowController;
class DictionaryEditorModel;
class DictionaryWindowController;
class GeneratePromptWindowController;
class HelperEditFormModel;
class HelperEditWindowController;
class LoginItemPermission;
class MicrophonePermission;
class OnboardingModel;
class OnboardingViewContext;
class OnboardingWindowController;
class PromptSandboxModel;
class PromptSandboxWindowController;
class SettingsModel;
class SettingsWindowController;
class UsageStatisticsModel;
class UsageStatisticsWindowController;

struct WindowState {
    // Every window below that was made, null where one was not; Settings first, then the Activity
    // Log, as a quit writes what they hold back (the settings document carries the helpers, so
    // an edited helper's own save comes after it).
    std::array<AppWindowController *, 9> all() const;

    std::unique_ptr<SettingsWindowController> settings;
    // Makes the Settings window around its model; unset, the real one (tests put a fake here).
    std::function<std::unique_ptr<AppWindow>(SettingsModel &)> makeSettingsWindow;
    std::unique_ptr<DictionaryWindowController> dictionary;
    // The dictionary editor's window and its open and save dialogs; unset, the real ones (tests
    // put fakes here).
    std::function<std::unique_ptr<AppWindow>(DictionaryEditorModel &)> makeDictionaryWindow;
    std::function<std::optional<QString>()> chooseDictionaryImportFile;
    std::function<std::optional<QString>(const QString &proposedName)> chooseDictionaryExportFile;
    // The setup wizard while it is open; closing it or finishing lets it go.
    std::unique_ptr<OnboardingWindowController> onboarding;
    // The wizard's window and the desktop's answers to its questions; unset, the real ones (tests
    // put fakes here).
    std::function<std::unique_ptr<AppWindow>(OnboardingModel &, OnboardingViewContext &)> makeOnboardingWindow;
    std::shared_ptr<AccessibilityPermission> onboardingAccessibility;
    std::shared_ptr<MicrophonePermission> onboardingMicrophone;
    std::shared_ptr<LoginItemPermission> onboardingLoginItem;
    // The "Edit Helper" window of the current opening, and that opening's id.
    std::unique_ptr<HelperEditWindowController> helperEdit;
    std::optional<QUuid> helperEditSessionID;
    // Edit windows of ended openings, let go on the next turn (never inside their own callbacks).
    std::vector<std::unique_ptr<HelperEditWindowController>> retiredHelperEdits;
    // Makes the edit window around its form; unset, the real one (tests put a fake here).
    std::function<std::unique_ptr<AppWindow>(HelperEditFormModel &)> makeHelperEditWindow;
    // The Activity Log: made on its first open and kept, so its search, filters and selection
    // outlive a close.
    std::unique_ptr<ActivityLogWindowController> runHistory;
    // The Activity Log's window and the player of its recordings; unset, the real ones (tests put
    // fakes here).
    std::function<std::unique_ptr<AppWindow>(ActivityLogModel &, ActivityLogDetailModel &)> makeActivityLogWindow;
    std::function<std::unique_ptr<AudioFilePlayer>()> makeActivityLogAudioPlayer;
    // The Usage Statistics window: made on its first opening and kept, so the range picked in it
    // outlives a close.
    std::unique_ptr<UsageStatisticsWindowController> usageStatistics;
    // Makes its window around its model; unset, the real one (tests put a fake here).
    std::function<std::unique_ptr<AppWindow>(UsageStatisticsModel &)> makeUsageStatisticsWindow;
    // The Prompt Sandbox: made on its first open and kept, so its texts outlive a close.
    std::unique_ptr<PromptSandboxWindowController> promptSandbox;
    // Makes the sandbox's window around its model; unset, the real one (tests put a fake here).
    std::function<std::unique_ptr<AppWindow>(PromptSandboxModel &)> makePromptSandboxWindow;
    std::unique_ptr<GeneratePromptWindowController> generatePrompt;
    std::unique_ptr<CreateHelperWizardWindowController> createHelperWizard;
    // Makes the wizard's window around its model; unset, the real one (tests put a fake here).
    std::function<std::unique_ptr<AppWindow>(CreateHelperWizardModel &)> makeCreateHelperWizardWindow;
    std::optional<Helper::Accent> lastCreatedHelperAccent;
    bool isGeneratingPromptFromPopup = false;
};

} // namespace quillmot
