/*
 * Runs the application's controller against a fake tray, fake windows and a virtual clock, and
 * checks what reaches the menu, the icon, the status panel and the activation policy. Work the
 * controller puts off comes in two kinds: posted steps run in processEvents(), and timed ones when
 * the test advances the clock. A test has to run the matching one before it checks a result, and
 * several check both before and after it to pin down when something happens. The fakes belong to
 * the fixture and the controller holds pointers to them, so the controller must go first.
 */
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "app/StatusItemImages.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/PresentableWindow.h"
#include "platform/UserDefaults.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/FakePanelWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "windows/WindowControllers.h"
#include "workflows/WorkflowCoordinator.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Holds visibility and level as plain fields. Both ways of ordering the window to the front set
// visible, and nothing here clears it: a test that closes the window does so itself.
class FakeWindow final : public PresentableWindow {
public:
    bool visible = false;
    WindowLevel currentLevel = WindowLevel::normal;
    bool isVisible() const override { return visible; }
    WindowLevel level() const override { return currentLevel; }
    void setLevel(WindowLevel level) override { currentLevel = level; }
    void orderFrontRegardless() override { visible = true; }
    void makeKeyAndOrderFront() override { visible = true; }
};

class SettingsWithWindow final : public SettingsWindowController {
public:
    FakeWindow fake;
    // The method is const but hands out a window that can be changed. The cast is valid because
    // the test creates the controller as a non-const object, and the test reads the same fake that
    // the controller changes.
    PresentableWindow *window() const override { return const_cast<FakeWindow *>(&fake); }
};

class AppDelegateTest : public TempHomeTest {
protected:
    // The base class is built first, so home exists when the defaults file is placed in it. Each
    // test thus has its own defaults.
    AppDelegateTest()
        : defaults(home.file(QStringLiteral("defaults.conf")))
    {
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &defaults;
        // Reads the field at the time of the call, so a test may change trusted after the
        // controller is built.
        services.isAccessibilityTrusted = [this] { return trusted; };
        delegate = std::make_unique<AppDelegate>(services);
        // The factories are replaced before a test can make the controller build a panel. The
        // helpers and Ask panels get a window that can take the keyboard, the status panel the
        // default kind.
        delegate->panels.makeStatusPanelWindow = [] { return std::make_unique<FakePanelWindow>(); };
        delegate->panels.makeHelpersPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
        delegate->panels.makeAskPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
    }

    ~AppDelegateTest() override
    {
        // Work the controller posted must run (or be dropped) while the clock it uses still exists.
        delegate.reset();
        QCoreApplication::processEvents();
    }

    void processEvents() { QCoreApplication::processEvents(); }

    FakeStatusItem tray;
    FakeActivation activation;
    VirtualClock clock;
    UserDefaults defaults;
    bool trusted = true;
    std::unique_ptr<AppDelegate> delegate;
};

// A finished run on selected text whose input is the word "word" repeated, so 3 gives "word word
// word". The count matters to the saved time, which is worked out from the words.
RunHistoryEntry completedVoiceRun(const QDateTime &at, int words)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = at;
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Dictate");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = QStringList(words, QStringLiteral("word")).join(QLatin1Char(' '));
    entry.outputText = QStringLiteral("done");
    return entry;
}

} // namespace

TEST_F(AppDelegateTest, TenDeferredRebuildRequestsGiveOneRebuild)
{
    for (int i = 0; i < 10; ++i)
        delegate->scheduleDeferredStatusMenuRebuild();
    // Nothing is built while the requests come in. The first one sets the flag and the later ones
    // find it set; the posted rebuild clears it, so that a later request can schedule again.
    EXPECT_EQ(tray.menuBuilds, 0);
    EXPECT_TRUE(delegate->shell.statusMenuRebuildScheduled);
    processEvents();
    EXPECT_EQ(tray.menuBuilds, 1);
    EXPECT_FALSE(delegate->shell.statusMenuRebuildScheduled);
}

TEST_F(AppDelegateTest, OpeningTheMenuRebuildsItFromState)
{
    // The rebuild happens inside the signal, since no events are processed before the count is
    // checked. A menu rebuilt later would open with old rows.
    Q_EMIT tray.menuAboutToShow();
    EXPECT_EQ(tray.menuBuilds, 1);
    EXPECT_TRUE(tray.titles().contains(QStringLiteral("No recent activity")));

    delegate->history.replaceEntries({ completedVoiceRun(clock.now(), 3) });
    Q_EMIT tray.menuAboutToShow();
    EXPECT_EQ(tray.menuBuilds, 2);
    EXPECT_FALSE(tray.titles().contains(QStringLiteral("No recent activity")));
    // Recent rows are tagged from 2000, and the map leads from the tag back to the entry. A
    // missing tag would give a null id, which cannot equal the entry's.
    EXPECT_EQ(delegate->shell.logEntryIDByMenuTag.value(2000), delegate->history.entries().first().id);
}

