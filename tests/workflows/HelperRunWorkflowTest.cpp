// The helper runs headless: fakes of the three ports and of the desktop, a real HTTP model server,
// virtual waits. What the controller fixture cannot show cheaply: what each port is told, in
// which order, and that the run's state is its own.
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "openai/OpenAIClient.h"
#include "support/FakeOpenAIServer.h"
#include "support/FakeWorkflow.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAccessibilityClient.h"
#include "support/platform/FakeKeyboardSynthesizer.h"
#include "support/platform/FakePasteboard.h"
#include "support/platform/FakeWorkspace.h"
#include "system/AutoPasteService.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;
using State = RunHistoryEntry::PipelineState;

// Status, history and results in one object, each call noted in the order it came. The workflow
// keeps a pointer to it, so assigning a fresh RecordingPorts between the parts of a test empties
// the record without rewiring anything.
struct RecordingPorts final : StatusSink, HistorySink, ResultSink {
    QStringList said; // "progress:…", "warning:…", "error:…", "cancelled", "clear"
    QList<RunHistoryEntry> entries;
    QList<QString> delivered;
    QList<std::optional<quint64>> deliveredFor; // the window of ours each delivery may paste into

    void progress(const QString &title, const QString &, const QString &) override
    {
        said << QStringLiteral("progress:") + title;
    }
    void warning(const QString &title, const QString &) override { said << QStringLiteral("warning:") + title; }
    // Title, detail and logging are joined into one string, which lets a test match the title as a
    // prefix and search the detail for the server's message.
    void error(const QString &title, const QString &detail, ErrorAction, bool logToHistory) override
    {
        said << QStringLiteral("error:%1:%2:%3").arg(title, detail, logToHistory ? "logged" : "unlogged");
    }
    void cancelled(const RunHistoryEntry &) override { said << QStringLiteral("cancelled"); }
    void clear(const QString &) override { said << QStringLiteral("clear"); }

    void append(const RunHistoryEntry &entry) override { entries << entry; }
    // Copies only the state and, when set, the output. The input a test reads from an entry is
    // therefore the one it was appended with. Without an id, or with an unknown one, nothing
    // changes.
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        for (RunHistoryEntry &entry : entries) {
            if (id && entry.id == *id) {
                entry.pipelineState = update.pipelineState;
                if (update.outputText)
                    entry.outputText = *update.outputText;
            }
        }
    }
    std::optional<RunHistoryEntry> entry(const QUuid &id) const override
    {
        for (const RunHistoryEntry &entry : entries) {
            if (entry.id == id)
                return entry;
        }
        return std::nullopt;
    }
    // Adds a new entry under its own id with just the record's input text; a cancel that updates
    // the run's existing entry does not pass through here.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override
    {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.inputText = record.inputText;
        entry.pipelineState = State::cancelled;
        entries << entry;
        return entry;
    }
    // Takes the answer instead of pasting it. Text and window are added together, so equal indexes
    // in the two lists belong to one delivery. In this fake the delivery is also what moves the
    // entry to completed; the output is left unset there and stays as it was.
    QCoro::Task<void> deliver(OpenAIPromptResult result, Helper, OutputSource, QString, QString,
        std::optional<QUuid> historyEntryID, std::optional<quint64> selectionWindow) override
    {
        delivered << std::get<OpenAIPromptResult::Text>(result.value).text;
        deliveredFor << selectionWindow;
        update(historyEntryID, { RunHistoryEntry::EntryKind::workflow, State::completed });
        co_return;
    }
};

// Builds the workflow over a real coordinator, paste service and client, with the desktop, the
// server and the ports faked. A test sets what the desktop shows, starts a run, turns the virtual
// clock until it ends, then reads what the ports and callbacks noted.
class HelperRunWorkflowTest : public ::testing::Test {
protected:
    HelperRunWorkflowTest()
        : autoPaste(accessibility, pasteboard, keyboard, workspace, clock)
        , coordinator(clock)
    {
        // The keyboard fake takes its time from the same virtual clock the service and the
        // coordinator use, so the times it sees agree with theirs.
        keyboard.now = [this] { return clock.elapsedMs(); };
        OpenAIClientOptions options;
        options.baseURL = model.url();
        client = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        HelperRunWorkflow::Environment environment;
        environment.clock = &clock;
        environment.coordinator = &coordinator;
        // Three roles, one object: what the run says, records and delivers can be checked in one
        // place.
        environment.status = &ports;
        environment.history = &ports;
        environment.results = &ports;
        // The service and the client are passed as functions, not as values, so the workflow gets
        // whatever the fixture holds when it asks.
        environment.autoPaste = [this] { return &autoPaste; };
        environment.client = [this] { return client; };
        environment.isAccessibilityTrusted = [] { return true; };
        HelperRunWorkflow::Callbacks callbacks;
        // The callbacks note only helper names. `ended` and `listened` are not part of the ports,
        // so replacing the ports does not empty them.
        callbacks.ended = [this](const Helper &helper, VoiceTrigger, bool) { ended << helper.name; };
        callbacks.noSelection = [this](const Helper &helper, VoiceTrigger) { listened << helper.name; };
        runs = std::make_unique<HelperRunWorkflow>(std::move(environment), std::move(callbacks));
        coordinator.registerWorkflow(*runs);
    }

