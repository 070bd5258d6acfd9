#pragma once

// What the OpenAI client and the key check share: endpoint URLs, sending one request and
// waiting for its whole reply, the transport-failure log line, character counts.

#include "core/Cancellation.h"
#include "openai/OpenAINetwork.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillmot::openai {

// `base` (any trailing slash dropped) followed by `path`.
QUrl endpoint(const QUrl &base, const QString &path);

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout);

// The outcome of a request that got an HTTP reply. `status` 0 means the reply was not HTTP.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Sends one request (no retry) and waits for the whole reply. Throws `CancellationError` when
// `token` is cancelled before or during the request (the reply is aborted, closing its
// connection), and `OpenAITransportError` when no HTTP reply arrived, a time-out included.
QCoro::Task<HttpReply> send(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request, QByteArray verb,
    QByteArray body, CancellationToken token);

// `send`, then the checks every model call makes: transport failures and cancellation logged and
// rethrown (a token cancelled before anything is sent with the client_error line), a reply that
// is not HTTP or not 2xx logged under `failurePrefix` ("OpenAI request failed") and thrown as an
// OpenAIClientError (the provider's message when the body has one). Returns the body of a 2xx
// reply.
QCoro::Task<QByteArray> sendExpectingSuccess(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request,
    QByteArray body, CancellationToken token, QString failurePrefix);

// The debug-log line of a transport failure. A cancellation of a request under way is logged
// as a cancelled request.
QString transportFailureLine(const OpenAITransportError &error);
QString cancellationLine(const CancellationError &error);
// The line of a failure that did not come from the network: "OpenAI request failed:
// category=client_error, domain=<the error's type>, code=0, message=<its message>". A call whose
// token is already cancelled fails this way before anything is sent.
QString clientErrorLine(const std::exception &error);

// The message of a provider error body ({"error": {"message": "…"}}), if the body is one.
std::optional<QString> errorMessage(const QByteArray &body);

// User-perceived characters (grapheme clusters), as the log lines count them.
qsizetype characterCount(const QString &text);

} // namespace quillmot::openai
