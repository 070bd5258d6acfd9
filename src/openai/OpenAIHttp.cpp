#include "openai/OpenAIHttp.h"

#include "core/DebugLogger.h"
#include "core/CancellableTask.h"
#include "openai/OpenAIClientError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBoundaryFinder>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace quillmot::openai {
namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Failures below HTTP (connection, proxy, a reply cut short or malformed) even when a status
// line already arrived. Every other error code with a status only restates that status (Qt
// files 400 under a protocol code), and the callers map statuses themselves.
bool isTransportLevel(QNetworkReply::NetworkError code)
{
    const int value = int(code);
    return (value >= 1 && value <= 199) || code == QNetworkReply::ProtocolFailure;
}

// A request body that can be sent once only. When a connection drops after the request went
// out, the network layer would quietly send the request again on a new connection; a body that
// refuses to rewind makes it fail instead, so a request is never performed twice.
class SingleUseBody final : public QIODevice {
public:
    explicit SingleUseBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_started && QIODevice::reset(); }
    bool seek(qint64 position) override { return (!m_started || position == pos()) && QIODevice::seek(position); }

protected:
    qint64 readData(char *data, qint64 maximum) override
    {
        const qint64 position = pos();
        const qint64 count = qMin(maximum, qint64(m_data.size()) - position);
        if (count <= 0)
            return m_data.isEmpty() ? 0 : -1;
        m_started = true;
        std::memcpy(data, m_data.constData() + position, size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_started = false;
};

} // namespace

QUrl endpoint(const QUrl &base, const QString &path)
{
    QString text = base.toString();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + path);
}

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

QCoro::Task<HttpReply> send(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request, QByteArray verb,
    QByteArray body, CancellationToken token)
{
    token.throwIfCancelled();
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (verb == "GET") {
        reply.reset(network->get(request));
    } else {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *device = new SingleUseBody(std::move(body));
        reply.reset(network->sendCustomRequest(request, verb, device));
        device->setParent(reply.get());
    }
    co_await awaitReply(reply.get(), token);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::OperationCanceledError) {
        // Nothing but the transfer timer aborts a reply that was not cancelled through the token.
        throw OpenAITransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    }
    if (error == QNetworkReply::ContentReSendError) {
        // The connection closed before any reply and the body refused to be sent twice.
        throw OpenAITransportError(
            QNetworkReply::RemoteHostClosedError, QStringLiteral("The remote host closed the connection"));
    }
    if (error != QNetworkReply::NoError && (!status.isValid() || isTransportLevel(error)))
        throw OpenAITransportError(error, reply->errorString());

    co_return HttpReply { status.isValid() ? status.toInt() : 0, reply->readAll() };
}

QString transportFailureLine(const OpenAITransportError &error)
{
    return QStringLiteral("OpenAI request failed: category=") + error.category() + QStringLiteral(", urlErrorCode=")
        + QString::number(int(error.code())) + QStringLiteral(", urlError=") + error.codeName()
        + QStringLiteral(", message=") + error.message();
}

QString cancellationLine(const CancellationError &error)
{
    return transportFailureLine(OpenAITransportError(QNetworkReply::OperationCanceledError, error.message()));
}

QString clientErrorLine(const std::exception &error)
{
    // The error's type names its domain ("quillmot.CancellationError"); our errors carry no
    // number of their own.
    const char *mangled = typeid(error).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString domain = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    domain.replace(QStringLiteral("::"), QStringLiteral("."));
    return QStringLiteral("OpenAI request failed: category=client_error, domain=") + domain
        + QStringLiteral(", code=0, message=") + QString::fromUtf8(error.what());
}

std::optional<QString> errorMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!document.isObject() || !error.isObject() || !message.isString())
        return std::nullopt;
    return message.toString();
}

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QCoro::Task<QByteArray> sendExpectingSuccess(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request,
    QByteArray body, CancellationToken token, QString failurePrefix)
{
    // Cancelled before anything went out: no request was made, so this is not a request that
    // was cancelled, and it is logged as the failure it is.
    if (token.isCancelled()) {
        const CancellationError cancelled;
        DebugLogger::log(clientErrorLine(cancelled));
        throw cancelled;
    }
    HttpReply reply;
    try {
        reply = co_await send(std::move(network), std::move(request), "POST", std::move(body), token);
    } catch (const OpenAITransportError &error) {
        DebugLogger::log(transportFailureLine(error));
        throw;
    } catch (const CancellationError &error) {
        DebugLogger::log(cancellationLine(error));
        throw;
    }

    if (reply.status == 0) {
        DebugLogger::log(failurePrefix + QStringLiteral(": invalid HTTP response"));
        throw OpenAIClientError::invalidResponse();
    }
    if (reply.status < 200 || reply.status > 299) {
        DebugLogger::log(failurePrefix + QStringLiteral(": category=") + OpenAIClientError::failureCategory(reply.status)
            + QStringLiteral(", status=") + QString::number(reply.status) + QStringLiteral(", responseBytes=")
            + QString::number(reply.body.size()));
        if (const auto message = errorMessage(reply.body))
            throw OpenAIClientError::apiError(*message);
        throw OpenAIClientError::httpError(reply.status);
    }
    co_return reply.body;
}

} // namespace quillmot::openai
