// The region capture for Ask headless: the real overlay (offscreen, over made-up stills) and the
// real cut-and-encode step, with the controller's side recorded as a list of what it was asked.
#include "workflows/AskCapture/AskRegionCapture.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "platform/ApplicationActivation.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeScreenCapture.h"
#include "system/CaptureRegionController.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStringList>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;

// Drives AskRegionCapture from start() to its end on a virtual clock. The fixture joins a real
// coordinator and AskCaptureWorkflow to RegionCaptureHost, which answers from its public fields
// and adds a line to `calls` for the requests the tests compare. A test sets those fields, calls
// start(), lets the panel's hide delay pass if a panel was open, then ends the overlay with
// finish() or cancels through the coordinator, and compares the lines. Between cases, the loops
// that start captures advance the clock by a second so that the next start is not held up. This
// history sink fails the test if a capture appends or updates an entry.
struct RegionCaptureNoHistory final : HistorySink {
    void append(const RunHistoryEntry &) override { ADD_FAILURE() << "a capture writes no entry of its own"; }
    void update(const std::optional<QUuid> &, const RunHistoryPipelineUpdate &) override
    {
        ADD_FAILURE() << "a capture writes no entry of its own";
    }
    std::optional<RunHistoryEntry> entry(const QUuid &) const override { return std::nullopt; }
    RunHistoryEntry recordCancelled(const CancelledRunRecord &) override { return {}; }
};

// The controller's side: what it was asked, in order, as short lines.
struct RegionCaptureHost final : AskRegionCaptureHost {
    RegionCaptureHost(WorkflowCoordinator &coordinator, FakeScreenCapture &screens, ApplicationActivation &activation)
        : coordinator(coordinator)
        , screens(screens)
        , activation(activation)
    {
    }

    // `busy` lets a test claim that another workflow runs without starting one; the real
    // coordinator's state counts as well.
    bool isWorkflowActive() const override { return busy || coordinator.isBusy(); }
    bool isVoiceRecording() const override { return false; }
    // The question itself leaves no line, so "request access" in `calls` means that the user would
    // have been asked.
    bool screenCaptureAccess() override { return accessGranted; }
    bool requestScreenCaptureAccess() override
    {
        calls << QStringLiteral("request access");
        // The answer is kept, so access granted here also holds for later starts until a test
        // takes it away.
        accessGranted = accessOnRequest;
        return accessGranted;
    }
    void openScreenCaptureSettings() override { calls << QStringLiteral("open settings"); }
    void beep() override { calls << QStringLiteral("beep"); }
    void warning(const QString &title, const QString &detail, bool offersScreenSettings) override
    {
        // The suffix makes the offer of the settings button part of the compared text; without the
        // offer the line ends after the detail.
        calls << QStringLiteral("warning: %1 / %2%3")
                     .arg(title, detail, offersScreenSettings ? QStringLiteral(" [settings]") : QString());
    }
    void capturing() override { calls << QStringLiteral("capturing"); }
    void captureFailed(const QString &detail) override { calls << QStringLiteral("failed: ") + detail; }
    void settleIdle(const QString &source) override { calls << QStringLiteral("idle: ") + source; }
    // This request and the other empty overrides leave no line, so the expected sequences do not
    // depend on when or how often they come.
    void dismissStaleStatus() override { }
    void dismissStatus(const QString &) override { }
    void hideHelpersPanel() override { }
    bool isAskPanelVisible() const override { return askPanelVisible; }
    void hideAskPanel() override
    {
        // A line is written only for a panel that is open, so "hide Ask panel" also proves that
        // there was one to hide, and a second call adds nothing.
        if (askPanelVisible)
            calls << QStringLiteral("hide Ask panel");
        askPanelVisible = false;
    }
    void bringAskPanelBack() override
    {
        // Recorded without looking at askPanelVisible, so that bringing the panel back twice shows
        // up as two lines.
        calls << QStringLiteral("Ask panel back");
        askPanelVisible = true;
    }
    void refreshPanels() override { }
    std::shared_ptr<CaptureRegionController> makeRegionOverlay(
        std::function<void(const CaptureRegionSelection &)> onSelect, std::function<void()> onCancel) override
    {
        // Written before the controller is built and before it reads a screen, so this line
        // appears even when the overlay then fails to come up.
        calls << QStringLiteral("overlay");
        auto made
            = std::make_shared<CaptureRegionController>(screens, activation, std::move(onSelect), std::move(onCancel));
        // Kept as a weak pointer: a strong one would hold the controller alive and expired() could
        // no longer show that the capture has let go of it.
        overlay = made;
        return made;
    }
    void prepareAskPanel() override { calls << QStringLiteral("prepare Ask panel"); }
    QCoro::Task<ScreenRegionCaptureResult> captureRegion(CaptureRegionSelection selection) override
    {
        calls << QStringLiteral("capture");
        // Thrown inside the coroutine, so the error reaches the code that awaits the task. The
        // field is not cleared here; a test that runs several cases resets it itself.
        if (captureFailure)
            throw ScreenRegionCaptureError(*captureFailure);
        // The real read goes to a worker thread; here it takes a tick of the clock when asked to.
        if (readingClock)
            co_await sleepFor(1ms, {}, *readingClock);
        co_return ScreenRegionCaptureService::captureNow(selection);
    }
    void showCapturedImage(const ScreenRegionCaptureResult &capture, const AskCapturePanelOpening &opening) override
    {
        // The quotes keep an empty instruction visible, as in: Ask panel: "" Explain
        // camera.viewfinder 1600x900. The size is that of the encoded image, not of the selected
        // region.
        calls << QStringLiteral("Ask panel: \"%1\" %2 %3 %4x%5")
                     .arg(opening.instruction, opening.title, opening.symbolName)
                     .arg(capture.pixelWidth)
                     .arg(capture.pixelHeight);
        // The image opens the panel by this way and not through bringAskPanelBack(), so the two
        // can be told apart by their lines.
        askPanelVisible = true;
    }
    RuntimeInputMode askInputMode() const override { return inputMode; }
    void startInstructionDictation() override { calls << QStringLiteral("dictate"); }

