// The status panel's controller on a window without a display: where the panel goes, when it
// shows and hides, and which callback each button and click runs.
#include "panels/StatusPanelController.h"
#include "support/FakePanelWindow.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Runs a StatusPanelController on a FakePanelWindow and sees both of its sides: the window's frame
// and visibility through a shared record, and the callbacks through a list of names. A test feeds
// states to update(), then presses buttons or taps the panel on the controller's model as the view
// would. Much depends on the state before: going from idle to any other phase places the panel and
// reads the appearance, while updates to a visible panel keep both. Tests that need a fresh
// showing therefore pass through idle first.
const QUuid entryID = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

class StatusPanelControllerTest : public ::testing::Test {
protected:
    StatusPanelControllerTest()
    {
        StatusPanelController::Callbacks callbacks;
        const auto note = [this](QString what) { return [this, what] { calls << what; }; };
        // The id is recorded with the name, so a callback that runs with the wrong entry fails the
        // comparison too.
        const auto noteID = [this](QString what) {
            return
                [this, what](const QUuid &id) { calls << what + QLatin1Char(' ') + id.toString(QUuid::WithoutBraces); };
        };
        callbacks.onCancel = note(QStringLiteral("cancel"));
        callbacks.onDismiss = note(QStringLiteral("dismiss"));
        callbacks.onStopRecording = note(QStringLiteral("stop"));
        callbacks.onOpenAccessibilitySettings = note(QStringLiteral("accessibility"));
        callbacks.onOpenScreenRecordingSettings = note(QStringLiteral("screenRecording"));
        callbacks.onOpenActivityLog = note(QStringLiteral("log"));
        callbacks.onOpenActivityLogEntry = noteID(QStringLiteral("logEntry"));
        callbacks.onRetryVoiceRecovery = noteID(QStringLiteral("retry"));
        callbacks.onDismissVoiceRecovery = noteID(QStringLiteral("dismissRecovery"));
        callbacks.onResumeVoiceRecording = noteID(QStringLiteral("resume"));
        callbacks.onOpenResult = [this](const QUrl &url) { calls << QStringLiteral("open ") + url.fileName(); };
        // Counts the reads as well as answering, since the tests check when the appearance is
        // asked for and not just its value.
        callbacks.prefersDark = [this] {
            ++appearanceReads;
            return dark;
        };
        // The controller takes ownership of the window, and the test keeps its own share of the
        // record, through which it can read the frame and move the screen.
        controller = std::make_unique<StatusPanelController>(callbacks, std::make_unique<FakePanelWindow>(window));
    }

    static StatusPanelState status(
        StatusPanelPhase phase, StatusPanelTerminalAction action = StatusPanelTerminalAction::dismiss())
    {
        StatusPanelState state;
        state.phase = phase;
        state.title = QStringLiteral("Title");
        state.detail = QStringLiteral("Detail");
        state.terminalAction = action;
        return state;
    }

    std::shared_ptr<FakePanelWindow::Record> window = std::make_shared<FakePanelWindow::Record>();
    std::unique_ptr<StatusPanelController> controller;
    QStringList calls;
    bool dark = false;
    int appearanceReads = 0;
};

} // namespace

TEST_F(StatusPanelControllerTest, ShowsAtTheTopRightGrowsDownwardsAndStaysWhereItIs)
{
    window->area = QRect(0, 28, 1280, 772); // a dock along the top
    controller->update(status(StatusPanelPhase::reading));
    EXPECT_TRUE(window->visible);
    // The right edge is at 1280 and the margin is 12, so x is 1280 - 352 - 12 = 916 and y is 28 +
    // 12 = 40, below the dock.
    EXPECT_EQ(window->frame, QRect(1280 - 352 - 12, 28 + 12, 352, 50));

    // A full error grows downwards with its top edge fixed; the compact one keeps 50.
    controller->update(status(StatusPanelPhase::error));
    EXPECT_EQ(window->frame, QRect(916, 40, 352, 72));
    StatusPanelState compact = status(StatusPanelPhase::error);
    compact.usesCompactTerminalLayout = true;
    controller->update(compact);
    EXPECT_EQ(window->frame, QRect(916, 40, 352, 50));

    // Shown, it stays put when the screen changes; shown again, it goes where the screen says.
    window->area = QRect(1280, 0, 1024, 768);
    controller->update(status(StatusPanelPhase::success));
    EXPECT_EQ(window->frame.topLeft(), QPoint(916, 40));
    controller->update(StatusPanelState::idle());
    EXPECT_FALSE(window->visible);
    controller->update(status(StatusPanelPhase::warning));
    // After idle the panel is placed anew on the second screen: 1280 + 1024 - 364 = 1940, where
    // 364 is the width of 352 plus the margin.
    EXPECT_EQ(window->frame, QRect(1280 + 1024 - 364, 12, 352, 72));
    // Two showings for five visible states: updating a panel that is already up does not show it
    // again.
    EXPECT_EQ(window->shows, 2);

    // Without any screen it shows where it was.
    controller->update(StatusPanelState::idle());
    window->area.reset();
    controller->update(status(StatusPanelPhase::applying));
    EXPECT_TRUE(window->visible);
    // The position is the last one used, while the height still follows the phase and returns to
    // 50.
    EXPECT_EQ(window->frame, QRect(1280 + 1024 - 364, 12, 352, 50));
}