TEST_F(AppDelegateTest, SavedTimeLineFollowsTheIndexAndTheStoredRange)
{
    EXPECT_FALSE(delegate->savedTimeMenuTitle());
    // 420 words of transform input save 420 × 1.71 s ≈ 12 minutes.
    const auto run = completedVoiceRun(clock.now(), 420);
    delegate->history.replaceEntries({ run });
    // The index is stored apart from the entries, so it is rebuilt from the same run to keep the
    // two in step.
    delegate->history.replaceUsageIndex(UsageStatisticsIndexStore::rebuild({ run }, QTimeZone::systemTimeZone()));
    EXPECT_EQ(delegate->savedTimeMenuTitle(), QStringLiteral("12m saved in last 1 day"));
    defaults.setString(QStringLiteral("Quillmot.UsageStatistics.SelectedRange"), QStringLiteral("All Time"));
    EXPECT_EQ(delegate->savedTimeMenuTitle(), QStringLiteral("12m saved in all time"));
    // An unknown stored range counts as none stored: the line returns to the one-day range it had
    // before a range was set.
    defaults.setString(QStringLiteral("Quillmot.UsageStatistics.SelectedRange"), QStringLiteral("nonsense"));
    EXPECT_EQ(delegate->savedTimeMenuTitle(), QStringLiteral("12m saved in last 1 day"));
}

TEST_F(AppDelegateTest, UpdateStateRebuildsOnlyBetweenNoneAndKnown)
{
    delegate->rebuildStatusItemMenu();
    ASSERT_EQ(tray.menuBuilds, 1);
    // Going from no update to a known one adds a row above the title, which needs a rebuild. From
    // available to downloaded the row stays and its text changes, so the builds run 1, 2, 2, 2 and
    // reach 3 when the update goes away.
    delegate->setAppUpdateState(AppUpdateState::available(QStringLiteral("1.2")));
    EXPECT_EQ(tray.menuBuilds, 2);
    EXPECT_EQ(tray.titles().first(), QStringLiteral("Update 1.2 available"));
    delegate->setAppUpdateState(AppUpdateState::downloaded(QStringLiteral("1.2")));
    EXPECT_EQ(tray.menuBuilds, 2); // titles refreshed, no rebuild
    delegate->setAppUpdateState(AppUpdateState::downloaded(QStringLiteral("1.2")));
    EXPECT_EQ(tray.menuBuilds, 2);
    delegate->setAppUpdateState(AppUpdateState::none());
    EXPECT_EQ(tray.menuBuilds, 3);
    EXPECT_EQ(tray.titles().first(), QStringLiteral("QUILLMOT"));
}

TEST_F(AppDelegateTest, DismissalIsRefusedWhileATaskRunsAndKeepsANewerStatus)
{
    delegate->setSuccessStatus(QStringLiteral("Done"), QStringLiteral("Copied"), std::nullopt, false);
    ASSERT_TRUE(delegate->panels.statusPanelController->isVisible());

    // A running task keeps the panel.
    CancellationSource never;
    // The task sleeps for an hour on a clock that this test does not advance, so it stays active
    // until the source is cancelled.
    delegate->workflows().processingTask().start(
        [&](CancellationToken) -> QCoro::Task<void> { co_await sleepFor(1h, never.token(), clock); });
    delegate->dismissStatusPanel(QStringLiteral("test"));
    EXPECT_TRUE(delegate->panels.statusPanelController->isVisible());
    never.cancel();
    // Cancelling asks the task to end, and the end is seen once events have run. The second half
    // needs it over, or the dismissal would be refused again.
    processEvents();
    ASSERT_FALSE(delegate->workflows().processingTask().isActive());

    // A status shown right after a dismissal survives the dismissal's late step.
    delegate->dismissStatusPanel(QStringLiteral("test"));
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible());
    // Comes after the panel is hidden but before the posted rest of the dismissal has run. Without
    // a check for a newer status, that late step would take this error down.
    delegate->setErrorStatus(
        QStringLiteral("Failed"), QStringLiteral("boom"), StatusPanelTerminalAction::dismiss(), false);
    processEvents();
    EXPECT_TRUE(delegate->panels.statusPanelController->isVisible());
    EXPECT_EQ(delegate->panels.statusPanelController->state().phase, StatusPanelPhase::error);
}

