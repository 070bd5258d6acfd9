#include "core/CancellableTask.h"
#include "core/Error.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace std::chrono_literals;
using quillmot::CancellableTask;
using quillmot::CancellationToken;
using quillmot::TaskSlot;
using quillmot::test::VirtualClock;
using quillmot::test::waitUntil;

namespace {

// What a task's completion reported.
struct Outcome {
    bool finished = false;
    std::exception_ptr error;
    bool onMainThread = false;

    CancellableTask::Completion recorder()
    {
        return [this](std::exception_ptr e) {
            finished = true;
            error = e;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

// A loopback HTTP server that reads requests and never answers.
class SilentServer {
public:
    SilentServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_socket = socket;
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [this, socket] { m_received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { m_closed = true; });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/slow").arg(m_server.serverPort())); }
    bool requestArrived() const { return m_received.contains("\r\n\r\n"); }
    bool connectionClosed() const { return m_closed; }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

} // namespace

TEST(CancellableTask, SleepEndsOnVirtualTime)
{
    VirtualClock clock;
    Outcome outcome;
    TaskSlot slot;
    slot.start([&](CancellationToken token) -> QCoro::Task<void> { co_await quillmot::sleepFor(200ms, token, clock); },
        outcome.recorder());
    clock.advance(199ms);
    EXPECT_FALSE(outcome.finished);
    clock.advance(1ms);
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(slot.isActive());
}

TEST(CancellableTask, CancelDuringSleepEndsAtOnceAsCancellation)
{
    VirtualClock clock;
    Outcome outcome;
    bool ranPastSleep = false;
    TaskSlot slot;
    slot.start(
        [&](CancellationToken token) -> QCoro::Task<void> {
            co_await quillmot::sleepFor(10s, token, clock);
            ranPastSleep = true;
        },
        outcome.recorder());
    clock.advance(1s);
    slot.cancel();
    EXPECT_FALSE(outcome.finished) << "the wake-up is posted, not run inside cancel()";

    // No virtual time passes: only the event loop runs.
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }, 1000));
    EXPECT_TRUE(quillmot::isCancellation(outcome.error));
    EXPECT_FALSE(ranPastSleep);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(slot.isActive());
}

TEST(CancellableTask, AlreadyCancelledTokenStopsBeforeSleeping)
{
    VirtualClock clock;
    quillmot::CancellationSource source;
    source.cancel();
    Outcome outcome;
    CancellableTask::start(
        [&](CancellationToken) -> QCoro::Task<void> { co_await quillmot::sleepFor(1s, source.token(), clock); },
        outcome.recorder());
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(quillmot::isCancellation(outcome.error));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Cancelling needs neither an answer nor time to pass: the turn of the event loop after the
// cancel ends the task, however late a busy machine runs that turn, and the server then sees the
// connection closed.
TEST(CancellableTask, CancelDuringRequestEndsTheTaskOnTheNextTurnAndClosesTheConnection)
{
    SilentServer server;
    QNetworkAccessManager network;
    Outcome outcome;
    QPointer<QNetworkReply> reply;
    TaskSlot slot;
    slot.start(
        [&](CancellationToken token) -> QCoro::Task<void> {
            reply = network.get(QNetworkRequest(server.url()));
            co_await quillmot::awaitReply(reply, token);
        },
        outcome.recorder());
    ASSERT_TRUE(waitUntil([&] { return server.requestArrived(); }, 5000));

    slot.cancel();
    // Only what is due now runs: nothing waits for time to pass or for the network.
    for (int turn = 0; turn < 10 && !outcome.finished; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(outcome.finished) << "the task waited for more than its posted abort";
    EXPECT_TRUE(quillmot::isCancellation(outcome.error)) << quillmot::describeError(outcome.error).toStdString();
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(waitUntil([&] { return server.connectionClosed(); }, 2000));
    delete reply;
}

// A reply that ends on its own transfer time-out is the caller's failure to report, not a
// cancellation, even though the network layer calls it "canceled".
TEST(CancellableTask, TimeoutIsAFailureNotACancellation)
{
    SilentServer server;
    QNetworkAccessManager network;
    Outcome outcome;
    CancellableTask::start(
        [&](CancellationToken token) -> QCoro::Task<void> {
            QNetworkRequest request(server.url());
            request.setTransferTimeout(100);
            // The coroutine resumes inside the reply's finished signal: deleting the reply there
            // pulls it out from under its own emission, so it goes later, as the client's do.
            std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
                network.get(request), [](QNetworkReply *finished) { finished->deleteLater(); });
            co_await quillmot::awaitReply(reply.get(), token);
            if (reply->error() != QNetworkReply::NoError)
                throw quillmot::Error(QStringLiteral("The request timed out."));
        },
        outcome.recorder());
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }, 5000));
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(quillmot::isCancellation(outcome.error));
    EXPECT_EQ(quillmot::describeError(outcome.error), QStringLiteral("The request timed out."));
}

