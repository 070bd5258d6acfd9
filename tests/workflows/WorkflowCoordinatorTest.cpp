// The coordinator's answers across families, with fakes of the families and a virtual clock.
#include "workflows/WorkflowCoordinator.h"
#include "support/FakeWorkflow.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;

// Serves as a run that stays in flight: no test moves the virtual clock by an hour, so the body
// remains suspended until its token is cancelled. It keeps a reference to the clock, which must
// outlive the coroutine.
QCoro::Task<void> waitAnHour(CancellationToken token, Clock &clock)
{
    co_await sleepFor(1h, token, clock);
}

TEST(WorkflowCoordinatorTest, AnyFamilyOrTheProcessingTaskMakesEveryEntryPointBusy)
{
    VirtualClock clock;
    WorkflowCoordinator coordinator(clock);
    // The fakes are declared after the coordinator they are given, so they are destroyed before
    // it.
    FakeWorkflow voice(coordinator, QStringLiteral("voice run"));
    FakeWorkflow capture(coordinator, QStringLiteral("capture"));
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_FALSE(coordinator.refusesStart(QStringLiteral("press")));

    // One active family out of two is enough; voice stays idle here.
    capture.active = true;
    EXPECT_TRUE(coordinator.isBusy());
    EXPECT_TRUE(coordinator.refusesStart(QStringLiteral("hold countdown")));
    capture.active = false;

    // Both families are idle again, so from here on only the processing task can make the
    // coordinator busy.
    const auto first = coordinator.startProcessing(
        QStringLiteral("helper run"), [&](CancellationToken token) { return waitAnHour(token, clock); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(coordinator.isBusy());
    EXPECT_TRUE(coordinator.refusesStart(QStringLiteral("retry")));
    // Shows that a refused start never runs its body, beyond returning an empty result.
    bool secondRan = false;
    EXPECT_FALSE(coordinator.startProcessing(QStringLiteral("voice run"), [&](CancellationToken) -> QCoro::Task<void> {
        secondRan = true;
        co_return;
    })) << "two runs never share the processing task";
    EXPECT_FALSE(secondRan);
    // The refusal must also leave the first run in place as the current one.
    EXPECT_EQ(coordinator.processingTask().currentRunId(), first->runId());
    coordinator.processingTask().cancel();
    // Gives the cancelled wait a chance to finish while the clock and coordinator it depends on
    // still exist.
    clock.advance(1ms);
    QCoreApplication::processEvents();
}

TEST(WorkflowCoordinatorTest, CancelAllEndsEveryFamilyAndTheTaskAndStaysQuietForNineTenthsOfASecond)
{
    VirtualClock clock;
    WorkflowCoordinator coordinator(clock);
    FakeWorkflow voice(coordinator);
    FakeWorkflow helper(coordinator);
    voice.active = true;
    const auto task = coordinator.startProcessing(
        QStringLiteral("helper run"), [&](CancellationToken token) { return waitAnHour(token, clock); });
    ASSERT_TRUE(task);

    coordinator.cancelAll();
    EXPECT_EQ(voice.cancels, 1);
    // The helper was never active, yet it is cancelled too: cancelAll does not pick out the busy
    // families.
    EXPECT_EQ(helper.cancels, 1);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_FALSE(coordinator.processingTask().current()) << "let go at once: a new run may start";
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_TRUE(coordinator.isQuietAfterCancel());
    // The end of the period is exclusive: at 899 ms it is still quiet, at 899 + 1 = 900 ms it is
    // over.
    clock.advance(899ms);
    EXPECT_TRUE(coordinator.isQuietAfterCancel());
    clock.advance(1ms);
    EXPECT_FALSE(coordinator.isQuietAfterCancel());

    // Opens a new quiet period. The clock does not move after this, so only endQuietPeriod can
    // account for the quiet ending.
    coordinator.cancelAll();
    coordinator.endQuietPeriod(); // a run began
    EXPECT_FALSE(coordinator.isQuietAfterCancel());
    QCoreApplication::processEvents();
}

TEST(WorkflowCoordinatorTest, InFlightEntriesAndRecordingsAreEveryFamilysAndTheQuitMarksEachOnce)
{
    VirtualClock clock;
    WorkflowCoordinator coordinator(clock);
    const QUuid transform = QUuid::createUuid();
    const QUuid dictation = QUuid::createUuid();
    const QUuid recording = QUuid::createUuid();
    const QUuid testDrive = QUuid::createUuid();
    FakeWorkflow helper(coordinator);
    helper.historyEntryIDs = { transform };
    // Held in an optional so that this family can be destroyed mid-test while the coordinator
    // lives on.
    std::optional<FakeWorkflow> voice(std::in_place, coordinator);
    voice->historyEntryIDs = { dictation };
    voice->recordingIDs = { recording };
    FakeWorkflow drive(coordinator);
    drive.recordingIDs = { testDrive };
    // The answer is the union over the families; drive has no history entries and adds nothing.
    EXPECT_EQ(coordinator.inFlightHistoryEntryIDs(), (QSet<QUuid> { transform, dictation }));
    EXPECT_EQ(coordinator.inFlightRecordingIDs(), (QSet<QUuid> { recording, testDrive }));

    voice.reset(); // a family that leaves is asked no more
    EXPECT_EQ(coordinator.inFlightHistoryEntryIDs(), QSet<QUuid> { transform });

    const auto task = coordinator.startProcessing(
        QStringLiteral("helper run"), [&](CancellationToken token) { return waitAnHour(token, clock); });
    // Quitting has to reach both the remaining families and the running task, which is why one was
    // started above.
    coordinator.markInterruptedAtQuit();
    EXPECT_EQ(helper.quitMarks, 1);
    EXPECT_EQ(drive.quitMarks, 1);
    EXPECT_TRUE(task->isCancelled());
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quillmot::test
