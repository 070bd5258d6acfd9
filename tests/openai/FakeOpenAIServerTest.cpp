// The fake server itself: other suites trust it to read requests the way a real server would.
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace quillmot::test;

namespace {

// Collects bytes until the wanted number of status lines has been seen and the last byte closes a
// JSON object, so it suits only replies whose body ends in "}". The outcome of the wait is
// ignored: an incomplete answer is returned as it stands and fails the caller's checks.
QByteArray readResponse(QTcpSocket &socket, int count)
{
    QByteArray received;
    waitUntil([&] {
        received += socket.readAll();
        return received.count("HTTP/1.1 ") >= count && received.endsWith("}");
    });
    return received;
}

TEST(FakeOpenAIServer, ReadsChunkedAndSizedBodiesOnOneConnectionInOrder)
{
    FakeOpenAIServer server;
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    server.enqueue(FakeReply::transcription(QStringLiteral("first")));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));

    // Two requests written at once; the chunked one arrives in pieces.
    socket.write("POST /v1/audio/transcriptions?x=1 HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n");
    socket.flush();
    // The condition never holds, so this simply waits 30 ms and gives the first chunk time to
    // arrive alone.
    waitUntil([] { return false; }, 30);
    // The size line "6;ext=1" announces six bytes, " world", and carries an extension that must
    // not end up in the body. Size 0 closes the body, and the GET follows at once, so the reader
    // has to stop exactly there.
    socket.write("6;ext=1\r\n world\r\n0\r\n\r\n"
                 "GET /v1/models HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc");
    const QByteArray response = readResponse(socket, 2);

    ASSERT_EQ(server.requestCount(), 2);
    const RecordedRequest chunked = server.requests().at(0);
    EXPECT_EQ(chunked.method, "POST");
    EXPECT_EQ(chunked.target, "/v1/audio/transcriptions?x=1");
    EXPECT_EQ(chunked.path, QStringLiteral("/v1/audio/transcriptions"));
    EXPECT_EQ(chunked.body, "hello world");
    EXPECT_EQ(chunked.header("transfer-encoding"), "chunked");
    const RecordedRequest sized = server.requests().at(1);
    EXPECT_EQ(sized.body, "abc");
    EXPECT_EQ(sized.connectionId, chunked.connectionId);
    // The path-bound reply waited for its path although it was queued first.
    EXPECT_LT(response.indexOf("\"text\":\"first\""), response.indexOf("\"object\":\"list\""));
    EXPECT_EQ(server.pendingReplyCount(), 0);
}

TEST(FakeOpenAIServer, UnscriptedRequestGetsALoudErrorAndClientCloseIsSeen)
{
    // Nothing is queued here, so the request has to be answered with an error that names its
    // method and path.
    FakeOpenAIServer server;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("POST /v1/responses HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    const QByteArray response = readResponse(socket, 1);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 500 ")) << response.toStdString();
    EXPECT_TRUE(response.contains("no reply scripted for POST /v1/responses"));

    socket.disconnectFromHost();
    EXPECT_TRUE(server.waitForClientClose(1));
    EXPECT_EQ(server.openConnectionCount(), 0);
}

} // namespace
