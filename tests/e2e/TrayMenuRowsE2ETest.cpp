// Every row of the tray menu of the real binary on the test desktop, chosen as a person chooses
// it, leads somewhere real: each window row maps its window, "Feedback" hands a mail link to the
// desktop's opener, and "Quit Quillmot" ends the process cleanly. The home has one finished run,
// so the menu shows it among the recent activity and a saved-time row. As runs add rows, the
// separators keep showing no words. Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/UrlOpenerStandIn.h"
#include "e2e/support/WindowClosing.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The tray menu as a screen reader finds it when opened now, as `watch`
// (AccessibleMenuWatch::rowsAndSeparators) tells it once the menu's last row has the keyboard;
// Escape then closes it. Empty when the menu did not open.
QStringList trayMenuRowsAndSeparators(const AppProcess &app, AccessibleMenuWatch &watch)
{
    const std::optional<QRect> icon = dockedIconGeometry();
    if (!icon)
        return {};
    watch.forget();
    const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
    const qsizetype before = app.logSinceStart().count(rebuilt);
    if (!keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y()),
            QStringLiteral("click"), QStringLiteral("3") }))
        return {};
    if (!waitUntil([&] { return app.logSinceStart().count(rebuilt) > before; }, 5000))
        return {};
    // The rebuild is logged before the menu is mapped and takes the keyboard.
    pump(300);
    keys({ QStringLiteral("key"), QStringLiteral("Up") });
    waitUntil([&] { return !watch.rowsAndSeparators().isEmpty(); }, 5000);
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    pump(500);
    return watch.rowsAndSeparators();
}

class TrayMenuRowsE2ETest : public WindowE2ETest {
protected:
    TrayMenuRowsE2ETest()
        : WindowE2ETest(QStringLiteral("Quillmot Settings"))
    {
    }
};

TEST_F(TrayMenuRowsE2ETest, EveryRowOpensItsWindowOrActsAndQuitEndsTheProcess)
{
    const UrlOpenerStandIn opener(*app);
    launch(QStringLiteral("status dismiss reset"));

    // A recent-activity row, and time saved today.
    ASSERT_NO_FATAL_FAILURE(finishOneFixRunOnALongSelection());

    // From the bottom: Quit, Settings, Feedback, the saved time, Generate Prompt, Prompt
    // Sandbox, Open Activity Log, the run, Show All Helpers (headers cannot be chosen). The run's
    // row opens its answer in the result window.
    struct WindowRow {
        const char *row;
        int fromBottom;
        QString name;
    };
    const WindowRow windowRows[] = {
        { "Show All Helpers", 9, QStringLiteral("^Quillmot helpers$") },
        { "the recent run", 8, QStringLiteral("^Quillmot Result - .*fix") },
        { "Open Activity Log", 7, QStringLiteral("^Quillmot Activity Log$") },
        { "Prompt Sandbox", 6, QStringLiteral("^Quillmot Prompt Sandbox$") },
        { "Generate Prompt", 5, QStringLiteral("^Generate Prompt$") },
        { "the saved time", 4, QStringLiteral("^Quillmot Usage Statistics$") },
        { "Settings", 2, QStringLiteral("^Quillmot Settings$") },
    };
    for (const WindowRow &row : windowRows) {
        SCOPED_TRACE(row.row);
        ASSERT_TRUE(chooseTrayMenuRow(*app, row.fromBottom));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(row.name).isEmpty(); }, 15000))
            << "no window named " << row.name.toStdString();
        ASSERT_NO_FATAL_FAILURE(closeWindowAsAPerson(row.name));
    }

    // "Feedback": a mail link to the desktop's opener, with the subject filled in.
    ASSERT_TRUE(chooseTrayMenuRow(*app, 3));
    ASSERT_TRUE(waitUntil([&] { return !opener.links().isEmpty(); }, 5000)) << "no link was opened";
    const QUrl feedback = opener.links().constFirst();
    EXPECT_EQ(feedback.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(QUrlQuery(feedback).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Quillmot Feedback"));
    pump(1200);

    // "Quit Quillmot" ends it, cleanly.
    ASSERT_TRUE(chooseTrayMenuRow(*app, 1));
    // A quick quit may already be over while the menu's click was being waited on: waitForFinished
    // answers false for a process that has ended.
    ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 10000))
        << "the process did not end";
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_EQ(opener.links().size(), 1);
}

// The rows shift as each run adds one under Activity: the menu keeps its rows' actions in their
// places, so a separator may stand where a row stood before. It shows none of that row's words
// (a screen reader names it as the menu draws it).
TEST_F(TrayMenuRowsE2ETest, SeparatorsShowNoWordsOfTheRowsBeforeThemAsRunsAreAdded)
{
    launch(QStringLiteral("status dismiss reset"));
    AccessibleMenuWatch watch(pid());
    const QStringList before = trayMenuRowsAndSeparators(*app, watch);
    ASSERT_TRUE(before.contains(QStringLiteral("No recent activity"))) << before.join(u" | ").toStdString();

    for (int runs = 1; runs <= 2; ++runs) {
        SCOPED_TRACE(runs);
        ASSERT_NO_FATAL_FAILURE(finishOneFixRunOnALongSelection());
        const QStringList shown = trayMenuRowsAndSeparators(*app, watch);
        const qsizetype activity = shown.indexOf(QStringLiteral("ACTIVITY"));
        const qsizetype openLog = shown.indexOf(QStringLiteral("Open Activity Log"));
        ASSERT_TRUE(activity >= 0 && openLog > activity) << shown.join(u" | ").toStdString();
        EXPECT_EQ(openLog - activity - 1, runs) << shown.join(u" | ").toStdString();
        EXPECT_EQ(shown.count(QStringLiteral("[separator]")), 4) << shown.join(u" | ").toStdString();
        for (const QString &row : shown)
            EXPECT_FALSE(row.startsWith(QStringLiteral("[separator] "))) << row.toStdString();
    }
}

} // namespace
