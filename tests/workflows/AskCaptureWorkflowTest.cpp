// The Ask and capture runs headless, with the real region overlay (offscreen) over made-up
// screen stills: what the user's cancel ends and what it leaves, and when Escape is swallowed.
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "platform/ApplicationActivation.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeScreenCapture.h"
#include "system/CaptureRegionController.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;

// Runs AskCaptureWorkflow with a real WorkflowCoordinator on a virtual clock and checks what
// cancelAll() clears and when Escape counts as suppressed. The fixture registers the runs with the
// coordinator, showOverlay() gives them a live region controller, and two counters record how
// often the panel and the overlay are told to stop. Neither test should write history, so this
// sink fails on each write and answers lookups with none.
struct NoHistory final : HistorySink {
    void append(const RunHistoryEntry &) override { ADD_FAILURE() << "nothing is written here"; }
    void update(const std::optional<QUuid> &, const RunHistoryPipelineUpdate &) override
    {
        ADD_FAILURE() << "nothing is written here";
    }
    std::optional<RunHistoryEntry> entry(const QUuid &) const override { return std::nullopt; }
    RunHistoryEntry recordCancelled(const CancelledRunRecord &) override
    {
        ADD_FAILURE() << "nothing is written here";
        return {};
    }
};

class AskCaptureWorkflowTest : public ::testing::Test {
protected:
    AskCaptureWorkflowTest()
        : coordinator(clock)
        , runs({ &clock, &coordinator, &history }, { [this] { ++panelStandDowns; } })
    {
        coordinator.registerWorkflow(runs);
    }
    // The body runs before the members are destroyed, so the coordinator lets go of the runs while
    // both still exist.
    ~AskCaptureWorkflowTest() override { coordinator.unregisterWorkflow(runs); }

    // The overlay up, held by the runs as the capture workflow holds it.
    std::shared_ptr<CaptureRegionController> showOverlay()
    {
        // Choosing a region fails the test and a cancel is counted. The controller is shared
        // between the caller and the runs, so a test can still inspect it after the runs have
        // dropped it.
        auto controller = std::make_shared<CaptureRegionController>(
            screens, activation, [](const CaptureRegionSelection &) { ADD_FAILURE() << "no region was chosen"; },
            [this] { ++overlayCancels; });
        controller->begin();
        runs.setCaptureRegionController(controller);
        return controller;
    }

    // The runs take the addresses of the clock, the coordinator and the history, so these are
    // declared before them and outlive them.
    VirtualClock clock;
    WorkflowCoordinator coordinator;
    NoHistory history;
    FakeScreenCapture screens;
    DesktopApplicationActivation activation;
    AskCaptureWorkflow runs;
    int panelStandDowns = 0;
    int overlayCancels = 0;
};

TEST_F(AskCaptureWorkflowTest, TheCancelEndsTheCaptureAndLeavesThePanelAndTheRunsEntries)
{
    const std::shared_ptr<CaptureRegionController> overlay = showOverlay();
    ASSERT_FALSE(overlay->overlayWindows().isEmpty());
    // Turns null when the widget is deleted, which the last line of the test relies on.
    const QPointer<QWidget> window = overlay->overlayWindows().first();
    // Every piece of capture state is set before the cancel, so the checks below cannot pass just
    // because something was empty from the start.
    runs.setCaptureStartPending(true);
    runs.setPendingCaptureImage(ClipboardImage { "png", QStringLiteral("image/png"), "png" });
    runs.setPendingCaptureRegion(QRectF(10, 10, 80, 60));
    runs.suppressCaptureEscapeUntil(clock.now().addSecs(1));
    runs.setActivePanelContext(AskPanelContext { .name = QStringLiteral("Ask") });
    const QUuid ask = QUuid::createUuid();
    const QUuid capture = QUuid::createUuid();
    runs.setActiveHistoryEntryID(ask);
    runs.setActiveCaptureHistoryEntryID(capture);
    ASSERT_TRUE(coordinator.isBusy());

    coordinator.cancelAll();

    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_EQ(overlayCancels, 1) << "the overlay is told once, and comes down";
    EXPECT_TRUE(overlay->overlayWindows().isEmpty());
    EXPECT_FALSE(runs.captureRegionController());
    EXPECT_FALSE(runs.isCaptureStartPending());
    EXPECT_FALSE(runs.pendingCaptureImage());
    EXPECT_FALSE(runs.pendingCaptureRegion());
    EXPECT_FALSE(runs.isCaptureEscapeSuppressed());
    EXPECT_EQ(panelStandDowns, 1);
    // The panel's action and the runs' entries are the runs' own to end: their tasks record the
    // cancel.
    ASSERT_TRUE(runs.activePanelContext());
    EXPECT_EQ(runs.activePanelContext()->name, QStringLiteral("Ask"));
    // Both entries stay listed although the coordinator is no longer busy, so being busy does not
    // follow from open entries.
    EXPECT_EQ(coordinator.inFlightHistoryEntryIDs(), (QSet<QUuid> { ask, capture }));

    coordinator.cancelAll(); // nothing left to end
    EXPECT_EQ(overlayCancels, 1);
    // The panel is told on every cancel, even with nothing left to end, while the overlay is told
    // only once.
    EXPECT_EQ(panelStandDowns, 2);
    // A widget given to deleteLater() goes only when its deferred delete event is handled. No
    // event loop runs here, so the events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(AskCaptureWorkflowTest, EscapeIsSwallowedOnlyWhileTheFreshOverlayShows)
{
    runs.suppressCaptureEscapeUntil(clock.now().addMSecs(300));
    EXPECT_FALSE(runs.isCaptureEscapeSuppressed()) << "no overlay";

    const std::shared_ptr<CaptureRegionController> overlay = showOverlay();
    EXPECT_TRUE(runs.isCaptureEscapeSuppressed());
    // After 299 ms of the 300 the suppression holds, and at exactly 300 it is over: the end time
    // itself is no longer included.
    clock.advance(299ms);
    EXPECT_TRUE(runs.isCaptureEscapeSuppressed());
    clock.advance(1ms);
    EXPECT_FALSE(runs.isCaptureEscapeSuppressed()) << "the grace has ended";

    // A new grace period is set, so the false result below comes from the missing overlay and not
    // from the time.
    runs.suppressCaptureEscapeUntil(clock.now().addSecs(1));
    overlay->finish(std::nullopt); // the overlay went, its controller not yet let go
    EXPECT_FALSE(runs.isCaptureEscapeSuppressed());
    EXPECT_TRUE(coordinator.isBusy()) << "a held controller still counts as the overlay";

    // Letting go of the controller ends the busy state. The cancel count stays at the 1 from
    // finish(), so dropping does not report a second cancel.
    runs.dropCapture();
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_FALSE(runs.isCaptureEscapeSuppressed());
    EXPECT_EQ(overlayCancels, 1);
}

} // namespace
} // namespace quillmot::test
