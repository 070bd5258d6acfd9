// The Ask run headless: fakes of its ports, a real HTTP model server, virtual waits. What the
// controller tests cannot show cheaply: the entry before the request, the refusals, and how a
// cancel, a failure and a quit end the run.
#include "workflows/AskCapture/AskRun.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/AskRunPorts.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;
using State = RunHistoryEntry::PipelineState;
using Kind = RunHistoryEntry::EntryKind;

// One object plays three ports at once: status, history and the host. The run under test holds
// pointers to it, and status, beep and panel calls land in a single list, so a test can compare
// their order across ports. History calls change `entries` instead, and an accepted answer is kept
// as its finish request. The flags and `model` are inputs: a test sets them before or during a run
// to choose what the host answers.
struct AskRunFakes final : StatusSink, HistorySink, AskRunHost {
    QStringList said; // statuses, beeps and panel calls, in order
    QList<RunHistoryEntry> entries;
    QList<AskFinishRequest> finished;
    // Handed out by client(). Resetting it is how a test makes the Ask meet a host without a
    // client.
    std::shared_ptr<OpenAIClient> model;
    bool recording = false;
    bool terminating = false;
    int selectionIdled = 0;

    // StatusSink
    void progress(const QString &title, const QString &, const QString &) override { said << "progress:" + title; }
    void warning(const QString &title, const QString &) override { said << "warning:" + title; }
    // The parts are joined into one string so that a test can check the prefix, the detail and the
    // ending apart. A blank answer, for example, gives "error:Ask AI failed:OpenAI returned empty
    // output:logged". The offered action is not recorded.
    void error(const QString &title, const QString &detail, ErrorAction, bool logToHistory) override
    {
        said << QStringLiteral("error:%1:%2:%3").arg(title, detail, logToHistory ? "logged" : "unlogged");
    }
    void cancelled(const RunHistoryEntry &entry) override { said << "cancelled:" + entry.inputText; }
    void clear(const QString &) override { said << QStringLiteral("clear"); }

    // HistorySink
    void append(const RunHistoryEntry &entry) override { entries << entry; }
    // An absent id matches nothing, and so does the id of an entry a test has removed: the update
    // then vanishes silently. The state is written on each match, while the optional fields change
    // only when set, so an update carrying just the input leaves "Waiting for result." in place.
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        for (RunHistoryEntry &entry : entries) {
            if (!id || entry.id != *id)
                continue;
            if (update.kind)
                entry.kind = *update.kind;
            entry.pipelineState = update.pipelineState;
            if (update.inputText)
                entry.inputText = *update.inputText;
            if (update.prompt)
                entry.prompt = *update.prompt;
            if (update.outputText)
                entry.outputText = *update.outputText;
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
    // Unlike update(), this adds an entry: it keeps what the record carries, but under a fresh id
    // and with the kind and state forced to cancelled. The returned copy has that new id.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override
    {
        RunHistoryEntry entry = record;
        entry.id = QUuid::createUuid();
        entry.kind = Kind::cancelled;
        entry.pipelineState = State::cancelled;
        entries << entry;
        return entry;
    }

    // AskRunHost
    std::shared_ptr<OpenAIClient> client() const override { return model; }
    // Has no helper id and no baseline prompt. Its name is what the tests expect as the source
    // label when an Ask is started without a context and has no text to send.
    AskPanelContext builtInAskContext() const override
    {
        AskPanelContext context;
        context.name = QStringLiteral("Ask AI");
        context.outputMode = Helper::OutputMode::popupWindow;
        return context;
    }
    void panelNotRunning() override { said << QStringLiteral("panel:notRunning"); }
    void hidePanel() override { said << QStringLiteral("panel:hide"); }
    // The clean-up's, after the status: counted apart so that the status stays the last word.
    void panelSelectionIdle() override { ++selectionIdled; }
    void beep() override { said << QStringLiteral("beep"); }
    void busyWarning(const QString &title, const QString &detail) override
    {
        said << QStringLiteral("busy:%1:%2").arg(title, detail);
    }
    // Ends in "dismiss" where error() writes "logged" or "unlogged", so a test can tell which of
    // the two ports reported the failure.
    void errorWithDismiss(const QString &title, const QString &detail) override
    {
        said << QStringLiteral("error:%1:%2:dismiss").arg(title, detail);
    }
    void asking(const QString &helperName) override { said << "asking:" + helperName; }
    void dismissStaleStatus() override { }
    void refreshPanels() override { }
    void restoreHelpersPanel() override { }
    bool recordingInProgress() const override { return recording; }
    bool isTerminating() const override { return terminating; }
    // Stands in for the delivery of an answer. The blank check comes first, so a blank answer
    // neither completes the entry nor reaches `finished`; the exception leaves through the awaited
    // task and the run has to treat it as its own failure.
    QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request) override
    {
        const QString text = std::get<OpenAIPromptResult::Text>(result.value).text;
        if (text.trimmed().isEmpty())
            throw OpenAIClientError::emptyOutput();
        // The two empty optionals are the input and the prompt: the entry keeps those it already
        // has, and only kind, state and output change.
        update(request.historyEntryID, { Kind::workflow, State::completed, std::nullopt, std::nullopt, text });
        finished << request;
        co_return;
    }
};