TEST(CancellableTask, LateFinishOfACancelledRunLeavesTheNewerRunInTheSlot)
{
    VirtualClock clock;
    TaskSlot slot;
    Outcome first;
    Outcome second;
    // The first run ignores its token while it waits, as a stuck call would.
    const auto firstTask = slot.start(
        [&](CancellationToken) -> QCoro::Task<void> { co_await quillmot::sleepFor(500ms, CancellationToken(), clock); },
        first.recorder());
    slot.cancel();
    const auto secondTask = slot.start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await quillmot::sleepFor(2s, token, clock); },
        second.recorder());

    clock.advance(500ms);
    ASSERT_TRUE(first.finished);
    EXPECT_TRUE(quillmot::isCancellation(first.error)) << "a cancelled run ends as cancelled, whatever its body did";
    EXPECT_TRUE(slot.isActive());
    EXPECT_EQ(slot.currentRunId(), secondTask->runId());
    EXPECT_NE(firstTask->runId(), secondTask->runId());

    clock.advance(1500ms);
    EXPECT_TRUE(second.finished);
    EXPECT_FALSE(second.error);
    EXPECT_FALSE(slot.currentRunId().has_value());
}

// A second start while the first run goes on is refused: replacing it would leave two runs
// working on the same state, the older one unseen by the slot.
TEST(CancellableTask, StartRefusesWhileARunIsActiveUntilItIsCancelledOrDone)
{
    VirtualClock clock;
    TaskSlot slot;
    Outcome first;
    const auto firstTask = slot.start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await quillmot::sleepFor(1s, token, clock); },
        first.recorder());
    ASSERT_TRUE(firstTask);

    bool refusedBodyRan = false;
    Outcome refused;
    const auto refusedTask = slot.start(
        [&](CancellationToken) -> QCoro::Task<void> {
            refusedBodyRan = true;
            co_return;
        },
        refused.recorder());
    EXPECT_FALSE(refusedTask);
    EXPECT_FALSE(refusedBodyRan);
    EXPECT_FALSE(refused.finished) << "a refused run never reports a finish";
    EXPECT_EQ(slot.currentRunId(), firstTask->runId());

    clock.advance(1s);
    ASSERT_TRUE(first.finished);
    EXPECT_FALSE(first.error);
    Outcome after;
    EXPECT_TRUE(slot.start([](CancellationToken) -> QCoro::Task<void> { co_return; }, after.recorder()))
        << "a finished run leaves the slot free";
    EXPECT_TRUE(after.finished);
}

TEST(CancellableTask, FailuresReachTheCompletionAsTheyAre)
{
    Outcome outcome;
    CancellableTask::start(
        [](CancellationToken) -> QCoro::Task<void> {
            throw quillmot::Error(QStringLiteral("Bad things."));
            co_return;
        },
        outcome.recorder());
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(quillmot::isCancellation(outcome.error));
    EXPECT_EQ(quillmot::describeError(outcome.error), QStringLiteral("Bad things."));
}