    // A new id on each call: two helpers with the same name are still different ones. The prompt
    // is the same for all.
    static Helper helper(const QString &name)
    {
        Helper made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.prompt = QStringLiteral("Fix the grammar.");
        return made;
    }
    // Polls a condition, moving the virtual clock 10 ms before each check, so delays on that clock
    // pass without real waiting. The result says whether the condition was met, which is why
    // callers assert it.
    bool drive(const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            8000);
    }
    // Waits only for the coordinator's task to go. Where a test depends on something that may come
    // at another moment, such as a callback or the cancelled message, it calls drive() with that
    // condition instead.
    bool finish()
    {
        return drive([&] { return !coordinator.processingTask().current(); });
    }

    VirtualClock clock;
    FakeOpenAIServer model;
    FakeAccessibilityClient accessibility;
    FakePasteboard pasteboard;
    FakeKeyboardSynthesizer keyboard;
    FakeWorkspace workspace;
    AutoPasteService autoPaste;
    WorkflowCoordinator coordinator;
    RecordingPorts ports;
    std::shared_ptr<OpenAIClient> client;
    std::unique_ptr<HelperRunWorkflow> runs;
    QStringList ended;
    QStringList listened;
};

TEST_F(HelperRunWorkflowTest, ATransformReadsWritesItsEntryAsksAndDeliversThenLetsGo)
{
    accessibility.focusTextField(QStringLiteral("teh words"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("The words.")));
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    // Checked before any event is processed: the run counts as active from the moment start()
    // returns, which is what keeps a second start out.
    EXPECT_TRUE(runs->isActive());
    EXPECT_TRUE(coordinator.isBusy());
    ASSERT_TRUE(finish());

    // The whole list, so a successful run says nothing after its progress message; the answer goes
    // through the result port alone.
    EXPECT_EQ(ports.said, QStringList { QStringLiteral("progress:Applying Fix") });
    ASSERT_EQ(ports.entries.size(), 1);
    EXPECT_EQ(ports.entries.first().inputText, QStringLiteral("teh words"));
    EXPECT_EQ(ports.entries.first().pipelineState, State::completed);
    EXPECT_EQ(ports.delivered, QStringList { QStringLiteral("The words.") });
    EXPECT_TRUE(model.requests().at(0).body.contains("teh words"));
    EXPECT_EQ(ended, QStringList { QStringLiteral("Fix") });
    EXPECT_FALSE(runs->isActive());
    // Both views of the entry must be empty: the active one, and the set that also covers runs
    // still winding down.
    EXPECT_FALSE(runs->activeHistoryEntryID());
    EXPECT_TRUE(runs->inFlightHistoryEntryIDs().isEmpty());
}