TEST_F(AppDelegateTest, SuccessStatusDismissesItselfUnlessSomethingNewerCame)
{
    delegate->shell.config.statusAutoDismissSeconds = 2.4; // rounds to 2 s
    // The helper's name, trimmed, becomes the title, and "Done" moves to the empty detail line.
    delegate->setSuccessStatus(QStringLiteral("Done"), QString(), QStringLiteral("  Fix Grammar "), false);
    EXPECT_EQ(delegate->panels.statusPanelController->state().title, QStringLiteral("Fix Grammar"));
    EXPECT_EQ(delegate->panels.statusPanelController->state().detail, QStringLiteral("Done"));
    clock.advance(1900ms);
    EXPECT_TRUE(delegate->panels.statusPanelController->isVisible());
    clock.advance(400ms); // the last tick at 2 s, the dismissal 0.26 s later
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible());

    delegate->setSuccessStatus(QStringLiteral("Done"), QString(), std::nullopt, false);
    clock.advance(1000ms);
    // The error comes 1 second into the success status. The clock then goes on to 6 seconds, well
    // past the 2.26 at which the success would have left, so its countdown must not touch the
    // newer status.
    delegate->setErrorStatus(
        QStringLiteral("Failed"), QStringLiteral("boom"), StatusPanelTerminalAction::dismiss(), false);
    clock.advance(5000ms);
    EXPECT_TRUE(delegate->panels.statusPanelController->isVisible());
}

TEST_F(AppDelegateTest, IdleIconFollowsPreviewBadgeAndUpdateState)
{
    const StatusItemImages images;
    delegate->applyIdleStatus();
    EXPECT_EQ(tray.image, images.readyMascotIndicatorImage(std::nullopt));
    EXPECT_EQ(tray.tip, QStringLiteral("Quillmot"));

    // Set directly and not through setAppUpdateState, so the new icon and tooltip can come only
    // from the applyIdleStatus() call that follows.
    delegate->shell.appUpdateState = AppUpdateState::available(QStringLiteral("2.0"));
    delegate->applyIdleStatus();
    EXPECT_EQ(tray.image, images.readyMascotIndicatorImage(MascotBadgeKind::update));
    EXPECT_EQ(tray.tip, QStringLiteral("Quillmot update 2.0 available"));

    // The stored badge is read without regard to blanks or case, and it outranks the update badge:
    // version 2.0 is still available here.
    defaults.setString(QStringLiteral("Quillmot.StatusItemPreviewBadge"), QStringLiteral(" Warning "));
    delegate->applyIndicatorSymbol(QStringLiteral("doc.text.magnifyingglass"));
    EXPECT_EQ(tray.image, images.readyMascotIndicatorImage(MascotBadgeKind::warning));

    defaults.setString(QStringLiteral("Quillmot.StatusItemPreviewBadge"), QStringLiteral("none"));
    // A symbol without an image leaves the tray with a letter as its title.
    delegate->applyIndicatorSymbol(QStringLiteral("no.such.symbol"));
    EXPECT_EQ(tray.title, QStringLiteral("H"));
}

TEST_F(AppDelegateTest, ClosingTheLastWindowReturnsToAccessoryAfterTheHoldOff)
{
    auto *settings = new SettingsWithWindow;
    // The controller takes ownership here. The raw pointer stays usable because the window
    // controller is not replaced during the test.
    delegate->windows.settings.reset(settings);
    delegate->presentAppWindow(&settings->fake, false);
    EXPECT_EQ(activation.current, ActivationPolicy::regular);
    // The window is raised above the others to come to the front and is back at the normal level
    // within 200 ms.
    EXPECT_EQ(settings->fake.currentLevel, WindowLevel::floating);
    clock.advance(200ms);
    EXPECT_EQ(settings->fake.currentLevel, WindowLevel::normal);

    // Closed 0.3 s after the presentation: the restore waits for the hold-off to end.
    clock.advance(100ms);
    // The window must already count as hidden when the close is handled, or the controller would
    // still find one open.
    settings->fake.visible = false;
    delegate->handleWindowWillClose();
    processEvents();
    EXPECT_EQ(activation.current, ActivationPolicy::regular);
    // This is 0.8 seconds after the presentation. At 0.3 the application was still regular even
    // with its events run, so the hold-off ends between the two.
    clock.advance(500ms);
    EXPECT_EQ(activation.current, ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, HelpersPanelHidesOnAnotherApplicationUnlessJustShown)
{
    delegate->showAllHelpers();
    // The panel shows once the selection in front has been read, as from its shortcut.
    ASSERT_TRUE(waitUntil([&] {
        processEvents();
        return delegate->panels.helpersPanelController->isVisible();
    }));
    delegate->handleExternalApplicationActivated(4242, QStringLiteral("editor"), true);
    processEvents();
    EXPECT_TRUE(delegate->panels.helpersPanelController->isVisible()) << "within a second of showing it";
    // Takes the panel past its one-second grace. From here the last argument alone decides: false,
    // an accessory application, leaves the panel, and true hides it.
    clock.advance(1100ms);
    delegate->handleExternalApplicationActivated(4242, QStringLiteral("tray tool"), false);
    processEvents();
    EXPECT_TRUE(delegate->panels.helpersPanelController->isVisible()) << "accessory applications never hide it";
    delegate->handleExternalApplicationActivated(4242, QStringLiteral("editor"), true);
    processEvents();
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
    // Hiding the panel is also stored in the defaults.
    EXPECT_EQ(defaults.boolean(QStringLiteral("Quillmot.HelpersPanelVisible")), false);
}
