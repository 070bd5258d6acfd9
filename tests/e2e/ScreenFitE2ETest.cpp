// Every window the tray menu opens, and the setup wizard a new user meets, fits a 1280 x 800 screen
// at a scale factor of 2 (a desktop of 640 x 400 points): the window with the title bar and
// borders the window manager drew around it lies within the screen's work area, so it can be
// moved and closed; Settings and the Prompt Sandbox lay their rows and columns out at the window's
// width there, so nothing of them waits beyond its right edge. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowClosing.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Whether the window lies within the work area once the window manager framed it and it settled
// where it goes.
::testing::AssertionResult settledWithinTheWorkArea(const QString &window)
{
    QRect last;
    waitUntil(
        [&] {
            pump(200);
            return std::exchange(last, framedWindowGeometry(window)) == last;
        },
        5000);
    return fitsTheWorkArea(window);
}

// Whether every showing element of each name lies across the window within its left and right
// edges: seen without scrolling sideways.
::testing::AssertionResult withinTheWidthOf(
    qint64 pid, const QString &window, const QString &title, const QStringList &names)
{
    // The window as the bus tells it, in the same units as its elements.
    QRect frame;
    waitUntil(
        [&] {
            frame = accessibleElementRects(pid, title, title).value(0);
            return !frame.isEmpty();
        },
        5000);
    if (frame.isEmpty())
        return ::testing::AssertionFailure() << "the window " << window.toStdString() << " is not on the bus";
    for (const QString &name : names) {
        // The window reaches the bus a moment after it maps.
        QList<QRect> rects;
        waitUntil(
            [&] {
                rects = accessibleElementRects(pid, title, name);
                return !rects.isEmpty();
            },
            5000);
        if (rects.isEmpty())
            return ::testing::AssertionFailure()
                << "no element named " << name.toStdString()
                << " in: " << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
        for (const QRect &rect : rects) {
            if (rect.left() < frame.left() || rect.right() > frame.right())
                return ::testing::AssertionFailure()
                    << name.toStdString() << " lies at x " << rect.left() << ".." << rect.right()
                    << ", beyond the window's " << frame.left() << ".." << frame.right();
        }
    }
    return ::testing::AssertionSuccess();
}

class ScreenFitE2ETest : public WindowE2ETest {
protected:
    ScreenFitE2ETest()
        : WindowE2ETest(QStringLiteral("Quillmot Settings"))
    {
        // The application started by the test inherits it; this process is drawn at its own scale.
        qputenv("QT_SCALE_FACTOR", "2");
    }
    ~ScreenFitE2ETest() override { qunsetenv("QT_SCALE_FACTOR"); }
};

TEST_F(ScreenFitE2ETest, EveryWindowOfTheTrayMenuFitsASmallScreenAtScaleTwo)
{
    launch(QStringLiteral("status dismiss reset"));

    // The menu then has the run's row and the saved time, which opens the usage statistics.
    ASSERT_NO_FATAL_FAILURE(finishOneFixRunOnALongSelection());

    const struct {
        const char *row;
        int fromBottom;
        QString name;
        // What lies at the right of the window when it has room: it must be seen without
        // scrolling sideways.
        QStringList rightmost = {};
    } windowRows[] = {
        { "Show All Helpers", 9, QStringLiteral("^Quillmot helpers$") },
        { "the recent run", 8, QStringLiteral("^Quillmot Result - .*fix") },
        { "Open Activity Log", 7, QStringLiteral("^Quillmot Activity Log$") },
        { "Prompt Sandbox", 6, QStringLiteral("^Quillmot Prompt Sandbox$"),
            { QStringLiteral("Run"), QStringLiteral("Copy Result") } },
        { "Generate Prompt", 5, QStringLiteral("^Generate Prompt$") },
        { "the saved time", 4, QStringLiteral("^Quillmot Usage Statistics$") },
        { "Settings", 2, QStringLiteral("^Quillmot Settings$"),
            { QStringLiteral("Verify API Key"), QStringLiteral("OpenAI Text Model"),
                QStringLiteral("OpenAI Speech-to-Text Model") } },
    };
    for (const auto &row : windowRows) {
        SCOPED_TRACE(row.row);
        ASSERT_TRUE(chooseTrayMenuRow(*app, row.fromBottom));
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = visibleWindowsNamed(row.name).value(0);
                return !window.isEmpty();
            },
            15000))
            << "no window named " << row.name.toStdString();
        EXPECT_TRUE(settledWithinTheWorkArea(window));
        if (!row.rightmost.isEmpty()) {
            // The title without the pattern's anchors.
            const QString title = row.name.mid(1, row.name.size() - 2);
            EXPECT_TRUE(withinTheWidthOf(pid(), window, title, row.rightmost));
        }
        ASSERT_NO_FATAL_FAILURE(closeWindowAsAPerson(row.name));
    }
}

// A new user's first start, in a home where nothing was set up yet.
class ScreenFitFirstStartE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
        qputenv("QT_SCALE_FACTOR", "2");
    }
    void TearDown() override
    {
        qunsetenv("QT_SCALE_FACTOR");
        if (HasFailure() && app)
            printLogTail(app->log(), 80);
        app.reset();
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

TEST_F(ScreenFitFirstStartE2ETest, TheSetupWizardFitsASmallScreenAtScaleTwo)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
    app->start(server.url());
    const QString window = waitForSetupWizard(20000);
    ASSERT_FALSE(window.isEmpty()) << "no setup wizard";
    EXPECT_TRUE(settledWithinTheWorkArea(window));
}

} // namespace
