/*
 * Checks that a monitor merges bursts of file changes into single callbacks and goes on watching
 * through replacement, deletion and restart. The tests change real files under a temporary home
 * and run the event loop so that the changes are noticed. Where a virtual clock is passed in, only
 * the 200 ms window is simulated: a test first waits until a timer is pending, which shows that
 * the event has arrived, and then advances the clock to trigger the delivery.
 */
#include "core/FileSystemMonitor.h"
#include "core/DebugLogger.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QThread>

using namespace std::chrono_literals;
using quillmot::DebugLogger;
using quillmot::FileSystemMonitor;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;
using quillmot::test::VirtualClock;
using quillmot::test::waitUntil;
using quillmot::test::writeFile;

namespace {

// Changes the file in place, so a watch on it stays valid, unlike with replaceAtomically(). The
// ASSERT macros return from the function on failure, so a helper that uses them must return void,
// and the calling test still goes on.
void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// Replaces the file the way our saves and most editors do: a new file renamed over the old one.
void replaceAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The rename happens here; without commit() the new content would be discarded and the old
    // file left alone.
    ASSERT_TRUE(file.commit());
}

// Lets the kernel's events reach the watcher.
void settle(int ms = 50)
{
    // For checks that nothing more happens, where there is no condition to wait for. It costs real
    // time even in tests with a virtual clock.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

class FileSystemMonitorTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        folder = home.path() + QStringLiteral("/Config");
        settings = folder + QStringLiteral("/settings.json");
        helpers = folder + QStringLiteral("/helpers");
        // Creates the folder above as well, which the settings file needs. Both must exist before
        // start(), since a path missing then is not watched.
        QDir().mkpath(helpers);
        writeFile(settings, "{}");
    }

    // The debug log, pointed at this test's home; returns its lines so far.
    QString logLines()
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.path() + QStringLiteral("/Log/logs/quillmot.log")));
    }
    // The log lies beside the Config folder, so writing it causes no events in the folder under
    // test.
    void logToHome() { DebugLogger::configure(home.path() + QStringLiteral("/Log")); }

    QString folder, settings, helpers;
    int calls = 0;
    FileSystemMonitor::Callback count()
    {
        return [this] { ++calls; };
    }
};

} // namespace

TEST_F(FileSystemMonitorTest, TenWritesWithinATenthOfASecondGiveOneCallbackAboutAFifthOfASecondLater)
{
    FileSystemMonitor monitor;
    QElapsedTimer sinceFirstWrite;
    qint64 callbackAt = -1;
    monitor.start({ settings }, [&] {
        ++calls;
        // Only the first callback is timed; a slow machine may cause further ones.
        if (callbackAt < 0)
            callbackAt = sinceFirstWrite.elapsed();
    });

    sinceFirstWrite.start();
    for (int i = 0; i < 10; ++i) {
        append(settings, "x");
        // Each event is handled before the next write, so the coalescing is what merges them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 writesTook = sinceFirstWrite.elapsed();

    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 5000));
    EXPECT_GE(callbackAt, 150); // timers may fire a little early, never a whole window
    EXPECT_LT(callbackAt, 3000);
    settle(400);
    if (writesTook < 150) // a machine too busy to write ten times within the window proves nothing
        EXPECT_EQ(calls, 1);

    // Counted from here because more than one callback may have come before. The next change must
    // still open a window of its own.
    const int before = calls;
    append(settings, "later");
    EXPECT_TRUE(waitUntil([&] { return calls == before + 1; }, 5000));
}

TEST_F(FileSystemMonitorTest, EventsWithinTheWindowAreOneDeliveryOnVirtualTime)
{
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    monitor.start({ settings, helpers }, count());

    append(settings, "a");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    writeFile(helpers + QStringLiteral("/new.md"), "# new");
    append(settings, "b");
    QFile::remove(helpers + QStringLiteral("/new.md"));
    settle();
    // Changes to the file and to the folder join the delivery already scheduled instead of adding
    // timers.
    EXPECT_EQ(clock.pendingTimers(), 1);

    // Splitting the advance at 199 ms pins the end of the window: nothing before 200 ms, one call
    // at it.
    clock.advance(199ms);
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    EXPECT_EQ(calls, 1);

    append(settings, "c");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(calls, 2);
}

TEST_F(FileSystemMonitorTest, ChangesInsideAWatchedFolderAreReported)
{
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    monitor.start({ helpers }, count());

    // The order matters: the rename needs the file made by the create step, and the delete needs
    // the renamed one.
    const std::pair<const char *, std::function<void()>> changes[] = {
        { "create", [&] { writeFile(helpers + QStringLiteral("/a.md"), "a"); } },
        { "rename", [&] { QFile::rename(helpers + QStringLiteral("/a.md"), helpers + QStringLiteral("/b.md")); } },
        { "delete", [&] { QFile::remove(helpers + QStringLiteral("/b.md")); } },
    };
    int expected = 0;
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        // Each change is delivered before the next is made; otherwise the three would merge into
        // one callback.
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(200ms);
        EXPECT_EQ(calls, ++expected);
    }
}

