// The "Quillmot Usage Statistics" window of the real binary on the test desktop, opened from the
// tray menu's saved-time row over an Activity Log written into the home before the launch: its
// size and the smallest size it allows, the figures a person reads for the remembered range, the
// empty state of a range without completed runs, the range picked in the window kept in the user
// defaults and followed by the tray menu's line, and the same range when the window is opened
// again after Escape hid it. Controls and figures are read on the accessibility bus and driven
// with xdotool beside our event loop. Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "storage/LogHistoryStore.h"
#include "storage/RunHistoryEntry.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString usageE2ETitle = QStringLiteral("Quillmot Usage Statistics");
const QString usageE2ERangeKey = QStringLiteral("Quillmot.UsageStatistics.SelectedRange");
const QString usageE2EEmptyHeadline = QStringLiteral("No completed helper activity in this range");
// With some time saved in the remembered range the saved-time row sits fourth from the bottom:
// Quit, Settings, Feedback, then it.
constexpr int usageE2ESavedTimeRow = 4;

QString usageE2EWindow()
{
    return visibleWindowTitled(usageE2ETitle);
}

QString usageE2EWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("word");
    return words.join(QLatin1Char(' '));
}

// A moment of today that has passed, in the desktop's time zone, which the application shares.
QDateTime usageE2ETodayAt()
{
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
    return minuteAgo.date() == QDate::currentDate() ? minuteAgo : QDate::currentDate().startOfDay();
}

QDateTime usageE2ENoonDaysAgo(int days)
{
    return QDate::currentDate().addDays(-days).startOfDay().addSecs(12 * 3600);
}

struct UsageE2ERun {
    QDateTime at;
    QString helper;
    QString source;
    int inputWords = 0;
    int outputWords = 0;
    std::optional<double> recordedSeconds;
    RunHistoryEntry::PipelineState state = RunHistoryEntry::PipelineState::completed;
};

RunHistoryEntry usageE2EEntry(const UsageE2ERun &run)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = run.at.toUTC();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = run.state;
    entry.helperName = run.helper;
    entry.sourceLabel = run.source;
    entry.inputText = usageE2EWords(run.inputWords);
    entry.prompt = QStringLiteral("Do it.");
    entry.outputText = usageE2EWords(run.outputWords);
    entry.audioDurationSeconds = run.recordedSeconds;
    return entry;
}

// What the windows' figures below are worked out from, by the rules a person is told: a
// transform saves 1.71 s per input word; a dictation saves typing its words at 35 a minute less
// the recorded speaking time; an assistant answer is a use that saves nothing; a failed run is
// not a use.
//   today        Fix on selected text, 100 words in       171 s
//   today        a dictation of 70 words spoken in 30 s     90 s (120 s of typing)
//   today        Fix on 500 words, failed                 not counted
//   2 days ago   Summarize on 200 words                   342 s
//   3 days ago   an assistant question                      0 s, one use
//   10 days ago  Fix on 1000 words                        outside the last 7 days
// The last 7 days: 4 uses on 3 of 4 days (the first use 3 days ago), 603 s ("10m"), of which
// 90 s ("2m") from dictation and 513 s ("9m") from transforms. Today: 2 uses on 1 of 1 day,
// 261 s ("4m"), 90 s ("2m") from dictation and 171 s ("3m") from transforms.
QList<RunHistoryEntry> usageE2ERecentHistory()
{
    using State = RunHistoryEntry::PipelineState;
    const QList<UsageE2ERun> runs {
        { usageE2ETodayAt(), QStringLiteral("Fix"), QStringLiteral("Selected Text"), 100, 90 },
        { usageE2ETodayAt().addSecs(-5), QStringLiteral("Dictate"), QStringLiteral("Voice"), 0, 70, 30.0 },
        { usageE2ETodayAt().addSecs(-10), QStringLiteral("Fix"), QStringLiteral("Selected Text"), 500, 0, std::nullopt,
            State::failed },
        { usageE2ENoonDaysAgo(2), QStringLiteral("Summarize"), QStringLiteral("Selected Text"), 200, 50 },
        { usageE2ENoonDaysAgo(3), QStringLiteral("Assistant"), QStringLiteral("Ask"), 4, 30 },
        { usageE2ENoonDaysAgo(10), QStringLiteral("Fix"), QStringLiteral("Selected Text"), 1000, 900 },
    };
    QList<RunHistoryEntry> entries;
    for (const UsageE2ERun &run : runs)
        entries << usageE2EEntry(run);
    return entries;
}

