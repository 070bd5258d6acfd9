/*
 * Builds the errors of the model client, each factory pairing a kind with the sentence shown to
 * the user. Text that comes from the server is masked before it enters a message. A separate
 * function sorts HTTP statuses into coarse failure categories.
 */
#include "openai/OpenAIClientError.h"

#include "core/DebugLogSink.h"

namespace quillmot {

OpenAIClientError::OpenAIClientError(Kind kind, QString message, qint64 number, QString apiMessage)
    : Error(std::move(message))
    , m_kind(kind)
    , m_number(number)
    , m_apiMessage(std::move(apiMessage))
{
}

OpenAIClientError OpenAIClientError::httpError(qint64 statusCode)
{
    // The status is kept as the error's number too, so callers need not parse it out of the
    // message.
    return OpenAIClientError(
        Kind::httpError, QStringLiteral("OpenAI request failed with HTTP ") + QString::number(statusCode), statusCode);
}

OpenAIClientError OpenAIClientError::apiError(const QString &serverMessage)
{
    // A server may echo the key it was sent ("Incorrect API key provided: sk-…"); this text is
    // shown, stored in the Activity Log and logged, so it is masked the way the debug log masks.
    const QString message = DebugLogSink::maskCredentials(serverMessage);
    // The masked text fills both the message and the API message field, so the raw server text is
    // not kept in the error.
    return OpenAIClientError(Kind::apiError, QStringLiteral("OpenAI API error: ") + message, 0, message);
}

OpenAIClientError OpenAIClientError::audioFileTooLarge(qint64 maximumBytes)
{
    // Whole mebibytes, the fraction dropped: the limit of 26,214,400 bytes reads "25 MB".
    return OpenAIClientError(Kind::audioFileTooLarge,
        QStringLiteral("Recorded audio file is larger than the OpenAI limit of ")
            + QString::number(maximumBytes / 1'048'576) + QStringLiteral(" MB"),
        maximumBytes);
}

OpenAIClientError OpenAIClientError::missingAPIKey()
{
    return OpenAIClientError(Kind::missingAPIKey, QStringLiteral("OpenAI API key is missing"));
}

OpenAIClientError OpenAIClientError::invalidResponse()
{
    return OpenAIClientError(Kind::invalidResponse, QStringLiteral("Invalid server response"));
}

OpenAIClientError OpenAIClientError::emptyOutput()
{
    return OpenAIClientError(Kind::emptyOutput, QStringLiteral("OpenAI returned empty output"));
}

OpenAIClientError OpenAIClientError::emptyAudioFile()
{
    return OpenAIClientError(Kind::emptyAudioFile, QStringLiteral("Recorded audio file is empty"));
}

OpenAIClientError OpenAIClientError::unexpectedImageOutput()
{
    return OpenAIClientError(
        Kind::unexpectedImageOutput, QStringLiteral("OpenAI returned an image where text was expected"));
}

// The reason and the partial answer are set after construction, as the constructor has no
// parameters for them. The partial answer stays out of the message and is kept as given.
OpenAIClientError OpenAIClientError::incompleteOutput(
    const QString &serverReason, const std::optional<QString> &partialText)
{
    QString message = QStringLiteral("OpenAI stopped before the answer was complete");
    const QString reason = DebugLogSink::maskCredentials(serverReason);
    // An empty reason adds no brackets; "max_output_tokens" would end the sentence with "
    // (max_output_tokens)".
    if (!reason.isEmpty())
        message += QStringLiteral(" (") + reason + QLatin1Char(')');
    OpenAIClientError error(Kind::incompleteOutput, message);
    error.m_reason = reason;
    error.m_partialText = partialText;
    return error;
}

QString OpenAIClientError::failureCategory(qint64 statusCode)
{
    // Must come before the 4xx range, which would otherwise claim 429 as "client_error". By the
    // same tests 503 is "server_error", 404 is "client_error" and 302 falls through to
    // "http_error".
    if (statusCode == 429)
        return QStringLiteral("rate_limit");
    if (statusCode >= 500 && statusCode <= 599)
        return QStringLiteral("server_error");
    if (statusCode >= 400 && statusCode <= 499)
        return QStringLiteral("client_error");
    return QStringLiteral("http_error");
}

} // namespace quillmot
