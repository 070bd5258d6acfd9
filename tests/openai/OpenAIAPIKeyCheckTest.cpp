/*
 * Checks that an API key check reports only while its answer still matters. A validator is pointed
 * at a local fake server, and the fixture keeps two records: a current result is added to the
 * answers, while a superseded or invalidated one only raises the stale count. Once the receiver is
 * destroyed, neither callback may run.
 */
#include "openai/OpenAIAPIKeyCheck.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class OpenAIAPIKeyCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Starts a check whose answer is recorded under `label`.
    void start(const QString &key, const QString &label)
    {
        check.start(
            key, &receiver,
            [this, label](const OpenAIAPIKeyTestResult &result) {
                answers.append(label + u'=' + (result.isSuccess() ? QStringLiteral("ok") : result.failureMessage()));
            },
            [this] { ++staleAnswers; });
    }

    // Members are initialised in the order they are declared, so the server has to stand above the
    // check, which needs its address.
    FakeOpenAIServer server;
    OpenAIAPIKeyCheck check { std::make_shared<OpenAIAPIKeyValidator>(nullptr, server.url()) };
    QObject receiver;
    QStringList answers;
    int staleAnswers = 0;
};

TEST_F(OpenAIAPIKeyCheckTest, OnlyTheNewestCheckAnswers)
{
    // The first key's refusal arrives after the second key's acceptance.
    server.enqueue(QStringLiteral("/v1/models"),
        FakeReply::apiError(401, QStringLiteral("Incorrect API key provided")).withDelay(300));
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    start(QStringLiteral("sk-first"), QStringLiteral("first"));
    // The first request must have reached the server before the second starts, or the two could
    // swap their queued replies.
    ASSERT_TRUE(server.waitForRequests(1));
    start(QStringLiteral("sk-second"), QStringLiteral("second"));
    EXPECT_EQ(check.latest(), 2u);

    // The stale answer is the later one, so once it is counted both have been dealt with.
    ASSERT_TRUE(waitUntil([&] { return staleAnswers == 1; }));
    EXPECT_EQ(answers, QStringList { QStringLiteral("second=ok") });
}

TEST_F(OpenAIAPIKeyCheckTest, AnInvalidatedOrOrphanedCheckIsNotHeard)
{
    server.setDefaultReply(QStringLiteral("/v1/models"), FakeReply::models().withDelay(100));
    start(QStringLiteral("sk-left"), QStringLiteral("left"));
    check.invalidate();
    ASSERT_TRUE(waitUntil([&] { return staleAnswers == 1; }));

    auto shortLived = std::make_unique<QObject>();
    bool heard = false;
    check.start(
        QStringLiteral("sk-gone"), shortLived.get(), [&](const OpenAIAPIKeyTestResult &) { heard = true; },
        [&] { heard = true; });
    // The receiver goes away while the check is still running, and the stale callback must stay
    // silent too.
    shortLived.reset();
    ASSERT_TRUE(server.waitForRequests(2));
    // The reply comes 100 ms later; give it time to arrive and be dropped.
    EXPECT_FALSE(waitUntil([&] { return heard; }, 400));
    EXPECT_TRUE(answers.isEmpty());
}

} // namespace