// Runs only 3 and 4 days ago: "7 Days" has them, "Today" has none.
QList<RunHistoryEntry> usageE2EOlderHistory()
{
    return { usageE2EEntry(
                 { usageE2ENoonDaysAgo(3), QStringLiteral("Fix"), QStringLiteral("Selected Text"), 300, 280 }),
        usageE2EEntry({ usageE2ENoonDaysAgo(4), QStringLiteral("Fix"), QStringLiteral("Selected Text"), 200, 190 }) };
}

class UsageStatisticsE2ETest : public WindowE2ETest {
protected:
    UsageStatisticsE2ETest()
        : WindowE2ETest(usageE2ETitle)
    {
    }

    // The Activity Log the application finds when it starts.
    void writeHistory(const QList<RunHistoryEntry> &entries)
    {
        try {
            LogHistoryStore(app->configFolder()).save(entries);
        } catch (const std::exception &error) {
            FAIL() << "the fixture history could not be written: " << error.what();
        }
    }

    void launch()
    {
        WindowE2ETest::launch(QStringLiteral("status dismiss reset"));
        menuWatch = std::make_unique<AccessibleMenuWatch>(pid());
    }
    void TearDown() override
    {
        menuWatch.reset();
        WindowE2ETest::TearDown();
    }

    // The description a figure of the window gives on the bus (its value), by the figure's name.
    std::optional<QString> figure(const QString &name) const
    {
        return accessibleElementDescription(pid(), usageE2ETitle, name);
    }
    // Until the figure reads `value`: the total counts up to its value for a moment.
    void expectFigure(const QString &name, const QString &value) const
    {
        EXPECT_TRUE(waitUntil([&] { return figure(name) == value; }, 5000))
            << "\"" << name.toStdString() << "\" reads \""
            << figure(name).value_or(QStringLiteral("<none>")).toStdString() << "\", not \"" << value.toStdString()
            << "\"";
    }
    bool shows(const QString &text) const { return accessibleTexts(pid(), usageE2ETitle).contains(text); }

    // The tray menu's saved-time row, until the window is mapped, holds the keyboard and its
    // range picker is on the bus.
    void openFromTray()
    {
        ASSERT_TRUE(chooseTrayMenuRow(*app, usageE2ESavedTimeRow));
        ASSERT_TRUE(waitUntil([&] { return !usageE2EWindow().isEmpty(); }, 10000))
            << "no \"" << usageE2ETitle.toStdString() << "\" window";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == usageE2EWindow(); }, 5000))
            << "the window did not get the keyboard";
        ASSERT_TRUE(waitUntil(
            [&] { return accessibleElementCentre(pid(), usageE2ETitle, QStringLiteral("Today")).has_value(); }, 5000))
            << "no range picker on the accessibility bus";
    }

    void hideWithEscape()
    {
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
        ASSERT_TRUE(waitUntil([&] { return usageE2EWindow().isEmpty(); }, 5000)) << "Escape left the window open";
        // The application may be handing the keyboard back in the moment its last window went;
        // a tray menu opened in that instant loses its keys to that.
        pump(500);
    }

    // The rows of the tray menu as it shows them when opened now, top to bottom: the menu is
    // opened, its last row takes the keyboard, then Escape closes it.
    QStringList trayMenuRows()
    {
        const std::optional<QRect> icon = dockedIconGeometry();
        if (!icon)
            return {};
        menuWatch->forget();
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = logCount(rebuilt);
        if (!keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()),
                QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("3") }))
            return {};
        if (!waitUntil([&] { return logCount(rebuilt) > before; }, 5000))
            return {};
        // The rebuild is logged before the menu is mapped and takes the keyboard.
        pump(300);
        keys({ QStringLiteral("key"), QStringLiteral("Up") });
        waitUntil([&] { return !menuWatch->rows().isEmpty(); }, 5000);
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        pump(500);
        return menuWatch->rows();
    }

    // Scrolls the statistics with the mouse wheel, a step at a time, `steps` steps down
    // (negative: up), calling `atEachStep` with the step before the first and after each.
    template <typename AtEachStep> void scrollStatistics(int steps, const AtEachStep &atEachStep)
    {
        const QPoint middle = windowGeometry(usageE2EWindow()).center();
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()) }));
        atEachStep(0);
        for (int step = 1; step <= std::abs(steps); ++step) {
            ASSERT_TRUE(keys({ QStringLiteral("click"), steps > 0 ? QStringLiteral("5") : QStringLiteral("4") }));
            pump(150);
            atEachStep(step);
        }
    }

    std::unique_ptr<AccessibleMenuWatch> menuWatch;

    static std::optional<QString> storedRange() { return UserDefaults(userDefaultsFile()).string(usageE2ERangeKey); }
};

