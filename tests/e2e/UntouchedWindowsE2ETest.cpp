// A window that is open and left alone lets the application sleep: each window of the tray menu
// of the real binary on the test desktop is opened as a person opens it, given time for its
// opening animations, then its main thread's wake-ups are counted from outside over a few
// seconds. Something that redraws at the display's rate while nothing moves (a busy indicator
// that only hides, a frame callback left running) wakes it dozens of times a second.
// Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/ThreadWakeups.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "storage/LogHistoryStore.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QUuid>

#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Well above the goal of under one a second (a focused field's caret blinks twice a second, as on
// every text field of the desktop), and far below what a window drawing every frame costs (25 and
// more), so that a loaded machine does not make it flaky.
constexpr double untouchedWakeupsPerSecondBound = 6;
constexpr int untouchedMeasureMs = 5000;

// Finished runs, one an hour back from now: recent activity in the menu, a saved time, and an
// Activity Log with day groups to show.
QList<RunHistoryEntry> untouchedHistory(int count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<RunHistoryEntry> history;
    for (int i = 0; i < count; ++i) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = now.addSecs(-3600 * i - 60);
        entry.helperName = i % 2 ? QStringLiteral("Fix") : QStringLiteral("Summarize");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.inputText = QStringLiteral("teh quick brown fox jumps over the lazy dog ").repeated(8);
        entry.outputText = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(8);
        history << entry;
    }
    return history;
}

class UntouchedWindowsE2ETest : public WindowE2ETest {
protected:
    UntouchedWindowsE2ETest()
        : WindowE2ETest(QStringLiteral("Quillmot Settings"))
    {
    }

    // The main thread's wake-ups a second over the measured period (not its preemptions, which a
    // loaded machine adds to a thread that never slept).
    double mainThreadWakeupsPerSecond()
    {
        const std::optional<ThreadSwitches> before = mainThreadSwitches(pid());
        QElapsedTimer measured;
        measured.start();
        pump(untouchedMeasureMs);
        const std::optional<ThreadSwitches> after = mainThreadSwitches(pid());
        if (!before || !after)
            return -1;
        return double(after->wakeups - before->wakeups) * 1000.0 / double(measured.elapsed());
    }
};

TEST_F(UntouchedWindowsE2ETest, EachTrayWindowOpenAndUntouchedLetsTheAppSleep)
{
    writeFile(app->configFolder() + QLatin1Char('/') + LogHistoryStore::fileName(),
        LogHistoryStore::encode(untouchedHistory(2000)));
    launch(QStringLiteral("status dismiss reset"));
    pump(1500);

    // The app alone in the tray first: what the windows are measured against.
    const double idle = mainThreadWakeupsPerSecond();
    std::printf("[measure] main-thread wake-ups a second, nothing open: %.1f\n", idle);
    EXPECT_GE(idle, 0) << "the main thread could not be read";
    EXPECT_LE(idle, untouchedWakeupsPerSecondBound);

    // From the menu's bottom: Quit, Settings, Feedback, the saved time, Generate Prompt, Prompt
    // Sandbox, Open Activity Log.
    struct Row {
        int fromBottom;
        QString title;
    };
    // A focused field's caret blinks on its own (two wake-ups a second), as on the rest of the
    // desktop; the Activity Log's search field and Generate Prompt's text open focused.
    const Row rows[] = {
        { 7, QStringLiteral("Quillmot Activity Log") },
        { 5, QStringLiteral("Generate Prompt") },
        { 6, QStringLiteral("Quillmot Prompt Sandbox") },
        { 4, QStringLiteral("Quillmot Usage Statistics") },
        { 2, QStringLiteral("Quillmot Settings") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        ASSERT_TRUE(chooseTrayMenuRow(*app, row.fromBottom));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(row.title).isEmpty(); }, 15000))
            << "no window " << row.title.toStdString();
        // Its opening animations end, and the accessibility bus has read the new window.
        pump(5000);
        const double wakeups = mainThreadWakeupsPerSecond();
        std::printf(
            "[measure] main-thread wake-ups a second, %s open and untouched: %.1f\n", qPrintable(row.title), wakeups);
        EXPECT_GE(wakeups, 0) << "the main thread could not be read";
        EXPECT_LE(wakeups, untouchedWakeupsPerSecondBound);

        const QString window = visibleWindowTitled(row.title);
        ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
            QStringLiteral("alt+F4") }));
        ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(row.title).isEmpty(); }, 5000))
            << row.title.toStdString() << " did not close";
        // Back to a tray program before the next click, which would close a menu opened then.
        pump(1200);
    }
}

// The helper edit form, reached from the keyboard alone: the helpers panel's shortcut, then
// Ctrl+Return on the row it selects.
TEST_F(UntouchedWindowsE2ETest, TheHelperEditFormOpenAndUntouchedLetsTheAppSleep)
{
    launch(QStringLiteral("status dismiss reset"));
    pump(1500);
    ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst)));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(QStringLiteral("Quillmot helpers")).isEmpty(); }, 10000))
        << "no helpers panel";
    pump(1000);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(QStringLiteral("Edit Helper")).isEmpty(); }, 10000))
        << "Ctrl+Return opened no \"Edit Helper\" window";
    pump(5000);
    const double wakeups = mainThreadWakeupsPerSecond();
    std::printf("[measure] main-thread wake-ups a second, Edit Helper open and untouched: %.1f\n", wakeups);
    EXPECT_GE(wakeups, 0) << "the main thread could not be read";
    EXPECT_LE(wakeups, untouchedWakeupsPerSecondBound);
}

} // namespace
