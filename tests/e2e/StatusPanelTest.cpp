// The status panel of the real binary on the test desktop: where it appears and how large, that
// the window in front keeps the keyboard, what it looks like, and that its button acts on the
// first click. Run inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "panels/StatusPanelPresentation.h"
#include "platform/HotKeyCenter.h"
#include "platform/x11/X11Platform.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"
#include "system/HotKeyManager.h"
#include "ui/ThemeColors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Waits up to ten seconds and returns standard output only. A program that cannot start gives an
// empty string, so the caller has to check the content.
QString runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Sums the three channel differences, from 0 to 765, and ignores alpha. (250, 10, 0) against (240,
// 20, 5) gives 25, just over the 3 * 8 = 24 allowed for the plate.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Blends a translucent colour onto an opaque one and returns an opaque result. White at 0.22 over
// a channel of 0.5 gives 0.22 + 0.39 = 0.61.
QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)), float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Returns the distance of the best pixel in the area, so one solid pixel inside a letter is enough
// and blended letter edges do no harm.
int closest(const QImage &image, const QRect &area, QColor color)
{
    // Above the largest possible distance of 765, so the first pixel replaces it. An empty area
    // returns 1000 and fails the callers' limits.
    int best = 1000;
    // QRect::bottom() is the last row inside the rectangle, hence "<=": an area with top 6 and
    // height 20 covers rows 6 to 25.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::min(best, distance(image.pixelColor(x, y), color));
    }
    return best;
}

class StatusPanelE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        server.setDefaultReply(
            QStringLiteral("/feed.xml"), FakeReply::raw(200, "<rss><channel/></rss>", "application/rss+xml"));
        // Long enough to look at the panel before it dismisses itself.
        writeFile(configFolder() + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 30})");
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
    }

    void TearDown() override
    {
        // Both processes are killed outright and then collected. After a skipped setup neither is
        // running and the loop does nothing.
        for (QProcess *process : { &app, &probe }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString log() const { return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log"))); }

    ::testing::AssertionResult waitForLog(const QString &text, int timeoutMs = 15000)
    {
        if (waitUntil([&] { return log().contains(text); }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not logged: " << text.toStdString() << "\n--- log:\n"
                                             << log().toStdString();
    }

    // Another application's window, in front and holding the keyboard.
    void openWindowInFront()
    {
        probe.start(QStringLiteral("xmessage"),
            { QStringLiteral("-name"), QStringLiteral("focusprobe"), QStringLiteral("-geometry"),
                QStringLiteral("+100+300"), QStringLiteral("keyboard stays here") });
        ASSERT_TRUE(probe.waitForStarted(5000));
        // --sync makes the search wait until the window exists. It may print several ids, one to a
        // line, and the first is kept for the later comparisons with the active window.
        probeWindow = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                                        QStringLiteral("focusprobe") })
                          .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(probeWindow.isEmpty());
        xdotoolOutput({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), probeWindow });
        ASSERT_EQ(xdotoolOutput({ QStringLiteral("getactivewindow") }), probeWindow);
    }

    // Returns once the process has started, without waiting for a log line, because the two tests
    // expect different outcomes and each waits for its own status title.
    void launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.url().toString());
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.url().toString() + QStringLiteral("/feed.xml"));
        app.setProcessEnvironment(environment);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
    }

    // The panel's window, once it is mapped.
    QString panelWindow()
    {
        QString id;
        waitUntil(
            [&] {
                // The name is a regular expression, and its anchors keep out windows that merely
                // contain these words. --onlyvisible leaves out a panel that exists but is not
                // mapped.
                id = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Quillmot status$") });
                return !id.isEmpty();
            },
            10000);
        // After a timeout this is empty, which the callers check before using it.
        return id.section(QLatin1Char('\n'), 0, 0);
    }

    QRect geometry(const QString &window)
    {
        const QString text = xdotoolOutput({ QStringLiteral("getwindowgeometry"), window });
        // Position and size stand on separate lines of the output, so the dot has to match line
        // breaks too. "Position: 1556,12" followed by "Geometry: 352x50" becomes QRect(1556, 12,
        // 352, 50).
        const auto match = QRegularExpression(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
            QRegularExpression::DotMatchesEverythingOption)
                               .match(text);
        // A window that is gone or unreadable gives a null rectangle. It equals no expected frame,
        // so a polling caller simply tries again.
        if (!match.hasMatch())
            return {};
        return QRect(
            match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    }

    bool panelVisible()
    {
        return !xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^Quillmot status$") })
                    .isEmpty();
    }

    void clickAt(const QPoint &point)
    {
        // The point is in screen coordinates, so callers add the panel's top left corner. Moving
        // and clicking in one call keeps the two steps together.
        xdotoolOutput({ QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    }

    // Where the panel belongs: 12 px in from the top right of the usable area, or 12 px below the
    // tray icon where it would cover it (the test desktop's tray reserves no room).
    static QPoint expectedTopLeft()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // On a usable area of 1920x1080 at the origin, x is 1920 - 352 - 12 = 1556 and y is 12. A
        // 24 px icon at (1890, 0) overlaps that, which moves y to 0 + 24 + 12 = 36 and leaves x
        // alone.
        const QPoint corner(area.x() + area.width() - 352 - 12, area.y() + 12);
        const std::optional<QRect> icon = dockedIconGeometry();
        if (icon && QRect(corner, QSize(352, 50)).intersects(*icon))
            return { corner.x(), icon->y() + icon->height() + 12 };
        return corner;
    }

    FakeOpenAIServer server;
    QProcess app;
    QProcess probe;
    QString probeWindow;
};

} // namespace

