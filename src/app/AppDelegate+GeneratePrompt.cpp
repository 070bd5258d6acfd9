// The Generate Prompt window as the application opens and answers it: one window at a time, the
// prompt written from a description through the library's template, the helper identity the
// model suggests for it, the copy, and the language choice kept in the settings.
//
// Every opening has a number. A request remembers the opening that asked and acts on the window
// only while that opening is still the open one, and it frees the one-request slot only while it
// still holds it: a window closed and replaced meanwhile is never filled, closed or unlocked by
// the request of the window before it.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigLoader.h"
#include "model/PromptCatalogLoader.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/StatusPresenter.h"
#include "windows/WindowControllers.h"
#include "workflows/PromptGenerationRules.h"
#include "workflows/WorkflowError.h"

#include <QTimer>

namespace quillmot {

using namespace Qt::StringLiterals;

namespace {

// What a window's request gets once the application that would answer it is gone.
QCoro::Task<void> generatePromptAfterShutdown()
{
    throw OpenAIClientError::invalidResponse();
    co_return;
}

QString generatePromptModeLogValue(bool applies)
{
    return applies ? u"targetApply"_s : u"standalone"_s;
}

} // namespace

void AppDelegate::openGeneratePromptPopup(std::function<void(const GeneratedPromptResult &)> apply)
{
    const std::weak_ptr<char> alive = m_alive;
    // The new opening is current before the old window closes, so that close leaves it alone.
    const quint64 opening = ++generatePrompt.opening;
    if (windows.generatePrompt)
        closeGeneratePromptWindow();

    const bool applies = static_cast<bool>(apply);
    const auto mode = applies ? GeneratePromptWindowController::Mode::generatePromptTargetApply
                              : GeneratePromptWindowController::Mode::generatePromptStandalone;
    const PromptLanguageMode languageMode
        = promptLanguageModeFromTranslateFlag(shell.config.promptGenerationTranslateToEnglish);
    DebugLogger::log(u"generate-prompt: open opening=%1 mode=%2 languageMode=%3"_s.arg(
        QString::number(opening), generatePromptModeLogValue(applies), toString(languageMode)));

    auto onGenerate = [this, alive, opening, apply = std::move(apply)](QString description,
                          PromptLanguageMode requestedMode, CreateHelperDraft) -> QCoro::Task<void> {
        // The window's own draft is not used: every result carries the default one.
        if (!alive.lock())
            return generatePromptAfterShutdown();
        return generatePromptForWindow(opening, apply, std::move(description), requestedMode);
    };
    auto onCopy = [this, alive, opening](const QString &text) {
        if (alive.lock())
            copyGeneratedPrompt(opening, text);
    };
    auto onLanguageModeChanged = [this, alive](PromptLanguageMode changed) {
        if (alive.lock())
            persistPromptGenerationLanguageMode(changed);
    };
    auto onClose = [this, alive, opening] {
        if (!alive.lock())
            return;
        DebugLogger::log(u"generate-prompt: window closed opening=%1 current=%2"_s.arg(
            QString::number(opening), QString::number(generatePrompt.opening)));
        // A request of this window no longer blocks the next window's request.
        if (generatePrompt.holder && generatePrompt.holderOpening == opening) {
            generatePrompt.holder.reset();
            windows.isGeneratingPromptFromPopup = false;
        }
        // This runs inside the controller's own close: it goes once that has returned.
        if (generatePromptWindowOf(opening)) {
            generatePrompt.retired.push_back(std::move(windows.generatePrompt));
            QTimer::singleShot(0, this, [this] { generatePrompt.retired.clear(); });
        }
    };

    windows.generatePrompt = std::make_unique<GeneratePromptWindowController>(mode, languageMode, std::move(onGenerate),
        std::move(onCopy), std::move(onLanguageModeChanged), std::move(onClose),
        generatePrompt.makeWindow ? generatePrompt.makeWindow : &GeneratePromptWindowController::makeQuickWindow,
        clock());
    windows.generatePrompt->showWindow();
    presentAppWindow(windows.generatePrompt->window(), true);
}

GeneratePromptWindowController *AppDelegate::generatePromptWindowOf(quint64 opening) const
{
    return opening == generatePrompt.opening ? windows.generatePrompt.get() : nullptr;
}

void AppDelegate::closeGeneratePromptWindow()
{
    std::unique_ptr<GeneratePromptWindowController> taken = std::move(windows.generatePrompt);
    if (!taken)
        return;
    taken->closeWindow();
    generatePrompt.retired.push_back(std::move(taken));
    QTimer::singleShot(0, this, [this] { generatePrompt.retired.clear(); });
}

QCoro::Task<void> AppDelegate::generatePromptForWindow(quint64 opening,
    std::function<void(const GeneratedPromptResult &)> apply, QString description, PromptLanguageMode languageMode)
{
    const std::weak_ptr<char> alive = m_alive;
    if (windows.isGeneratingPromptFromPopup) {
        // Dropped, and said so: the window that asked goes back to ready with nothing shown.
        const WorkflowError busy(WorkflowError::Kind::promptGenerationBusy);
        DebugLogger::log(
            u"generate-prompt: request dropped opening=%1: %2"_s.arg(QString::number(opening), busy.message()));
        setErrorStatus(u"Prompt generation failed"_s, busy.message(), StatusPanelTerminalAction::dismiss(), false);
        throw busy;
    }
    const quint64 request = ++generatePrompt.requests;
    generatePrompt.holder = request;
    generatePrompt.holderOpening = opening;
    windows.isGeneratingPromptFromPopup = true;
    const auto release = [this, request] {
        if (generatePrompt.holder != request)
            return;
        generatePrompt.holder.reset();
        windows.isGeneratingPromptFromPopup = false;
    };
    DebugLogger::log(u"generate-prompt: request started opening=%1 request=%2 chars=%3"_s.arg(
        QString::number(opening), QString::number(request), QString::number(description.size())));

    QString prompt;
    std::exception_ptr failure;
    try {
        prompt = co_await generatePromptFromDescription(std::move(description), languageMode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive.lock()) {
            setErrorStatus(u"Prompt generation failed"_s, describeError(failure),
                StatusPanelTerminalAction::openActivityLog(), true);
            release();
        }
        std::rethrow_exception(failure);
    }
    if (!alive.lock())
        co_return;

    if (apply) {
        std::optional<GeneratedHelperSuggestion> suggestion = co_await suggestHelperMetadata(prompt);
        if (!alive.lock())
            co_return;
        DebugLogger::log(u"generate-prompt: result handed on opening=%1 request=%2 suggestion=%3"_s.arg(
            QString::number(opening), QString::number(request), suggestion ? suggestion->name : u"nil"_s));
        // The opener gets its result even when its window was closed meanwhile.
        apply(GeneratedPromptResult { prompt, suggestion, CreateHelperDraft() });
        if (alive.lock()) {
            if (generatePromptWindowOf(opening))
                closeGeneratePromptWindow();
            release();
        }
        co_return;
    }

    if (GeneratePromptWindowController *controller = generatePromptWindowOf(opening);
        controller && controller->model()) {
        controller->model()->replaceDescriptionText(prompt);
        if (PresentableWindow *window = controller->window()) {
            window->setLevel(WindowLevel::aboveFloating);
            activation().activateIgnoringOtherApps();
            window->orderFrontRegardless();
            window->makeKeyAndOrderFront();
        }
        controller->focusDescriptionInput();
        DebugLogger::log(u"generate-prompt: result shown opening=%1 request=%2 chars=%3"_s.arg(
            QString::number(opening), QString::number(request), QString::number(prompt.size())));
    } else {
        DebugLogger::log(u"generate-prompt: result dropped opening=%1 request=%2: its window is closed"_s.arg(
            QString::number(opening), QString::number(request)));
    }
    release();
}

QCoro::Task<QString> AppDelegate::generatePromptFromDescription(QString description, PromptLanguageMode languageMode)
{
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    if (!client)
        throw OpenAIClientError::missingAPIKey();
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty())
        throw WorkflowError(WorkflowError::Kind::emptyInput);
    // The library is read afresh at every request, from the configuration folder wherever the
    // loader was pointed; an unreadable file has its problem in the debug log and no template.
    const PromptCatalogLoader loader(
        shell.configLoader ? shell.configLoader->configDirectoryOverrideURL() : std::nullopt);
    const std::optional<PromptTemplate> found
        = PromptGenerationRules::generateTemplate(PromptLibrary::read(loader).catalog);
    if (!found)
        throw PromptTemplateMissingError();
    const QString instructions = PromptGenerationRules::instructions(languageMode, found->body);
    const OpenAIPromptResult result = co_await client->transformResult(
        trimmed, instructions, std::nullopt, OpenAIClient::SourceTextHandling::plain);
    const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
    if (!text)
        throw OpenAIClientError::unexpectedImageOutput();
    co_return text->text;
}

