// The full-screen preview's controller on windows without a display: one overlay over the whole
// screen of the Ask panel, replaced rather than stacked, closed by Escape (which goes no further),
// by its own close, and by the Ask panel when it hides or lets go of the picture.
#include "panels/Ask/AskPanelController.h"
#include "panels/Ask/CaptureFullscreenPreviewController.h"
#include "support/FakePanelWindow.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "triggers/KeyMapper.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// One flat colour is enough, since the tests tell pictures apart only by their size.
QImage previewTestPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(70, 140, 220));
    return image;
}

// Sets only the type and the key code; the event's other fields keep their defaults.
KeyEvent previewTestKey(int keyCode, KeyEvent::Type type = KeyEvent::Type::keyDown)
{
    KeyEvent event;
    event.type = type;
    event.keyCode = quint16(keyCode);
    return event;
}

class CaptureFullscreenPreviewTest : public ::testing::Test {
protected:
    CaptureFullscreenPreviewTest()
    {
        // The controller gets a plain pointer to the key monitor and a factory that writes back
        // into the fixture, so both must outlive it.
        CaptureFullscreenPreviewController::Environment environment;
        environment.keyEventMonitor = &keys;
        // The controller owns the window it gets, but the window reports into the shared overlay
        // record, which is how the tests see its state. The counter shows whether a window was
        // reused or made again.
        environment.makeWindow = [this](CaptureFullscreenPreviewModel &) {
            ++windowsMade;
            return std::make_unique<FakePanelWindow>(overlay);
        };
        preview = std::make_unique<CaptureFullscreenPreviewController>(std::move(environment));
        askWindow->area = QRect(1280, 0, 1920, 1080); // the Ask panel is on the second screen
    }

    FakeKeyEventMonitor keys;
    std::shared_ptr<FakePanelWindow::Record> overlay = std::make_shared<FakePanelWindow::Record>();
    std::shared_ptr<FakePanelWindow::Record> askWindow = std::make_shared<FakePanelWindow::Record>();
    // Built from askWindow, so it has to be declared after it. Both share one record, so a test
    // can move the panel by changing askWindow->area later.
    FakePanelWindow ask { askWindow, FakePanelWindow::Kind::keyCapable };
    int windowsMade = 0;
    // Declared last so that it is destroyed first, while the monitor, the record and the counter
    // it refers to still exist.
    std::unique_ptr<CaptureFullscreenPreviewController> preview;
};

TEST_F(CaptureFullscreenPreviewTest, ASecondRequestReplacesThePictureOverTheWholeScreenOfTheAskPanel)
{
    preview->present(previewTestPicture(1600, 900), ask);
    preview->present(previewTestPicture(640, 480), ask);
    EXPECT_EQ(windowsMade, 1);
    EXPECT_TRUE(overlay->visible);
    EXPECT_FALSE(overlay->key) << "the Ask panel keeps the keyboard";
    // The frame keeps the second screen's offset of 1280, so the overlay covers the panel's screen
    // and not the first one.
    EXPECT_EQ(overlay->frame, QRect(1280, 0, 1920, 1080));
    EXPECT_EQ(keys.localMonitorCount(), 1) << "one Escape watch, not one per request";
    EXPECT_EQ(preview->model().imageSize(), QSize(640, 480));
    EXPECT_FALSE(preview->model().imageSource().isEmpty());

    askWindow->area.reset(); // a window the desktop puts on no screen
    preview->present(previewTestPicture(640, 480), ask);
    // The overlay is still open from the calls above, so this also shows that the frame is worked
    // out again on each request. A frame set only at the first one would still start at 1280.
    EXPECT_EQ(overlay->frame, CaptureFullscreenPreviewController::fallbackFrame);
}

