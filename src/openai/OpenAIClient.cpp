/*
 * Sends text, instructions and an optional image to the model as one request and returns the
 * parsed answer. The constructor checks the settings and freezes them in a shared, constant
 * configuration. Each transformation passes that configuration to a free coroutine, which builds
 * the request, awaits the reply, parses it and logs the outcome. The log lines written here give
 * the model, sizes and reasons, not the user's text or the answer.
 */
#include "openai/OpenAIClient.h"

#include "core/DebugLogger.h"
#include "openai/OpenAIClientError.h"
#include "openai/OpenAIHttp.h"
#include "openai/OpenAIResponsesCodec.h"

#include <QNetworkAccessManager>

namespace quillmot {
namespace {

using Config = OpenAIClient::Config;

QString completionLine(const OpenAIPromptResult &result)
{
    const QString prefix = QStringLiteral("OpenAI request completed: ");
    if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value))
        return prefix + QStringLiteral("outputChars=") + QString::number(openai::characterCount(text->text));
    if (const auto *image = std::get_if<OpenAIPromptResult::Image>(&result.value))
        return prefix + QStringLiteral("imageBytes=") + QString::number(image->data.size())
            + QStringLiteral(", mimeType=") + image->mimeType;
    // `std::get` throws on another alternative, so this line relies on the text and image cases
    // having returned above.
    const auto &mixed = std::get<OpenAIPromptResult::Multimodal>(result.value);
    return prefix + QStringLiteral("outputChars=")
        + QString::number(mixed.text ? openai::characterCount(*mixed.text) : 0) + QStringLiteral(", images=")
        + QString::number(mixed.images.size());
}

// Holds its own reference to the configuration, so the key, network session and options stay alive
// until the coroutine ends, whatever happens to the client.
QCoro::Task<OpenAIPromptResult> runTransform(std::shared_ptr<const Config> config, QString text, QString prompt,
    std::optional<ClipboardImage> image, OpenAIClient::SourceTextHandling handling, CancellationToken token)
{
    DebugLogger::log(QStringLiteral("OpenAI request started: model=") + config->textModel
        + QStringLiteral(", inputChars=") + QString::number(openai::characterCount(text))
        + QStringLiteral(", imageBytes=") + QString::number(image ? image->data.size() : 0)
        + QStringLiteral(", promptChars=") + QString::number(openai::characterCount(prompt)));

    QNetworkRequest request = openai::makeRequest(
        openai::endpoint(config->options.baseURL, QStringLiteral("/v1/responses")), config->options.responsesTimeout);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + config->apiKey.toUtf8());
    // Prompt and text must be given the same `handling`: in delimited mode the instructions refer
    // to the markers placed around the text.
    QByteArray body = openai::responsesRequestBody(
        config->textModel, openai::requestPrompt(prompt, handling), openai::requestText(text, handling), image);

    // An exception from here goes straight to the caller, so the code below runs only with a reply
    // body in hand.
    const QByteArray replyBody = co_await openai::sendExpectingSuccess(
        config->network, request, std::move(body), token, QStringLiteral("OpenAI request failed"));

    std::optional<OpenAIPromptResult> result;
    try {
        // Can fail in two ways: by throwing, or by returning nothing when the reply holds no
        // output. The second becomes `emptyOutput` further down.
        result = openai::parseResponsesReply(replyBody);
    } catch (const OpenAIClientError &error) {
        // Only the length of the partial text is logged; the text itself travels on inside the
        // rethrown error. Errors of other types pass by without this line.
        DebugLogger::log(QStringLiteral("OpenAI request failed: incomplete reason=")
            + (error.incompleteReason().isEmpty() ? QStringLiteral("unknown") : error.incompleteReason())
            + QStringLiteral(", outputChars=")
            + QString::number(error.partialText() ? openai::characterCount(*error.partialText()) : 0));
        throw;
    }
    if (!result) {
        DebugLogger::log(QStringLiteral("OpenAI request failed: empty output"));
        throw OpenAIClientError::emptyOutput();
    }
    DebugLogger::log(completionLine(*result));
    co_return *result;
}

} // namespace

OpenAIClient::OpenAIClient(const QString &apiKey, QString model, QString transcriptionModel,
    std::shared_ptr<QNetworkAccessManager> network, OpenAIClientOptions options)
{
    const QString key = apiKey.trimmed();
    // Refused here, so an existing client has a non-blank key and requests need no check of their
    // own.
    if (key.isEmpty())
        throw OpenAIClientError::missingAPIKey();
    if (options.baseURL.isEmpty())
        options.baseURL = openAIBaseURL();
    if (!network)
        network = makeOpenAINetworkSession();
    // Constant from here on, so calls in flight can share it without copying or locking.
    m_config = std::make_shared<const Config>(
        Config { key, std::move(model), std::move(transcriptionModel), std::move(network), std::move(options) });
}

QCoro::Task<OpenAIPromptResult> OpenAIClient::transformResult(QString text, QString prompt,
    std::optional<ClipboardImage> image, SourceTextHandling sourceTextHandling, CancellationToken token) const
{
    // Passes the shared pointer instead of `this`, which lets the returned task outlive the
    // client.
    return runTransform(
        m_config, std::move(text), std::move(prompt), std::move(image), sourceTextHandling, std::move(token));
}

} // namespace quillmot
