/*
 * Runs the API key check against a local fake HTTP server and pins the result that each outcome
 * gives. A test queues a reply, calls the fixture's check(), which builds a fresh validator and
 * runs its task to the end, then looks at what the server recorded. Failures below HTTP are
 * covered too: a port nobody listens on and a reply that outlasts a short timeout.
 */
#include "openai/OpenAIAPIKeyValidator.h"
#include "support/FakeOpenAIServer.h"

#include "OpenAITestSupport.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

class OpenAIAPIKeyValidatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    OpenAIAPIKeyTestResult check(const QString &key, QUrl base = {}, std::chrono::milliseconds timeout = 10s)
    {
        OpenAIAPIKeyValidator validator({}, base.isEmpty() ? server.url() : base, timeout);
        const auto outcome = runTask(validator.testAPIKey(key));
        EXPECT_FALSE(outcome.error) << outcome.message().toStdString(); // it never throws
        // The placeholder equals none of the expected results, so a task that ended without a
        // value fails the caller's comparison.
        return outcome.value.value_or(OpenAIAPIKeyTestResult::failure(QStringLiteral("<no result>")));
    }

    FakeOpenAIServer server;
};

TEST_F(OpenAIAPIKeyValidatorTest, StatusDecidesTheResult)
{
    const struct {
        FakeReply reply;
        OpenAIAPIKeyTestResult expected;
    } cases[] = {
        { FakeReply::models(), OpenAIAPIKeyTestResult::success() },
        { FakeReply::httpError(204), OpenAIAPIKeyTestResult::success() },
        { FakeReply::apiError(401, QStringLiteral("Incorrect API key provided")),
            OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI rejected this API key")) },
        { FakeReply::apiError(403, QStringLiteral("Project does not have access")),
            OpenAIAPIKeyTestResult::failure(QStringLiteral("This API key does not have access")) },
        { FakeReply::apiError(429, QStringLiteral("Slow down")),
            OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI returned HTTP 429")) },
        { FakeReply::html502(), OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI returned HTTP 502")) },
        { FakeReply::httpError(500), OpenAIAPIKeyTestResult::failure(QStringLiteral("OpenAI returned HTTP 500")) },
    };
    for (const auto &testCase : cases) {
        // All rows share one server, so it is cleared first: the count of 1 and requests().first()
        // below must refer to this row alone.
        server.clear();
        server.enqueue(testCase.reply);
        // The padding must be gone by the time the key reaches the Authorization header.
        const OpenAIAPIKeyTestResult result = check(QStringLiteral(" \tsk-user-key \n"));
        EXPECT_EQ(result, testCase.expected)
            << testCase.reply.status << " gave " << result.failureMessage().toStdString();
        ASSERT_EQ(server.requestCount(), 1);
        const RecordedRequest request = server.requests().first();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, QStringLiteral("/v1/models"));
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-user-key");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_FALSE(request.hasHeader("Content-Type"));
    }
}

TEST_F(OpenAIAPIKeyValidatorTest, BlankKeyAsksForOneWithoutARequest)
{
    EXPECT_EQ(
        check(QStringLiteral("  \n ")), OpenAIAPIKeyTestResult::failure(QStringLiteral("Enter an API key first")));
    // Leaves a stray connection 50 ms to arrive; checked at once, a count of zero could just mean
    // too early.
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(OpenAIAPIKeyValidatorTest, NetworkFailuresBecomeResultsWithTheirDescription)
{
    // Port 0 lets the system pick a free port; once the probe is closed, nothing answers there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    EXPECT_EQ(
        check(QStringLiteral("key"), refused), OpenAIAPIKeyTestResult::failure(QStringLiteral("Connection refused")));

    server.enqueue(FakeReply::hang());
    // The empty URL selects the fake server, and 200 ms replaces the default 10 s so that the
    // hanging reply ends soon.
    EXPECT_EQ(check(QStringLiteral("key"), {}, 200ms),
        OpenAIAPIKeyTestResult::failure(QStringLiteral("The request timed out.")));
}

} // namespace
