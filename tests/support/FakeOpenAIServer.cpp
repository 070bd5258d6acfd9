/*
 * Answers HTTP requests on a loopback socket from a script and records what the client sent. Bytes
 * move from onReadyRead into a per-connection buffer; processBuffer cuts complete requests out of
 * it, records and announces them, gets a reply from takeReply and passes it to answer, at once or
 * after a timer. m_connections is the shared state: a socket no longer in it counts as gone, and
 * late callbacks for it do nothing. The work runs in Qt signal handlers and timers, so the thread
 * needs a running event loop.
 */
#include "support/FakeOpenAIServer.h"

#include "support/VirtualClock.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quillmot::test {
namespace {

// Requests larger than this are refused; the biggest legitimate one is a 25 MB recording.
constexpr qsizetype maximumRequestBytes = 64 * 1024 * 1024;
// Checked only while the blank line that ends the headers has not arrived; it stops a client that
// never sends one from growing the buffer without end.
constexpr qsizetype maximumHeaderBytes = 64 * 1024;

// A status without a case, such as 418, still gets a non-empty phrase, so the status line keeps
// its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QJsonObject imageCall(const QByteArray &image, const QString &outputFormat, int index)
{
    QJsonObject item { { QStringLiteral("type"), QStringLiteral("image_generation_call") },
        { QStringLiteral("id"), QStringLiteral("ig_%1").arg(index) },
        { QStringLiteral("status"), QStringLiteral("completed") },
        { QStringLiteral("result"), QString::fromLatin1(image.toBase64()) } };
    // An empty format leaves the key out altogether, so a test can play a reply that does not name
    // its format.
    if (!outputFormat.isEmpty())
        item.insert(QStringLiteral("output_format"), outputFormat);
    return item;
}

QJsonObject message(const QString &text)
{
    const QJsonObject part { { QStringLiteral("type"), QStringLiteral("output_text") },
        { QStringLiteral("text"), text }, { QStringLiteral("annotations"), QJsonArray() } };
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("message") },
        { QStringLiteral("id"), QStringLiteral("msg_1") }, { QStringLiteral("role"), QStringLiteral("assistant") },
        { QStringLiteral("status"), QStringLiteral("completed") }, { QStringLiteral("content"), QJsonArray { part } } };
}

// The ids are fixed: two replies from one server both carry resp_1, so a test cannot tell replies
// apart by id.
QJsonObject responseWith(const QJsonArray &output)
{
    return QJsonObject { { QStringLiteral("id"), QStringLiteral("resp_1") },
        { QStringLiteral("object"), QStringLiteral("response") },
        { QStringLiteral("status"), QStringLiteral("completed") }, { QStringLiteral("output"), output } };
}

} // namespace

