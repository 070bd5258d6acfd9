// What the Activity Log asks of the application for one entry: running another prompt on its
// source, and retrying a run that was cut off. Both go through the sandbox run, against a real
// HTTP model server on fakes of the desktop and virtual waits.
#include "app/VoiceRunFixture.h"

#include "panels/Ask/AskPanelController.h"
#include "panels/StatusPanelController.h"
#include "windows/RunPromptOption.h"
#include "windows/WindowControllers.h"
#include "workflows/InterruptedRetryRoutePolicy.h"
#include "workflows/PromptSandbox/PromptSandboxWorkflow.h"

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// Seeds the history with a finished or interrupted run, queues the model server's reply, then
// starts work through the delegate as the Activity Log would. Tests that wait for a run turn the
// event loop with settled() or finish() before they check the request sent, the history entries,
// the status panel, the sounds and the log together. The reply has to be queued before the run
// starts, since the run sends its request while the test is waiting. Delegate, model server, clock
// and sound list come from the voice fixture and keep their state through a test, so a test with
// several cases resets or counts from a baseline.
class ActivityLogRerunTest : public VoiceRunFixture {
protected:
    // The test framework calls SetUp after the fixture is constructed, so the `dictate` member
    // declared at the end of the class already holds its helper here. Tests later pass the same
    // object to press().
    void SetUp() override { startWith({ dictate }); }

    // A finished run of "Fix" on `input`, recorded a minute ago.
    RunHistoryEntry recorded(const QString &input)
    {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        // One minute behind the fixture's clock, so that whatever a run records during the test
        // carries a later time than its source.
        entry.createdAt = clock.now().addSecs(-60);
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = input;
        entry.prompt = QStringLiteral("Fix the grammar.");
        // Upper case makes the stored answer differ from the input: "teh cat" gives "TEH CAT". A
        // request that carried the old answer instead of the source would then fail the check on
        // the user text.
        entry.outputText = input.toUpper();
        delegate->appendRunHistoryEntry(entry, true);
        return entry;
    }
    // The same run cut off by a quit.
    RunHistoryEntry interrupted(const QString &input)
    {
        // recorded() has already put the entry into the history as completed. The upsert below
        // reuses its id, so the history holds one entry that changed state, not two.
        RunHistoryEntry entry = recorded(input);
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::interrupted;
        entry.outputText = QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");
        return delegate->upsertRunHistoryEntry(entry);
    }
    static RunPromptOption option(const QString &title, const QString &prompt)
    {
        // The id is the same for each option built here, whatever its title. Log lines are
        // therefore matched on library::translate, and the title has to be checked separately.
        return { QStringLiteral("library::translate"), title, prompt, RunPromptOption::Section::promptLibrary };
    }

