/*
 * Runs OpenAIClient::transcribeAudio against a fake server and checks it from three sides: the
 * outcome of the coroutine, the request the server recorded, and the text in the debug log. A
 * reply has to be queued before the upload starts, because runTask comes back only when the task
 * has ended or its time is up. The log is pointed at the test's home in SetUp, so the log checks
 * read what the test itself caused. Successful uploads, files refused up front, replies that must
 * become errors, and cancellation are covered in turn.
 */
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "openai/OpenAINetwork.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"

#include "OpenAITestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// GoogleTest builds a new fixture for each test, so the server's request and connection counts
// start afresh.
class OpenAITranscriptionTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The server is a member, so it is already constructed here. A fatal failure in SetUp
        // skips the test body, which would otherwise report a server that is not listening as a
        // network error.
        ASSERT_TRUE(server.isListening());
        startDebugLog(home.path());
    }
    // A worker writes the log, so its lines are flushed while the fixture, and with it the home
    // folder that holds the log, still exists.
    void TearDown() override { DebugLogger::flush(); }

    TaskOutcome<QString> transcribe(const QString &path)
    {
        OpenAIClientOptions options;
        options.baseURL = server.url();
        OpenAIClient client(QStringLiteral("test-key-5d2c"), QStringLiteral("gpt-test"),
            QStringLiteral("gpt-4o-transcribe"), {}, options);
        // The 20 s replace runTask's default of 5 s, since this helper also carries the file of
        // maximum size. The client is a local the coroutine works on, so the task has to end
        // before this function returns.
        return runTask(client.transcribeAudio(path), 20000);
    }

    QString audioFile(const QString &name, const QByteArray &contents)
    {
        const QString path = home.file(QStringLiteral("recordings/") + name);
        writeFile(path, contents);
        return path;
    }

    // A file of `size` bytes without writing them (sparse).
    QString sizedFile(const QString &name, qint64 size)
    {
        const QString path = home.file(QStringLiteral("recordings/") + name);
        // Opening for writing creates the file but not its folder, so "recordings" has to exist by
        // now. Resizing the new file then sets its length without any data being written; a size
        // of 0 leaves it empty.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    FakeOpenAIServer server;
};

// Spells out the whole body by hand, so a change in the order of the parts, in a header or in a
// line break fails the comparison. With boundary B the audio is followed by "\r\n--B--\r\n", where
// the two extra dashes end the body. The audio is joined as a QByteArray, which keeps its zero
// bytes.
QByteArray expectedBody(const QByteArray &boundary, const QByteArray &model, const QByteArray &fileName,
    const QByteArray &contentType, const QByteArray &audio)
{
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"model\"\r\n\r\n" + model + "\r\n" + "--"
        + boundary + "\r\n" + "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n" + "json\r\n" + "--"
        + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n"
        + "Content-Type: " + contentType + "\r\n\r\n" + audio + "\r\n" + "--" + boundary + "--\r\n";
}

QByteArray boundaryOf(const RecordedRequest &request)
{
    const QByteArray contentType = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    // A fatal assertion cannot be used in a function that returns a value. With a wrong prefix the
    // test goes on, and the body comparison built from this boundary fails as well.
    EXPECT_TRUE(contentType.startsWith(prefix)) << contentType.toStdString();
    return contentType.mid(prefix.size());
}

