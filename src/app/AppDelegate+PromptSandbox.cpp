// The Prompt Sandbox as the application opens and answers it: one window for the whole process,
// started on the newest Activity Log input, whose runs go through the sandbox run and whose
// prompts become helpers through the one way helpers are made from a written prompt.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigLoader.h"
#include "model/PromptCatalogLoader.h"
#include "openai/OpenAIClientError.h"
#include "panels/StatusPresenter.h"
#include "windows/WindowControllers.h"

namespace quillmot {

using namespace Qt::StringLiterals;

namespace {

// What a sandbox run asked for once the application that would answer it is gone.
QCoro::Task<QString> promptSandboxRunAfterShutdown()
{
    throw OpenAIClientError::invalidResponse();
    co_return QString();
}

// The save's own coroutine, so that what it needs lives in its frame and not in the window's
// callback. It holds the controller weakly: once the application is gone it ends without a word,
// as there is nobody left to tell.
QCoro::Task<void> savePromptSandboxPromptAsHelper(AppDelegate *controller, std::weak_ptr<char> alive, QString prompt,
    std::optional<PromptTemplate> selectedTemplate, std::optional<GeneratedHelperSuggestion> suggestion,
    std::function<void()> onComplete)
{
    // A template names the helper itself; a generated prompt came with its identity. Only a
    // prompt of the user's own is worth a classification request.
    if (!suggestion && !selectedTemplate) {
        suggestion = co_await controller->suggestHelperMetadata(prompt);
        if (!alive.lock())
            co_return;
    }
    DebugLogger::log(
        u"prompt sandbox: save as helper promptChars=%1 template=%2 suggestion=%3"_s.arg(QString::number(prompt.size()),
            selectedTemplate ? selectedTemplate->id : u"nil"_s, suggestion ? suggestion->name : u"nil"_s));
    const GeneratedPromptResult result { prompt, suggestion, CreateHelperDraft() };
    // A failed save has already been shown as "Could not save helper"; the window is told it is
    // over either way, so it can be tried again.
    if (const std::optional<HelperSaveProblem> problem
        = controller->createHelperFromGeneratedResult(result, selectedTemplate, u"Sandbox Helper"_s, false, true)) {
        DebugLogger::log(u"prompt sandbox: save as helper failed: "_s + problem->detail());
    }
    if (onComplete)
        onComplete();
}

} // namespace

PromptSandboxCallbacks AppDelegate::makePromptSandboxCallbacks()
{
    // Each holds the controller weakly: the window may outlive it while the process shuts down.
    const std::weak_ptr<char> alive = m_alive;
    PromptSandboxCallbacks callbacks;
    callbacks.onRun = [this, alive](QString sourceText, QString prompt) -> QCoro::Task<QString> {
        if (!alive.lock())
            return promptSandboxRunAfterShutdown();
        return runPromptSandbox(std::move(sourceText), std::move(prompt));
    };
    callbacks.onRequestGeneratePrompt = [this, alive](std::function<void(const GeneratedPromptResult &)> apply) {
        if (alive.lock())
            openGeneratePromptPopup(std::move(apply));
    };
    callbacks.onCopy = [this, alive](const QString &text) {
        if (!alive.lock())
            return;
        if (copyResultText(text))
            return;
        // The window has no place for it, and a copy that silently did nothing would be pasted
        // as whatever the clipboard held before.
        DebugLogger::log(u"prompt sandbox: copy failed: the clipboard refused the text chars=%1"_s.arg(text.size()));
        PresentedStatus status = StatusPresenter::warning(u"Copy failed"_s, u"Could not copy text to clipboard."_s);
        status.autoDismiss = false;
        status.beeps = true;
        presentStatus(status);
    };
    callbacks.onSaveAsHelper
        = [this, alive](const PromptSandboxSaveAsHelperContext &context, std::function<void()> done) {
              if (alive.lock())
                  savePromptSandboxAsHelper(context, std::move(done));
          };
    callbacks.onOpenActivityLog = [this, alive] {
        if (alive.lock())
            openHistoryWindowSelectingEntry(std::nullopt);
    };
    return callbacks;
}

void AppDelegate::savePromptSandboxAsHelper(
    const PromptSandboxSaveAsHelperContext &context, std::function<void()> onComplete)
{
    const QString prompt = context.prompt.trimmed();
    if (prompt.isEmpty()) {
        DebugLogger::log(u"prompt sandbox: save as helper skipped: the prompt is blank"_s);
        if (onComplete)
            onComplete();
        return;
    }
    savePromptSandboxPromptAsHelper(
        this, m_alive, prompt, context.selectedTemplate, context.generatedSuggestion, std::move(onComplete));
}

void AppDelegate::openPromptLibrary()
{
    if (!windows.promptSandbox) {
        const QList<RunHistoryEntry> &entries = history.entries();
        PromptSandboxWindowController::Setup setup;
        // The newest input as it was given, even an empty one: the user picks up where the last
        // run left off.
        setup.initialSourceText
            = entries.isEmpty() ? u"Paste source text here and run a prompt."_s : entries.first().inputText;
        setup.recentEntries = entries;
        setup.callbacks = makePromptSandboxCallbacks();
        // The library lives in the configuration folder; where that was moved, the window is
        // given the library from there (its problems are in the debug log).
        if (const std::optional<QString> folder
            = shell.configLoader ? shell.configLoader->configDirectoryOverrideURL() : std::nullopt)
            setup.catalog = PromptLibrary::read(PromptCatalogLoader(folder)).catalog;
        setup.clock = &clock();
        setup.makeWindow = windows.makePromptSandboxWindow ? windows.makePromptSandboxWindow
                                                           : &PromptSandboxWindowController::makeQuickWindow;
        windows.promptSandbox = std::make_unique<PromptSandboxWindowController>(std::move(setup));
        DebugLogger::log(u"prompt sandbox: opened recentEntries=%1 sourceFromHistory=%2"_s.arg(
            QString::number(entries.size()), boolText(!entries.isEmpty())));
    } else {
        DebugLogger::log(u"prompt sandbox: shown again"_s);
    }
    windows.promptSandbox->showWindow();
    presentAppWindow(windows.promptSandbox->window(), false);
}

} // namespace quillmot
