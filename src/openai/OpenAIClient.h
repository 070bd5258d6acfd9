#pragma once

#include "core/Cancellation.h"
#include "openai/OpenAIPromptResult.h"
#include "triggers/ClipboardImage.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillmot {

// Where the client sends its requests and how long it waits for a stalled transfer. The
// defaults are the production values; tests shorten the waits and point the base elsewhere.
struct OpenAIClientOptions {
    QUrl baseURL; // empty: openAIBaseURL()
    std::chrono::milliseconds responsesTimeout { 300'000 };
    std::chrono::milliseconds transcriptionTimeout { 600'000 };
};

// The only way to the model: one Responses request per transformation and one upload per
// transcription. No retries, no streaming, no state between calls.
//
// Failures: `OpenAIClientError` for what the provider refused or answered uselessly,
// `OpenAITransportError` when no HTTP reply came (time-outs included), `OpenAIDecodingError`
// for a reply of the wrong shape, `quillmot::Error` when the audio file cannot be read, and
// `CancellationError` when the token is cancelled (the request is aborted, never reported as a
// failure).
//
// Each call copies what it needs before it first waits, so a call in flight finishes normally
// even when its client is replaced and destroyed meanwhile.
class OpenAIClient {
public:
    enum class SourceTextHandling {
        plain, // the user message is the source text unchanged
        delimited, // the source text sits between markers; the instructions say to treat it as data
    };

    static constexpr qint64 maximumAudioFileBytes = 26'214'400;

    // Throws `OpenAIClientError::missingAPIKey()` when the key is blank once trimmed.
    // Without a network session the client makes its own.
    OpenAIClient(const QString &apiKey, QString model, QString transcriptionModel,
        std::shared_ptr<QNetworkAccessManager> network = {}, OpenAIClientOptions options = {});

    const QString &apiKey() const { return m_config->apiKey; }
    const QString &textModel() const { return m_config->textModel; }
    const QString &transcriptionModel() const { return m_config->transcriptionModel; }
    const QUrl &baseURL() const { return m_config->options.baseURL; }

    // Sends `text` with `prompt` as the instructions, and `image` when given, to
    // "/v1/responses" and returns the model's answer.
    QCoro::Task<OpenAIPromptResult> transformResult(QString text, QString prompt, std::optional<ClipboardImage> image,
        SourceTextHandling sourceTextHandling, CancellationToken token = {}) const;

    // Uploads the recording at `filePath` to "/v1/audio/transcriptions" and returns the
    // transcript, trimmed and never empty.
    QCoro::Task<QString> transcribeAudio(QString filePath, CancellationToken token = {}) const;

    struct Config {
        QString apiKey;
        QString textModel;
        QString transcriptionModel;
        std::shared_ptr<QNetworkAccessManager> network;
        OpenAIClientOptions options;
    };

private:
    std::shared_ptr<const Config> m_config;
};

} // namespace quillmot