TEST_F(StatusPanelE2ETest, TheLaunchStatusShowsTopRightKeepsTheKeyboardAwayAndItsButtonDismissesIt)
{
    // Opened before the launch, so that another window already holds the keyboard when the panel
    // appears.
    openWindowInFront();
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: terminal status begin phase=success title=Setup required")));
    const QString window = panelWindow();
    ASSERT_FALSE(window.isEmpty()) << log().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: panel mapped name=status durationMs=")));
    // The icon docks a moment after the panel shows: the panel moves out of its way then.
    std::optional<QRect> icon;
    // The assignment keeps the last geometry for the overlap check below. An icon with a negative
    // y does not count as docked yet, so the wait goes on.
    ASSERT_TRUE(waitUntil([&] { return (icon = dockedIconGeometry()) && icon->y() >= 0; }, 10000))
        << "no icon in the tray";
    QRect frame;
    // The expected corner is worked out again on each try, because it changes when the icon docks.
    // `frame` keeps the last geometry read, and the samples and the click below build on it.
    EXPECT_TRUE(waitUntil([&] { return (frame = geometry(window)) == QRect(expectedTopLeft(), QSize(352, 50)); }, 5000))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_FALSE(frame.intersects(*icon)) << "the panel covers the tray icon";
    // A first start puts the setup wizard in front, holding the keyboard; the panel never takes it.
    const QString wizard = waitForSetupWizard();
    ASSERT_FALSE(wizard.isEmpty()) << "no setup wizard on a first start";
    QString active;
    EXPECT_TRUE(
        waitUntil([&] { return (active = xdotoolOutput({ QStringLiteral("getactivewindow") })) == wizard; }, 5000))
        << "the keyboard is with " << active.toStdString() << (active == window ? " (the panel)" : "");
    // Above other windows, on every desktop, outside the taskbar.
    const QString hints = runProgram(QStringLiteral("xprop"),
        { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP") });
    // 4294967295 is 0xFFFFFFFF, the _NET_WM_DESKTOP value for a window on all desktops.
    for (const char *hint : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "= 4294967295" })
        EXPECT_TRUE(hints.contains(QLatin1String(hint))) << hints.toStdString();

    // What it shows, sampled: the plate, the glyph column and the title in the success accent.
    QTest::qWait(300);
    // Grabs the screen area rather than the panel's own window, so the image holds what is really
    // displayed. Its pixel (0, 0) is the panel's top left corner.
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), 352, 50).toImage();
    const QColor plate = over(QColor::fromRgbF(1, 1, 1, 0.22f), ThemeColors::windowBackground(false));
    EXPECT_LE(distance(image.pixelColor(200, 3), plate), 3 * 8) << image.pixelColor(200, 3).name().toStdString();
    const StatusPanelPalette palette = statusPanelPalette(StatusPanelPhase::success, false);
    // The column fill may be translucent, so it is blended over the plate before the comparison.
    EXPECT_LE(distance(image.pixelColor(4, 46), over(palette.glyphColumnFill, plate)), 3 * 8)
        << image.pixelColor(4, 46).name().toStdString();
    // Text has few solid pixels, so the closest one in the title's area is taken, with a wider
    // limit of 36 instead of 24.
    EXPECT_LE(closest(image, QRect(54, 6, 150, 20), palette.title), 3 * 12);

    // One click on "Dismiss", while another application is in front, dismisses it.
    xdotoolOutput({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), probeWindow });
    ASSERT_EQ(xdotoolOutput({ QStringLiteral("getactivewindow") }), probeWindow);
    // 352 - 8 - 30 = 314 px from the left and half of the 50 px height. With the panel at (1556,
    // 12) that is a click at (1870, 37).
    clickAt(frame.topLeft() + QPoint(352 - 8 - 30, 25));
    ASSERT_TRUE(waitForLog(QStringLiteral("] status dismiss begin id=1 source=ensurePanels() phase=success"), 5000));
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
    EXPECT_TRUE(log().contains(QStringLiteral("] status dismiss hide orderOut end visible=false\n")));
    EXPECT_EQ(xdotoolOutput({ QStringLiteral("getactivewindow") }), probeWindow);
}