TEST_F(CaptureFullscreenPreviewTest, EscapeClosesTheOverlayAloneAndOtherKeysPassOn)
{
    struct Case {
        const char *name;
        KeyEvent event;
        bool open; // before the key
        // What sendLocal has to return: true when the watch takes the event, false when it passes
        // on.
        bool swallowed;
        bool openAfter;
    };
    const Case cases[] = {
        { "Escape", previewTestKey(escapeKeyCode), true, true, false },
        { "Escape let go", previewTestKey(escapeKeyCode, KeyEvent::Type::keyUp), true, false, true },
        { "Return", previewTestKey(36), true, false, true },
        { "Escape with nothing open", previewTestKey(escapeKeyCode), false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one controller, so each sets its own starting state. Return leaves the
        // preview open, for example, and the last row has to dismiss it first.
        if (c.open)
            preview->present(previewTestPicture(320, 200), ask);
        else
            preview->dismiss();
        EXPECT_EQ(keys.sendLocal(c.event), c.swallowed);
        EXPECT_EQ(preview->isOpen(), c.openAfter);
        // The watch lives exactly as long as the overlay is open; one left behind would go on
        // taking Escape from the panel.
        EXPECT_EQ(keys.localMonitorCount(), c.openAfter ? 1 : 0);
    }

    // The close button and the backdrop.
    preview->present(previewTestPicture(320, 200), ask);
    // Goes through the model, so the controller must have hooked itself to the model's close
    // request and must drop the Escape watch on this path too.
    preview->model().close();
    EXPECT_FALSE(overlay->visible);
    EXPECT_EQ(keys.localMonitorCount(), 0);
    preview->dismiss(); // nothing open: nothing changes
    EXPECT_FALSE(overlay->visible);
    // Four requests and three closings later it is still the first window: closing hides it, and
    // the next request shows it again.
    EXPECT_EQ(windowsMade, 1);
}

// The Ask panel makes the preview at the first enlargement and closes it when it hides or lets go
// of the picture.
TEST(CaptureFullscreenPreviewFromTheAskPanel, ThePanelOpensItOnlyWithAPictureAndClosesItWhenThePictureGoes)
{
    // The clock and the monitor are handed over as plain pointers, so they are declared before the
    // panel and outlive it.
    VirtualClock clock;
    FakeKeyEventMonitor keys;
    auto overlay = std::make_shared<FakePanelWindow::Record>();
    AskPanelController::Callbacks callbacks;
    AskPanelController::Environment environment;
    environment.clock = &clock;
    environment.keyEventMonitor = &keys;
    environment.makePreviewWindow
        = [overlay](CaptureFullscreenPreviewModel &) { return std::make_unique<FakePanelWindow>(overlay); };
    AskPanelController panel(callbacks, environment,
        std::make_unique<FakePanelWindow>(
            std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable));
    const auto open = [&panel](bool withPicture) {
        AskPanelOpening opening;
        opening.mode = withPicture ? AskCaptureInstructionMode::capture : AskCaptureInstructionMode::ask;
        opening.inputMode = RuntimeInputMode::keyboard;
        if (withPicture)
            opening.capturePreview = AskCapturePreview { previewTestPicture(800, 450),
                { QByteArray("jpeg"), QStringLiteral("image/jpeg"), QStringLiteral("jpg") },
                QStringLiteral("800x450 JPG - 4 bytes") };
        panel.show(opening, false, std::nullopt);
    };

    open(false);
    panel.model().expandCapture();
    // The getter gives null until the preview has been made, and expanding without a picture must
    // not make it.
    EXPECT_FALSE(panel.fullscreenPreview()) << "nothing to enlarge";

    const std::function<void()> closes[] = { [&] { panel.hide(); }, [&] { panel.model().removeCapture(); } };
    for (const std::function<void()> &close : closes) {
        // Each round needs a fresh opening, as the one before ended with the panel hidden or the
        // picture removed. The second round also shows that the same preview can open again after
        // being closed.
        open(true);
        panel.model().expandCapture();
        // Stops the test here on null, because the lines below dereference the pointer.
        ASSERT_TRUE(panel.fullscreenPreview());
        EXPECT_TRUE(overlay->visible);
        EXPECT_EQ(panel.fullscreenPreview()->model().imageSize(), QSize(800, 450));
        close();
        EXPECT_FALSE(overlay->visible);
        // After hide() no watch may remain; after removeCapture() the count depends on whether the
        // panel still shows, since it keeps its own watch while visible.
        EXPECT_EQ(keys.localMonitorCount(), panel.isVisible() ? 1 : 0) << "only the panel's own watch is left";
    }
}

} // namespace
