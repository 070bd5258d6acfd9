// The Activity Log of the real binary on the test desktop, after helper runs in a GTK field: the
// tray menu's "Open Activity Log" opens it at its size with the runs newest first under
// "Today"; the search field filters as the user types, the arrow keys move the selection and
// Escape closes the window even while the search is being edited; the search and the kind filter
// are there again on the next open; a recent-activity row of the tray menu opens the log on its
// entry; and the list pane's width, dragged past its limit, stops there and is the same after a
// relaunch. Return on Delete, pressed again and again or held, deletes no more than the entry it
// confirmed. What the window lists is read from the application's log. Run inside the test
// desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "storage/LogHistoryStore.h"
#include "storage/RunHistoryEntry.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString activityLogTitle = QStringLiteral("^Quillmot Activity Log$");
// Where things are, in the window's own coordinates (measured on the test desktop's fonts): the
// kind picker of the toolbar and two rows of its open menu.
const QPoint kindPicker(849, 29);
const QPoint allActivityRow(860, 82);
const QPoint errorsRow(860, 172);

QString activityLogWindowID()
{
    return xdotoolOutput(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), activityLogTitle })
        .section(QLatin1Char('\n'), 0, 0);
}

QRect activityLogWindowGeometry(const QString &window)
{
    const QString text = xdotoolOutput({ QStringLiteral("getwindowgeometry"), window });
    const auto position = QRegularExpression(QStringLiteral(R"(Position: (-?\d+),(-?\d+))")).match(text);
    const auto size = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))")).match(text);
    if (!position.hasMatch() || !size.hasMatch())
        return {};
    return QRect(
        position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
}

// One line the application logs for what the window lists.
struct ActivityLogListing {
    int matches = -1;
    int rows = -1;
    QString groups;
    QStringList first;
    QString selected;
    int searchLength = -1;
    QString kind;
};

std::optional<ActivityLogListing> parseActivityLogListing(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(activity log: list matches=(\d+) rows=(\d+) groups=(\S*) first=(\S*) selected=(\S+) searchLength=(\d+) )"
        R"(kind=(.*) helper=)"));
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return ActivityLogListing { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3),
        match.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts), match.captured(5), match.captured(6).toInt(),
        match.captured(7) };
}

QString upperID(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("id")).toString().toUpper();
}