TEST_F(StatusPanelE2ETest, AFailedStartShowsTheTallErrorAndItsLogButtonClosesIt)
{
    // This test process holds the helpers panel's shortcut, so the application cannot start.
    const std::unique_ptr<HotKeyCenter> center = x11::createHotKeyCenter();
    // It works on `center`, so it is declared second and destroyed first. Both live until the test
    // ends, which keeps the shortcut taken during the whole launch.
    HotKeyManager other(*center);
    other.registerHotKeys({ { 4, CarbonModifier::command | CarbonModifier::shift } }, {});

    openWindowInFront();
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: terminal status begin phase=error title=Failed to start")));
    const QString window = panelWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: panel mapped name=status")));
    ASSERT_TRUE(waitUntil([&] { return dockedIconGeometry().has_value(); }, 10000)) << "no icon in the tray";
    QRect frame;
    // The error panel is 72 px tall instead of 50, with the same width and the same expected
    // corner.
    EXPECT_TRUE(waitUntil([&] { return (frame = geometry(window)) == QRect(expectedTopLeft(), QSize(352, 72)); }, 5000))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // No setup wizard is awaited in this test, so the keyboard must still be with the window
    // opened before the launch.
    EXPECT_EQ(xdotoolOutput({ QStringLiteral("getactivewindow") }), probeWindow);
    // The panel never takes the keyboard; a screen reader finds what it says on the bus.
    QStringList read;
    EXPECT_TRUE(waitUntil(
        [&] {
            // `read` keeps the last answer, so a failure can print what was found.
            read = accessibleTexts(app.processId(), QStringLiteral("Quillmot status"));
            return read.contains(QStringLiteral("Failed to start"));
        },
        5000))
        << read.join(QStringLiteral(" | ")).toStdString();

    QTest::qWait(300);
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), 352, 72).toImage();
    EXPECT_LE(closest(image, QRect(54, 4, 150, 20), statusPanelPalette(StatusPanelPhase::error, false).title), 3 * 12);

    // The same distance from the right edge as in the launch test, at half of the 72 px height.
    clickAt(frame.topLeft() + QPoint(352 - 8 - 30, 36));
    // The log button opens the Activity Log, which dismisses the status on its way.
    ASSERT_TRUE(waitForLog(
        QStringLiteral("] status dismiss begin id=1 source=openHistoryWindowSelectingEntry(_:) phase=error"), 5000));
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
    EXPECT_TRUE(waitForLog(QStringLiteral("] activity log: shown entries=1"), 5000));
}
