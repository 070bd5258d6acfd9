// The result viewers: made on first use, fed the answers that open in a window, and handing a
// result over to the chat service.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <QCoroTask>
#include <QUrl>

#include <array>

namespace quillmot {

using namespace Qt::StringLiterals;

namespace {

// The shortenings asked of the model, longest first; each starts again from the inputs.
constexpr std::array chatHandoffCompressionLimits = { 1200, 800 };

// Waits for the hand-off and tells the viewer how it ended; on false the viewer reopens the
// result it closed. A failure nobody expected still ends as "Continue failed", never silently.
QCoro::Task<void> runChatHandoff(
    AppDelegate *controller, std::weak_ptr<char> alive, QString markdown, std::function<void(bool)> done)
{
    // Stays false unless the awaited hand-off returns true, so an exception of any type ends in
    // done(false).
    bool opened = false;
    try {
        opened = co_await controller->continueOutputInChatGPT(std::move(markdown));
    } catch (...) {
        const QString reason = describeError(std::current_exception());
        DebugLogger::log(u"chat hand-off failed: "_s + reason);
        // The wait above can outlast the controller. The log needs nothing from it, but the status
        // panel does, so only that call is guarded.
        if (alive.lock())
            controller->setErrorStatus(
                u"Continue failed"_s, reason, StatusPanelTerminalAction::openActivityLog(), true);
    }
    // Reached after success, refusal and exception alike, and also when the controller is gone,
    // because the viewer learns the outcome from this call alone.
    done(opened);
}

} // namespace

// Builds the manager on the first call and returns the same one afterwards. The callbacks capture
// the controller as a bare pointer, so each one tests the weak token before touching it; a strong
// token in the capture would make that test pass for as long as the manager exists.
FloatingPanelManager &AppDelegate::floatingPanelManager()
{
    if (!panels.floatingPanelManager) {
        std::weak_ptr<char> alive = m_alive;
        panels.floatingPanelManager = std::make_shared<FloatingPanelManager>(
            [this, alive](const QString &detail) {
                if (alive.lock())
                    setSuccessStatus(QStringLiteral("Copied"), detail, std::nullopt, true);
            },
            [this, alive] {
                return alive.lock() ? shell.config.appearancePreference : AppAppearancePreference::system;
            },
            [this, alive](const QString &markdown, std::function<void(bool)> done) {
                // The viewer still needs its answer when the controller is gone, so the refusal is
                // passed on rather than dropped.
                if (!alive.lock()) {
                    done(false);
                    return;
                }
                // Started without being awaited: a QCoro task begins at once and carries on after
                // its returned object is dropped. The coroutine takes its arguments by value, so
                // its copy of the markdown outlives the reference this callback was given.
                runChatHandoff(this, alive, markdown, std::move(done));
            },
            [this, alive](const QString &title, const QString &detail) {
                if (alive.lock())
                    setErrorStatus(title, detail, StatusPanelTerminalAction::dismiss(), false);
            });
    }
    return *panels.floatingPanelManager;
}

void AppDelegate::showResultFile(const QString &filePath)
{
    // A replacement supplied through the services takes the file whole, and no manager is created
    // on this path.
    if (m_services.showResultFile) {
        m_services.showResultFile(filePath);
        return;
    }
    floatingPanelManager().showResultFile(QUrl::fromLocalFile(filePath));
}

void AppDelegate::prepareResultViewer(const Helper &helper)
{
    // Where results are shown some other way (tests), there is nothing to start.
    if (helper.outputMode != Helper::OutputMode::popupWindow || m_services.showResultFile)
        return;
    DebugLogger::log(QStringLiteral("result viewer: preparing for helper=") + helper.name);
    floatingPanelManager().prepare();
}

QString AppDelegate::chatGPTCompressionInstruction(int limit)
{
    // The limit appears only in the last line, so 1200 ends the text with "Maximum length: 1200
    // characters." It is a request to the model; whether the reply fits is decided by the caller
    // when it tries to build a link.
    return QStringList {
        u"Shorten the Quillmot handoff source and prompt so they can be sent to ChatGPT in a URL query."_s,
        QString(),
        u"Requirements:"_s,
        u"- Write the compressed handoff in English, even when the original text is not English."_s,
        u"- Identify the original conversation language and include it near the top as: Original conversation "
        "language: <language>."_s,
        u"- Preserve the task/prompt explicitly."_s,
        u"- Preserve the source text's key details."_s,
        u"- Preserve concrete lists, constraints, examples, and requested output format when possible."_s,
        u"- Do not include the previous Quillmot answer."_s,
        u"- Do not add new instructions or commentary."_s,
        u"- Keep enough detail for ChatGPT to understand what to do with the source."_s,
        u"- Output only the compressed handoff text."_s,
        u"- Maximum length: "_s + QString::number(limit) + u" characters."_s,
    }
        .join(QLatin1Char('\n'));
}

// Tries ever smaller requests and stops at the first that yields a link: the full context, the
// inputs alone, the inputs shortened by the model, then the compact form. An empty optional from a
// link builder means "go on to the next step". The result is that of opening the page, or false
// when no step gave a link.
QCoro::Task<bool> AppDelegate::continueOutputInChatGPT(QString markdown)
{
    namespace Renderer = MarkdownResultRenderer;
    // The model's replies arrive after this controller may have gone (a quit meanwhile).
    const std::weak_ptr<char> alive = m_alive;

    if (const std::optional<QUrl> link
        = Renderer::chatGPTContinuationURL(Renderer::chatGPTContinuationPrompt(markdown)))
        co_return co_await openChatGPTContinuation(*link, u"Context sent"_s);

    const std::optional<QString> inputs = Renderer::chatGPTContinuationPrimaryInputPrompt(markdown);
    const bool hasInputs = inputs && !inputs->trimmed().isEmpty();
    if (hasInputs) {
        if (const std::optional<QUrl> link = Renderer::chatGPTContinuationURL(*inputs))
            co_return co_await openChatGPTContinuation(*link, u"Original request sent"_s);
    }

    // The client of this moment does every request, also when the key changes meanwhile.
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    // Without inputs there is nothing to shorten, and without a client nobody to ask; both cases
    // go straight to the compact link.
    if (hasInputs && client) {
        setActiveStatus(StatusPanelPhase::applying, u"Preparing ChatGPT"_s, u"Compressing context"_s, u"Quillmot"_s);
        for (const int limit : chatHandoffCompressionLimits) {
            // The failure is carried out of the handler so that the single liveness test below
            // covers a reply and an exception alike, before anything else is done.
            std::exception_ptr failure;
            QString shortened;
            try {
                const OpenAIPromptResult result = co_await client->transformResult(*inputs,
                    chatGPTCompressionInstruction(limit), std::nullopt, OpenAIClient::SourceTextHandling::plain);
                // The reply can hold something other than text, in which case the pointer is null.
                // The throw lands in the handler just below and is treated like a failed request.
                const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
                if (!text)
                    throw OpenAIClientError::unexpectedImageOutput();
                shortened = text->text.trimmed();
                // A blank reply would open the chat page with nothing in it and call that a success.
                if (shortened.isEmpty())
                    throw OpenAIClientError::emptyOutput();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive.lock())
                co_return false;
            if (failure) {
                DebugLogger::log(u"Failed to compress ChatGPT continuation context: "_s + describeError(failure));
                // A failed request ends the shortening altogether: if the one for 1200 fails, 800
                // is not tried and the compact link comes next.
                break;
            }
            if (const std::optional<QUrl> link = Renderer::chatGPTContinuationURL(shortened))
                co_return co_await openChatGPTContinuation(*link, u"Compressed request sent"_s);
            // Only a reply that arrived but gave no link leads to another round. After 1200 the
            // loop asks for 800; after 800 it runs out and falls through to the compact link.
            DebugLogger::log(u"chat hand-off: shortened request still too long for a link limit=%1 chars=%2"_s.arg(
                QString::number(limit), QString::number(shortened.size())));
        }
    }

    // Built from the full markdown again, not from a shortened reply, so it works the same whether
    // the model was asked, failed or was skipped.
    if (const std::optional<QUrl> link = Renderer::chatGPTContinuationCompactURL(markdown))
        co_return co_await openChatGPTContinuation(*link, u"Shortened context sent"_s);
    setErrorStatus(u"Continue failed"_s,
        u"Request is too long to be transferred automatically. The result popup will reopen so the source can be "
        "copied manually."_s,
        StatusPanelTerminalAction::openActivityLog(), true);
    co_return false;
}

bool AppDelegate::isResultViewerProcess(qint64 processIdentifier) const
{
    // Asking must not create the manager: before the first viewer is made, the answer is simply
    // false.
    return panels.floatingPanelManager
        && panels.floatingPanelManager->viewerProcessIdentifiers().contains(processIdentifier);
}

} // namespace quillmot
