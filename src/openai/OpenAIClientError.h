#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

namespace quillmot {

// A failed model request that is not a transport or decoding failure: the provider said no, or
// its answer held nothing usable, or the input was refused before anything was sent.
class OpenAIClientError : public Error {
public:
    enum class Kind {
        httpError, // payload: the HTTP status code
        apiError, // payload: the provider's error message
        audioFileTooLarge, // payload: the size limit in bytes
        missingAPIKey,
        invalidResponse,
        emptyOutput,
        emptyAudioFile,
        unexpectedImageOutput,
        incompleteOutput, // payload: the reason the provider gave, and the text it had so far
    };

    // "OpenAI request failed with HTTP <code>"
    static OpenAIClientError httpError(qint64 statusCode);
    // "OpenAI API error: <message>", the message's credentials masked as in the debug log.
    static OpenAIClientError apiError(const QString &serverMessage);
    // "Recorded audio file is larger than the OpenAI limit of <limit in whole MiB> MB"
    static OpenAIClientError audioFileTooLarge(qint64 maximumBytes);
    // "OpenAI API key is missing"
    static OpenAIClientError missingAPIKey();
    // "Invalid server response"
    static OpenAIClientError invalidResponse();
    // "OpenAI returned empty output"
    static OpenAIClientError emptyOutput();
    // "Recorded audio file is empty"
    static OpenAIClientError emptyAudioFile();
    // "OpenAI returned an image where text was expected"; raised by callers that need text.
    static OpenAIClientError unexpectedImageOutput();
    // "OpenAI stopped before the answer was complete (<reason>)", or without the parenthesis when
    // no reason was given. A cut-off answer is never delivered as a result; its text so far
    // stays on the error so the run can record it.
    static OpenAIClientError incompleteOutput(const QString &serverReason, const std::optional<QString> &partialText);

    Kind kind() const noexcept { return m_kind; }
    // httpError: the status; audioFileTooLarge: the limit; 0 otherwise.
    qint64 number() const noexcept { return m_number; }
    // apiError: the provider's message; empty otherwise.
    const QString &apiMessage() const noexcept { return m_apiMessage; }
    // incompleteOutput: the reason ("max_output_tokens", "content_filter"), maybe empty, and the
    // answer's text up to where it stopped, if there was any.
    const QString &incompleteReason() const noexcept { return m_reason; }
    const std::optional<QString> &partialText() const noexcept { return m_partialText; }

    // The debug log's word for a failed HTTP status: "rate_limit", "server_error",
    // "client_error" or "http_error".
    static QString failureCategory(qint64 statusCode);

    friend bool operator==(const OpenAIClientError &a, const OpenAIClientError &b)
    {
        return a.m_kind == b.m_kind && a.m_number == b.m_number && a.m_apiMessage == b.m_apiMessage
            && a.m_reason == b.m_reason && a.m_partialText == b.m_partialText;
    }

private:
    OpenAIClientError(Kind kind, QString message, qint64 number = 0, QString apiMessage = {});

    Kind m_kind;
    qint64 m_number;
    QString m_apiMessage;
    QString m_reason;
    std::optional<QString> m_partialText;
};

} // namespace quillmot