QCoro::Task<std::optional<GeneratedHelperSuggestion>> AppDelegate::suggestHelperMetadata(QString prompt)
{
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    const QString trimmed = prompt.trimmed();
    if (!client || trimmed.isEmpty())
        co_return std::nullopt;
    std::exception_ptr failure;
    QString reply;
    try {
        const OpenAIPromptResult result = co_await client->transformResult(trimmed,
            PromptGenerationRules::classificationInstruction(), std::nullopt, OpenAIClient::SourceTextHandling::plain);
        if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value))
            reply = text->text;
        else
            failure = std::make_exception_ptr(OpenAIClientError::unexpectedImageOutput());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        DebugLogger::log(u"generate-prompt: helper metadata suggestion failed: "_s + describeError(failure));
        co_return HelperCreationAppearance::suggestFromPromptText(trimmed);
    }
    co_return PromptGenerationRules::suggestion(reply, trimmed);
}

void AppDelegate::copyGeneratedPrompt(quint64 opening, const QString &text)
{
    if (!copyResultText(text)) {
        DebugLogger::log(u"generate-prompt: copy failed: the clipboard refused the prompt"_s);
        PresentedStatus status
            = StatusPresenter::warning(u"Copy failed"_s, u"Could not copy generated prompt to clipboard."_s);
        status.autoDismiss = false;
        status.beeps = true;
        presentStatus(status);
        return;
    }
    if (generatePromptWindowOf(opening))
        closeGeneratePromptWindow();
    setSuccessStatus(u"Ready to Paste"_s, u"Generated prompt copied to clipboard"_s, std::nullopt, true);
}

void AppDelegate::persistPromptGenerationLanguageMode(PromptLanguageMode mode)
{
    const bool translate = translatesToEnglish(mode);
    if (shell.config.promptGenerationTranslateToEnglish == translate)
        return;
    AppConfig updated = shell.config;
    updated.promptGenerationTranslateToEnglish = translate;
    try {
        saveConfiguration(updated);
    } catch (...) {
        const QString message = describeError(std::current_exception());
        DebugLogger::log(u"failed to persist prompt generation language mode: "_s + message);
        // The switch in the window shows a choice the next window would not find: say so.
        setErrorStatus(
            u"Could not save prompt language"_s, message, StatusPanelTerminalAction::openActivityLog(), true);
    }
}

} // namespace quillmot
