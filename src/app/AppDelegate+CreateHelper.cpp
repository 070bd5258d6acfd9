// Helper creation: the "Create Helper" wizard as the application opens and answers it, the
// shortcut check of a helper not saved yet, and the one way a new helper is made from a written
// prompt and saved.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigLoader.h"
#include "model/HelperCreationAppearance.h"
#include "openai/OpenAIClientError.h"
#include "panels/HelpersPanelController.h"
#include "windows/CreateHelperWizard/CreateHelperWizardModel.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace quillmot {

namespace {

// A new helper's name is at most this many characters, as a reader counts them.
constexpr int createdHelperNameLimit = 32;

// The first `limit` characters as a reader counts them: an accent or a surrogate pair is never split.
QString cutToCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int counted = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++counted == limit)
            return text.left(graphemes.position());
    }
    return text;
}

// A lower-cased, trimmed key name; none when absent or blank.
std::optional<QString> storedKeyName(const std::optional<QString> &key)
{
    const std::optional<QString> trimmed = HelperCreationAppearance::nonEmptyTrimmed(key);
    return trimmed ? std::optional(trimmed->toLower()) : std::nullopt;
}

// The wizard's prompt improvement: the same request as the Generate Prompt window's. A free
// coroutine, so what it needs lives in its own frame and not in the wizard's callback.
QCoro::Task<QString> improvePromptForCreateHelperWizard(
    AppDelegate *controller, std::weak_ptr<char> alive, QString prompt, PromptLanguageMode mode)
{
    if (!alive.lock())
        throw OpenAIClientError::invalidResponse();
    co_return co_await controller->generatePromptFromDescription(prompt, mode);
}

} // namespace

void AppDelegate::openCreateHelperPopup(std::function<void(const GeneratedPromptResult &)> onCreate)
{
    if (std::unique_ptr<CreateHelperWizardWindowController> older = std::move(windows.createHelperWizard)) {
        DebugLogger::log(QStringLiteral("create helper wizard: closing the open wizard before a new opening"));
        older->closeWindow();
        retireCreateHelperWizard(std::move(older));
    }

    const bool withCallback = bool(onCreate);
    const std::weak_ptr<char> alive = m_alive;
    // The controller is known once built; its close asks for it through this cell.
    const auto opened = std::make_shared<CreateHelperWizardWindowController *>(nullptr);
    CreateHelperWizardWindowController::Setup setup;
    setup.callbacks = makeCreateHelperWizardCallbacks(std::move(onCreate));
    setup.onClose = [this, alive, opened] {
        if (!alive.lock())
            return;
        // An older wizard's close finds a newer one in place and leaves it alone.
        if (windows.createHelperWizard.get() != *opened) {
            DebugLogger::log(QStringLiteral("create helper wizard: close of a replaced wizard ignored"));
            return;
        }
        DebugLogger::log(QStringLiteral("create helper wizard: closed"));
        // This runs inside the controller's own close: it goes once that has returned.
        retireCreateHelperWizard(std::move(windows.createHelperWizard));
    };
    setup.environment.clock = &clock();
    setup.environment.keyEventMonitor = m_services.keyEventMonitor;
    setup.environment.isAccessibilityTrusted = [this, alive] { return alive.lock() && isAccessibilityTrusted(); };
    // The library lives in the configuration folder, wherever the configuration loader was pointed.
    setup.environment.promptLibraryDirectory
        = shell.configLoader ? shell.configLoader->configDirectoryOverrideURL() : std::nullopt;
    setup.makeWindow = windows.makeCreateHelperWizardWindow ? windows.makeCreateHelperWizardWindow
                                                            : &CreateHelperWizardWindowController::makeQuickWindow;

    windows.createHelperWizard = std::make_unique<CreateHelperWizardWindowController>(std::move(setup));
    *opened = windows.createHelperWizard.get();
    DebugLogger::log(QStringLiteral("create helper wizard: opened withCallback=") + boolText(withCallback));
    windows.createHelperWizard->showWindow();
    presentAppWindow(windows.createHelperWizard->window(), false);
}