TEST_F(StatusPanelControllerTest, AnimatesOnlyWithinAGroupAndReadsTheAppearanceAsItShows)
{
    StatusPanelModel &model = controller->model();
    controller->update(status(StatusPanelPhase::transcribing));
    EXPECT_FALSE(model.animationsEnabled()) << "from idle to in progress";
    controller->update(status(StatusPanelPhase::postProcessing));
    EXPECT_TRUE(model.animationsEnabled());
    controller->update(status(StatusPanelPhase::success));
    EXPECT_FALSE(model.animationsEnabled()) << "from in progress to final";
    controller->update(status(StatusPanelPhase::success)); // a countdown tick
    EXPECT_TRUE(model.animationsEnabled());
    // Four updates but one read: only the first brought the panel up from idle.
    EXPECT_EQ(appearanceReads, 1);

    dark = true;
    controller->update(status(StatusPanelPhase::warning));
    EXPECT_FALSE(model.isDark()) << "the appearance is kept while the panel shows";
    controller->update(StatusPanelState::idle());
    // Hiding in between is what lets the new appearance in; the same warning without it left the
    // model light.
    controller->update(status(StatusPanelPhase::warning));
    EXPECT_TRUE(model.isDark());
    EXPECT_EQ(appearanceReads, 2);
}

TEST_F(StatusPanelControllerTest, EachButtonRunsItsCallback)
{
    using A = StatusPanelTerminalAction;
    const QString id = entryID.toString(QUuid::WithoutBraces);
    // The index counts the panel's buttons from 0. While recording these are stop and cancel, and
    // the state's terminal action is not used; in the final phases button 0 runs the terminal
    // action.
    const struct {
        StatusPanelState state;
        int index;
        QString call;
    } cases[] = {
        { status(StatusPanelPhase::recording, A::openActivityLog()), 0, QStringLiteral("stop") },
        { status(StatusPanelPhase::recording, A::openActivityLog()), 1, QStringLiteral("cancel") },
        { status(StatusPanelPhase::success, A::dismiss()), 0, QStringLiteral("dismiss") },
        { status(StatusPanelPhase::warning, A::openAccessibilitySettings()), 0, QStringLiteral("accessibility") },
        { status(StatusPanelPhase::warning, A::openScreenRecordingSettings()), 0, QStringLiteral("screenRecording") },
        { status(StatusPanelPhase::error, A::openActivityLog()), 0, QStringLiteral("log") },
        { status(StatusPanelPhase::warning, A::openActivityLogEntry(entryID)), 0, QStringLiteral("logEntry ") + id },
        { status(StatusPanelPhase::warning, A::retryVoiceRecovery(entryID)), 0, QStringLiteral("retry ") + id },
        { status(StatusPanelPhase::warning, A::dismissVoiceRecovery(entryID)), 0,
            QStringLiteral("dismissRecovery ") + id },
        { status(StatusPanelPhase::warning, A::resumeVoiceRecording(entryID)), 0, QStringLiteral("resume ") + id },
    };
    // One controller goes through all the states without idle in between, so each update must also
    // replace the buttons of the state before.
    for (const auto &c : cases) {
        calls.clear();
        controller->update(c.state);
        controller->model().press(c.index);
        EXPECT_EQ(calls, QStringList { c.call }) << c.call.toStdString();
    }
    calls.clear();
    // An index beyond the buttons is ignored, so a late press on a button that has since gone runs
    // nothing.
    controller->model().press(5); // no such button
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(StatusPanelControllerTest, AResultOpensFromItsButtonOrAnywhereOnThePanel)
{
    StatusPanelModel &model = controller->model();
    // "View" without a file does nothing, and the panel is not one click target.
    controller->update(status(StatusPanelPhase::success, StatusPanelTerminalAction::openResult()));
    // The tap follows the file and not the action alone: the same action with a file enables it
    // below.
    EXPECT_FALSE(model.openResultTapEnabled());
    model.press(0);
    model.tapPanel();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(window->visible);

    StatusPanelState result = status(StatusPanelPhase::success, StatusPanelTerminalAction::openResult());
    result.resultFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/outputs/result.md"));
    controller->update(result);
    EXPECT_TRUE(model.openResultTapEnabled());
    model.tapPanel();
    model.press(0);
    // Two entries, one from the tap and one from the button: both lead to the same callback with
    // the state's file.
    EXPECT_EQ(calls, QStringList({ QStringLiteral("open result.md"), QStringLiteral("open result.md") }));

    // In progress, the same state is no result to open.
    result.phase = StatusPanelPhase::applying;
    controller->update(result);
    EXPECT_FALSE(model.openResultTapEnabled());
}

TEST_F(StatusPanelControllerTest, ACloseRequestDismissesAndTheWindowStays)
{
    controller->update(status(StatusPanelPhase::error));
    // Calls what the window would call when asked to close. The controller only passes the wish on
    // as a dismissal; the panel stays until its owner hides it, for example with an idle state.
    controller->window().onCloseRequest();
    EXPECT_EQ(calls, QStringList { QStringLiteral("dismiss") });
    EXPECT_TRUE(window->visible);

    controller->forceHideForDiagnostics(QStringLiteral("test"));
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(controller->state().phase, StatusPanelPhase::error) << "hiding leaves the state";
}