// X's size hints of a window as xprop prints them.
QString usageE2ESizeHints(const QString &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_NORMAL_HINTS") });
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

} // namespace

// The saved-time row opens the window at its size over the last 7 days (no range was picked
// yet), which the row speaks of too; the window cannot be made smaller than its minimum and shows
// the figures of the fixture. "Today" is stored, the window follows at once, the tray's line then
// speaks of today, and the window opened again after Escape keeps "Today".
TEST_F(UsageStatisticsE2ETest, TheSavedTimeRowOpensTheFiguresAndThePickedRangeIsKeptByTheWindowAndTheMenu)
{
    if (setUpStopped())
        return;
    ASSERT_NO_FATAL_FAILURE(writeHistory(usageE2ERecentHistory()));
    ASSERT_NO_FATAL_FAILURE(launch());

    const QStringList rowsBefore = trayMenuRows();
    std::printf("[seen] tray menu: %s\n", qPrintable(rowsBefore.join(QStringLiteral(" | "))));
    EXPECT_TRUE(rowsBefore.contains(QStringLiteral("10m saved in last 4 days")))
        << rowsBefore.join(QStringLiteral(" | ")).toStdString();

    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const QString window = usageE2EWindow();
    EXPECT_EQ(windowGeometry(window).size(), QSize(860, 720));

    expectFigure(QStringLiteral("Total saved time"), QStringLiteral("10m"));
    expectFigure(QStringLiteral("From dictation"), QStringLiteral("2m"));
    expectFigure(QStringLiteral("From transform"), QStringLiteral("9m"));
    expectFigure(QStringLiteral("Helpers used"), QStringLiteral("4"));
    expectFigure(QStringLiteral("Active days"), QStringLiteral("3/4"));
    EXPECT_FALSE(shows(usageE2EEmptyHeadline));

    // Down through the statistics: the sections come one below the other, the transforms
    // (513 s saved) before the dictation (90 s), the assistant's after them, the overview last.
    const QStringList sections { QStringLiteral("Transform"), QStringLiteral("Dictation"), QStringLiteral("Assistant"),
        QStringLiteral("Overview") };
    // Both headings show at the top: the one higher up is the first section.
    const auto topOf = [&](const QString &heading) {
        int top = std::numeric_limits<int>::max();
        for (const QRect &rect : accessibleElementRects(pid(), usageE2ETitle, heading))
            top = std::min(top, rect.top());
        return top;
    };
    EXPECT_LT(topOf(QStringLiteral("Transform")), topOf(QStringLiteral("Dictation")));
    QMap<QString, int> firstSeenAt;
    constexpr int scrollSteps = 25;
    scrollStatistics(scrollSteps, [&](int step) {
        const QStringList texts = accessibleTexts(pid(), usageE2ETitle);
        for (const QString &section : sections) {
            if (texts.contains(section) && !firstSeenAt.contains(section))
                firstSeenAt.insert(section, step);
        }
    });
    std::printf("[seen] sections first shown at wheel steps: %s\n",
        qPrintable(QStringList(
            { QString::number(firstSeenAt.value(sections[0], -1)), QString::number(firstSeenAt.value(sections[1], -1)),
                QString::number(firstSeenAt.value(sections[2], -1)),
                QString::number(firstSeenAt.value(sections[3], -1)) })
                       .join(QLatin1Char(' '))));
    for (const QString &section : sections)
        EXPECT_TRUE(firstSeenAt.contains(section)) << "no section " << section.toStdString();
    EXPECT_EQ(firstSeenAt.value(sections[0], -1), 0) << "the transforms are not the first section";
    for (int i = 1; i < sections.size(); ++i)
        EXPECT_LE(firstSeenAt.value(sections[i - 1], -1), firstSeenAt.value(sections[i], -1))
            << sections[i - 1].toStdString() << " after " << sections[i].toStdString();
    scrollStatistics(-scrollSteps, [](int) {});

    const QString hints = usageE2ESizeHints(window);
    EXPECT_TRUE(hints.contains(QStringLiteral("minimum size: 760 by 600"))) << hints.toStdString();
    // A person dragging the window smaller stops at the minimum.
    ASSERT_TRUE(runXdotool({ QStringLiteral("windowsize"), window, QStringLiteral("500"), QStringLiteral("400") }));
    EXPECT_TRUE(waitUntil([&] { return windowGeometry(window).size() == QSize(760, 600); }, 5000))
        << "the window is " << windowGeometry(window).width() << " × " << windowGeometry(window).height();
    EXPECT_EQ(storedRange(), std::nullopt) << "a range was stored before one was picked";

    click(usageE2ETitle, QStringLiteral("Today"));
    EXPECT_TRUE(waitUntil([&] { return storedRange() == QStringLiteral("today"); }, 5000))
        << "stored: " << storedRange().value_or(QStringLiteral("<none>")).toStdString();
    expectFigure(QStringLiteral("Total saved time"), QStringLiteral("4m"));
    expectFigure(QStringLiteral("From transform"), QStringLiteral("3m"));
    expectFigure(QStringLiteral("Helpers used"), QStringLiteral("2"));
    expectFigure(QStringLiteral("Active days"), QStringLiteral("1/1"));

    ASSERT_NO_FATAL_FAILURE(hideWithEscape());
    const QStringList rowsAfter = trayMenuRows();
    std::printf("[seen] tray menu: %s\n", qPrintable(rowsAfter.join(QStringLiteral(" | "))));
    EXPECT_TRUE(rowsAfter.contains(QStringLiteral("4m saved today")))
        << rowsAfter.join(QStringLiteral(" | ")).toStdString();

    ASSERT_NO_FATAL_FAILURE(openFromTray());
    expectFigure(QStringLiteral("Helpers used"), QStringLiteral("2"));
    expectFigure(QStringLiteral("Active days"), QStringLiteral("1/1"));
    ASSERT_NO_FATAL_FAILURE(hideWithEscape());
}