class ActivityLogWindowE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier"))
            GTEST_SKIP() << "drives the menu of an XEmbed tray icon";
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        if (HasFailure() && app)
            printLogTail(app->log(), 60);
        app.reset();
    }

    void launch()
    {
        if (!app)
            app = std::make_unique<ApplicationUnderTest>(home.documents());
        app->start(server.url());
        ASSERT_TRUE(app->process().waitForStarted(10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QString text = log();
                return text.contains(QStringLiteral("registrations=helper:Fix=Super+Shift+G"))
                    && text.contains(QStringLiteral("title=Ready to Help"));
            },
            20000));
        ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("status dismiss reset")); }, 10000));
    }
    // The log of the running process: from the line that names its process id.
    QString log() const
    {
        const QString all = app->log();
        const qsizetype start = all.lastIndexOf(QStringLiteral(", pid=%1\n").arg(app->process().processId()));
        return start < 0 ? QString() : all.mid(start);
    }

    // Fix (Super+Shift+G) on `word`, selected in a GTK field; the model answers `reply`.
    void runFix(const QString &word, const FakeReply &reply)
    {
        TargetApplication field(
            { word + QStringLiteral(" end"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field.waitUntilReady());
        const qsizetype before = storedHistory(app->configFolder()).size();
        server.enqueue(QStringLiteral("/v1/responses"), reply);
        // A press soon after the last run's is taken for a bounce of the same press.
        QTest::qWait(1500);
        const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonArray history = storedHistory(app->configFolder());
                return history.size() > before
                    && history.first().toObject().value(QStringLiteral("pipelineState")).toString()
                    != QStringLiteral("processing");
            },
            20000));
        keys->waitForFinished(5000);
    }

    // Opens the tray menu and presses Return on its `downs`-th row from the top (the
    // application's header is not a row); what the window lists once it shows, none when it did
    // not show.
    std::optional<ActivityLogListing> chooseTrayRow(int downs)
    {
        // A person takes a moment after closing a window: the application goes back to being a
        // tray program meanwhile, which would close a menu opened at that instant.
        QTest::qWait(1200);
        std::optional<QRect> icon;
        if (!waitUntil(
                [&] {
                    icon = dockedIconGeometry();
                    return icon && icon->x() >= 0 && icon->y() >= 0;
                },
                15000))
            return std::nullopt;
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = log().count(rebuilt);
        const qsizetype shownBefore = log().count(QStringLiteral("activity log: shown"));
        keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y()),
            QStringLiteral("click"), QStringLiteral("3") });
        if (!waitUntil([&] { return log().count(rebuilt) > before; }, 5000))
            return std::nullopt;
        QTest::qWait(300);
        keys(repeated(QStringLiteral("Down"), downs) + QStringList { QStringLiteral("Return") });
        if (!waitUntil([&] { return log().count(QStringLiteral("activity log: shown")) > shownBefore; }, 10000)
            || !waitUntil([] { return !activityLogWindowID().isEmpty(); }, 10000))
            return std::nullopt;
        return settledListing();
    }
    // "Show All Helpers", the recent-activity rows (none is a row that cannot be chosen), then
    // "Open Activity Log".
    std::optional<ActivityLogListing> openFromTrayMenu(int recentRows) { return chooseTrayRow(2 + recentRows); }

    // The latest listing, once no other followed for a moment.
    std::optional<ActivityLogListing> settledListing()
    {
        QTest::qWait(400);
        const QStringList lines = log().split(QLatin1Char('\n'));
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (const auto listing = parseActivityLogListing(*line))
                return listing;
        }
        return std::nullopt;
    }
    // Waits until the window lists what `accept` wants; the latest listing either way.
    std::optional<ActivityLogListing> waitForListing(const std::function<bool(const ActivityLogListing &)> &accept)
    {
        std::optional<ActivityLogListing> listing;
        waitUntil(
            [&] {
                listing = settledListing();
                return listing && accept(*listing);
            },
            5000);
        return listing;
    }

    void type(const QString &text)
    {
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
    }

    // The window as it is now, beside the test program, for a person to look at.
    static void picture(const QString &window, const char *name)
    {
        QProcess::execute(QStringLiteral("import"),
            { QStringLiteral("-window"), window, testBuildPath(QLatin1String(name) + QStringLiteral(".png")) });
    }

    // The size the window opens at on this screen: all of it, or what fits below the title bar.
    QString defaultsFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf");
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

} // namespace

