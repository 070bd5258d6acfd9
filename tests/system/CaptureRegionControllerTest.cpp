/*
 * Drives a capture region controller with synthetic mouse and key events and checks what it
 * reports, how it changes the activation policy, and when its overlay windows go away. A fixture
 * holds a fake screen grabber, a real activation object and the controller, whose two callbacks
 * record a selection or a cancel and then drop the fixture's reference. Events are sent
 * synchronously, so a result can be checked right after the gesture. Closed windows are deleted
 * later, so tests that check for their deletion must flush those deletes first.
 */
#include "system/CaptureRegionController.h"
#include "QtGeometryPrinters.h"
#include "platform/ApplicationActivation.h"
#include "support/platform/FakeScreenCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

using namespace quillmot;
using quillmot::test::FakeScreenCapture;

namespace {

// The owner as the capture workflow is: it holds the controller until a callback runs, and lets
// go of it inside the callback.
class CaptureRegionControllerTest : public ::testing::Test {
protected:
    // The controller works on this object and on activation, so tests can change them after
    // construction and read them back. Both are declared before the controller and therefore
    // destroyed after it.
    FakeScreenCapture screens;
    DesktopApplicationActivation activation;
    std::shared_ptr<CaptureRegionController> controller;
    QList<CaptureRegionSelection> selections;
    int cancels = 0;

    void SetUp() override { makeController(); }

    void makeController()
    {
        controller = std::make_shared<CaptureRegionController>(
            screens, activation,
            [this](const CaptureRegionSelection &selection) {
                selections.append(selection);
                // Runs inside the controller's own call. Unless a test holds a copy of the
                // pointer, controller is null once the gesture returns, so later checks must not
                // go through it.
                controller.reset();
            },
            [this] {
                ++cancels;
                controller.reset();
            });
    }

    // No event loop runs between test steps, so deleteLater() requests would stay queued. A null
    // receiver flushes them for all objects.
    static void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static void mouse(QWidget *window, QEvent::Type type, QPointF local)
    {
        // Qt reports the buttons still held after the event: none on release, the left one during
        // press and move.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The global position is the local one plus the window's corner, so it stays right on a
        // screen whose origin isn't (0, 0).
        QMouseEvent event(
            type, local, local + QPointF(window->geometry().topLeft()), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }

    static void drag(QWidget *window, QPointF from, QPointF to)
    {
        mouse(window, QEvent::MouseButtonPress, from);
        mouse(window, QEvent::MouseMove, to);
        mouse(window, QEvent::MouseButtonRelease, to);
    }

    static void key(QWidget *window, QEvent::Type type, int key, bool autoRepeat = false)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window, &event);
    }
};

} // namespace