    // The host owns none of these three; they must outlive it, which the fixture ensures by
    // declaring them earlier.
    WorkflowCoordinator &coordinator;
    FakeScreenCapture &screens;
    ApplicationActivation &activation;
    bool busy = false;
    bool accessGranted = true;
    bool accessOnRequest = false;
    bool askPanelVisible = false;
    std::optional<ScreenRegionCaptureError::Kind> captureFailure;
    Clock *readingClock = nullptr;
    RuntimeInputMode inputMode = RuntimeInputMode::keyboard;
    std::weak_ptr<CaptureRegionController> overlay;
    QStringList calls;
};

// One line per call, so a failure reads as the sequence it was.
std::string said(const QStringList &calls)
{
    return calls.join(QLatin1Char('\n')).toStdString();
}

class AskRegionCaptureTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order of this list: the clock,
    // coordinator and history exist before the workflow that takes their addresses, and the
    // capture comes last because it points to all the parts named here.
    AskRegionCaptureTest()
        : coordinator(clock)
        , family({ &clock, &coordinator, &history }, {})
        , host(coordinator, screens, activation)
        , capture({ &clock, &coordinator, &family, &host })
    {
        // The log goes to this test's own temporary home, so log() finds no lines of other tests.
        DebugLogger::configure(home.path() + QStringLiteral("/config"));
        coordinator.registerWorkflow(family);
    }
    ~AskRegionCaptureTest() override
    {
        // This body runs before the members are destroyed: the log is flushed while its folder
        // still exists, and the workflow leaves the coordinator, which outlives it, before it is
        // gone.
        DebugLogger::flush();
        coordinator.unregisterWorkflow(family);
    }

    QString log() const
    {
        // Flushed first so that lines still waiting to be written are in the file. A file that
        // cannot be opened gives an empty string, which fails the contains() checks.
        DebugLogger::flush();
        QFile file(home.path() + QStringLiteral("/config/logs/quillmot.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A region of a 3200 x 1800 screen, the whole of it, as the overlay hands it on.
    static CaptureRegionSelection wideSelection()
    {
        // The rectangles below have the still's own pixel size, so there is no offset or screen
        // scale to account for. The capture halves the picture, 3200 x 1800 to 1600 x 900, and the
        // tests look for that size.
        QImage still(3200, 1800, QImage::Format_RGB32);
        still.fill(QColor(200, 40, 40));
        return { QRect(0, 0, 3200, 1800), QStringLiteral("DP-1"), QRect(0, 0, 3200, 1800), still };
    }

    bool overlayShows() const
    {
        // A controller alone is not enough: while the Ask panel is leaving, it already exists but
        // has no windows yet.
        const std::shared_ptr<CaptureRegionController> overlay = host.overlay.lock();
        return overlay && !overlay->overlayWindows().isEmpty();
    }

    // The order matters: members are destroyed from the last to the first, so the capture goes
    // before the host and workflow it uses, and the home folder goes last.
    TempHome home;
    VirtualClock clock;
    WorkflowCoordinator coordinator;
    RegionCaptureNoHistory history;
    FakeScreenCapture screens;
    DesktopApplicationActivation activation;
    AskCaptureWorkflow family;
    RegionCaptureHost host;
    AskRegionCapture capture;
};

TEST_F(AskRegionCaptureTest, TheOverlayShrugsOffAnEarlyEscapeAndItsRegionWaitsInTheAskPanel)
{
    struct Case {
        const char *name;
        std::optional<QString> instruction;
        std::optional<AskPanelContext> context;
        RuntimeInputMode inputMode;
        // From the region read to the panel that waits (and listens, for a spoken action).
        QStringList afterCapture;
    };
    // The first case trims the typed instruction and falls back to the title "Assistant". The
    // second takes "Explain" from the open action, but its blank symbol name counts as none, so
    // the camera symbol is used. Dictation comes last, after the panel is open and the status is
    // idle.
    const QList<Case> cases {
        { "no Ask action, typed", QStringLiteral("  What is this?\n"), std::nullopt, RuntimeInputMode::keyboard,
            { QStringLiteral("capture"),
                QStringLiteral("Ask panel: \"What is this?\" Assistant camera.viewfinder 1600x900"),
                QStringLiteral("idle: captureSelectedRegion(_:initialInstruction:)") } },
        { "the action's own face, spoken", std::nullopt,
            AskPanelContext { .name = QStringLiteral(" Explain "), .symbolName = QStringLiteral("  ") },
            RuntimeInputMode::voice,
            { QStringLiteral("capture"), QStringLiteral("Ask panel: \"\" Explain camera.viewfinder 1600x900"),
                QStringLiteral("idle: captureSelectedRegion(_:initialInstruction:)"), QStringLiteral("dictate") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.askPanelVisible = false;
        host.inputMode = c.inputMode;
        // Set before start(), since the open action decides the title and symbol of the panel.
        family.setActivePanelContext(c.context);

        // No Ask panel is open, so the overlay is up as soon as start() returns, with no hide
        // delay to wait for.
        ASSERT_TRUE(capture.start(c.instruction));
        EXPECT_EQ(
            said(host.calls), said(QStringList { QStringLiteral("overlay"), QStringLiteral("prepare Ask panel") }))
            << "no Ask panel to wait for";
        ASSERT_TRUE(overlayShows());
        EXPECT_TRUE(coordinator.isBusy());
        // Escape is ignored for 350 ms after the start: it still is at 349 and no longer is one
        // millisecond later.
        clock.advance(349ms);
        EXPECT_TRUE(family.isCaptureEscapeSuppressed()) << "the key that asked may still repeat";
        clock.advance(1ms);
        EXPECT_FALSE(family.isCaptureEscapeSuppressed());

        // Drops the lines of the start, so that the comparison below begins with the selection.
        host.calls.clear();
        // The temporary from lock() keeps the controller alive until finish() returns, although
        // the workflow gives up its own pointer meanwhile.
        host.overlay.lock()->finish(wideSelection());
        EXPECT_FALSE(family.captureRegionController());
        // The region is cut from the overlay's still: nothing waits for the overlay to go.
        clock.advance(0ms);
        ASSERT_TRUE(waitUntil([&] { return !coordinator.processingTask().isActive(); }));
        EXPECT_EQ(said(host.calls), said(QStringList { QStringLiteral("capturing") } + c.afterCapture));

        ASSERT_TRUE(family.pendingCaptureImage());
        EXPECT_EQ(family.pendingCaptureImage()->mimeType, QStringLiteral("image/jpeg"));
        // The image is shrunk, but the region below keeps the coordinates that were selected.
        EXPECT_EQ(QImage::fromData(family.pendingCaptureImage()->data).size(), QSize(1600, 900));
        EXPECT_EQ(family.pendingCaptureRegion(), QRectF(0, 0, 3200, 1800));
        EXPECT_TRUE(coordinator.isBusy()) << "the image waits for its instruction";

        // The waiting image keeps the coordinator busy and would block the next case, so it is
        // dropped here.
        coordinator.cancelAll();
        EXPECT_FALSE(family.pendingCaptureImage());
        clock.advance(1s); // past the cancel's quiet period
    }
    const QString logged = log();
    // The log holds both cases. The 13 comes from the first one: "What is this?" without its outer
    // spaces and line break has 13 characters, so the trimmed text is counted.
    EXPECT_TRUE(logged.contains(QStringLiteral("capture workflow requested: processingTask=false, activeVoice=false, "
                                               "activeAskVoice=false, captureOverlayActive=false, "
                                               "initialInstructionChars=13")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("pixels=1600x900, originalPixels=3200x1800"))) << logged.toStdString();
}

TEST_F(AskRegionCaptureTest, ARefusedStartChangesNothing)
{
    struct Case {
        const char *name;
        bool busy;
        bool accessOnRequest;
        QStringList calls;
    };
    // Access is missing in both cases, yet the first has no "request access" line: a running
    // workflow is noticed before the screens are asked for.
    const QList<Case> cases {
        { "another workflow runs", true, false,
            { QStringLiteral("beep"),
                QStringLiteral("warning: Screenshot is busy / Finish the active workflow before starting Screenshot."),
                QStringLiteral("beep") } },
        { "the screens may not be read", false, false,
            { QStringLiteral("request access"), QStringLiteral("open settings"),
                QStringLiteral("warning: Screen Recording required / Turn on Quillmot in the list, then run Capture "
                               "again. [settings]"),
                QStringLiteral("beep") } },
    };
    // A region left from before: a refused start must not touch it (an image would hold the entry
    // points by itself).
    const QRectF earlier(10, 20, 300, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.busy = c.busy;
        host.accessGranted = false;
        host.accessOnRequest = c.accessOnRequest;
        // An open panel must stay open: a refused start may not hide it, since no capture would
        // bring it back.
        host.askPanelVisible = true;
        family.setPendingCaptureRegion(earlier);

        EXPECT_FALSE(capture.start(QStringLiteral("What is this?")));
        EXPECT_EQ(said(host.calls), said(c.calls));
        EXPECT_TRUE(host.askPanelVisible);
        EXPECT_EQ(family.pendingCaptureRegion(), earlier);
        EXPECT_FALSE(family.isCaptureStartPending());
        EXPECT_TRUE(host.overlay.expired());
    }

    // The loop left access missing and the panel open. This start is therefore granted on request,
    // goes on to the overlay and hides the panel instead of preparing one.
    host.calls.clear();
    host.busy = false;
    host.accessOnRequest = true;
    EXPECT_TRUE(capture.start(std::nullopt)) << "access granted when asked";
    EXPECT_EQ(said(host.calls),
        said((QStringList {
            QStringLiteral("request access"), QStringLiteral("overlay"), QStringLiteral("hide Ask panel") })));
    EXPECT_FALSE(family.pendingCaptureRegion()) << "a new capture starts afresh";
}

// With a panel open, start() makes the controller at once but shows its windows only after
// panelHideDelay. The first half checks both sides of that moment; the second cancels before it.
TEST_F(AskRegionCaptureTest, AnOpenAskPanelLeavesFirstAndACancelMeanwhileKeepsTheOverlayAway)
{
    host.askPanelVisible = true;
    ASSERT_TRUE(capture.start(std::nullopt));
    EXPECT_EQ(said(host.calls), said(QStringList { QStringLiteral("overlay"), QStringLiteral("hide Ask panel") }))
        << "the overlay holds the keyboard before the panel lets it go";
    clock.advance(AskRegionCapture::panelHideDelay - 1ms);
    EXPECT_FALSE(overlayShows()) << "the panel is still on its way out";
    clock.advance(1ms);
    EXPECT_TRUE(overlayShows());
    // Ends the first capture and lets the second of quiet pass, so that the next start is
    // accepted.
    coordinator.cancelAll();
    clock.advance(1s);

    host.calls.clear();
    host.askPanelVisible = true;
    ASSERT_TRUE(capture.start(std::nullopt));
    coordinator.cancelAll(); // Escape while the panel leaves
    // The moment the overlay was due passes after the cancel: the list must gain no further lines
    // and the controller must be gone.
    clock.advance(AskRegionCapture::panelHideDelay);
    EXPECT_EQ(said(host.calls),
        said(QStringList {
            QStringLiteral("overlay"), QStringLiteral("hide Ask panel"), QStringLiteral("Ask panel back") }))
        << "the panel the capture was asked from is lost";
    EXPECT_TRUE(host.overlay.expired());
    EXPECT_FALSE(coordinator.isBusy());
}

// The user's cancel at any stage, or a capture that fails, brings back the Ask panel the capture
// was asked from, once, with the failure still told; an image opens the panel over it instead.
TEST_F(AskRegionCaptureTest, AnAskPanelThatLeftForTheCaptureComesBackUnlessAnImageTakesItsPlace)
{
    const QString back = QStringLiteral("Ask panel back");
    struct Case {
        const char *name;
        bool panelOpen;
        // The screens cannot be read: no overlay comes up.
        std::optional<QString> screenFailure;
        // Run once the hide delay has passed, when the overlay is up unless the screen failed.
        std::function<void()> act;
        bool comesBack;
        QString told; // the failure's line, if any
    };
    // Finishing without a selection is how the overlay reports that the user left it.
    const auto escape = [this] { host.overlay.lock()->finish(std::nullopt); };
    const QList<Case> cases {
        { "Escape on the overlay", true, std::nullopt, escape, true, {} },
        { "the cancel while the overlay shows", true, std::nullopt, [this] { coordinator.cancelAll(); }, true, {} },
        { "the cancel while the region is read", true, std::nullopt,
            [this] {
                // The clock is set before finish() so that the read suspends and the cancel falls
                // into it. The 1 ms then wakes the read, and the clock is taken away so that later
                // cases read without waiting.
                host.readingClock = &clock;
                host.overlay.lock()->finish(wideSelection());
                coordinator.cancelAll();
                clock.advance(1ms);
                host.readingClock = nullptr;
            },
            true, {} },
        { "no panel was open", false, std::nullopt, escape, false, {} },
        { "a region taken", true, std::nullopt, [this] { host.overlay.lock()->finish(wideSelection()); }, false, {} },
        { "a region that cannot be encoded", true, std::nullopt,
            [this] {
                host.captureFailure = ScreenRegionCaptureError::Kind::jpegEncodingFailed;
                host.overlay.lock()->finish(wideSelection());
            },
            true, QStringLiteral("failed: Could not encode the captured region as JPEG.") },
        { "a screen that cannot be read", true, QStringLiteral("The screen could not be read."), [] {}, true,
            QStringLiteral("failed: The screen could not be read.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.captureFailure.reset();
        // Set before start(), because the overlay reads the screens during that call.
        screens.failure = c.screenFailure;
        host.askPanelVisible = c.panelOpen;
        host.calls.clear();
        ASSERT_TRUE(capture.start(QStringLiteral("What is this?")));
        clock.advance(AskRegionCapture::panelHideDelay);
        // ASSERT also protects the actions that follow: they use the controller from lock(), which
        // would be null had the overlay ended early.
        ASSERT_EQ(overlayShows(), !c.screenFailure);
        c.act();
        ASSERT_TRUE(waitUntil([&] { return !coordinator.processingTask().isActive(); }));
        clock.advance(0ms);
        // Counted and not just looked for, since a second return would be as wrong as a missing
        // one.
        EXPECT_EQ(host.calls.count(back), c.comesBack ? 1 : 0) << said(host.calls);
        // The panel ends as it began in each case: brought back after a cancel or failure, opened
        // by the image after a taken region, and still closed where none was open.
        EXPECT_EQ(host.askPanelVisible, c.panelOpen) << said(host.calls);
        if (!c.told.isEmpty())
            EXPECT_TRUE(host.calls.contains(c.told)) << said(host.calls);
        // The capture is already over or its image waits; this cancel drops such an image and must
        // not bring the panel back a second time.
        coordinator.cancelAll();
        EXPECT_EQ(host.calls.count(back), c.comesBack ? 1 : 0) << "a later cancel brings it back again";
        clock.advance(1s);
    }
    screens.failure.reset();
}

TEST_F(AskRegionCaptureTest, EveryOtherEndLeavesNoImageAndFreesTheEntryPoints)
{
    // The source text tells the stages apart: leaving the overlay settles with the name of the
    // selection step, a cancel during the read with that of the capture step.
    const QString quiet = QStringLiteral("idle: captureSelectedRegion(_:initialInstruction:)");
    struct Case {
        const char *name;
        std::function<void()> act;
        QStringList calls;
    };
    // After the cancelled read no "Ask panel" line follows "capture", so the late result is thrown
    // away. The failed encoding has no "idle" line, because the failure message is the status the
    // user should see.
    const QList<Case> cases {
        { "the overlay is cancelled", [this] { host.overlay.lock()->finish(std::nullopt); },
            { QStringLiteral("idle: beginCaptureRegionSelection(initialInstruction:)") } },
        { "the user cancels while the region is read",
            [this] {
                host.readingClock = &clock;
                host.overlay.lock()->finish(wideSelection());
                coordinator.cancelAll();
                clock.advance(1ms);
                host.readingClock = nullptr;
            },
            { QStringLiteral("capturing"), QStringLiteral("capture"), quiet } },
        { "the region cannot be encoded",
            [this] {
                host.captureFailure = ScreenRegionCaptureError::Kind::jpegEncodingFailed;
                host.overlay.lock()->finish(wideSelection());
            },
            { QStringLiteral("capturing"), QStringLiteral("capture"),
                QStringLiteral("failed: Could not encode the captured region as JPEG.") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.captureFailure.reset();
        // No panel is open, so the overlay is expected at once and the clock need not move.
        ASSERT_TRUE(capture.start(QStringLiteral("What is this?")));
        ASSERT_TRUE(overlayShows());
        host.calls.clear();
        c.act();
        ASSERT_TRUE(waitUntil([&] { return !coordinator.processingTask().isActive(); }));
        EXPECT_EQ(said(host.calls), said(c.calls));
        EXPECT_FALSE(family.pendingCaptureImage());
        EXPECT_FALSE(family.pendingCaptureRegion());
        // The entry points are free as soon as the capture ends, with no image waiting and before
        // the clock moves on.
        EXPECT_FALSE(coordinator.isBusy());
        clock.advance(1s);
    }

    // A screen that cannot be read: no overlay comes up, and the user hears why.
    screens.failure = QStringLiteral("The screen could not be read.");
    host.calls.clear();
    // start() still returns true: the capture was accepted, and the failure is told through the
    // host, not the return value.
    ASSERT_TRUE(capture.start(std::nullopt));
    EXPECT_EQ(said(host.calls),
        said((QStringList { QStringLiteral("overlay"), QStringLiteral("failed: The screen could not be read.") })));
    EXPECT_FALSE(coordinator.isBusy());
    // The 350 ms in which Escape is ignored must not outlast a capture that never showed its
    // overlay.
    EXPECT_FALSE(family.isCaptureEscapeSuppressed());
}

// panelOpening() is a static function of its three arguments, so no fixture is needed. It trims
// the instruction and the action's name and passes the shortcut text and input mode on.
TEST(AskRegionCapturePanelOpening, TheOpenActionLendsItsFaceWhereItHasOne)
{
    const AskPanelContext helper { .name = QStringLiteral(" Explain "),
        .symbolName = QStringLiteral("text.bubble"),
        .submitShortcutText = QStringLiteral("Super+Shift+E") };
    const AskCapturePanelOpening withHelper
        = AskRegionCapture::panelOpening(QStringLiteral(" Why? "), helper, RuntimeInputMode::voice);
    EXPECT_EQ(withHelper.instruction, QStringLiteral("Why?"));
    EXPECT_EQ(withHelper.title, QStringLiteral("Explain"));
    EXPECT_EQ(withHelper.symbolName, QStringLiteral("text.bubble"));
    EXPECT_EQ(withHelper.submitShortcutText, QStringLiteral("Super+Shift+E"));
    EXPECT_EQ(withHelper.inputMode, RuntimeInputMode::voice);

    // With no instruction and no open action, the text is empty and the title and symbol fall back
    // to defaults, but the shortcut stays unset.
    const AskCapturePanelOpening bare
        = AskRegionCapture::panelOpening(std::nullopt, std::nullopt, RuntimeInputMode::keyboard);
    EXPECT_EQ(bare.instruction, QString());
    EXPECT_EQ(bare.title, QStringLiteral("Assistant"));
    EXPECT_EQ(bare.symbolName, QStringLiteral("camera.viewfinder"));
    EXPECT_FALSE(bare.submitShortcutText);
}

} // namespace
} // namespace quillmot::test
