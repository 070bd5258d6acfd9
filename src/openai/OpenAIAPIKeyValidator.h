#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillmot {

// The outcome of a key check: success, or a failure with the message to show beside the key.
class OpenAIAPIKeyTestResult {
public:
    static OpenAIAPIKeyTestResult success() { return OpenAIAPIKeyTestResult(std::nullopt); }
    static OpenAIAPIKeyTestResult failure(QString message) { return OpenAIAPIKeyTestResult(std::move(message)); }

    bool isSuccess() const { return !m_failureMessage.has_value(); }
    // Empty on success.
    QString failureMessage() const { return m_failureMessage.value_or(QString()); }

    friend bool operator==(const OpenAIAPIKeyTestResult &, const OpenAIAPIKeyTestResult &) = default;

private:
    explicit OpenAIAPIKeyTestResult(std::optional<QString> failureMessage)
        : m_failureMessage(std::move(failureMessage))
    {
    }
    std::optional<QString> m_failureMessage;
};

// Asks the provider whether it accepts a key, before the key is stored.
class OpenAIAPIKeyTesting {
public:
    virtual ~OpenAIAPIKeyTesting() = default;
    // Never throws: every outcome, a network failure included, is a result.
    virtual QCoro::Task<OpenAIAPIKeyTestResult> testAPIKey(QString apiKey) = 0;
};

// One GET of "/v1/models" with the key as bearer token; the reply's status decides. Stores
// nothing, logs nothing, retries nothing.
class OpenAIAPIKeyValidator final : public OpenAIAPIKeyTesting {
public:
    // An empty base means `openAIBaseURL()`; without a network session it makes its own.
    explicit OpenAIAPIKeyValidator(std::shared_ptr<QNetworkAccessManager> network = {}, QUrl baseURL = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QCoro::Task<OpenAIAPIKeyTestResult> testAPIKey(QString apiKey) override;

private:
    std::shared_ptr<QNetworkAccessManager> m_network;
    QUrl m_baseURL;
    std::chrono::milliseconds m_timeout;
};

} // namespace quillmot
