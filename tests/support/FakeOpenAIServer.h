#pragma once

// A stand-in for the OpenAI API that speaks real HTTP/1.1 on 127.0.0.1 (random port).
//
// Typical use:
//
//     FakeOpenAIServer server;                                   // listening at once
//     qputenv("QUILLMOT_OPENAI_BASE_URL", server.url().toString().toUtf8());
//     server.enqueue(FakeReply::responsesText("Hello"));         // answers the next request
//     server.enqueue("/v1/audio/transcriptions", FakeReply::transcription("hi")); // that path only
//     … run the code under test …
//     ASSERT_TRUE(server.waitForRequests(1));
//     RecordedRequest request = server.requests().at(0);         // method, path, headers, body
//
// Replies are taken in the order they were queued: the first queued reply whose path is empty
// or equals the request's path answers it. When none fits, the default reply of that path
// answers (`setDefaultReply`); without one the server answers 500 with an error JSON naming the
// request, so a test that forgot to script a reply fails loudly instead of hanging.
//
// A reply may be delayed, may never come (`hang`: useful for cancellation and time-outs), or
// may be a dropped connection. Connections that the client closes are counted, so a test can
// see that a cancelled call really closed its connection.
//
// The class holds all the logic; a small program can wrap it to serve end-to-end tests.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace quillmot::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method; // "POST"
    QByteArray target; // as sent, with any query
    QString path; // "/v1/responses"
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body; // de-chunked when sent chunked
    int connectionId = 0; // which connection carried it (1, 2, …)

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The body parsed as a JSON object (empty when it is not one).
    QJsonObject json() const;
    // The first text part of the Responses request's input message at `index` ("" when absent).
    QString inputText(int index) const;
};

// A scripted answer.
struct FakeReply {
    enum class Kind {
        Respond, // send status, headers and body
        Drop, // close the connection without answering
        Hang, // never answer; the connection stays open until the client closes it
    };

    Kind kind = Kind::Respond;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    int delayMs = 0; // wait this long before answering (or dropping)

    FakeReply withDelay(int ms) const;
    FakeReply withHeader(const QByteArray &name, const QByteArray &value) const;

    static FakeReply json(int status, const QJsonObject &object);
    static FakeReply raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");

    // Responses replies. `responsesText`: one assistant message with one output_text part (no
    // top-level "output_text", as the HTTP API sends it).
    static FakeReply responsesText(const QString &text);
    // One image_generation_call item with the Base64 of `image` and its "output_format".
    static FakeReply responsesImage(const QByteArray &image, const QString &outputFormat = QStringLiteral("png"));
    // A message with `text` (skipped when empty) followed by one image call per image (png).
    static FakeReply responsesMixed(const QString &text, const QList<QByteArray> &images);
    // An empty "output" list.
    static FakeReply responsesEmpty();

    static FakeReply transcription(const QString &text); // {"text": …}
    static FakeReply models(); // a short model list

    // An error status with the API's error JSON ({"error": {"message": …, "type": …}}).
    static FakeReply apiError(int status, const QString &message);
    // An error status with a plain-text body (or none).
    static FakeReply httpError(int status, const QByteArray &body = {});
    // A proxy's HTML error page with status 502.
    static FakeReply html502();

    static FakeReply drop();
    static FakeReply hang();
};

class FakeOpenAIServer : public QObject {
    Q_OBJECT
public:
    // Starts listening on 127.0.0.1 at a random port; see `isListening`.
    explicit FakeOpenAIServer(QObject *parent = nullptr);
    ~FakeOpenAIServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", the base to give the client.
    QUrl url() const;

    // Answers the next request (any path).
    void enqueue(FakeReply reply);
    // Answers the next request to `path`.
    void enqueue(const QString &path, FakeReply reply);
    // Answers every request to `path` for which nothing is queued.
    void setDefaultReply(const QString &path, FakeReply reply);
    int pendingReplyCount() const { return static_cast<int>(m_queue.size()); }

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return static_cast<int>(m_requests.size()); }
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // Connections that the client closed (not the server, as after `drop`).
    int clientClosedCount() const { return m_clientClosedCount; }
    // Connections currently open.
    int openConnectionCount() const { return static_cast<int>(m_connections.size()); }

    // Run the event loop until the condition holds or the time passes; return whether it holds.
    // Call them from the test body: inside a queued callback (QTimer::singleShot(0, …)) the
    // nested loop may not deliver the client's own queued work. To act when a request arrives
    // (cancel a call mid-request, say), connect to `requestReceived` instead.
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForClientClose(int count = 1, int timeoutMs = 5000);

    // Forgets recorded requests and queued replies (defaults stay).
    void clear();

signals:
    void requestReceived(const quillmot::test::RecordedRequest &request);
    // A reply's bytes were handed to the connection (written out as far as it takes them).
    void replySent();
    void connectionClosedByClient(int connectionId);

private:
    struct Connection;
    struct Queued {
        QString path; // empty: any
        FakeReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    FakeReply takeReply(const RecordedRequest &request);
    void answer(QTcpSocket *socket, const FakeReply &reply);
    void sendBadRequest(QTcpSocket *socket, const QByteArray &why);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    QList<Queued> m_queue;
    QHash<QString, FakeReply> m_defaults;
    QList<RecordedRequest> m_requests;
    int m_connectionCount = 0;
    int m_clientClosedCount = 0;
};

} // namespace quillmot::test