CreateHelperWizardCallbacks AppDelegate::makeCreateHelperWizardCallbacks(
    std::function<void(const GeneratedPromptResult &)> onCreate)
{
    // Each holds the controller weakly: one that arrives as the process shuts down does nothing.
    const std::weak_ptr<char> alive = m_alive;
    CreateHelperWizardCallbacks callbacks;
    callbacks.onImprovePrompt = [this, alive](QString prompt, PromptLanguageMode mode, CancellationToken token) {
        // The request runs to its end; the wizard drops an answer it no longer wants.
        Q_UNUSED(token)
        return improvePromptForCreateHelperWizard(this, alive, std::move(prompt), mode);
    };
    callbacks.onCreate
        = [this, alive, onCreate](const GeneratedPromptResult &result) -> std::optional<HelperSaveProblem> {
        if (!alive.lock())
            return HelperSaveProblem::saveFailed(QStringLiteral("Quillmot is shutting down."));
        if (onCreate) {
            onCreate(result);
            return std::nullopt;
        }
        return createHelperFromGeneratedResult(result, std::nullopt, QStringLiteral("Draft Helper"), true, false);
    };
    callbacks.onLanguageModeChanged = [this, alive](PromptLanguageMode mode) {
        if (alive.lock())
            persistPromptGenerationLanguageMode(mode);
    };
    callbacks.onValidateHelperShortcut = [this, alive](const Helper &draft) -> std::optional<ShortcutRecordingIssue> {
        if (!alive.lock())
            return std::nullopt;
        return shortcutIssueForDraftHelper(draft);
    };
    // Drafts are not kept between openings: every wizard starts from its first step.
    callbacks.onDraftChanged = [](const std::optional<CreateHelperWizardDraftState> &) {};
    callbacks.beep = [this, alive] {
        if (alive.lock())
            beep();
    };
    return callbacks;
}

void AppDelegate::retireCreateHelperWizard(std::unique_ptr<CreateHelperWizardWindowController> controller)
{
    if (!controller)
        return;
    std::shared_ptr<CreateHelperWizardWindowController> retired(std::move(controller));
    QTimer::singleShot(0, this, [retired] {});
}

std::optional<ShortcutRecordingIssue> AppDelegate::shortcutIssueForDraftHelper(const Helper &draft)
{
    AppConfig candidate = shell.config;
    const auto saved = std::find_if(candidate.helpers.begin(), candidate.helpers.end(),
        [&](const Helper &helper) { return helper.id == draft.id; });
    std::optional<QUuid> savingHelperID;
    if (saved != candidate.helpers.end()) {
        *saved = draft;
        savingHelperID = draft.id;
    } else {
        candidate.helpers.append(draft);
    }
    return shortcutIssue(candidate, savingHelperID, draft);
}

