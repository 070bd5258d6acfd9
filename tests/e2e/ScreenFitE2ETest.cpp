// Every window the tray menu opens, and the setup wizard a new user meets, fits a 1280 x 800 screen
// at a scale factor of 2 (a desktop of 640 x 400 points): the window with the title bar and
// borders the window manager drew around it lies within the screen's work area, so it can be
// moved and closed; Settings, the Prompt Sandbox and the Activity Log lay their rows and columns
// out at the window's width there, so nothing of them waits beyond its right edge, and every stop
// Tab gives the focus to lies inside the window, where its ring shows. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowClosing.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The window's own area as the bus tells it, in the same units as its elements; empty while the
// window is not on the bus.
QRect accessibleWindowRect(qint64 pid, const QString &title)
{
    QRect frame;
    waitUntil(
        [&] {
            frame = accessibleElementRects(pid, title, title).value(0);
            return !frame.isEmpty();
        },
        5000);
    return frame;
}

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
    const QRect frame = accessibleWindowRect(pid, title);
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

// The window's content as the screen shows it, in its pixels; null when it cannot be grabbed.
QImage windowPicture(const QString &window)
{
    const QString file = QDir::temp().filePath(QStringLiteral("quillmot-screen-fit-%1.png").arg(window));
    if (QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), window, file }) != 0)
        return {};
    QImage picture(file);
    QFile::remove(file);
    return picture;
}

// Whether the window's top or bottom edge cuts the frame or ring drawn round a control whose bus
// extents are `control` (in the units of `frame`, the window's). The bus's extents of a text area
// are those of its text, not of the frame round it: a field whose frame the window's edge cuts
// still lies inside the window there. Its frame's (or ring's) sides then run on to that edge: a
// line down the picture crosses the edge's row near both the left and the right of the control,
// which reaches to within a frame's padding of that edge. A control taller than the window fills
// it, cut at both edges.
bool frameCutByTheEdge(const QImage &picture, const QRect &frame, const QRect &control)
{
    const double scale = double(picture.width()) / frame.width();
    const int padding = 24; // wider than any field's frame round its text, in the window's units
    const int slack = int(padding * scale);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12;
    };
    // A line down the picture at (x, y) all along the control, from the edge's row to the control's
    // far end (`rows` of it): the side of its frame, not of another control's below it.
    const auto lineDownAt = [&](int x, int y, int inward, int rows) {
        const QRgb colour = picture.pixel(x, y);
        if (x < 3 || x + 3 >= picture.width() || near(picture.pixel(x - 3, y), colour)
            || near(picture.pixel(x + 3, y), colour))
            return false;
        for (int step = 1; step <= rows; ++step)
            if (!near(picture.pixel(x, y + inward * step), colour))
                return false;
        return true;
    };
    const auto sideCrosses = [&](int y, int inward, int side) {
        const int farEnd = int(((inward > 0 ? control.bottom() : control.top()) - frame.top()) * scale);
        const int rows = std::clamp(std::abs(farEnd - y), 6, picture.height() - 1);
        const int at = int((side - frame.left()) * scale);
        for (int x = std::max(3, at - slack); x <= std::min(picture.width() - 4, at + slack); ++x)
            if (lineDownAt(x, y, inward, rows))
                return true;
        return false;
    };
    // The control ends at the edge or a frame's padding inside it; one that runs on well beyond it
    // (the text of a long field, scrolled in its frame) is told by the rows above.
    const auto reachesWithin = [&](int distance) { return distance > -4 && distance < padding; };
    const auto cut = [&](int y, int inward, bool reaches) {
        return reaches && sideCrosses(y, inward, control.left()) && sideCrosses(y, inward, control.right());
    };
    const bool top = cut(0, 1, reachesWithin(control.top() - frame.top()));
    const bool bottom = cut(picture.height() - 1, -1, reachesWithin(frame.bottom() - control.bottom()));
    return top != bottom;
}

