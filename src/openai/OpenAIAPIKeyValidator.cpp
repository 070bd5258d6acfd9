/*
 * Checks an API key by sending one authorised GET and turning the outcome into a result with a
 * message for the user. The validator only holds the settings; a free coroutine does the work on
 * its own copies of them. Only the status of a reply counts, as its body is not looked at.
 */
#include "openai/OpenAIAPIKeyValidator.h"

#include "openai/OpenAIHttp.h"

#include <QNetworkAccessManager>

namespace quillmot {
namespace {

// Parameters are taken by value so that they live in the coroutine's frame and outlast the
// validator if it is destroyed during the wait.
QCoro::Task<OpenAIAPIKeyTestResult> runCheck(
    std::shared_ptr<QNetworkAccessManager> network, QUrl baseURL, std::chrono::milliseconds timeout, QString apiKey)
{
    const QString key = apiKey.trimmed();
    // A blank key is answered without any network traffic.
    if (key.isEmpty())
        co_return OpenAIAPIKeyTestResult::failure(QStringLiteral("Enter an API key first"));

    QNetworkRequest request = openai::makeRequest(openai::endpoint(baseURL, QStringLiteral("/v1/models")), timeout);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());

    openai::HttpReply reply;
    std::exception_ptr failure;
    try {
        reply = co_await openai::send(network, request, "GET", {}, {});
    } catch (...) {
        failure = std::current_exception();
    }
    // No reply: refused, unreachable, timed out … in the network layer's own words.
    if (failure)
        co_return OpenAIAPIKeyTestResult::failure(describeError(failure));

    // Tested first, or a reply without a status would read "OpenAI returned HTTP 0".
    if (reply.status == 0)
        co_return OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI returned an invalid response"));
    if (reply.status >= 200 && reply.status <= 299)
        co_return OpenAIAPIKeyTestResult::success();
    if (reply.status == 403)
        co_return OpenAIAPIKeyTestResult::failure(QStringLiteral("This API key does not have access"));
    if (reply.status == 401)
        co_return OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI rejected this API key"));
    // Whatever has no wording of its own lands here: 429 gives "OpenAI returned HTTP 429".
    co_return OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI returned HTTP ") + QString::number(reply.status));
}

} // namespace

OpenAIAPIKeyValidator::OpenAIAPIKeyValidator(
    std::shared_ptr<QNetworkAccessManager> network, QUrl baseURL, std::chrono::milliseconds timeout)
    : m_network(network ? std::move(network) : makeOpenAINetworkSession())
    , m_baseURL(baseURL.isEmpty() ? openAIBaseURL() : std::move(baseURL))
    , m_timeout(timeout)
{
}

QCoro::Task<OpenAIAPIKeyTestResult> OpenAIAPIKeyValidator::testAPIKey(QString apiKey)
{
    // Not a coroutine itself: the members are copied into `runCheck` during this call, so the task
    // does not refer to `this`.
    return runCheck(m_network, m_baseURL, m_timeout, std::move(apiKey));
}

} // namespace quillmot