// Parse state of one socket. It is held by shared_ptr so that processBuffer can keep using its
// copy when a slot or an answer removes the entry from m_connections meanwhile.
struct FakeOpenAIServer::Connection {
    int id = 0;
    // Bytes received but not yet consumed; may hold part of a request, or one request and the
    // start of the next.
    QByteArray buffer;
    bool answering = false; // a request was read and its answer is not sent yet
    bool closedByServer = false; // the server dropped it on purpose
    bool sentContinue = false;
};

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Needed beside header(), which returns an empty value both for an absent header and for one sent
// without a value.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QString RecordedRequest::inputText(int index) const
{
    // No step needs a check: a missing key, a wrong type or an index past the end gives an
    // undefined value, which turns into an empty object or array and finally into "". Content sent
    // as a plain string instead of a list of parts therefore also reads as "".
    return json()
        .value(QStringLiteral("input"))
        .toArray()
        .at(index)
        .toObject()
        .value(QStringLiteral("content"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

// Works on a copy and returns it, so calls can be chained, as in
// models().withDelay(50).withHeader(...), and a reply kept by the test stays unchanged.
FakeReply FakeReply::withDelay(int ms) const
{
    FakeReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

FakeReply FakeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeReply copy = *this;
    copy.extraHeaders.append({ name, value });
    return copy;
}

FakeReply FakeReply::json(int status, const QJsonObject &object)
{
    FakeReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

FakeReply FakeReply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeReply FakeReply::responsesText(const QString &text)
{
    return json(200, responseWith(QJsonArray { message(text) }));
}

FakeReply FakeReply::responsesImage(const QByteArray &image, const QString &outputFormat)
{
    return json(200, responseWith(QJsonArray { imageCall(image, outputFormat, 1) }));
}

FakeReply FakeReply::responsesMixed(const QString &text, const QList<QByteArray> &images)
{
    QJsonArray output;
    if (!text.isEmpty())
        output.append(message(text));
    // Ids count from 1 within the reply: two images become ig_1 and ig_2, in list order after the
    // message.
    for (int i = 0; i < images.size(); ++i)
        output.append(imageCall(images.at(i), QStringLiteral("png"), i + 1));
    return json(200, responseWith(output));
}

FakeReply FakeReply::responsesEmpty()
{
    return json(200, responseWith(QJsonArray()));
}

FakeReply FakeReply::transcription(const QString &text)
{
    return json(200, QJsonObject { { QStringLiteral("text"), text } });
}

FakeReply FakeReply::models()
{
    const auto model = [](const char *id) {
        return QJsonObject { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("object"), QStringLiteral("model") },
            { QStringLiteral("owned_by"), QStringLiteral("system") } };
    };
    return json(200,
        QJsonObject { { QStringLiteral("object"), QStringLiteral("list") },
            { QStringLiteral("data"), QJsonArray { model("gpt-4.1"), model("whisper-1") } } });
}

FakeReply FakeReply::apiError(int status, const QString &message)
{
    const QJsonObject error { { QStringLiteral("message"), message },
        { QStringLiteral("type"), QStringLiteral("invalid_request_error") },
        { QStringLiteral("code"), QJsonValue::Null } };
    return json(status, QJsonObject { { QStringLiteral("error"), error } });
}

FakeReply FakeReply::httpError(int status, const QByteArray &body)
{
    return raw(status, body, "text/plain");
}

FakeReply FakeReply::html502()
{
    return raw(502,
        "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
        "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n",
        "text/html");
}

FakeReply FakeReply::drop()
{
    FakeReply reply;
    reply.kind = Kind::Drop;
    return reply;
}

// A delay set on this reply has no effect, because processBuffer returns for Hang before it looks
// at delayMs. For drop() the delay does apply.
FakeReply FakeReply::hang()
{
    FakeReply reply;
    reply.kind = Kind::Hang;
    return reply;
}

FakeOpenAIServer::FakeOpenAIServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeOpenAIServer::onNewConnection);
    // Port 0 lets the system pick a free port, so several servers can run side by side. A failure
    // to listen is not reported here; it shows through isListening().
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeOpenAIServer::~FakeOpenAIServer()
{
    // Sockets are children of the server object; stop reacting to their last signals.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        it.key()->disconnect(this);
}

bool FakeOpenAIServer::isListening() const
{
    return m_server->isListening();
}

quint16 FakeOpenAIServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeOpenAIServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeOpenAIServer::enqueue(FakeReply reply)
{
    // The null path is empty, which takeReply treats as a match for any request.
    m_queue.append(Queued { QString(), std::move(reply) });
}

void FakeOpenAIServer::enqueue(const QString &path, FakeReply reply)
{
    m_queue.append(Queued { path, std::move(reply) });
}

void FakeOpenAIServer::setDefaultReply(const QString &path, FakeReply reply)
{
    m_defaults.insert(path, std::move(reply));
}

bool FakeOpenAIServer::waitForRequests(int count, int timeoutMs)
{
    // The count is a total since construction or the last clear(), not the number of new requests:
    // after one request has arrived, waiting for the next means passing 2.
    return waitUntil([&] { return requestCount() >= count; }, timeoutMs);
}

bool FakeOpenAIServer::waitForClientClose(int count, int timeoutMs)
{
    return waitUntil([&] { return m_clientClosedCount >= count; }, timeoutMs);
}

// The connection counters are kept too, so waitForRequests starts again from zero while
// waitForClientClose goes on counting from before.
void FakeOpenAIServer::clear()
{
    m_requests.clear();
    m_queue.clear();
}

void FakeOpenAIServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->id = ++m_connectionCount;
        // Must come before the handlers can run, since onReadyRead ignores a socket it does not
        // find here.
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        // Bytes that arrived before readyRead was connected may not be signalled again, so they
        // are fetched by hand.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeOpenAIServer::onReadyRead(QTcpSocket *socket)
{
    auto connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    processBuffer(socket);
}

void FakeOpenAIServer::onDisconnected(QTcpSocket *socket)
{
    // The entry is taken out first, so a slot on the signal below already sees the lower open
    // count and a delayed answer for this socket finds nothing to do.
    auto connection = m_connections.take(socket);
    if (connection && !connection->closedByServer) {
        ++m_clientClosedCount;
        emit connectionClosedByClient(connection->id);
    }
    // Deletion is deferred because this runs inside a signal of the same socket.
    socket->deleteLater();
}

// Parses from the front of the buffer on each call and removes nothing until a request is
// complete. When bytes are missing it just returns, and the next readyRead starts the parse over
// with more data.
void FakeOpenAIServer::processBuffer(QTcpSocket *socket)
{
    auto connection = m_connections.value(socket);
    // One request at a time per connection: the next one is read once this one is answered.
    while (connection && !connection->answering && !connection->closedByServer) {
        QByteArray &buffer = connection->buffer;
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > maximumHeaderBytes)
                sendBadRequest(socket, "header too large");
            return;
        }

        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            sendBadRequest(socket, "malformed request line");
            return;
        }
        RecordedRequest request;
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        // The query is cut off so that scripted paths match: "/v1/models?limit=2" gives
        // "/v1/models", while target keeps the whole text.
        request.path = QString::fromUtf8(
            request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?')));
        request.connectionId = connection->id;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Refuses both a line without a colon (-1) and one with an empty name (0).
            if (colon <= 0) {
                sendBadRequest(socket, "malformed header");
                return;
            }
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }

        const qsizetype bodyStart = headerEnd + 4;
        qsizetype consumed = 0;
        // Chunked coding is looked at first, so a Content-Length sent with it is ignored. For
        // "5\r\nhello\r\n0\r\n\r\n" the first size line ends at offset 1, the data starts at 3 and
        // the next size line at 10; the closing blank line brings the total to 15 bytes.
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            qsizetype position = bodyStart;
            QByteArray body;
            bool complete = false;
            for (;;) {
                const qsizetype lineEnd = buffer.indexOf("\r\n", position);
                if (lineEnd < 0)
                    break;
                QByteArray sizeText = buffer.mid(position, lineEnd - position);
                // Drops a chunk extension: "1a;name=x" leaves "1a", which is 26 bytes.
                sizeText = sizeText.left(sizeText.indexOf(';') < 0 ? sizeText.size() : sizeText.indexOf(';'));
                bool ok = false;
                const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0 || size > maximumRequestBytes) {
                    sendBadRequest(socket, "bad chunk size");
                    return;
                }
                // The search starts at the size line's own line break, so a body without trailers
                // ends right there.
                if (size == 0) {
                    // Trailers end with an empty line.
                    const qsizetype end = buffer.indexOf("\r\n\r\n", lineEnd);
                    if (end < 0)
                        break;
                    consumed = end + 4;
                    complete = true;
                    break;
                }
                // The last 2 is the line break after the data; the chunk is taken only once that
                // has arrived too.
                if (buffer.size() < lineEnd + 2 + size + 2)
                    break;
                body.append(buffer.mid(lineEnd + 2, size));
                position = lineEnd + 2 + size + 2;
            }
            if (!complete) {
                // A chunked body announces no total in advance, so the limit is held against the
                // bytes gathered so far.
                if (buffer.size() > maximumRequestBytes)
                    sendBadRequest(socket, "request too large");
                return;
            }
            request.body = body;
        } else {
            bool ok = true;
            const QByteArray lengthText = request.header("Content-Length");
            // No header means no body, so a plain GET is complete as soon as its headers are.
            const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            if (!ok || length < 0 || length > maximumRequestBytes) {
                sendBadRequest(socket, "bad content length");
                return;
            }
            // A client that sent this header may hold its body back until it gets the interim
            // reply. The flag keeps later passes over the same unfinished request from sending it
            // again.
            if (request.header("Expect").toLower() == "100-continue" && !connection->sentContinue) {
                connection->sentContinue = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            if (buffer.size() < bodyStart + length)
                return;
            request.body = buffer.mid(bodyStart, length);
            consumed = bodyStart + length;
        }

        // Whatever follows the request stays in the buffer as the start of the next one.
        buffer.remove(0, consumed);
        connection->sentContinue = false;
        // Set before the signal: if a slot runs a nested event loop and more bytes arrive, the
        // re-entered processBuffer stops at its loop condition.
        connection->answering = true;
        m_requests.append(request);
        emit requestReceived(request);

        // Chosen after requestReceived, so a directly connected slot can still queue the reply for
        // this very request.
        const FakeReply reply = takeReply(request);
        if (reply.kind == FakeReply::Kind::Hang)
            return;
        if (reply.delayMs > 0) {
            // The client may close during the delay, so the timer checks that the socket still
            // exists and is still listed. Meanwhile answering stays true and holds back further
            // requests on this connection.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
                if (guarded && m_connections.contains(guarded))
                    answer(guarded, reply);
            });
            return;
        }
        answer(socket, reply);
        // Looked up again because the connection may have gone during the answer; a null result
        // ends the loop.
        connection = m_connections.value(socket);
    }
}

