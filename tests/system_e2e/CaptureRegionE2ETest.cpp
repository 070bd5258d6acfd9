// The region overlay and the region capture on a real X server with two screens side by side
// (scripts/with-test-desktop with QUILLMOT_TEST_SCREENS), driven by xdotool from outside.
#include "platform/ApplicationActivation.h"
#include "platform/ScreenCapture.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"
#include "system/CaptureRegionController.h"
#include "system/ScreenRegionCaptureService.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

using namespace quillmot;
using quillmot::test::waitUntil;

namespace {

const QColor windowColour(30, 160, 90);

// A window of one colour, placed exactly where asked (no window manager in between).
class ColourWindow final : public QWidget {
public:
    explicit ColourWindow(QRect geometry)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(geometry);
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), windowColour); }
};

// JPEG and the X server's colour depth leave a few levels of difference.
bool near(QColor a, QColor b)
{
    // Each channel is compared on its own, so for (30, 160, 90) red may lie in 22..38, green in
    // 152..168 and blue in 82..98.
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
        && std::abs(a.blue() - b.blue()) <= 8;
}

// xdotool runs beside the event loop, never blocking it: the overlay must see every event.
std::unique_ptr<QProcess> xdotool(const QStringList &arguments)
{
    // The caller must keep the process until it has finished: destroying a running QProcess kills
    // it, and the input still to come would be lost.
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("xdotool"), arguments);
    return process;
}

bool finishedWell(QProcess &process)
{
    // The wait comes first because the exit status and code mean something only once the process
    // has ended; a run past 5 seconds counts as failed.
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, 5000)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A point of a screen, given in its own points, as the X server counts: device pixels from the
// display's corner. Qt keeps a screen's corner in device pixels and scales only what lies within.
QString devicePixel(const QScreen &screen, QPoint local, int axis)
{
    const QPoint corner = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    // With a corner at x 2560 and a ratio of 2, local x 250 gives 2560 + 500 = 3060; scaling the
    // corner as well would miss the point.
    return QString::number(axis == 0 ? corner.x() + qRound(local.x() * ratio) : corner.y() + qRound(local.y() * ratio));
}

// Both parameters are taken by value, since the coroutine may outlive the caller's frame: a test
// that gives up waiting returns, and the shared result still has somewhere to be written.
QCoro::Task<void> captureInto(
    CaptureRegionSelection selection, std::shared_ptr<std::optional<ScreenRegionCaptureResult>> result)
{
    *result = co_await ScreenRegionCaptureService::capture(std::move(selection));
}

class CaptureRegionE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp and GoogleTest leaves the test body out, so the bodies can
        // count on a controller and a second screen.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs two screens (QUILLMOT_TEST_SCREENS=\"2560x1440 1920x1080\")";
        capture = x11::createScreenCapture();
        // Either outcome drops the fixture's controller, so a test must read what it needs from it
        // before sending input that ends the selection.
        controller = std::make_shared<CaptureRegionController>(
            *capture, activation,
            [this](const CaptureRegionSelection &selection) {
                selections.append(selection);
                controller.reset();
            },
            [this] {
                ++cancels;
                controller.reset();
            });
    }

    // Up, with the keyboard and the pointer taken.
    bool beginAndWaitForGrabs()
    {
        controller->begin();
        // Input sent before both grabs are held could go to another window; false means they did
        // not come within 3 seconds.
        return waitUntil([] { return QWidget::keyboardGrabber() && QWidget::mouseGrabber(); }, 3000);
    }

    std::unique_ptr<ScreenCapture> capture;
    DesktopApplicationActivation activation;
    std::shared_ptr<CaptureRegionController> controller;
    QList<CaptureRegionSelection> selections;
    int cancels = 0;
};

} // namespace