TEST_F(CaptureRegionControllerTest, EveryScreenGetsAnOverlayUntilEscapeCancelsOnce)
{
    // The starting policy must be accessory, or the switch to regular and back would not show.
    ASSERT_EQ(activation.policy(), ActivationPolicy::accessory);
    controller->begin();
    const QList<QScreen *> screenList = QGuiApplication::screens();
    const QList<QWidget *> windows = controller->overlayWindows();
    // Stops the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(windows.size(), screenList.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(windows[i]->isVisible());
        EXPECT_EQ(windows[i]->geometry(), screenList[i]->geometry());
        EXPECT_TRUE(windows[i]->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    }
    EXPECT_EQ(screens.grabbedScreens.size(), screenList.size()) << "one still per screen";
    EXPECT_EQ(activation.policy(), ActivationPolicy::regular) << "an accessory becomes regular while it shows";

    controller->begin();
    EXPECT_EQ(controller->overlayWindows(), windows) << "begin while showing changes nothing";
    EXPECT_EQ(screens.grabbedScreens.size(), screenList.size());

    // QPointer turns null when the widget is destroyed, which a raw pointer from the list could
    // not show.
    const QPointer<QWidget> first = windows.first();
    key(first, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(selections.isEmpty());
    EXPECT_EQ(controller, nullptr) << "the callback let go of the controller";
    EXPECT_EQ(activation.policy(), ActivationPolicy::accessory) << "and the policy is back";
    deleteClosedWindows();
    EXPECT_TRUE(first.isNull()) << "the overlay windows are gone";
}

TEST_F(CaptureRegionControllerTest, LateEscapesAndSecondFinishesDoNothing)
{
    // The callback resets only the fixture's pointer, so every call after the drag has to go
    // through this copy.
    auto keep = controller; // outlives the callback, as an owner that has not let go yet
    controller->begin();
    QWidget *window = controller->overlayWindows().first();
    drag(window, { 10, 10 }, { 60, 60 });
    ASSERT_EQ(selections.size(), 1);
    EXPECT_TRUE(keep->overlayWindows().isEmpty());
    EXPECT_TRUE(keep->didFinish());

    // Neither a late cancel nor a second selection may reach the callbacks, so both counts stay as
    // the drag left them.
    keep->finish(std::nullopt);
    keep->finish(selections.first());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(selections.size(), 1);

    // A finished controller can begin again.
    keep->begin();
    EXPECT_FALSE(keep->overlayWindows().isEmpty());
    key(keep->overlayWindows().first(), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    deleteClosedWindows();
}

TEST_F(CaptureRegionControllerTest, ADragHandsOnItsRectangleInGlobalCoordinatesWithTheScreensStill)
{
    // Has to be set before begin(), which takes the stills.
    screens.paint = [](QImage &image) { image.fill(QColor(200, 30, 60)); };
    controller->begin();
    QWidget *window = controller->overlayWindows().first();
    QScreen *screen = QGuiApplication::screens().first();

    // 7 wide and 60 tall: the height does not make up for the width.
    drag(window, { 100, 100 }, { 107, 160 });
    EXPECT_TRUE(selections.isEmpty()) << "too narrow: nothing selected";
    ASSERT_EQ(controller->overlayWindows().size(), QGuiApplication::screens().size()) << "and the overlay stays";

    drag(window, { 100.4, 200.6 }, { 300.2, 260.1 });
    ASSERT_EQ(selections.size(), 1);
    const CaptureRegionSelection &selection = selections.first();
    // The edges round outwards to whole pixels: left 100.4 to 100, top 200.6 to 200, right 300.2
    // to 301, bottom 260.1 to 261, giving 201 by 61. The screen's corner is then added.
    EXPECT_EQ(selection.rect, QRect(100, 200, 201, 61).translated(screen->geometry().topLeft()));
    EXPECT_EQ(selection.screenFrame, screen->geometry());
    EXPECT_EQ(selection.displayID, screen->name().isEmpty() ? std::nullopt : std::optional(screen->name()));
    // The still is in device pixels: an 800 by 600 screen at ratio 2 gives 1600 by 1200.
    EXPECT_EQ(selection.screenStill.size(), screen->geometry().size() * screen->devicePixelRatio());
    // Pixel (5, 5) lies outside the selection; the still covers the whole screen and is not
    // cropped.
    EXPECT_EQ(selection.screenStill.pixelColor(5, 5), QColor(200, 30, 60));
    deleteClosedWindows();
}

TEST_F(CaptureRegionControllerTest, HoldingSpaceMovesTheRectangleAndShowsAClosedHand)
{
    controller->begin();
    QWidget *window = controller->overlayWindows().first();
    mouse(window, QEvent::MouseButtonPress, { 100, 100 });
    mouse(window, QEvent::MouseMove, { 200, 150 });
    // The drag so far spans (100, 100) to (200, 150), so the size is fixed at 100 by 50 while
    // Space is down.
    key(window, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(window->cursor().shape(), Qt::ClosedHandCursor);
    mouse(window, QEvent::MouseMove, { 230, 170 });
    // How X reports a held key: release-press pairs marked as repeats. The move goes on.
    key(window, QEvent::KeyRelease, Qt::Key_Space, true);
    key(window, QEvent::KeyPress, Qt::Key_Space, true);
    mouse(window, QEvent::MouseMove, { 240, 180 });
    EXPECT_EQ(window->cursor().shape(), Qt::ClosedHandCursor);
    key(window, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
    mouse(window, QEvent::MouseButtonRelease, { 240, 180 });

    ASSERT_EQ(selections.size(), 1);
    const QPoint corner = QGuiApplication::screens().first()->geometry().topLeft();
    // From (200, 150) to (240, 180) the pointer moved by (40, 30) with Space held, taking the
    // corner from (100, 100) to (140, 130).
    EXPECT_EQ(selections.first().rect, QRect(140, 130, 100, 50).translated(corner)) << "moved, same size";
    deleteClosedWindows();
}

TEST_F(CaptureRegionControllerTest, AScreenThatCannotBeReadStopsTheOverlayBeforeItShows)
{
    screens.failure = QStringLiteral("Screen capture needs an X11 session.");
    try {
        controller->begin();
        // Reached only if begin() does not throw; FAIL() also leaves the test.
        FAIL() << "begin() went on without a still";
    } catch (const ScreenCaptureError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Screen capture needs an X11 session."));
    }
    // No callback ran, so the fixture still holds the controller and it can be queried.
    EXPECT_TRUE(controller->overlayWindows().isEmpty());
    EXPECT_EQ(activation.policy(), ActivationPolicy::accessory);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(selections.isEmpty());
}

TEST_F(CaptureRegionControllerTest, ARegularApplicationKeepsItsPolicy)
{
    activation.setPolicy(ActivationPolicy::regular);
    auto keep = controller;
    controller->begin();
    EXPECT_EQ(activation.policy(), ActivationPolicy::regular);
    // An empty result counts as a cancel. The callback resets controller during this call, and
    // keep holds the object alive through it.
    keep->finish(std::nullopt);
    EXPECT_EQ(activation.policy(), ActivationPolicy::regular);
    EXPECT_EQ(cancels, 1);
    deleteClosedWindows();
}

TEST_F(CaptureRegionControllerTest, DroppingAShowingControllerTakesTheOverlayDownWithoutACallback)
{
    controller->begin();
    const QPointer<QWidget> window = controller->overlayWindows().first();
    controller.reset();
    // Accepts a window that is already deleted or one merely hidden and awaiting deletion; the
    // flush below settles it.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_EQ(activation.policy(), ActivationPolicy::accessory);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(selections.isEmpty());
    deleteClosedWindows();
    EXPECT_TRUE(window.isNull());
}