// Wires the run to real collaborators, with fakes only at the edges. The coordinator, the family
// and the run receive addresses of other members, so the declaration order below matters: what is
// pointed to is built earlier and destroyed later than what uses it.
class AskRunTest : public ::testing::Test {
protected:
    AskRunTest()
        : coordinator(clock)
        , family(AskCaptureWorkflow::Environment { &clock, &coordinator, &fakes }, {})
        , run(AskRun::Environment { &clock, &coordinator, &family, &fakes, &fakes, &fakes })
    {
        OpenAIClientOptions options;
        options.baseURL = server.url();
        // A real client whose base URL is the fake server, so the tests check the request as it
        // was sent and not a call on a mock.
        fakes.model = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        coordinator.registerWorkflow(family);
    }

    // Each call makes a new helper id, so two contexts with the same baseline are still different
    // helpers. The output mode differs from the built-in Ask's.
    static AskPanelContext helperContext(const QString &baseline)
    {
        AskPanelContext context;
        context.helperID = QUuid::createUuid();
        context.name = QStringLiteral("Explain");
        context.baselinePrompt = baseline;
        context.outputMode = Helper::OutputMode::autoPaste;
        return context;
    }
    // Drives a run to its end. Every poll moves the virtual clock by 10 ms, since waits on that
    // clock would otherwise never elapse. Both conditions are needed: the coordinator may have let
    // go of the task while the run is still winding down.
    bool finish()
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return !coordinator.processingTask().current() && !run.isRunning();
            },
            8000);
    }

    VirtualClock clock;
    FakeOpenAIServer server;
    AskRunFakes fakes;
    WorkflowCoordinator coordinator;
    AskCaptureWorkflow family;
    AskRun run;
};

TEST_F(AskRunTest, TheEntryWaitsBeforeTheRequestWhichCarriesTheTrimmedSelectionAndTheComposedPrompt)
{
    family.setActivePanelContext(helperContext(QStringLiteral("  Be brief. \n")));
    family.setFrozenSelection(QStringLiteral("  hello \n"));
    // A reply that never comes holds the run in its waiting state, so the entry and the snapshot
    // can be looked at in peace.
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(
        run.start(QStringLiteral(" Summarize\n"), helperContext(QStringLiteral("  Be brief. \n")), std::nullopt));

    // Written at acceptance, before any network work.
    ASSERT_EQ(fakes.entries.size(), 1);
    // A reference into the list, good only until the list changes. The checks after the request
    // fetch the entry anew.
    const RunHistoryEntry &entry = fakes.entries.first();
    EXPECT_EQ(entry.outputText, QStringLiteral("Waiting for result."));
    EXPECT_EQ(entry.userPromptText, QStringLiteral("Summarize"));
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("Explain"));
    EXPECT_EQ(fakes.said, (QStringList { "panel:hide", "asking:Explain" }));
    EXPECT_EQ(family.activeHistoryEntryID(), entry.id);

    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().at(0).inputText(1), QStringLiteral("hello"));
    // Baseline and instruction are trimmed separately and joined by a blank line: "  Be brief. \n"
    // and " Summarize\n" give "Be brief.\n\nSummarize". Only the start is compared, so text may
    // follow it.
    EXPECT_TRUE(server.requests().at(0).inputText(0).startsWith(QStringLiteral("Be brief.\n\nSummarize")));
    // The selection became the entry's input, and the quit's snapshot says so.
    EXPECT_EQ(fakes.entries.first().inputText, QStringLiteral("hello"));
    EXPECT_EQ(fakes.entries.first().outputText, QStringLiteral("Waiting for result."));
    ASSERT_TRUE(family.interruptedWorkflowSnapshot());
    EXPECT_EQ(family.interruptedWorkflowSnapshot()->sourceLabel, QStringLiteral("Selected Text"));
    EXPECT_TRUE(coordinator.isBusy());
    // The hanging request will not end by itself, so the test cancels it and lets the run wind
    // down before the fixture is destroyed.
    coordinator.cancelAll();
    ASSERT_TRUE(finish());
}