TEST_F(CaptureRegionE2ETest, EveryScreenGetsAnOverlayAndEscapeRemovesThemAllWithOneCancel)
{
    ASSERT_TRUE(beginAndWaitForGrabs());
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QList<QWidget *> windows = controller->overlayWindows();
    ASSERT_EQ(windows.size(), screens.size());
    // A QPointer turns null when its widget is destroyed, which lets the test ask about the
    // windows after the controller has been dropped.
    QList<QPointer<QWidget>> watched;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(windows[i]->isVisible());
        EXPECT_EQ(windows[i]->screen(), screens[i]);
        EXPECT_EQ(windows[i]->geometry(), screens[i]->geometry());
        watched.append(windows[i]);
    }

    auto escape = xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return cancels > 0; }, 5000)) << "Escape did not reach the overlay";
    EXPECT_TRUE(finishedWell(*escape));
    auto again = xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(finishedWell(*again));
    // The condition is never met, so this waits the whole 200 ms and gives a late second cancel
    // time to show.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(selections.isEmpty());
    for (const QPointer<QWidget> &window : watched)
        EXPECT_TRUE(window.isNull()) << "an overlay window is left";
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(CaptureRegionE2ETest, ADragOnTheSecondScreenSelectsAndCapturesWhatItCovers)
{
    QScreen &second = *QGuiApplication::screens().at(1);
    const QPoint corner = second.geometry().topLeft();
    ColourWindow colour(QRect(corner + QPoint(200, 150), QSize(400, 300)));
    // The still must show the window: wait until the X server does.
    const QPoint inside(400 * second.devicePixelRatio(), 300 * second.devicePixelRatio());
    // Local (400, 300) is the middle of the window (200 + 400 / 2, 150 + 300 / 2), turned into
    // pixels of the grabbed image.
    ASSERT_TRUE(waitUntil([&] { return near(capture->grabScreen(second).pixelColor(inside), windowColour); }, 5000));

    ASSERT_TRUE(beginAndWaitForGrabs());
    const QPoint from(250, 200), to(550, 380);
    // One xdotool call keeps the steps in order; the stop halfway, at (400, 290), gives the
    // overlay a move with the button held before the last one.
    auto drag = xdotool({ QStringLiteral("mousemove"), devicePixel(second, from, 0), devicePixel(second, from, 1),
        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
        devicePixel(second, (from + to) / 2, 0), devicePixel(second, (from + to) / 2, 1), QStringLiteral("mousemove"),
        devicePixel(second, to, 0), devicePixel(second, to, 1), QStringLiteral("mouseup"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return !selections.isEmpty(); }, 5000)) << "the drag selected nothing";
    EXPECT_TRUE(finishedWell(*drag));
    EXPECT_EQ(cancels, 0);

    const CaptureRegionSelection selection = selections.first();
    EXPECT_EQ(selection.displayID, second.name());
    EXPECT_EQ(selection.screenFrame, second.geometry());
    // A QRect built from two corners includes both, so the far corner is one less: locally
    // 250..549 is 300 wide and 200..379 is 180 high.
    EXPECT_EQ(selection.rect, QRect(corner + from, corner + to - QPoint(1, 1))) << "global coordinates";

    auto result = std::make_shared<std::optional<ScreenRegionCaptureResult>>();
    captureInto(selection, result);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }, 5000));
    const ScreenRegionCaptureResult &captured = **result;
    // At a ratio of 2 the 300 by 180 points become 600 by 360 pixels.
    const QSize expected = QSize(300, 180) * second.devicePixelRatio();
    EXPECT_EQ(QSize(captured.pixelWidth, captured.pixelHeight), expected);
    const QImage image = QImage::fromData(captured.image.data, "JPEG");
    // Data that does not decode gives a null image, so the size must hold before any pixel is
    // read.
    ASSERT_EQ(image.size(), expected);
    for (const QPoint point : { QPoint(2, 2), QPoint(expected.width() / 2, expected.height() / 2),
             QPoint(expected.width() - 3, expected.height() - 3) })
        EXPECT_TRUE(near(image.pixelColor(point), windowColour)) << point.x() << "," << point.y();
}