TEST_F(ActivityLogWindowE2ETest, TheRunsShowNewestFirstAndTheSearchFiltersMovesAndSurvivesAReopen)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(runFix(QStringLiteral("alpah"), FakeReply::responsesText(QStringLiteral("alpha"))));
    ASSERT_NO_FATAL_FAILURE(runFix(QStringLiteral("bravvo"), FakeReply::responsesText(QStringLiteral("bravo"))));
    ASSERT_NO_FATAL_FAILURE(
        runFix(QStringLiteral("charly"), FakeReply::apiError(500, QStringLiteral("The server had an error."))));
    // The failed run leaves its own entry and, recorded after it, the error's.
    QStringList ids;
    QString failed, bravo, alpha;
    for (const QJsonValue &value : storedHistory(app->configFolder())) {
        const QJsonObject entry = value.toObject();
        const QString input = entry.value(QStringLiteral("inputText")).toString();
        if (input == QStringLiteral("charly"))
            failed = upperID(entry);
        else if (input == QStringLiteral("bravvo"))
            bravo = upperID(entry);
        else if (input == QStringLiteral("alpah"))
            alpha = upperID(entry);
        else
            ids << upperID(entry);
    }
    ASSERT_EQ(ids.size(), 1) << "the failed run left no entry of its error";
    const QString error = ids.first();
    const QStringList newestFirst { error, failed, bravo, alpha };
    ASSERT_FALSE(failed.isEmpty() || bravo.isEmpty() || alpha.isEmpty());

    std::optional<ActivityLogListing> listing = openFromTrayMenu(2);
    ASSERT_TRUE(listing) << "\"Open Activity Log\" did not open the window";
    const QString window = activityLogWindowID();
    const QRect frame = activityLogWindowGeometry(window);
    // Its size, as much of it as the screen has room for with the title bar and borders on it.
    const QRect framed = framedWindowGeometry(window);
    EXPECT_TRUE(fitsTheWorkArea(window));
    EXPECT_EQ(frame.size(), QSize(1240, 860).boundedTo(workArea().size() - (framed.size() - frame.size())));
    EXPECT_EQ(listing->matches, 4);
    EXPECT_EQ(listing->groups, QStringLiteral("Today"));
    EXPECT_EQ(listing->first, newestFirst);
    EXPECT_EQ(listing->selected, error);
    picture(window, "activity-log-three-runs");

    // The search field has the keyboard from the start.
    type(QStringLiteral("bravo"));
    listing = waitForListing([](const ActivityLogListing &shown) { return shown.searchLength == 5; });
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->first, QStringList { bravo });
    EXPECT_EQ(listing->selected, bravo);
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace") });
    listing = waitForListing([](const ActivityLogListing &shown) { return shown.searchLength == 0; });
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->matches, 4);

    // Down and Up move the selection through the list.
    keys({ QStringLiteral("key"), QStringLiteral("Down") });
    listing = waitForListing([&](const ActivityLogListing &shown) { return shown.selected != bravo; });
    EXPECT_EQ(listing->selected, alpha);
    keys({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up") });
    listing = waitForListing([&](const ActivityLogListing &shown) { return shown.selected == failed; });
    EXPECT_EQ(listing->selected, failed);

    // Escape while the search is being edited closes the window; the search is there on the next
    // open, with what it matches.
    type(QStringLiteral("alp"));
    listing = waitForListing([](const ActivityLogListing &shown) { return shown.searchLength == 3; });
    EXPECT_EQ(listing->first, QStringList { alpha });
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([] { return activityLogWindowID().isEmpty(); }, 5000)) << "Escape left the window open";
    listing = openFromTrayMenu(2);
    ASSERT_TRUE(listing) << "the window did not open again";
    EXPECT_EQ(listing->searchLength, 3);
    EXPECT_EQ(listing->first, QStringList { alpha });
    EXPECT_EQ(listing->selected, alpha);

    // The kind filter, picked with the pointer, is there again on the next open too.
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace") });
    waitForListing([](const ActivityLogListing &shown) { return shown.searchLength == 0; });
    const QString reopened = activityLogWindowID();
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), reopened, QString::number(kindPicker.x()),
        QString::number(kindPicker.y()), QStringLiteral("click"), QStringLiteral("1") });
    QTest::qWait(500);
    picture(reopened, "activity-log-kind-menu");
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), reopened, QString::number(errorsRow.x()),
        QString::number(errorsRow.y()), QStringLiteral("click"), QStringLiteral("1") });
    listing = waitForListing([](const ActivityLogListing &shown) { return shown.kind == QStringLiteral("Errors"); });
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->first, (QStringList { error, failed }));
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([] { return activityLogWindowID().isEmpty(); }, 5000));
    listing = openFromTrayMenu(2);
    ASSERT_TRUE(listing) << "the window did not open again";
    EXPECT_EQ(listing->kind, QStringLiteral("Errors"));
    EXPECT_EQ(listing->first, (QStringList { error, failed }));
    const QString third = activityLogWindowID();
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), third, QString::number(kindPicker.x()),
        QString::number(kindPicker.y()), QStringLiteral("click"), QStringLiteral("1") });
    QTest::qWait(500);
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), third, QString::number(allActivityRow.x()),
        QString::number(allActivityRow.y()), QStringLiteral("click"), QStringLiteral("1") });
    listing = waitForListing([](const ActivityLogListing &shown) { return shown.matches == 4; });
    EXPECT_EQ(listing->kind, QStringLiteral("All Activity"));

    // A recent-activity row opens the log on its entry: the failed run, the second row, has no
    // answer to show.
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([] { return activityLogWindowID().isEmpty(); }, 5000));
    listing = chooseTrayRow(3);
    ASSERT_TRUE(listing) << "the recent-activity row did not open the window";
    EXPECT_EQ(listing->selected, failed);
    EXPECT_TRUE(log().contains(QStringLiteral("open history entry from menu tag=")));
}