// The cases share one fixture, so the fields found empty at the end of one case are also the
// starting point of the next.
TEST_F(AskRunTest, AnAnswerIsFinishedWithTheRunsValuesAndEveryRunFieldIsClearedAfterwards)
{
    struct Case {
        const char *name;
        // Absent means "use the frozen selection"; a present but empty string means "use no text",
        // even when a selection is frozen.
        std::optional<QString> given;
        QString frozen;
        QString sent;
        QString sourceLabel;
        QString inputText;
    };
    // In the second row the frozen "words" is ignored because a text was given. Nothing is sent as
    // source, so the label falls back to the Ask's name and the recorded input to the instruction,
    // "do x". The third row ends the same way because its selection is blank once trimmed.
    const Case cases[] = {
        { "frozen selection", std::nullopt, QStringLiteral("  words \n"), QStringLiteral("words"),
            QStringLiteral("Selected Text"), QStringLiteral("words") },
        { "given empty text replaces it", QString(), QStringLiteral("words"), QString(), QStringLiteral("Ask AI"),
            QStringLiteral("do x") },
        { "blank selection is none", std::nullopt, QStringLiteral(" \n "), QString(), QStringLiteral("Ask AI"),
            QStringLiteral("do x") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.finished.clear();
        family.setActivePanelContext(fakes.builtInAskContext());
        family.setFrozenSelection(c.frozen);
        server.enqueue(FakeReply::responsesText(QStringLiteral("Answer")));
        // The server keeps the requests of earlier cases, so the count before the start is the
        // index of this case's own request.
        const int before = server.requestCount();
        ASSERT_TRUE(run.start(QStringLiteral("do x"), std::nullopt, c.given));
        ASSERT_TRUE(finish());

        EXPECT_EQ(server.requests().at(before).inputText(1), c.sent);
        ASSERT_EQ(fakes.finished.size(), 1);
        const AskFinishRequest &request = fakes.finished.first();
        EXPECT_EQ(request.sourceLabel, c.sourceLabel);
        EXPECT_EQ(request.inputText, c.inputText);
        EXPECT_EQ(request.runtimeInstruction, QStringLiteral("do x"));
        EXPECT_EQ(request.sourceContext.has_value(), !c.sent.isEmpty());
        // Entries pile up over the cases; the last one belongs to the run just finished.
        EXPECT_EQ(request.historyEntryID, fakes.entries.last().id);
        EXPECT_EQ(fakes.entries.last().pipelineState, State::completed);

        EXPECT_FALSE(family.activeHistoryEntryID());
        EXPECT_FALSE(family.interruptedWorkflowSnapshot());
        EXPECT_FALSE(family.activePanelContext());
        EXPECT_TRUE(family.frozenSelection().isEmpty());
        EXPECT_GT(fakes.selectionIdled, 0);
        EXPECT_FALSE(coordinator.isBusy());
    }
}

// Whole lists are compared, so an extra call fails the test as much as a missing one. The order
// differs by refusal: a blank instruction beeps before the panel is told, the other two tell the
// panel first.
TEST_F(AskRunTest, RefusalsRecordNothingAndSayWhy)
{
    // A blank instruction only beeps.
    EXPECT_FALSE(run.start(QStringLiteral(" \n "), std::nullopt, std::nullopt));
    EXPECT_EQ(fakes.said, (QStringList { "beep", "panel:notRunning" }));

    // A recording in progress refuses with the busy warning, then the beep.
    fakes.said.clear();
    fakes.recording = true;
    EXPECT_FALSE(run.start(QStringLiteral("do x"), std::nullopt, std::nullopt));
    EXPECT_EQ(fakes.said,
        (QStringList {
            "panel:notRunning", "busy:Ask AI is busy:Finish the active workflow before asking again.", "beep" }));
    fakes.recording = false;

    // A captured image waiting for its instruction does not refuse an Ask.
    family.setPendingCaptureImage(ClipboardImage { QByteArray("x"), QStringLiteral("image/png"), "png" });
    // Shows that the image alone makes the coordinator busy. The start below must succeed all the
    // same, so a plain isBusy() check cannot be what refuses an Ask.
    EXPECT_TRUE(coordinator.isBusy());
    server.enqueue(FakeReply::responsesText(QStringLiteral("Answer")));
    EXPECT_TRUE(run.start(QStringLiteral("do x"), std::nullopt, QString()));
    ASSERT_TRUE(finish());
    // Taken away by hand, so that the missing client is the only reason left for the next refusal.
    family.setPendingCaptureImage(std::nullopt);

    // Without a client: an error with Dismiss that the Activity Log keeps, and no entry of the run.
    fakes.said.clear();
    fakes.entries.clear();
    fakes.model.reset();
    EXPECT_FALSE(run.start(QStringLiteral("do x"), std::nullopt, std::nullopt));
    EXPECT_EQ(fakes.said,
        (QStringList { "panel:notRunning", "error:Ask AI failed:OpenAI client is not configured:dismiss" }));
    EXPECT_TRUE(fakes.entries.isEmpty());
}

TEST_F(AskRunTest, TheUsersCancelRecordsTheRunCancelledWithItsInputAndLeadsToItsEntry)
{
    family.setFrozenSelection(QStringLiteral("the text"));
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do x"), std::nullopt, std::nullopt));
    // By the time the request arrives the selection has been stored as the entry's input, which is
    // what the cancelled entry is expected to show.
    ASSERT_TRUE(server.waitForRequests(1));
    coordinator.cancelAll();
    ASSERT_TRUE(finish());

    // Still one entry: the waiting one was turned into the cancelled one, and recordCancelled()
    // was not used.
    ASSERT_EQ(fakes.entries.size(), 1);
    const RunHistoryEntry &entry = fakes.entries.first();
    EXPECT_EQ(entry.kind, Kind::cancelled);
    EXPECT_EQ(entry.pipelineState, State::cancelled);
    EXPECT_EQ(entry.inputText, QStringLiteral("the text"));
    EXPECT_EQ(entry.prompt, QStringLiteral("do x"));
    EXPECT_EQ(entry.outputText, QStringLiteral("Cancelled before a result was produced."));
    EXPECT_EQ(fakes.said.last(), QStringLiteral("cancelled:the text"));
    // The list is joined so that one search covers everything said, not just the last word.
    EXPECT_FALSE(fakes.said.join(' ').contains(QStringLiteral("error:")));

    // Its entry deleted while the request ran: a new cancelled entry stands in for it.
    fakes.said.clear();
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do y"), std::nullopt, QString()));
    // The count includes the first run's request, hence two.
    ASSERT_TRUE(server.waitForRequests(2));
    fakes.entries.removeLast();
    coordinator.cancelAll();
    ASSERT_TRUE(finish());
    ASSERT_EQ(fakes.entries.size(), 2);
    EXPECT_EQ(fakes.entries.last().sourceLabel, QStringLiteral("Ask AI"));
    EXPECT_EQ(fakes.entries.last().userPromptText, QStringLiteral("do y"));
    EXPECT_EQ(fakes.said.last(), QStringLiteral("cancelled:do y"));
}

TEST_F(AskRunTest, FailuresAreRecordedAndShownAlsoRightAfterACancel)
{
    struct Case {
        const char *name;
        FakeReply reply;
        // Left empty for the server error: only the title is then checked at the start of the
        // message, not the wording of the detail.
        QString detail;
    };
    const Case cases[] = {
        { "server error", FakeReply::apiError(500, QStringLiteral("Boom")), QString() },
        { "blank answer", FakeReply::responsesText(QStringLiteral("   ")),
            QStringLiteral("OpenAI returned empty output") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A cancel just before: its quiet period must not swallow the new run's own failure.
        coordinator.cancelAll();
        fakes.said.clear();
        server.enqueue(c.reply);
        ASSERT_TRUE(run.start(QStringLiteral("do x"), std::nullopt, QString()));
        ASSERT_TRUE(finish());
        const RunHistoryEntry &entry = fakes.entries.last();
        EXPECT_EQ(entry.kind, Kind::error);
        EXPECT_EQ(entry.pipelineState, State::failed);
        EXPECT_EQ(entry.inputText, QStringLiteral("do x")) << "the input stays";
        ASSERT_FALSE(fakes.said.isEmpty());
        EXPECT_TRUE(fakes.said.last().startsWith(QStringLiteral("error:Ask AI failed:") + c.detail))
            << fakes.said.last().toStdString();
        EXPECT_TRUE(fakes.said.last().endsWith(QStringLiteral(":logged")));
        // Ties the two reports together: the output kept in the entry must be exactly the detail
        // shown to the user, whatever its wording.
        EXPECT_EQ(
            QStringLiteral("error:Ask AI failed:") + entry.outputText + QStringLiteral(":logged"), fakes.said.last());
    }
}

TEST_F(AskRunTest, AtAQuitTheCancelledRunLeavesTheInterruptedEntryAndShowsNothing)
{
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do x"), std::nullopt, QString()));
    ASSERT_TRUE(server.waitForRequests(1));
    // Set before the mark, so that the whole winding down driven by finish() sees a host that is
    // quitting.
    fakes.terminating = true;
    coordinator.markInterruptedAtQuit();
    ASSERT_TRUE(finish());

    ASSERT_EQ(fakes.entries.size(), 1);
    // The run has wound down completely by now, so this also proves that its late cancel handling
    // did not overwrite the interrupted state with cancelled.
    EXPECT_EQ(fakes.entries.first().pipelineState, State::interrupted);
    EXPECT_EQ(fakes.said.last(), QStringLiteral("clear"));
    EXPECT_FALSE(fakes.said.join(' ').contains(QStringLiteral("cancelled")));
}

} // namespace
} // namespace quillmot::test