TEST_F(OpenAITranscriptionTest, UploadsTheMultipartBodyByteForByte)
{
    // Bytes a careless upload would damage: a zero that ends a C string, line breaks, a line that
    // looks like a delimiter, and two bytes that are not UTF-8. The length is given as sizeof - 1
    // to drop the literal's own terminator: 29 - 1 = 28, the fileBytes expected in the log below.
    static const char raw[] = "OggS\0\x02\r\n--not-a-boundary\r\n\xff\xfe";
    const QByteArray audio(raw, sizeof(raw) - 1);
    const QString path = audioFile(QStringLiteral("voice-1.ogg"), audio);
    server.enqueue(FakeReply::transcription(QStringLiteral("\n  Hello there.  \n")));

    const auto outcome = transcribe(path);

    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    EXPECT_EQ(*outcome.value, QStringLiteral("Hello there."));
    // The zero-interval ticker in runTask counted turns, so the upload gave the event loop time
    // instead of blocking it.
    EXPECT_GT(outcome.loopTicks, 0);
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/v1/audio/transcriptions"));
    EXPECT_EQ(request.header("Authorization"), "Bearer test-key-5d2c");
    const QByteArray boundary = boundaryOf(request);
    // "Boundary-" and then a UUID in capitals, in groups of 8, 4, 4, 4 and 12 hex digits. It
    // differs per request, so the expected body below has to be built from the one the header
    // announced.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(QString::fromLatin1(boundary))
            .hasMatch())
        << boundary.toStdString();
    EXPECT_EQ(request.body, expectedBody(boundary, "gpt-4o-transcribe", "voice-1.ogg", "audio/ogg", audio));

    const QString log = debugLogText();
    // The line break is part of the expected text, so the number has to end there: fileBytes=280
    // would not match. The 12 output characters are those of "Hello there." after trimming.
    EXPECT_TRUE(log.contains(
        QStringLiteral("OpenAI transcription started: model=gpt-4o-transcribe, file=voice-1.ogg, fileBytes=28\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("OpenAI transcription completed: outputChars=12\n")));
}

TEST_F(OpenAITranscriptionTest, ContentTypeFollowsTheExtensionAndEachRequestHasItsOwnBoundary)
{
    // The extension is matched without regard to case, and an unknown one or none at all falls
    // back to application/octet-stream.
    const struct {
        const char *fileName;
        const char *contentType;
    } cases[] = {
        { "a.m4a", "audio/mp4" },
        { "b.M4A", "audio/mp4" },
        { "c.wav", "audio/wav" },
        { "d.mp3", "audio/mpeg" },
        { "e.mp4", "audio/mp4" },
        { "f.ogg", "audio/ogg" },
        { "g.OGG", "audio/ogg" },
        { "h.caf", "application/octet-stream" },
        { "recording", "application/octet-stream" },
    };
    QSet<QByteArray> boundaries;
    for (const auto &testCase : cases) {
        // Drops the previous round's request; without this, requests().first() would go on
        // returning the first file's upload.
        server.clear();
        server.enqueue(FakeReply::transcription(QStringLiteral("ok")));
        const auto outcome = transcribe(audioFile(QString::fromLatin1(testCase.fileName), "abc"));
        ASSERT_FALSE(outcome.error) << testCase.fileName << ": " << outcome.message().toStdString();
        const RecordedRequest request = server.requests().first();
        const QByteArray boundary = boundaryOf(request);
        boundaries.insert(boundary);
        EXPECT_EQ(
            request.body, expectedBody(boundary, "gpt-4o-transcribe", testCase.fileName, testCase.contentType, "abc"))
            << testCase.fileName;
    }
    // A set keeps equal values once, so nine entries for nine files mean that no boundary was used
    // twice.
    EXPECT_EQ(boundaries.size(), qsizetype(std::size(cases)));
}

TEST_F(OpenAITranscriptionTest, RefusesOversizedEmptyAndMissingFilesBeforeConnecting)
{
    // Building the table also creates the first two files. The first is one byte over the limit,
    // the smallest size that must be refused.
    const struct {
        QString path;
        const char *message;
    } cases[] = {
        { sizedFile(QStringLiteral("big.ogg"), OpenAIClient::maximumAudioFileBytes + 1),
            "Recorded audio file is larger than the OpenAI limit of 25 MB" },
        { sizedFile(QStringLiteral("empty.ogg"), 0), "Recorded audio file is empty" },
        { home.file(QStringLiteral("recordings/missing.ogg")),
            "Could not read the recorded audio file \"missing.ogg\": the file does not exist" },
    };
    for (const auto &testCase : cases) {
        const auto outcome = transcribe(testCase.path);
        EXPECT_EQ(outcome.message(), QString::fromUtf8(testCase.message));
    }
    // Gives a connection that was started after all time to reach the server before the count is
    // read.
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
    // The shared start of the started, completed and failed lines, so this one check rules out all
    // three.
    EXPECT_FALSE(debugLogText().contains(QStringLiteral("OpenAI transcription")));
}

TEST_F(OpenAITranscriptionTest, FileOfExactlyTheLimitIsSent)
{
    const QString path = sizedFile(QStringLiteral("limit.wav"), OpenAIClient::maximumAudioFileBytes);
    server.enqueue(FakeReply::transcription(QStringLiteral("long")));

    const auto outcome = transcribe(path);

    ASSERT_FALSE(outcome.error) << outcome.message().toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    // The part headers come on top of the audio, so the body exceeds the limit while the file just
    // meets it. The limit is therefore measured on the file, not on the request.
    EXPECT_GT(server.requests().first().body.size(), OpenAIClient::maximumAudioFileBytes);
}

struct TranscriptionReplyCase {
    const char *name;
    FakeReply reply;
    const char *message;
    const char *logLine; // empty: no failure line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TranscriptionReplyCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class OpenAITranscriptionReplyTest : public OpenAITranscriptionTest,
                                     public ::testing::WithParamInterface<TranscriptionReplyCase> { };

TEST_P(OpenAITranscriptionReplyTest, FailsWithTheRightError)
{
    const TranscriptionReplyCase &testCase = GetParam();
    server.enqueue(testCase.reply);

    const auto outcome = transcribe(audioFile(QStringLiteral("voice.ogg"), "audio"));

    ASSERT_TRUE(outcome.error);
    // Compares the beginning only, so the table need not repeat details that follow, such as the
    // rest of a network error.
    EXPECT_TRUE(outcome.message().startsWith(QString::fromUtf8(testCase.message))) << outcome.message().toStdString();
    const QString log = debugLogText();
    if (*testCase.logLine)
        EXPECT_TRUE(log.contains(QString::fromUtf8(testCase.logLine))) << log.toStdString();
    else
        EXPECT_FALSE(log.contains(QStringLiteral("OpenAI transcription failed")));
}

// A reply that arrived but is of no use is logged as "transcription failed", while a dropped
// connection is logged as "request failed". The name of a case becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Replies, OpenAITranscriptionReplyTest,
    ::testing::Values(TranscriptionReplyCase { "BlankTranscript", FakeReply::transcription(QStringLiteral(" \n ")),
                          "OpenAI returned empty output", "OpenAI transcription failed: empty output" },
        TranscriptionReplyCase { "NoText", FakeReply::json(200, QJsonObject { { "language", "en" } }),
            "The reply from OpenAI could not be read", "" },
        TranscriptionReplyCase { "ApiError", FakeReply::apiError(400, QStringLiteral("Audio file might be corrupted")),
            "OpenAI API error: Audio file might be corrupted",
            "OpenAI transcription failed: category=client_error, status=400, responseBytes=" },
        TranscriptionReplyCase { "ProxyPage", FakeReply::html502(), "OpenAI request failed with HTTP 502",
            "OpenAI transcription failed: category=server_error, status=502" },
        TranscriptionReplyCase { "Dropped", FakeReply::drop(), "The remote host closed the connection",
            "OpenAI request failed: category=network_connection_lost" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenAITranscriptionTest, CancellingTheUploadThrowsCancellation)
{
    server.enqueue(FakeReply::hang());
    CancellationSource source;
    // Cancels once the request has reached the server, so the client is by then waiting for the
    // answer.
    QObject::connect(&server, &FakeOpenAIServer::requestReceived, [&] { source.cancel(); });
    OpenAIClientOptions options;
    options.baseURL = server.url();
    // Built here and not through transcribe(), because that helper passes no cancellation token.
    // The second upload below uses the same client and the same token, which stays cancelled.
    OpenAIClient client(QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("t"), {}, options);

    const auto outcome = runTask(client.transcribeAudio(audioFile(QStringLiteral("v.ogg"), "x"), source.token()));

    EXPECT_TRUE(isCancellation(outcome.error)) << outcome.message().toStdString();
    EXPECT_TRUE(server.waitForClientClose(1, 2000));
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("OpenAI request failed: category=request_cancelled")));

    // Cancelled before the upload: nothing goes out, and the failure is logged as one of ours.
    const auto early = runTask(client.transcribeAudio(audioFile(QStringLiteral("w.ogg"), "x"), source.token()));
    EXPECT_TRUE(isCancellation(early.error));
    // Still the one request of the first upload; the second ended before it reached the server.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("OpenAI request failed: category=client_error, "
                                                       "domain=quillmot.CancellationError, code=0")));
}

} // namespace
