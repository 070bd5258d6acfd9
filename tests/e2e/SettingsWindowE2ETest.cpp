// The Settings window of the real binary on the test desktop: the tray menu's "Settings" row
// opens it at its fixed size, and once open it reports what it cost. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/ApplicationUnderTest.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// xdotool's answer (window ids, geometry).
QString xdotoolOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindowNamed(const QString &pattern)
{
    return xdotoolOutput(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .section(QLatin1Char('\n'), 0, 0);
}

QSize windowSize(const QString &window)
{
    const auto match = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))"))
                           .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), window }));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

class SettingsWindowE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
        app = std::make_unique<ApplicationUnderTest>(home.documents());
    }
    void TearDown() override
    {
        if (HasFailure() && app)
            printLogTail(app->log(), 30);
        app.reset();
    }

    // Opens the tray icon's menu and waits until it shows.
    void openTrayMenu()
    {
        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntil(
            [&] {
                icon = dockedIconGeometry();
                return icon && icon->x() >= 0 && icon->y() >= 0;
            },
            15000));
        const int menusBefore = int(app->log().count(QStringLiteral("perf: status menu rebuild end")));
        const QPoint centre = icon->center();
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
            QStringLiteral("click"), QStringLiteral("3") }));
        ASSERT_TRUE(waitUntil(
            [&] { return app->log().count(QStringLiteral("perf: status menu rebuild end")) > menusBefore; }, 5000))
            << "the menu did not open";
        QTest::qWait(300);
    }

    QString waitForSettingsWindow()
    {
        QString window;
        waitUntil(
            [&] {
                window = visibleWindowNamed(QStringLiteral("^Quillmot Settings$"));
                return !window.isEmpty();
            },
            10000);
        return window;
    }

    // A click at a point of a window's content.
    static bool clickAt(const QString &window, QPoint point)
    {
        return keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
            QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1") });
    }

    QJsonObject savedWindowHotkey(const QString &target) const
    {
        const QJsonObject document
            = QJsonDocument::fromJson(readFile(app->configFolder() + QStringLiteral("/settings.json"))).object();
        return document.value(QStringLiteral("windowHotkeys")).toObject().value(target).toObject();
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

// Where things are in the Settings window's content, for a click. The sidebar lists the sections
// in page order, one row every 34 points from 26; once the sidebar has scrolled the page to the
// Hotkeys section, its first row's field sits at the right edge of the card.
constexpr int hotkeysSidebarRow = 1;
const QPoint hotkeysSidebarRowCentre(88, 26 + 34 * hotkeysSidebarRow);
const QPoint helpersPanelFieldCentre(695, 111);

} // namespace

TEST_F(SettingsWindowE2ETest, TheTrayRowOpensSettingsAtItsSizeAndEscapeClosesIt)
{
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty()) << "made at launch";

    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = dockedIconGeometry();
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000));
    const QPoint centre = icon->center();
    xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("3") });
    ASSERT_TRUE(waitUntil([&] { return app->log().count(QStringLiteral("perf: status menu rebuild end")) >= 2; }, 5000))
        << "the menu did not open";
    QTest::qWait(300);
    // "Settings" is the row above the separator over "Quit Quillmot".
    xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });

    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            window = visibleWindowNamed(QStringLiteral("^Quillmot Settings$"));
            return !window.isEmpty();
        },
        10000));
    EXPECT_EQ(windowSize(window), QSize(840, 740));
    // For a look at it after the run.
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, QStringLiteral(QUILLMOT_TEST_BINARY_DIR "/settings-window.png") });
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("perf: window shown name=Quillmot.SettingsWindow")); }, 5000));

    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty(); }, 5000))
        << "Escape did not close it";
}

// Ctrl+, is the menu's key for Settings: it acts in the open tray menu and in the app's windows.
TEST_F(SettingsWindowE2ETest, CtrlCommaOpensSettingsFromTheTrayMenuAndFromItsOwnWindow)
{
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    openTrayMenu();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    const QString window = waitForSettingsWindow();
    ASSERT_FALSE(window.isEmpty()) << "Ctrl+, in the menu did not open Settings";
    EXPECT_TRUE(app->log().contains(QStringLiteral("settings: open requested target=openAI existingController=false")));
    EXPECT_TRUE(app->log().contains(QStringLiteral("settings: scroll target requested target=openAI")));

    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return app->log().contains(
                QStringLiteral("settings: open requested target=openAI existingController=true"));
        },
        5000))
        << "Ctrl+, in the Settings window did not reach the command";
}

// A window shortcut recorded with the keyboard: a helper's registered shortcut pressed while the
// field records runs nothing and names its owner, Escape ends the recording without closing the
// window, and Ctrl+Alt+A recorded for the helpers panel is saved and then opens the panel.
TEST_F(SettingsWindowE2ETest, ARecordedWindowShortcutIsSavedAndOpensItsWindow)
{
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    openTrayMenu();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    const QString window = waitForSettingsWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(clickAt(window, hotkeysSidebarRowCentre));
    QTest::qWait(400);

    // Fix's Super+Shift+G, pressed while the field records.
    ASSERT_TRUE(clickAt(window, helpersPanelFieldCentre));
    QTest::qWait(200);
    ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g"))));
    EXPECT_TRUE(waitUntil(
        [&] {
            return app->log().contains(
                QStringLiteral("hotkey recorder blocked by existing registration; shown duplicate shortcut banner "
                               "owner=Fix"));
        },
        5000));
    EXPECT_FALSE(app->log().contains(QStringLiteral("hotkey pressed: registrationID=")));
    EXPECT_FALSE(app->log().contains(QStringLiteral("window hotkey save begin")));

    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    QTest::qWait(500);
    EXPECT_FALSE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty())
        << "Escape that ended the recording closed the window";
    EXPECT_FALSE(app->log().contains(QStringLiteral("window hotkey save begin")));

    // Ctrl+Alt+A as a person types it: modifiers first, the letter let go first.
    ASSERT_TRUE(clickAt(window, helpersPanelFieldCentre));
    QTest::qWait(200);
    ASSERT_TRUE(keys({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"),
        QStringLiteral("0.02"), QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("sleep"),
        QStringLiteral("0.02"), QStringLiteral("keydown"), QStringLiteral("a"), QStringLiteral("sleep"),
        QStringLiteral("0.06"), QStringLiteral("keyup"), QStringLiteral("a"), QStringLiteral("keyup"),
        QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("ctrl") }));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: window hotkey save end")); }, 5000))
        << "nothing was saved";
    const QJsonObject saved = savedWindowHotkey(QStringLiteral("helpersPanel"));
    EXPECT_EQ(saved.value(QStringLiteral("key")).toString(), QStringLiteral("a"));
    EXPECT_EQ(saved.value(QStringLiteral("modifiers")).toArray(),
        (QJsonArray { QStringLiteral("option"), QStringLiteral("control") }));
    EXPECT_TRUE(saved.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(app->log().count(QStringLiteral("settings: window hotkey save begin")), 1);

    ASSERT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("window:helpersPanel=Alt+Ctrl+A")); }, 5000))
        << "the new shortcut was not registered";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+alt+a") }));
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("helpers panel show request: visibleBefore=false")); }, 5000))
        << "the recorded shortcut did not open the helpers panel";
}