TEST_F(ActivityLogWindowE2ETest, TheListWidthStopsAtItsLimitAndIsTheSameAfterARelaunch)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    std::optional<ActivityLogListing> listing = openFromTrayMenu(0);
    ASSERT_TRUE(listing) << "\"Open Activity Log\" did not open the window";
    ASSERT_TRUE(log().contains(QStringLiteral("activity log: shown entries=0 leftPaneWidth=360")));
    const QString window = activityLogWindowID();
    const QRect frame = activityLogWindowGeometry(window);

    // The divider, 8 wide, follows the 360 of the list; dragged to the window's far right it stops
    // where 420 are left for the detail pane.
    const QPoint divider(364, frame.height() / 2);
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(divider.x()),
        QString::number(divider.y()), QStringLiteral("mousedown"), QStringLiteral("1") });
    for (int x = divider.x(); x <= frame.width() + 200; x += 60) {
        keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
            QString::number(divider.y()) });
        QTest::qWait(15);
    }
    keys({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const double limit = frame.width() - 420;
    ASSERT_TRUE(waitUntil(
        [&] {
            UserDefaults defaults(defaultsFile());
            return defaults.number(QStringLiteral("Quillmot.ActivityLog.LeftPaneWidth")) == limit;
        },
        5000))
        << "the stored width is "
        << UserDefaults(defaultsFile())
               .text(QStringLiteral("Quillmot.ActivityLog.LeftPaneWidth"))
               .value_or("none")
               .toStdString();

    app->stop();
    ASSERT_NO_FATAL_FAILURE(launch());
    listing = openFromTrayMenu(0);
    ASSERT_TRUE(listing) << "the window did not open after the relaunch";
    EXPECT_TRUE(log().contains(QStringLiteral("activity log: shown entries=0 leftPaneWidth=%1").arg(limit)))
        << log().toStdString();
}

// Delete asks for a second press; a Return held on it arms it once, and its repeats delete nothing.
// Confirmed, it deletes its entry and the keyboard goes to the entry the list selects in its place
// (where Return only selects), so Return pressed again and again after it deletes nothing more. Six
// failed runs of Fix, in the history the application finds at launch.
TEST_F(ActivityLogWindowE2ETest, ReturnHeldOrPressedAgainOnDeleteDeletesOnlyTheEntryItConfirmed)
{
    // The desktop repeats a held key, as a person's does.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("on") }), 0);
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    QList<RunHistoryEntry> seeded;
    for (const char *word : { "one", "two", "three", "four", "five", "six" }) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (seeded.size() + 1));
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::failed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = QStringLiteral("word %1").arg(QLatin1String(word));
        entry.prompt = QStringLiteral("Fix it.");
        seeded << entry;
    }
    LogHistoryStore(app->configFolder()).save(seeded);
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto stored = [&] { return storedHistory(app->configFolder()).size(); };
    ASSERT_EQ(stored(), 6);

    // From the bottom: Quit, Settings, Feedback, Generate Prompt, Prompt Sandbox, Open Activity Log
    // (failed runs save no time, so the menu has no row for it).
    ASSERT_TRUE(chooseTrayMenuRow(*app, 6));
    ASSERT_TRUE(waitUntil([] { return !activityLogWindowID().isEmpty(); }, 15000)) << "the Activity Log did not open";
    const QString title = QStringLiteral("Quillmot Activity Log");
    const auto focused
        = [&] { return accessibleFocusedName(app->process().processId(), title).value_or(QStringLiteral("(none)")); };
    const auto tabToDelete = [&] {
        for (int tab = 0; tab < 30; ++tab) {
            if (focused() == QStringLiteral("Delete"))
                return true;
            keys({ QStringLiteral("key"), QStringLiteral("Tab") });
            waitUntil([&] { return focused() == QStringLiteral("Delete"); }, 400);
        }
        return false;
    };
    const auto listed = [&] {
        const std::optional<ActivityLogListing> listing = settledListing();
        return listing ? listing->matches : -1;
    };

    // Two presses: the second confirms; the keyboard leaves Delete for the list, and five more
    // Returns, 0.45 s apart as a person's, delete nothing.
    ASSERT_TRUE(tabToDelete()) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45"),
        QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return stored() == 5; }, 5000))
        << "two presses on Delete left " << stored() << " entries";
    ASSERT_TRUE(waitUntil(
        [&] { return focused() != QStringLiteral("(none)") && !focused().startsWith(QStringLiteral("Delete")); }, 3000))
        << "the keyboard is on " << focused().toStdString() << " after the delete";
    std::printf("[seen] the keyboard after the delete: %s\n", qPrintable(focused()));
    for (int press = 0; press < 5; ++press)
        ASSERT_TRUE(
            keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45") }));
    QTest::qWait(800);
    EXPECT_EQ(stored(), 5) << "Return after the delete deleted again";
    EXPECT_EQ(listed(), 5);

    // Held 1.5 s on the next entry's Delete: the first press arms it; none of the repeats confirms.
    ASSERT_TRUE(tabToDelete()) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("keydown"), QStringLiteral("Return"), QStringLiteral("sleep"),
        QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("Return") }));
    QTest::qWait(1000);
    EXPECT_GE(stored(), 4) << "a held Return deleted entry after entry";
    EXPECT_GE(listed(), 4);
}