    QList<RunHistoryEntry> entriesNamed(const QString &helperName) const
    {
        // Collects copies, so the result stays valid when a later run changes the history. The
        // order is that of the history's own list.
        QList<RunHistoryEntry> found;
        for (const RunHistoryEntry &candidate : delegate->history.entries()) {
            if (candidate.helperName == helperName)
                found << candidate;
        }
        return found;
    }
    // The system and the user text of a Responses request.
    static std::pair<QString, QString> sent(const RecordedRequest &request)
    {
        return { request.inputText(0), request.inputText(1) };
    }
    // Counts matching lines in the recorded sound list since it was last cleared. The case loop
    // below clears the list for each case, so its beep counts start from zero.
    int beeps() const { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
    int completionSounds() const { return int(sounds->filter(QStringLiteral("load completion-")).size()); }
    // QUuid writes its hex digits in lower case, and without the braces the text matches the ids
    // in the log lines.
    static QString lower(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
    bool settled()
    {
        // Both conditions are needed: the run must be over and the panel must have left its
        // progress status, or the checks could still read the progress title. It also holds at
        // once when a call started nothing, so it suits refused retries too.
        return drive([&] { return !delegate->isWorkflowActive() && panel().phase != StatusPanelPhase::applying; });
    }

    Helper dictate = voiceHelper(QStringLiteral("Dictate"));
};

TEST_F(ActivityLogRerunTest, ARerunSendsTheSourceWithTheChosenPromptAndSelectsItsOwnNewEntry)
{
    // The blanks around the text are there to be trimmed: "teh cat sat" is 11 characters, the
    // count expected in the panel's detail, and the same trimmed text is expected in the request,
    // the new entry and the log.
    const RunHistoryEntry source = recorded(QStringLiteral("\n  teh cat sat  \n"));
    delegate->openHistoryWindow();
    // Closed, the window no longer follows the history; the re-run still leaves it on its entry.
    delegate->windows.runHistory->closeWindow();
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Le chat.")));

    delegate->runPromptFromHistory(source, option(QStringLiteral(" Translate "), QStringLiteral("Into French.")));
    // Checked before the event loop turns again, so the run must already count as active when
    // runPromptFromHistory returns. A second request made right after it can then be refused.
    EXPECT_TRUE(delegate->isWorkflowActive());
    // The panel names the run and shows what it does.
    EXPECT_EQ(panel().phase, StatusPanelPhase::applying);
    EXPECT_EQ(panel().title, QStringLiteral("Prompt Sandbox"));
    EXPECT_EQ(panel().detail, QStringLiteral("Transforming 11 characters"));
    ASSERT_TRUE(settled());

    ASSERT_EQ(model.requestCount(), 1);
    const auto [system, user] = sent(model.requests().at(0));
    EXPECT_EQ(user, QStringLiteral("teh cat sat"));
    // The system text sent goes on after the chosen prompt and a blank line, so its start is
    // compared. The history entry, checked below, keeps the bare prompt "Into French.".
    EXPECT_TRUE(system.startsWith(QStringLiteral("Into French.\n\n"))) << system.toStdString();
    const QList<RunHistoryEntry> added = entriesNamed(QStringLiteral("Prompt Sandbox"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(delegate->history.entries().first().id, added.first().id);
    EXPECT_EQ(added.first().sourceLabel, QStringLiteral("Prompt Library"));
    EXPECT_EQ(added.first().inputText, QStringLiteral("teh cat sat"));
    EXPECT_EQ(added.first().prompt, QStringLiteral("Into French."));
    EXPECT_EQ(added.first().outputText, QStringLiteral("Le chat."));
    EXPECT_EQ(delegate->historyEntry(source.id), source) << "the re-run entry is left as it was";
    EXPECT_EQ(delegate->windows.runHistory->selectedEntryID(), added.first().id);
    EXPECT_EQ(panel().title, QStringLiteral("Prompt Sandbox completed"));
    EXPECT_EQ(panel().detail, QStringLiteral("Result ready"));
    EXPECT_EQ(completionSounds(), 1);
    // The filled-in id and option part is shared by three log lines: selected, start and success.
    // The title was given as " Translate " and is logged trimmed, and "Le chat." accounts for
    // outputChars=8.
    const QString ids = QStringLiteral("entryID=%1 optionID=library::translate").arg(lower(source.id));
    EXPECT_TRUE(log().contains(QStringLiteral("activity-log run-helper selected %1 optionTitle=Translate\n").arg(ids)));
    EXPECT_TRUE(log().contains(QStringLiteral("activity-log run-helper start %1 inputChars=11\n").arg(ids)));
    EXPECT_TRUE(log().contains(QStringLiteral("activity-log run-helper success %1 outputChars=8\n").arg(ids)));
}

TEST_F(ActivityLogRerunTest, ARerunWithoutSourceSaysSoAndRecordsAnErrorUnderTheChosenPrompt)
{
    const RunHistoryEntry blank = recorded(QStringLiteral(" \n "));
    delegate->openHistoryWindow();
    // The refusal happens within this call, so nothing is awaited before the checks. The option's
    // empty title goes with an entry named "Run Prompt".
    delegate->runPromptFromHistory(blank, option(QString(), QStringLiteral("Into French.")));

    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Could not run helper"));
    EXPECT_EQ(panel().detail, QStringLiteral("Source text is empty for the selected Activity Log entry."));
    // The status records its own error entry, and the re-run one of its own, which is selected.
    const QList<RunHistoryEntry> statusErrors = entriesNamed(QStringLiteral("System Error"));
    ASSERT_EQ(statusErrors.size(), 1);
    EXPECT_EQ(statusErrors.first().inputText, QStringLiteral("Could not run helper"));
    const QList<RunHistoryEntry> rerun = entriesNamed(QStringLiteral("Run Prompt"));
    ASSERT_EQ(rerun.size(), 1);
    EXPECT_EQ(rerun.first().kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(rerun.first().sourceLabel, QStringLiteral("Activity Log"));
    EXPECT_EQ(rerun.first().prompt, QStringLiteral("Into French."));
    EXPECT_EQ(rerun.first().outputText, QStringLiteral("Source text is empty for the selected Activity Log entry."));
    // Three in all: the blank source, the status's "System Error" and the re-run's "Run Prompt".
    EXPECT_EQ(delegate->history.entries().size(), 3);
    EXPECT_EQ(delegate->windows.runHistory->selectedEntryID(), rerun.first().id);
    EXPECT_TRUE(log().contains(
        QStringLiteral("activity-log run-helper failed reason=empty-source optionID=library::translate\n")));
}

TEST_F(ActivityLogRerunTest, AFailedRerunSaysCouldNotTransformTextAndLeavesOnlyTheStatussErrorEntry)
{
    const RunHistoryEntry source = recorded(QStringLiteral("teh cat"));
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::httpError(500));
    // Taken after the source is recorded, so the later comparison with before + 1 allows exactly
    // one new entry. A failed re-run that also left a "Prompt Sandbox" entry would break it.
    const qsizetype before = delegate->history.entries().size();

    delegate->runPromptFromHistory(source, option(QStringLiteral("Translate"), QStringLiteral("Into French.")));
    ASSERT_TRUE(settled());

    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Could not transform text"));
    EXPECT_EQ(panel().detail, QStringLiteral("OpenAI request failed with HTTP 500"));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLog());
    ASSERT_EQ(delegate->history.entries().size(), before + 1);
    const RunHistoryEntry &error = delegate->history.entries().first();
    EXPECT_EQ(error.kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(error.inputText, QStringLiteral("Could not transform text"));
    EXPECT_EQ(error.outputText, QStringLiteral("OpenAI request failed with HTTP 500"));
    EXPECT_TRUE(entriesNamed(QStringLiteral("Prompt Sandbox")).isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("activity-log run-helper failure entryID=%1 optionID=library::translate "
                                              "error=OpenAI request failed with HTTP 500\n")
                                   .arg(lower(source.id))));
}

TEST_F(ActivityLogRerunTest, WhileOneRunWaitsAnotherIsRefusedAndTheUsersCancelRecordsItAsCancelled)
{
    const RunHistoryEntry source = recorded(QStringLiteral("teh cat"));
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
    delegate->runPromptFromHistory(source, option(QStringLiteral("Translate"), QStringLiteral("Into French.")));
    // The request must have reached the server before the other runs are tried. The hanging reply
    // then keeps the first run in flight for as long as the test needs.
    ASSERT_TRUE(model.waitForRequests(1));

    // A second re-run, a replayed retry and a helper's shortcut all find the run in flight.
    delegate->runPromptFromHistory(source, option(QStringLiteral("Shorten"), QStringLiteral("Shorter.")));
    delegate->retryInterruptedHistoryEntry(interrupted(QStringLiteral("adress")));
    // One beep for each of the two refusals above. It is counted before the shortcut press, which
    // is judged by its log line and by the absence of a recording.
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(panel().phase, StatusPanelPhase::applying) << "the refusals leave its status alone";
    // The refused retry is not necessarily logged by the time its call returns, so the loop is
    // driven until the line appears.
    ASSERT_TRUE(drive([&] { return log().contains(QStringLiteral("error=Another run is in progress\n")); }));
    press(dictate);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_TRUE(log().contains(QStringLiteral("helper run rejected: processing task already active; helper=Dictate")));

    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(drive([&] { return panel().title == QStringLiteral("Cancelled"); }));
    // Still the first run's single request: neither the refused attempts nor the cancel sent
    // another.
    EXPECT_EQ(model.requestCount(), 1);
    const QList<RunHistoryEntry> sandbox = entriesNamed(QStringLiteral("Prompt Sandbox"));
    ASSERT_EQ(sandbox.size(), 1);
    EXPECT_EQ(sandbox.first().kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(sandbox.first().id));
    EXPECT_FALSE(delegate->isWorkflowActive());
}

TEST_F(ActivityLogRerunTest, TheRetryOfAnInterruptedRunFollowsTheRouteItsStoredFieldsAllow)
{
    delegate->shell.config.windowActions.ask.name = QStringLiteral("Ask AI");
    // Typed, so that the reopened Ask panel does not start a dictation of its own.
    delegate->shell.config.windowActions.ask.lastInputMode = RuntimeInputMode::keyboard;
    // `shape` edits an interrupted "Fix" entry into the case's form. `replayed` says whether one
    // request and one new sandbox entry are expected, and `logged` is the end of the retry's log
    // line, with %1 standing for the entry's id.
    struct Case {
        const char *name;
        std::function<void(RunHistoryEntry &)> shape;
        bool replayed;
        int beeps;
        const char *logged;
        bool opensAsk = false;
    };
    const Case cases[] = {
        { "a helper run is replayed", [](RunHistoryEntry &) {}, true, 0, "prompt replay entryID=%1 helperName=Fix\n" },
        { "an Ask on an image is replayed, not asked again",
            [](RunHistoryEntry &entry) {
                // A typed question alone could point to the Ask panel. With an image path beside
                // it, the expected route is a replay, and the entry keeps the name "Fix".
                entry.userPromptText = QStringLiteral("What is this?");
                entry.sourceImageFilePath = QStringLiteral("/tmp/shot.png");
            },
            true, 0, "prompt replay entryID=%1 helperName=Fix\n" },
        { "an Ask opens the Ask panel on the selection it was given",
            [](RunHistoryEntry &entry) {
                // The name equals the one given to the Ask action at the top of the test. The
                // question set next is what the reopened panel must show as its instruction, with
                // the entry's input as its frozen selection.
                entry.helperName = QStringLiteral("Ask AI");
                entry.userPromptText = QStringLiteral("What is this?");
                entry.prompt = InterruptedRetryRoutePolicy::askPrompt(QStringLiteral("What is this?"), QString());
            },
            false, 0, "Ask default entryID=%1\n", true },
        { "a blank input cannot be retried", [](RunHistoryEntry &entry) { entry.inputText = QStringLiteral(" \n"); },
            false, 1, "refused: blank input entryID=%1\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunHistoryEntry entry = interrupted(QStringLiteral("teh cat"));
        c.shape(entry);
        // The shape changed a local copy, so it is stored again before the retry. The history and
        // the entry handed over then agree.
        entry = delegate->upsertRunHistoryEntry(entry);
        // Drops the requests of the case before, so that requestCount() speaks for this case
        // alone. A reply is queued even for the routes that should send nothing.
        model.clear();
        model.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("The cat.")));
        sounds->clear();
        // Sandbox entries pile up over the loop, so each case compares with its own baseline. The
        // second case starts at 1 and expects 2; the last two start at 2 and stay there.
        const qsizetype replays = entriesNamed(QStringLiteral("Prompt Sandbox")).size();

        delegate->retryInterruptedHistoryEntry(entry);
        ASSERT_TRUE(settled());

        EXPECT_EQ(beeps(), c.beeps);
        // The log also keeps growing, but each case's entry has a fresh id, so a line from an
        // earlier case cannot satisfy this check.
        EXPECT_TRUE(log().contains(
            QStringLiteral("activity-log retry interrupted ") + QString::fromUtf8(c.logged).arg(lower(entry.id))));
        // An ASSERT, because the replay branch reads the first request by index.
        ASSERT_EQ(model.requestCount(), c.replayed ? 1 : 0);
        EXPECT_EQ(entriesNamed(QStringLiteral("Prompt Sandbox")).size(), replays + (c.replayed ? 1 : 0));
        if (c.replayed) {
            const auto [system, user] = sent(model.requests().at(0));
            EXPECT_EQ(user, QStringLiteral("teh cat"));
            EXPECT_TRUE(system.startsWith(entry.prompt.trimmed())) << system.toStdString();
            EXPECT_EQ(panel().title, QStringLiteral("Prompt Sandbox completed"));
        }
        if (c.opensAsk) {
            AskPanelController *ask = delegate->askPanel();
            ASSERT_TRUE(ask);
            EXPECT_TRUE(ask->isVisible());
            EXPECT_EQ(ask->model().instruction(), QStringLiteral("What is this?"));
            EXPECT_EQ(ask->model().displayTitle(), QStringLiteral("Ask AI"));
            EXPECT_EQ(delegate->askCaptureRuns().frozenSelection(), QStringLiteral("teh cat"));
        }
        EXPECT_TRUE(delegate->historyEntry(entry.id)) << "the interrupted entry stays";
        clock.advance(10s); // the status goes before the next case
    }
}

TEST_F(ActivityLogRerunTest, TheRetryOfAnInterruptedDictationWithItsRecordingKeptTranscribesItAgainInItsPlace)
{
    model.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::apiError(500, QStringLiteral("The server is down")));
    press(dictate);
    ASSERT_TRUE(voiceRuns().recording());
    clock.advance(3s);
    spoke();
    delegate->stopVoiceRecordingAndTranscribe();
    // The id is read while the transcription is still under way. It is the handle for finding the
    // failed entry once the run is over.
    const auto historyID = voiceRuns().historyEntryID();
    ASSERT_TRUE(historyID);
    ASSERT_TRUE(finish());
    // A copy, not a reference into the history: the retry removes this entry, yet its recovery id
    // is still needed for the log check at the end.
    const std::optional<RunHistoryEntry> failed = delegate->historyEntry(*historyID);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->recoveryEntryID);

    // Queued after the first run has ended in its error, so this reply answers the retry.
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Hello there.")));
    delegate->retryInterruptedHistoryEntry(*failed);
    ASSERT_TRUE(finish());

    EXPECT_FALSE(delegate->historyEntry(*historyID)) << "the retry's entry takes the failed one's place";
    const QList<RunHistoryEntry> &entries = delegate->history.entries();
    // The retry's entry has an id the test does not know, so it is found by its "Voice" label. The
    // failed entry was shown to be gone just before and cannot be the match.
    const auto retried = std::find_if(entries.cbegin(), entries.cend(),
        [](const RunHistoryEntry &e) { return e.sourceLabel == QStringLiteral("Voice"); });
    ASSERT_NE(retried, entries.cend());
    EXPECT_EQ(retried->transcript, QStringLiteral("Hello there."));
    EXPECT_EQ(retried->pipelineState, RunHistoryEntry::PipelineState::completed);
    // Once the retry has succeeded, the recording kept for recovery is gone as well.
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_TRUE(
        log().contains(QStringLiteral("activity-log retry interrupted voice recovery entryID=%1 recoveryID=%2\n")
                           .arg(lower(*historyID), lower(*failed->recoveryEntryID))));
}

} // namespace
} // namespace quillmot::test