std::optional<HelperSaveProblem> AppDelegate::createHelperFromGeneratedResult(const GeneratedPromptResult &result,
    const std::optional<PromptTemplate> &sourceTemplate, const QString &fallbackName, bool allowEmptyPrompt,
    bool openEditorAfterCreate)
{
    namespace Appearance = HelperCreationAppearance;
    const QString prompt = result.prompt.trimmed();
    if (prompt.isEmpty() && !allowEmptyPrompt) {
        DebugLogger::log(QStringLiteral("create helper: empty prompt, nothing created"));
        return std::nullopt;
    }

    const QList<Helper> &current = shell.config.helpers;
    qint64 order = 0;
    if (!current.isEmpty()) {
        order = std::max_element(current.cbegin(), current.cend(),
                    [](const Helper &a, const Helper &b) { return a.order < b.order; })
                    ->order
            + 1;
    }
    QSet<QString> existingNames;
    for (const Helper &helper : current)
        existingNames.insert(helper.name);

    const CreateHelperDraft &draft = result.draft;
    const std::optional<QString> draftName = Appearance::nonEmptyTrimmed(draft.name);
    const std::optional<QString> draftSymbol = Appearance::nonEmptyTrimmed(draft.symbolName);
    const std::optional<GeneratedHelperSuggestion> suggestion
        = result.suggestion ? result.suggestion : Appearance::suggestFromPromptText(prompt);
    const std::optional<QString> suggestionName
        = suggestion ? Appearance::nonEmptyTrimmed(suggestion->name) : std::nullopt;
    const std::optional<QString> suggestionSymbol
        = suggestion ? Appearance::nonEmptyTrimmed(suggestion->symbolName) : std::nullopt;
    const std::optional<QString> templateTitle
        = sourceTemplate ? Appearance::nonEmptyTrimmed(sourceTemplate->title) : std::nullopt;

    const QString base = draftName.value_or(templateTitle.value_or(
        suggestionName.value_or(Appearance::firstMeaningfulLine(prompt).value_or(fallbackName))));
    const QString name = Appearance::uniqueName(cutToCharacters(base, createdHelperNameLimit), existingNames).trimmed();

    QString symbolName;
    if (draftName && draftSymbol)
        symbolName = draft.symbolName;
    else if (sourceTemplate)
        symbolName = Appearance::symbolName(*sourceTemplate);
    else if (suggestionSymbol)
        symbolName = *suggestionSymbol;
    else
        symbolName = QString::fromLatin1(Appearance::randomSymbolNames.at(
            QRandomGenerator::global()->bounded(int(Appearance::randomSymbolNames.size()))));

    std::optional<Helper::Accent> accent;
    if (draftName)
        accent = draft.accent;
    else if (sourceTemplate)
        accent = Appearance::explicitOrInferredAccent(*sourceTemplate);
    if (!accent && suggestion)
        accent = suggestion->accent;
    if (!accent)
        accent = Appearance::nextRandomAccent(windows.lastCreatedHelperAccent);

    Helper helper;
    helper.id = QUuid::createUuid();
    helper.name = name;
    helper.source = draft.source;
    helper.workflow = draft.source == Helper::Source::voice ? Helper::Workflow::dictate : Helper::Workflow::transform;
    helper.prompt = prompt;
    helper.kind = Helper::Kind::custom;
    helper.key.reset();
    helper.modifiers.clear();
    helper.hotkeyMode = draft.hotkeyMode;
    helper.pressKey = storedKeyName(draft.pressKey);
    helper.pressModifiers = draft.pressModifiers;
    helper.holdKey = storedKeyName(draft.holdKey);
    helper.showInPanel = true;
    helper.showInSystemMenu = true;
    helper.order = order;
    helper.symbolName = symbolName;
    helper.accent = *accent;
    helper.outputMode = draft.outputMode;
    helper.isUniversal = false;
    helper.storageFileName = Helper::defaultStorageFileName(name);

    AppConfig updated = shell.config;
    updated.helpers.append(helper);
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        DebugLogger::log(QStringLiteral("create helper: save failed name=%1 error=%2 type=%3")
                             .arg(name, description, configfiles::errorTypeName(error)));
        setErrorStatus(
            QStringLiteral("Could not save helper"), description, StatusPanelTerminalAction::openActivityLog(), true);
        if (const std::optional<ShortcutRecordingIssue> issue
            = ShortcutRecordingIssue::fromError(error, helperHotkeyAttemptLabel(helper)))
            return HelperSaveProblem::shortcut(*issue);
        return HelperSaveProblem::saveFailed(description);
    }
    DebugLogger::log(QStringLiteral("create helper: saved helperID=%1 name=%2 order=%3")
                         .arg(idText(helper.id), name, QString::number(order)));

    // The panel comes back on the new helper, and the keys already on their way run nothing there.
    ensurePanels();
    if (panels.helpersPanelController)
        panels.helpersPanelController->comeBackOnMadeHelper(helper.id);
    if (openEditorAfterCreate) {
        openCustomHelperEditor(helper.id, true);
        return std::nullopt;
    }
    panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addMSecs(800);
    const std::weak_ptr<char> alive = m_alive;
    clock().schedule(0ms, [this, alive] {
        if (!alive.lock())
            return;
        panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addMSecs(800);
        showHelpersPanel();
    });
    return std::nullopt;
}

} // namespace quillmot