TEST_F(HelperRunWorkflowTest, WithoutASelectionATransformWarnsAndAUniversalRunListensInstead)
{
    // With accessibility unavailable, neither start finds a selection. They differ only in the
    // source they ask for: `required` ends in a warning and a failed entry, `optional` in the
    // noSelection callback with no trace in the ports.
    accessibility.makeUnavailable();
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    ASSERT_TRUE(finish());
    EXPECT_EQ(ports.said, QStringList { QStringLiteral("warning:Select text first") });
    ASSERT_EQ(ports.entries.size(), 1);
    EXPECT_EQ(ports.entries.first().pipelineState, State::failed);
    EXPECT_TRUE(listened.isEmpty());

    ports = RecordingPorts();
    ASSERT_TRUE(runs->start(
        helper(QStringLiteral("Anything")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::optional));
    // Waits for the callback and then checks at once, without finish(): the run must already have
    // let go when the voice run is about to take over.
    ASSERT_TRUE(drive([&] { return !listened.isEmpty(); }));
    EXPECT_EQ(listened, QStringList { QStringLiteral("Anything") });
    EXPECT_TRUE(ports.said.isEmpty());
    EXPECT_TRUE(ports.entries.isEmpty());
    EXPECT_FALSE(runs->isActive()) << "the voice run that takes over must find nothing running";
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_EQ(model.requestCount(), 0);
}

TEST_F(HelperRunWorkflowTest, ASecondStartWhileARunIsInFlightIsRefusedWithoutAWord)
{
    accessibility.focusTextField(QStringLiteral("first"));
    model.enqueue(FakeReply::hang());
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("One")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    ASSERT_TRUE(model.waitForRequests(1));
    // Kept to prove that the refused start did not replace the run in flight: the id must be the
    // same afterwards.
    const auto first = coordinator.processingTask().currentRunId();

    EXPECT_FALSE(
        runs->start(helper(QStringLiteral("Two")), VoiceTrigger::hold, HelperRunWorkflow::SelectionSource::required));
    EXPECT_EQ(coordinator.processingTask().currentRunId(), first);
    EXPECT_EQ(ports.said, QStringList { QStringLiteral("progress:Applying One") });
    ASSERT_EQ(ports.entries.size(), 1);
    // Exactly the first run's entry: the refused start has added none of its own.
    EXPECT_EQ(runs->inFlightHistoryEntryIDs(), QSet<QUuid> { ports.entries.first().id });

    // A family that records something is as busy as a run: the start is refused there too.
    coordinator.cancelAll();
    ASSERT_TRUE(finish());
    // Attached to the coordinator and marked active, it makes the next start find another family
    // busy although no helper run is left.
    FakeWorkflow recording(coordinator);
    recording.active = true;
    EXPECT_FALSE(runs->start(
        helper(QStringLiteral("Three")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    // The one request is the first run's; neither refused start reached the server.
    EXPECT_EQ(model.requestCount(), 1);
}

TEST_F(HelperRunWorkflowTest, TheUsersCancelRecordsACancelledRunAndTheQuitMarksTheRunInFlight)
{
    accessibility.focusTextField(QStringLiteral("cancel me"));
    model.enqueue(FakeReply::hang());
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    ASSERT_TRUE(model.waitForRequests(1));
    coordinator.cancelAll();
    // The two answers part here: isActive() turns false at the cancel itself, while the entry id
    // stays in flight until the run's continuation has recorded the outcome.
    EXPECT_FALSE(runs->isActive()) << "a cancelled run blocks nothing while it winds down";
    EXPECT_EQ(runs->inFlightHistoryEntryIDs().size(), 1) << "its entry stays its own until it ends";
    // Waits for the message itself, since the entry's final state and the release of its id are
    // checked right after it.
    ASSERT_TRUE(drive([&] { return ports.said.contains(QStringLiteral("cancelled")); }));
    EXPECT_EQ(ports.entries.first().pipelineState, State::cancelled);
    EXPECT_TRUE(runs->inFlightHistoryEntryIDs().isEmpty());

    // A server error that mentions cancelling is a failure with its message.
    coordinator.endQuietPeriod();
    ports = RecordingPorts();
    accessibility.focusTextField(QStringLiteral("upstream"));
    // The message contains "Cancelled" on purpose: a run that told a cancel from a failure by the
    // error's wording would end as cancelled here.
    model.enqueue(FakeReply::apiError(400, QStringLiteral("The request was Cancelled upstream")));
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    ASSERT_TRUE(finish());
    ASSERT_EQ(ports.entries.size(), 1);
    EXPECT_EQ(ports.entries.first().pipelineState, State::failed);
    // Progress first, then the error, so the failure is at index 1.
    ASSERT_EQ(ports.said.size(), 2);
    EXPECT_TRUE(ports.said.at(1).startsWith(QStringLiteral("error:Could not transform text:")))
        << ports.said.at(1).toStdString();
    EXPECT_TRUE(ports.said.at(1).contains(QStringLiteral("Cancelled upstream")));

    ports = RecordingPorts();
    accessibility.focusTextField(QStringLiteral("quit now"));
    model.enqueue(FakeReply::hang());
    ASSERT_TRUE(
        runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press, HelperRunWorkflow::SelectionSource::required));
    // The server counts over the whole test: the cancelled run, the refused one and this one make
    // three.
    ASSERT_TRUE(model.waitForRequests(3));
    coordinator.markInterruptedAtQuit();
    // Checked before another event is processed: the mark has to be written at once, as a quitting
    // application may not get another turn.
    ASSERT_EQ(ports.entries.size(), 1);
    EXPECT_EQ(ports.entries.first().pipelineState, State::interrupted);
    EXPECT_FALSE(runs->activeHistoryEntryID());
    // There is no condition to wait for when nothing is supposed to happen, so the loop gives the
    // continuation 50 turns, 500 ms of virtual time, in which to misbehave.
    for (int turn = 0; turn < 50; ++turn) { // the cancelled run's continuation finds nothing to do
        clock.advance(10ms);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ports.said, QStringList { QStringLiteral("progress:Applying Fix") }) << "nothing shown after the quit";
}

// The one window of ours a run's answer may be pasted into is the one its own selection was read
// in: the window with the keyboard at its read, or the one the helpers panel's frozen selection
// was read in. The panel opened over another window of ours while the answer is on its way reads
// there too, and lends the run nothing.
TEST_F(HelperRunWorkflowTest, TheRunHandsItsAnswerTheWindowOfOursItsOwnSelectionWasReadIn)
{
    // The cases need two ids that differ; nothing else about the values matters to them.
    constexpr quint64 sandbox = 0x1a00010, activityLog = 0x1a00030;
    // The keyboard fake looks this up at each call, so a case can move the focus to another window
    // in the middle of a run by assigning it.
    std::optional<quint64> keyboardIn;
    keyboard.ownWindowFocused = [&] { return keyboardIn; };
    accessibility.focusTextField(QStringLiteral("teh words"));
    // Each row pairs where the run's selection was read with where the panel reads later. In the
    // fourth the run read in another application and the panel then reads in the Activity Log; the
    // answer must still carry no window. In the fifth it must keep the sandbox.
    const struct {
        const char *name;
        std::optional<quint64> readIn; // where the keyboard is as the run starts
        bool frozen; // the helpers panel read the selection (in `readIn`) and lends it to the run
        std::optional<quint64> panelOpenedOver; // a window of ours the panel is opened over while the answer waits
        std::optional<quint64> expected;
    } cases[] = {
        { "read in the sandbox", sandbox, false, std::nullopt, sandbox },
        { "read in another application", std::nullopt, false, std::nullopt, std::nullopt },
        { "frozen by the panel over the sandbox", sandbox, true, std::nullopt, sandbox },
        { "read in another application, the panel opened over the Activity Log meanwhile", std::nullopt, false,
            activityLog, std::nullopt },
        { "read in the sandbox, the panel opened over the Activity Log meanwhile", sandbox, false, activityLog,
            sandbox },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        ports = RecordingPorts();
        // The delay holds the answer back, leaving time for the panel's read while the run is in
        // flight.
        model.enqueue(FakeReply::responsesText(QStringLiteral("The words.")).withDelay(300));
        keyboardIn = test.readIn;
        std::optional<AutoPasteService::InvocationSelection> panelSelection;
        // Given a selection, the run uses the panel's text and window; left empty, it has to read
        // both itself.
        if (test.frozen)
            panelSelection = AutoPasteService::InvocationSelection { QStringLiteral("teh words"), test.readIn };
        const int requests = model.requestCount();
        ASSERT_TRUE(runs->start(helper(QStringLiteral("Fix")), VoiceTrigger::press,
            HelperRunWorkflow::SelectionSource::required, panelSelection));
        // Once the request is out, the run has finished reading its selection. Moving the keyboard
        // before that could let the run itself read in the panel's window, and the case would
        // prove nothing.
        ASSERT_TRUE(drive([&] { return model.requestCount() > requests; }));
        if (test.panelOpenedOver) {
            keyboardIn = test.panelOpenedOver;
            std::optional<AutoPasteService::InvocationSelection> read;
            // The result arrives later through the callback, which writes to the local `read`; the
            // drive below waits for it before the block is left.
            autoPaste.captureSelectedTextAtInvocation(AutoPasteService::SelectedTextProbeTrigger::helpersPanelOpen)
                .then([&](AutoPasteService::InvocationSelection selection) { read = std::move(selection); });
            ASSERT_TRUE(drive([&] { return read.has_value(); }));
            // Makes sure the panel really read in the other window. Without this the case could
            // pass simply because there was nothing to mix up.
            EXPECT_EQ(read->ownWindow, test.panelOpenedOver);
            // Stores the panel's selection in the same workflow object that has the run in flight.
            // This is the moment at which a window shared between the two would be overwritten.
            runs->freezeSelection(read->text, read->ownWindow);
        }
        ASSERT_TRUE(finish());
        ASSERT_EQ(ports.deliveredFor.size(), 1);
        EXPECT_EQ(ports.deliveredFor.first(), test.expected);
        // The frozen selection belongs to the workflow, not to the ports, so the reset at the top
        // of the loop does not remove it. Dropped here, it cannot reach the next case.
        runs->dropFrozenSelection();
    }
}

} // namespace
} // namespace quillmot::test