// Tab from where the window put the focus, round its whole chain: every stop the focus reaches lies
// across the window within its left and right edges, and within its top and bottom (a stop taller
// than the window fills it), so the ring shows where the person looks. `reached` gets the name of
// each stop, in Tab's order.
::testing::AssertionResult everyTabStopWithin(
    qint64 pid, const QString &window, const QString &title, QStringList &reached)
{
    const QRect frame = accessibleWindowRect(pid, title);
    if (frame.isEmpty())
        return ::testing::AssertionFailure() << "the window " << title.toStdString() << " is not on the bus";
    QList<std::pair<QString, QRect>> stops;
    QStringList faults;
    for (int tab = 0; tab < 80; ++tab) {
        const std::optional<std::pair<QString, QRect>> before
            = stops.isEmpty() ? std::nullopt : std::optional(stops.last());
        if (!keys({ QStringLiteral("key"), QStringLiteral("Tab") }))
            return ::testing::AssertionFailure() << "xdotool did not press Tab";
        // The bus hears of the new focus, and of the view scrolled to it, a moment later.
        std::optional<AccessibleFocus> focus;
        waitUntil(
            [&] {
                focus = accessibleFocusedElement(pid, title);
                return focus && (!before || std::pair { focus->name, focus->rect } != *before);
            },
            3000);
        // A stop wholly beyond the window's edge is no showing element: the focus is nowhere seen.
        if (!focus)
            return ::testing::AssertionFailure()
                << "after " << tab + 1 << " Tabs nothing shown in the window has the focus; reached: "
                << reached.join(QStringLiteral(" | ")).toStdString()
                << "; outside the window: " << faults.join(QStringLiteral("; ")).toStdString();
        pump(150);
        if (const std::optional<AccessibleFocus> settled = accessibleFocusedElement(pid, title))
            focus = settled;
        const std::pair stop { focus->name, focus->rect };
        // Round the chain once: a stop reached before comes again (or a lone stop stays).
        if (stops.contains(stop))
            break;
        stops << stop;
        reached << focus->name;
        const QRect &at = focus->rect;
        const QRect seen = at & frame;
        const bool across = at.left() >= frame.left() && at.right() <= frame.right();
        const bool upDown = !seen.isEmpty() && seen.height() >= std::min(at.height(), frame.height());
        if (at.isEmpty() || !across || !upDown)
            faults << QStringLiteral("\"%1\" at x %2..%3, y %4..%5")
                          .arg(focus->name)
                          .arg(at.left())
                          .arg(at.right())
                          .arg(at.top())
                          .arg(at.bottom());
        // Its frame and ring, as drawn: cut by the window's top or bottom edge, they show there.
        const QImage picture = windowPicture(window);
        if (picture.isNull())
            return ::testing::AssertionFailure() << "the window " << window.toStdString() << " could not be grabbed";
        if (frameCutByTheEdge(picture, frame, at)) {
            const QString file = testBuildPath(QStringLiteral("screen-fit-cut-frame-%1.png").arg(stops.size()));
            picture.save(file);
            faults << QStringLiteral("\"%1\" has its frame cut by the window's edge (see %2)").arg(focus->name, file);
        }
    }
    if (!faults.isEmpty())
        return ::testing::AssertionFailure()
            << faults.size() << " of " << stops.size() << " Tab stops lie outside the window's " << frame.left() << ".."
            << frame.right() << ", " << frame.top() << ".." << frame.bottom() << ": "
            << faults.join(QStringLiteral("; ")).toStdString();
    return ::testing::AssertionSuccess() << stops.size() << " Tab stops within the window";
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
        // Walked with Tab: every stop lies inside the window, these among them. The helpers panel
        // is not: Tab there runs the highlighted helper.
        bool tabbed = true;
        QStringList mustReach = {};
    } windowRows[] = {
        { "Show All Helpers", 9, QStringLiteral("^Quillmot helpers$"), {}, false },
        { "the recent run", 8, QStringLiteral("^Quillmot Result - .*fix") },
        // The run's entry is selected: its source, prompt and result with their buttons show (the
        // result below the fold, scrolled to when Tab reaches it).
        { "Open Activity Log", 7, QStringLiteral("^Quillmot Activity Log$"),
            { QStringLiteral("Copy Source"), QStringLiteral("Run Prompt"), QStringLiteral("Delete"),
                QStringLiteral("Copy Prompt") },
            true,
            { QStringLiteral("Search"), QStringLiteral("Copy Source"), QStringLiteral("Run Prompt"),
                QStringLiteral("Delete"), QStringLiteral("Source"), QStringLiteral("Prompt"), QStringLiteral("Result"),
                QStringLiteral("Copy Result"), QStringLiteral("Open Settings") } },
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
        // The window's title and process as the bus knows them (the result viewer runs apart).
        const QString title = xdotoolOutput({ QStringLiteral("getwindowname"), window }).trimmed();
        const qint64 owner = xdotoolOutput({ QStringLiteral("getwindowpid"), window }).toLongLong();
        if (!row.rightmost.isEmpty())
            EXPECT_TRUE(withinTheWidthOf(owner, window, title, row.rightmost));
        if (row.tabbed) {
            QStringList reached;
            EXPECT_TRUE(everyTabStopWithin(owner, window, title, reached));
            for (const QString &name : row.mustReach)
                EXPECT_TRUE(reached.contains(name))
                    << name.toStdString()
                    << " not reached by Tab: " << reached.join(QStringLiteral(" | ")).toStdString();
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
