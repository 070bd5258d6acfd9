#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "model/GeneratedPromptResult.h"
#include "model/Helper.h"
#include "model/HelperSaveProblem.h"
#include "model/PromptLanguageMode.h"
#include "model/ShortcutRecordingIssue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quillmot {

class KeyEventMonitor;

// The wizard's three steps, in the order the user meets them.
enum class CreateHelperWizardStep { type = 0, prompt = 1, setup = 2 };

// Everything the wizard holds: handed out after each change and taken back when the wizard is
// opened again, so a closed wizard loses nothing the user typed.
struct CreateHelperWizardDraftState {
    CreateHelperWizardStep step = CreateHelperWizardStep::type;
    QString prompt;
    Helper draftHelper;
    std::optional<QString> selectedTemplateID;
    bool improveWithAI = true;
    PromptLanguageMode languageMode = PromptLanguageMode::keepInputLanguage;

    friend bool operator==(const CreateHelperWizardDraftState &, const CreateHelperWizardDraftState &) = default;
};

struct CreateHelperWizardCallbacks {
    // Asks the model to improve a prompt; throws an `Error` when the request fails. The token is
    // cancelled when the wizard no longer wants the answer (the prompt changed, the wizard went).
    std::function<QCoro::Task<QString>(QString prompt, PromptLanguageMode mode, CancellationToken token)>
        onImprovePrompt;
    // Saves the helper the wizard assembled. No problem: it was saved and the wizard closes; a
    // problem keeps the wizard open with its draft and shows the problem.
    std::function<std::optional<HelperSaveProblem>(const GeneratedPromptResult &)> onCreate;
    std::function<void(PromptLanguageMode)> onLanguageModeChanged;
    std::function<std::optional<ShortcutRecordingIssue>(const Helper &)> onValidateHelperShortcut;
    // The state after each change; none once the helper was created.
    std::function<void(const std::optional<CreateHelperWizardDraftState> &)> onDraftChanged;
    // A shortcut recorder of the setup step stopped recording.
    std::function<void()> onRecorderExit;
    std::function<void()> beep;
};

struct CreateHelperWizardEnvironment {
    Clock *clock = nullptr; // the system clock when unset
    // Without a monitor the setup step has no shortcut editor (tests of the other steps).
    KeyEventMonitor *keyEventMonitor = nullptr;
    std::function<bool()> isAccessibilityTrusted;
    // Where the prompt library is read from; the user's when unset (tests).
    std::optional<QString> promptLibraryDirectory;
};

} // namespace quillmot