// Runs only on earlier days: "Today" shows the empty state, with none of the figures, and the
// tray menu then has no saved-time line.
TEST_F(UsageStatisticsE2ETest, ARangeWithoutCompletedRunsShowsTheEmptyStateAndTheMenuDropsItsLine)
{
    if (setUpStopped())
        return;
    ASSERT_NO_FATAL_FAILURE(writeHistory(usageE2EOlderHistory()));
    ASSERT_NO_FATAL_FAILURE(launch());

    ASSERT_NO_FATAL_FAILURE(openFromTray());
    // 500 input words over the two runs: 855 s.
    expectFigure(QStringLiteral("Total saved time"), QStringLiteral("14m"));
    expectFigure(QStringLiteral("Helpers used"), QStringLiteral("2"));

    click(usageE2ETitle, QStringLiteral("Today"));
    EXPECT_TRUE(waitUntil([&] { return shows(usageE2EEmptyHeadline); }, 5000))
        << "no \"" << usageE2EEmptyHeadline.toStdString() << "\"";
    EXPECT_EQ(figure(QStringLiteral("Total saved time")), std::nullopt) << "the empty state shows a total";
    EXPECT_TRUE(waitUntil([&] { return storedRange() == QStringLiteral("today"); }, 5000));

    ASSERT_NO_FATAL_FAILURE(hideWithEscape());
    const QStringList rows = trayMenuRows();
    std::printf("[seen] tray menu: %s\n", qPrintable(rows.join(QStringLiteral(" | "))));
    ASSERT_FALSE(rows.isEmpty()) << "the tray menu's rows could not be read";
    EXPECT_FALSE(rows.join(QLatin1Char('\n')).contains(QStringLiteral(" saved ")))
        << rows.join(QStringLiteral(" | ")).toStdString();
}