FakeReply FakeOpenAIServer::takeReply(const RecordedRequest &request)
{
    // Entries for other paths are skipped and keep their place. With a "/v1/models" reply queued
    // before an any-path one, a request to "/v1/responses" takes the second and leaves the first
    // waiting. Defaults are copied, not removed, so they can answer again and again.
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).path.isEmpty() || m_queue.at(i).path == request.path)
            return m_queue.takeAt(i).reply;
    }
    if (m_defaults.contains(request.path))
        return m_defaults.value(request.path);
    return FakeReply::apiError(500,
        QStringLiteral("FakeOpenAIServer: no reply scripted for %1 %2")
            .arg(QString::fromLatin1(request.method), request.path));
}

void FakeOpenAIServer::answer(QTcpSocket *socket, const FakeReply &reply)
{
    auto connection = m_connections.value(socket);
    if (!connection)
        return;
    if (reply.kind == FakeReply::Kind::Drop) {
        // Set before disconnecting, because the disconnected signal can fire within that call and
        // onDisconnected would count the close as the client's.
        connection->closedByServer = true;
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // The connection stays open after the reply, so the client relies on this length to find the
    // end of the body.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.extraHeaders)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head + reply.body);
    socket->flush();
    emit replySent();
    // Cleared after replySent, so a slot that runs the event loop cannot start the next request
    // halfway through this one.
    connection->answering = false;
    // A request that arrived while this one was pending is answered next.
    if (!connection->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, guarded = QPointer<QTcpSocket>(socket)] {
            // After a delayed answer this call resumes the parsing. After an immediate one the
            // loop in processBuffer may already have used the bytes, and the call then finds
            // nothing to do.
            if (guarded)
                processBuffer(guarded);
        });
}

// Ends the connection for good: closedByServer stops further parsing and keeps the close out of
// the client's count. The refused request is not recorded and uses up no queued reply.
void FakeOpenAIServer::sendBadRequest(QTcpSocket *socket, const QByteArray &why)
{
    auto connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->closedByServer = true;
    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(why.size()) + "\r\nConnection: close\r\n\r\n" + why);
    // Closes only after the pending bytes are written, so the 400 can still reach the client.
    socket->disconnectFromHost();
}

} // namespace quillmot::test