// Saves rename a new file over the watched one, which drops the kernel's watch with the old file.
TEST_F(FileSystemMonitorTest, EditsAfterAtomicReplacementsAreStillReported)
{
    FileSystemMonitor monitor;
    monitor.start({ settings }, count());

    for (int i = 0; i < 3; ++i) {
        const int before = calls;
        replaceAtomically(settings, QByteArray("{\"round\": ") + QByteArray::number(i) + "}");
        // Waiting in every round makes the watch survive each replacement separately. A
        // replacement may cause more than one callback, hence "more than" and not "one more".
        ASSERT_TRUE(waitUntil([&] { return calls > before; }, 5000)) << "replacement " << i;
    }
    // Longer than a whole window, so a late delivery cannot be taken for the one the append below
    // must cause.
    settle(400);
    EXPECT_EQ(monitor.watchedPaths(), QStringList { settings });

    const int before = calls;
    append(settings, " ");
    EXPECT_TRUE(waitUntil([&] { return calls == before + 1; }, 5000));
}

TEST_F(FileSystemMonitorTest, ReplacementsInQuickSuccessionLeaveTheNewestFileWatched)
{
    FileSystemMonitor monitor;
    monitor.start({ settings }, count());
    // The event loop does not run between the replacements, so when the first event is handled the
    // path already names the third file.
    for (int i = 0; i < 3; ++i)
        replaceAtomically(settings, QByteArray::number(i));
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 5000));
    settle(400);

    const int before = calls;
    // Reaches only the file now under this name; a watch left on one of the replaced files would
    // stay silent.
    append(settings, "outside edit");
    EXPECT_TRUE(waitUntil([&] { return calls == before + 1; }, 5000));
}

TEST_F(FileSystemMonitorTest, DeletedFileThatComesBackIsWatchedAgain)
{
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    monitor.start({ settings }, count());

    // The deletion is itself a change and is delivered as one.
    QFile::remove(settings);
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(calls, 1);

    writeFile(settings, "{\"back\": true}");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(calls, 2);

    // The return alone could be noticed without watching the new file. An edit in place shows that
    // the file itself is watched again.
    append(settings, " ");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(calls, 3);
}

TEST_F(FileSystemMonitorTest, OtherFilesBesideAWatchedFileAreNotReported)
{
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    monitor.start({ settings }, count());

    // The file's own folder is the hard case: its return there after a deletion must be noticed,
    // yet a neighbour created or replaced must not even schedule a delivery.
    writeFile(folder + QStringLiteral("/history.json"), "[]");
    replaceAtomically(folder + QStringLiteral("/history.json"), "[1]");
    settle(200);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(FileSystemMonitorTest, RepeatedAndMissingPathsAreWatchedOnceOrNotAtAll)
{
    logToHome();
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    const QString missing = folder + QStringLiteral("/missing.json");
    // The first three entries are one folder. As "x" does not exist, the third can only be reduced
    // by tidying the path's text, not by looking it up on disk.
    monitor.start(
        { helpers, helpers + QStringLiteral("/."), folder + QStringLiteral("/x/../helpers"), missing, settings },
        count());

    // The start line in the log names the paths after duplicates are dropped but still includes
    // the missing one, while watchedPaths() leaves that out.
    EXPECT_EQ(monitor.watchedPaths(), (QStringList { helpers, settings }));
    EXPECT_TRUE(logLines().contains(QStringLiteral("] FileSystemMonitor start: urls=") + helpers + QStringLiteral(", ")
        + missing + QStringLiteral(", ") + settings + QLatin1Char('\n')));

    // A path missing at the start stays unwatched, the others still report.
    writeFile(missing, "{}");
    settle();
    EXPECT_EQ(clock.pendingTimers(), 0);
    append(settings, " ");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(logLines().contains(QStringLiteral("] FileSystemMonitor change\n")));
}

TEST_F(FileSystemMonitorTest, StopLogsOnlyWhenSomethingWasWatched)
{
    logToHome();
    FileSystemMonitor monitor;
    monitor.stop();
    EXPECT_FALSE(logLines().contains(QStringLiteral("FileSystemMonitor stop")));

    // A start whose only path is missing watches nothing, so the stop after it is as silent as one
    // without a start.
    monitor.start({ folder + QStringLiteral("/nothing-here") }, count());
    monitor.stop();
    EXPECT_FALSE(logLines().contains(QStringLiteral("FileSystemMonitor stop")));

    monitor.start({ settings }, count());
    monitor.stop();
    EXPECT_EQ(logLines().count(QStringLiteral("] FileSystemMonitor stop\n")), 1);

    append(settings, " ");
    // Longer than the window, so a delivery that stop() failed to prevent would have come by now.
    settle(300);
    EXPECT_EQ(calls, 0);
}

TEST_F(FileSystemMonitorTest, RestartKeepsTheScheduledDeliveryWithItsCallback)
{
    VirtualClock clock;
    FileSystemMonitor monitor(clock);
    int oldCalls = 0;
    monitor.start({ settings }, [&] { ++oldCalls; });
    append(settings, "a");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));

    // Starting again does not cancel the pending delivery. It still goes to the callback of the
    // run that saw the change, and the new callback hears only of later changes.
    monitor.start({ helpers }, count());
    clock.advance(200ms);
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(calls, 0);

    writeFile(helpers + QStringLiteral("/a.md"), "a");
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(200ms);
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(calls, 1);
}

TEST_F(FileSystemMonitorTest, DestroyedMonitorDropsItsDelivery)
{
    VirtualClock clock;
    {
        // The inner scope destroys the monitor while its delivery is still pending.
        FileSystemMonitor monitor(clock);
        monitor.start({ settings }, count());
        append(settings, "a");
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    }
    // The timer must go with the monitor, or it would later fire for an object that no longer
    // exists.
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(1s);
    EXPECT_EQ(calls, 0);
}
