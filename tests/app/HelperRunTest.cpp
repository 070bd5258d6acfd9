// Helper runs on fakes of the desktop and a real HTTP model server: routing, the transform and
// universal runs, their failure handling, and the delivery by output mode.
#include "ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "storage/LogHistoryStore.h"
#include "storage/OutputStore.h"
#include "storage/StorageTestSupport.h"
#include "voice/VoiceRecoveryEntry.h"
#include "workflows/HelperRunRules.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// The stroke hooks compare against this code to tell a copy, which they answer with clipboard
// text, from the paste that delivers a result.
constexpr quint16 keyCodeC = 8;

// A PNG of noise does not compress: its size in bytes is about three times its pixels.
QByteArray noisePng(int width, int height)
{
    // RGB32 stores a pixel in one 32-bit word, which is what makes the cast of a scan line to
    // quint32 valid. The format expects the top byte to be 0xff, so only the lower 24 bits are
    // random.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (QRandomGenerator::global()->generate() & 0xffffffu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Builds a helper in memory only: it is handed straight to a run and is not in the delegate's
// helper list. Two calls with the same name give two different ids, so a test that compares ids
// has to keep the object. The prompt is never blank, and the default source makes it a helper for
// selected text.
Helper helperNamed(const QString &name, Helper::Source source = Helper::Source::selectedText)
{
    Helper helper;
    helper.id = QUuid::createUuid();
    helper.name = name;
    helper.source = source;
    helper.prompt = QStringLiteral("Fix the grammar.");
    return helper;
}

// Requests go over real HTTP to a local model server while waits inside the program run on a
// virtual clock, so a test has to move both. The usual order is to set the focused text, script a
// reply, start the run through the delegate, call finish, and then read the panel, the log, the
// history, the clipboard and the recorded strokes.
class HelperRunTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The address and the key have to be in place before launch, because the client asserted
        // below already exists when launch returns.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        // Set up before: no wizard on screen keeps errors out of the Activity Log.
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        keyboard.now = [this] { return clock.elapsedMs(); };
        launch();
        ASSERT_TRUE(delegate->openAI.client);
        settle();
    }
    // The variable belongs to the whole process; left set, it would point later tests at a server
    // that ended with this fixture.
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    // Real network, virtual waits: lets both move until `done`.
    bool drive(const std::function<bool()> &done, int timeoutMs = 8000)
    {
        // Each poll moves the virtual clock by 10 ms before it asks, so virtual time follows the
        // number of polls and not the wall clock: a wait of 300 ms inside the program takes about
        // 30 polls. A false result means the condition was not met within the timeout, so callers
        // that depend on it assert it.
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            timeoutMs);
    }
    // Until the run in flight has ended.
    bool finish()
    {
        // A run has ended when the processing task holds no current run. That is also so when none
        // was ever started, so a true result alone does not prove that a run took place; the tests
        // check its traces as well.
        return drive([&] { return !delegate->workflows().processingTask().current(); });
    }
    void settle()
    {
        // Five virtual seconds are more than the 3 s countdown of a delivery warning, so a status
        // of that kind has gone before the next case looks at the panel.
        clock.advance(5s);
        processEvents();
    }

    // Matches the whole input text and returns the first hit, which is why looped tests give every
    // run its own input. The result is a copy: to see a later state of the same run, ask again.
    std::optional<RunHistoryEntry> entryWithInput(const QString &input) const
    {
        for (const RunHistoryEntry &entry : delegate->history.entries()) {
            if (entry.inputText == input)
                return entry;
        }
        return std::nullopt;
    }
    const StatusPanelState &panel() const { return delegate->panels.statusPanelController->state(); }
    // Counts since the list of strokes was last cleared, and leaves out copies. A test that loops
    // over deliveries clears the list per case; one that expects no paste at all can leave it
    // alone.
    int pasteStrokes() const
    {
        return int(std::count_if(keyboard.strokes.cbegin(), keyboard.strokes.cend(),
            [](const FakeKeyboardSynthesizer::Stroke &s) { return s.keyCode == keyCodeV; }));
    }
    // Sounds are counted by their lines in a recorded list, so a case that checks a number has to
    // clear that list before it starts its run.
    int beeps() const { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
    int completionSounds() const { return int(sounds->filter(QStringLiteral("load completion-")).size()); }
    // Reads the folder tree anew on each call, subfolders included. Files of earlier cases stay in
    // it, so a loop has to compare with a list taken before the run.
    QStringList outputFiles() const
    {
        QStringList files;
        QDirIterator it(delegate->history.outputStore().rootDirectory(), { QStringLiteral("*.md") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // One server serves all cases of a test, so its request count keeps rising; checks inside a
    // loop compare it with a count taken just before the run.
    FakeOpenAIServer model;
};

TEST_F(HelperRunTest, RoutingFollowsTheUniversalFlagThenTheSource)
{
    // The first and third rows share the voice source and differ only in the flag, which shows
    // that the flag is looked at before the source.
    struct Case {
        Helper::Source source;
        bool universal;
        const char *logged;
        int beeps; // with nothing selected
    };
    const Case cases[] = {
        // The voice routes record and then fail to transcribe (no transcription is scripted): one
        // beep, from the failure, never from a refusal to start. The Ask panel opens in voice input; its dictation
        // finds no
        // microphone here, and that error beeps.
        { Helper::Source::voice, true, "universal helper begin: helper=Route", 1 },
        { Helper::Source::selectedText, false, "transform helper begin: helper=Route", 1 },
        { Helper::Source::voice, false, "dictate helper begin voice-only: helper=Route", 1 },
        { Helper::Source::assistant, false, "ask panel open requested: helper=Route", 1 },
    };
    for (const Case &c : cases) {
        Helper helper = helperNamed(QStringLiteral("Route"), c.source);
        helper.isUniversal = c.universal;
        // An empty field means that nothing is selected. For the transform route this is what
        // brings the one beep: the run refuses for want of a selection.
        accessibility.focusTextField(QString());
        model.enqueue(FakeReply::responsesText(QStringLiteral("ok")));
        sounds->clear();
        delegate->runSelectionFirstHelper(helper, VoiceTrigger::press);
        // The log is not emptied between cases and the helper is called Route in all of them. The
        // rows stay distinct because each route writes its own wording; the two negative checks
        // below cover all cases run so far.
        EXPECT_TRUE(log().contains(QLatin1String(c.logged))) << c.logged;
        finish();
        EXPECT_EQ(beeps(), c.beeps) << c.logged;
        EXPECT_FALSE(log().contains(QStringLiteral("Helper run blocked"))) << c.logged;
        EXPECT_FALSE(log().contains(QStringLiteral("is already running, so"))) << c.logged;
        settle();
    }
    // No run is started for this source, so the panel can be read straight after the call, without
    // finish.
    delegate->runSelectionFirstHelper(
        helperNamed(QStringLiteral("Shot"), Helper::Source::screenshot), VoiceTrigger::hold);
    EXPECT_EQ(panel().title, QStringLiteral("Screenshot helpers are not supported"));
    EXPECT_EQ(panel().detail, QStringLiteral("Use the Screenshot action instead."));
}

TEST_F(HelperRunTest, ATransformRunSendsTheTrimmedSelectionAndPastesTheAnswer)
{
    // Blank space around the text is cut on the way in and on the way out: the selection becomes
    // "hello world", 5 + 1 + 5 = 11 characters as the log line says, and the answer loses its line
    // breaks before it is pasted and recorded.
    accessibility.focusTextField(QStringLiteral("  hello world \n"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("\n\nHello, world.\n")));
    delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
    ASSERT_TRUE(finish());

    ASSERT_EQ(model.requestCount(), 1);
    const QString body = QString::fromUtf8(model.requests().at(0).body);
    EXPECT_TRUE(body.contains(QStringLiteral("hello world")));
    // The two leading spaces would be found in the body if the selection had been sent as it was
    // read; the check above alone would pass either way.
    EXPECT_FALSE(body.contains(QStringLiteral("  hello world")));
    EXPECT_EQ(pasteStrokes(), 1);
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Hello, world."));
    const auto entry = entryWithInput(QStringLiteral("hello world"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(entry->outputText, QStringLiteral("Hello, world."));
    // Exactly one file, and the entry has to name that very file, since the entry's path is how
    // the result is found again later.
    ASSERT_EQ(outputFiles().size(), 1);
    EXPECT_EQ(entry->outputFilePath, outputFiles().first());
    EXPECT_TRUE(log().contains(QStringLiteral("transform helper selected text accepted: helper=Grammar, chars=11")));
    EXPECT_TRUE(log().contains(QStringLiteral("deliveryPlan=smartPasteAttempt")));
    // The task is gone: the next run may start.
    EXPECT_FALSE(delegate->isWorkflowActive());
}

// A full disk (here: folders where the file and its journal belong) keeps the entry off the disk: the answer is
// delivered, and the status says the Activity Log was not saved instead of a plain success.
TEST_F(HelperRunTest, ARunWhoseActivityLogEntryCouldNotBeSavedEndsWithAWarning)
{
    ASSERT_TRUE(delegate->shell.logsDirectoryURL);
    // This second store on the same folder is used only to learn the two paths; it writes nothing.
    const LogHistoryStore store(*delegate->shell.logsDirectoryURL);
    // The file and the journal a run's entry is appended to.
    for (const QString &path : { store.filePath(), store.journalFilePath() }) {
        // The file has to go first, as no folder can be made where a file of that name exists. The
        // subfolder makes the new folder non-empty, so it can neither be opened for writing nor
        // removed by a plain delete.
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));
    }

    accessibility.focusTextField(QStringLiteral("unsaved"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("Delivered.")));
    delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
    ASSERT_TRUE(finish());
    // The end of the run does not yet show whether its entry reached the disk. The flush forces
    // the write, and the rounds of events and the second of virtual time let its failure come
    // through to the panel.
    delegate->flushRunHistoryWrites();
    processEvents();
    clock.advance(1s);
    processEvents();

    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Delivered."));
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Activity Log not saved"));
    EXPECT_TRUE(panel().detail.startsWith(QStringLiteral("The Activity Log could not be saved: ")))
        << panel().detail.toStdString();
}

TEST_F(HelperRunTest, NothingSelectedWarnsBeepsAndRecordsAFailedRunWithoutARequest)
{
    // Only blank space counts as no selection, just as an empty field does, since the text is
    // trimmed before it is judged.
    accessibility.focusTextField(QStringLiteral("  \n "));
    keyboard.onStroke = [](const FakeKeyboardSynthesizer::Stroke &) {}; // the copy brings nothing
    delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
    ASSERT_TRUE(finish());

    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Select text first"));
    EXPECT_EQ(panel().detail, QStringLiteral("Transform works on selected text only"));
    EXPECT_TRUE(log().contains(QStringLiteral("] beep\n")));
    // There is no selected text to record, so the entry carries the warning's title as its input,
    // and that is what it has to be looked up by.
    const auto entry = entryWithInput(QStringLiteral("Select text first"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::failed);
}

// All cases run in turn on one delegate. Each sets up the selection and the reply, starts the run,
// disturbs it at a known point, waits for its end and then checks entry, panel, sounds and
// clipboard strokes. Whatever adds up over the cases, such as requests and entries, is compared
// with its value before the run.
TEST_F(HelperRunTest, FailuresAndCancellationsEndTheRunTheirOwnWay)
{
    // What disturbs the run, and when.
    enum class Act {
        none,
        escapeDuringSelection,
        escapeDuringRequest,
        // The two flag cases only begin the quiet period. They do not cancel the task, so the run
        // goes on to its own end and has to decide there whether to report a failure or a
        // cancellation.
        cancelFlagDuringRequest,
        cancelFlagDuringSelection
    };
    using State = RunHistoryEntry::PipelineState;
    struct Case {
        const char *name;
        bool universal;
        // A null selection makes accessibility unavailable, so the program falls back to a copy
        // that is never answered. The wait for that copy is the time in which the two selection
        // acts strike.
        const char *selection; // nullptr: nothing is selected (and reading it takes a while)
        std::optional<FakeReply> reply; // none: no request may reach the model
        Act act;
        const char *entryInput; // the input of the run's entry; nullptr: the run leaves no entry
        std::optional<State> state;
        const char *title; // nullptr: the run ends quietly, the status panel closed
        const char *detail; // nullptr: not checked
        bool systemErrorEntry;
        const char *entryOutput = nullptr; // the output of the run's entry; nullptr: not checked
    };
    // Cut off by the output limit, with the model's reasoning first, as the service sends it.
    const auto cutOff = [](const char *partial) {
        // The HTTP status is 200, so the cut can be seen only in the body's status field. The
        // partial text is put between the quotes as it stands: it must hold no quote, backslash or
        // line break, or the JSON would not parse and the reply would be an empty object.
        return FakeReply::json(200,
            QJsonDocument::fromJson(QByteArray(R"({"status":"incomplete",
                "incomplete_details":{"reason":"max_output_tokens"},"output":[
                {"type":"reasoning","content":[{"type":"reasoning_text","text":"Planning the answer."}]},
                {"type":"message","status":"incomplete","content":[{"type":"output_text","text":")")
                + partial + R"("}]}]})")
                .object());
    };
    const QString cancelledDetail = QStringLiteral("Open Log to retry.");
    // A System Error entry is expected where the service's answer makes the run fail. Cancelled
    // runs add none, not even the one whose request ends in an error during the quiet period, and
    // neither does a missing selection, although that run is recorded as failed.
    const Case cases[] = {
        { "image answer", false, "an image please", FakeReply::responsesImage("png-bytes"), Act::none,
            "an image please", State::failed, "Could not transform text",
            "OpenAI returned an image where text was expected", true },
        { "server error", false, "server trouble", FakeReply::apiError(500, QStringLiteral("The server had an error")),
            Act::none, "server trouble", State::failed, "Could not transform text", nullptr, true },
        // A server that echoes the key: what is shown and kept has it masked, as the debug log does.
        { "a model error that echoes the key", false, "echo",
            FakeReply::apiError(401, QStringLiteral("Incorrect API key provided: sk-proj-Abc_123-xyz.")), Act::none,
            "echo", State::failed, "Could not transform text",
            "OpenAI API error: Incorrect API key provided: sk-[REDACTED].", true,
            "OpenAI API error: Incorrect API key provided: sk-[REDACTED]." },
        { "escape during the request", false, "wait for it", FakeReply::hang(), Act::escapeDuringRequest, "wait for it",
            State::cancelled, "Cancelled", "Open Log to retry.", false },
        { "escape while the selection is read", false, nullptr, std::nullopt, Act::escapeDuringSelection, nullptr,
            std::nullopt, nullptr, nullptr, false },
        // Only the run's own cancellation is a cancel, whatever an error's words say.
        { "a model error that reads as a cancellation", false, "cancel me",
            FakeReply::apiError(400, QStringLiteral("The request was Cancelled upstream")), Act::none, "cancel me",
            State::failed, "Could not transform text", "OpenAI API error: The request was Cancelled upstream", true },
        { "a failure while a cancel is being handled", false, "late failure",
            FakeReply::apiError(400, QStringLiteral("Bad request")).withDelay(300), Act::cancelFlagDuringRequest,
            "late failure", State::cancelled, "Cancelled", "Open Log to retry.", false },
        // A missing selection is reported even while a cancel is being handled.
        { "nothing selected while a cancel is being handled", false, nullptr, std::nullopt,
            Act::cancelFlagDuringSelection, "Select text first", State::failed, "Select text first",
            "Transform works on selected text only", false },
        { "universal: a model error that reads as a cancellation", true, "universal words",
            FakeReply::apiError(400, QStringLiteral("Request cancelled by the proxy")), Act::none, "universal words",
            State::failed, "Could not run Universal helper", "OpenAI API error: Request cancelled by the proxy", true },
        { "universal: a model error", true, "universal trouble",
            FakeReply::apiError(400, QStringLiteral("Bad request")), Act::none, "universal trouble", State::failed,
            "Could not run Universal helper", "OpenAI API error: Bad request", true },
        // Half an answer never replaces the selection; the Activity Log keeps what there was.
        { "an answer cut off", false, "cut me off", cutOff("The first half of"), Act::none, "cut me off", State::failed,
            "Could not transform text", "OpenAI stopped before the answer was complete (max_output_tokens)", true,
            "The first half of" },
        { "universal: an answer cut off", true, "universal cut", cutOff("Only the start"), Act::none, "universal cut",
            State::failed, "Could not run Universal helper",
            "OpenAI stopped before the answer was complete (max_output_tokens)", true, "Only the start" },
        { "an answer cut off before any text", false, "cut at once", cutOff(""), Act::none, "cut at once",
            State::failed, "Could not transform text",
            "OpenAI stopped before the answer was complete (max_output_tokens)", true,
            "OpenAI stopped before the answer was complete (max_output_tokens)" },
    };
    // Counts the separate entries that report an error under this name, next to the entry of the
    // run itself. They add up over the cases, so the check below uses the difference.
    const auto systemErrors = [&] {
        return std::count_if(delegate->history.entries().cbegin(), delegate->history.entries().cend(),
            [](const RunHistoryEntry &entry) { return entry.helperName == QStringLiteral("System Error"); });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString selection = c.selection ? QLatin1String(c.selection) : QString();
        if (c.selection)
            accessibility.focusTextField(selection);
        else
            accessibility.makeUnavailable(); // read by a copy, which brings nothing
        // The application in front answers a copy a moment later (only the universal run copies).
        keyboard.onStroke = [&](const FakeKeyboardSynthesizer::Stroke &stroke) {
            // The answer is put on the virtual clock, so it arrives only once drive moves the
            // time. A transform run's copy stays unanswered, which is what the cases without a
            // selection rely on. The hook refers to this round's variables and is replaced in the
            // next one.
            if (c.universal && stroke.keyCode == keyCodeC) {
                clock.schedule(15ms, [&] {
                    pasteboard.setByOtherProgram({ { QStringLiteral("text/plain"), selection.toUtf8() } });
                });
            }
        };
        // Without a reply nothing is queued, and the check after the run makes sure that the model
        // was not asked at all.
        if (c.reply)
            model.enqueue(*c.reply);
        const int requestsBefore = model.requestCount();
        const qsizetype entriesBefore = delegate->history.entries().size();
        const auto systemErrorsBefore = systemErrors();
        sounds->clear();
        Helper helper = helperNamed(QStringLiteral("Grammar"));
        helper.isUniversal = c.universal;
        // The same table serves both kinds of run: the classification of errors is meant to agree,
        // while the title tells which kind failed, "Could not transform text" or "Could not run
        // Universal helper".
        if (c.universal)
            delegate->runUniversalHelper(helper, VoiceTrigger::press);
        else
            delegate->runTransformHelper(helper, VoiceTrigger::press);
        switch (c.act) {
        case Act::none:
            break;
        case Act::escapeDuringSelection:
            // The run has to be still reading its selection here. Had it ended already, the Escape
            // would find nothing to cancel and the case would test nothing.
            ASSERT_TRUE(delegate->isWorkflowActive());
            EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(53));
            break;
        case Act::escapeDuringRequest:
            // Waits until the request has reached the server, so that the Escape falls into the
            // request phase and not into the reading of the selection. The hanging reply never
            // comes, so only the cancellation can end this run.
            ASSERT_TRUE(model.waitForRequests(requestsBefore + 1));
            EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(53));
            break;
        case Act::cancelFlagDuringRequest:
            // The reply of this case is held back by 300 ms, so the quiet period begins after the
            // request is sent and before its error arrives. This order makes the late failure
            // count as a cancellation.
            ASSERT_TRUE(model.waitForRequests(requestsBefore + 1));
            delegate->workflows().beginQuietPeriod();
            break;
        case Act::cancelFlagDuringSelection:
            ASSERT_TRUE(delegate->isWorkflowActive());
            delegate->workflows().beginQuietPeriod();
            break;
        }
        ASSERT_TRUE(finish());
        // The task can be gone while the panel still shows the applying phase, so the checks wait
        // for the phase to change. The result is not asserted, as a panel that stays put fails the
        // title check below.
        drive([&] { return panel().phase != StatusPanelPhase::applying; });

        if (!c.reply)
            EXPECT_EQ(model.requestCount(), requestsBefore);
        if (c.entryInput) {
            const auto entry = entryWithInput(QLatin1String(c.entryInput));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->pipelineState, c.state);
            // Tells what is kept as output for a failure: the partial text when there was some,
            // otherwise the error's message. The cut-off cases show both, with "The first half of"
            // in one and the error text in the other.
            if (c.entryOutput)
                EXPECT_EQ(entry->outputText, QString::fromUtf8(c.entryOutput));
            // The entry's output says that nothing was produced, and the panel's action has to
            // open this run's entry and not just the Activity Log, as that is where the retry
            // starts.
            if (c.title && QLatin1String(c.title) == QLatin1String("Cancelled")) {
                EXPECT_EQ(entry->outputText, QStringLiteral("Cancelled before a result was produced."));
                EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(entry->id));
            }
        } else {
            // A run stopped before its selection was read has nothing to record, so the history
            // must not have grown.
            EXPECT_EQ(delegate->history.entries().size(), entriesBefore);
        }
        if (c.title) {
            EXPECT_EQ(panel().title, QLatin1String(c.title));
            if (c.detail)
                EXPECT_EQ(panel().detail, QLatin1String(c.detail));
        } else {
            // Nothing of the run is left on screen, and nothing sounds.
            EXPECT_FALSE(statusWindow->visible) << panel().title.toStdString();
            EXPECT_EQ(beeps(), 0);
        }
        EXPECT_EQ(systemErrors() - systemErrorsBefore, c.systemErrorEntry ? 1 : 0);
        // The list of strokes is not cleared in this test, so zero here means that no case up to
        // this one has pasted anything.
        EXPECT_EQ(pasteStrokes(), 0);
        EXPECT_FALSE(delegate->isWorkflowActive());
        // Done after every case, also where no quiet period was begun, so that the flag of one
        // case cannot turn the next failure into a cancellation.
        delegate->workflows().endQuietPeriod();
        settle();
    }
    // The hook holds references to variables of the loop's body, which are gone now; a stroke
    // after this point would otherwise read them.
    keyboard.onStroke = nullptr;
}

TEST_F(HelperRunTest, ACancelledRunFinishingLateLeavesTheNewerRunItsTaskAndEntry)
{
    accessibility.focusTextField(QStringLiteral("first"));
    // A reply that never comes keeps the first run waiting, so its cancellation is the only thing
    // that can end it, and at a time when the second already holds the task.
    model.enqueue(FakeReply::hang());
    delegate->runTransformHelper(helperNamed(QStringLiteral("One")), VoiceTrigger::press);
    ASSERT_TRUE(model.waitForRequests(1));
    delegate->cancelCurrentWorkflow();

    // The second run starts before the first has noticed its cancellation.
    accessibility.focusTextField(QStringLiteral("second"));
    model.enqueue(FakeReply::hang());
    delegate->runTransformHelper(helperNamed(QStringLiteral("Two")), VoiceTrigger::press);
    // The id is taken as soon as the second run starts and compared after the first has wound up.
    // If the first cleared or replaced the current task on its way out, the two would differ.
    const auto second = delegate->workflows().processingTask().currentRunId();
    ASSERT_TRUE(model.waitForRequests(2));
    // The cancelled state in the history is the sign that the first run has finished its own
    // ending. Checking earlier would not show what that ending does to the newer run.
    ASSERT_TRUE(drive([&] {
        const auto first = entryWithInput(QStringLiteral("first"));
        return first && first->pipelineState == RunHistoryEntry::PipelineState::cancelled;
    }));

    EXPECT_EQ(delegate->workflows().processingTask().currentRunId(), second);
    const auto secondEntry = entryWithInput(QStringLiteral("second"));
    ASSERT_TRUE(secondEntry);
    // The active entry has to be the second run's too, or a later cancellation would be written
    // into the wrong entry.
    EXPECT_EQ(delegate->helperRuns().activeHistoryEntryID(), secondEntry->id);
    EXPECT_TRUE(delegate->isWorkflowActive());
    // The second request hangs as well, so the run is cancelled here to let it end before the
    // fixture is taken down.
    delegate->cancelCurrentWorkflow();
    finish();
}

TEST_F(HelperRunTest, ARunStartedByHoldingItsKeyLetsGoOfTheHoldWhenItEnds)
{
    Helper helper = helperNamed(QStringLiteral("Held"));
    helper.hotkeyMode = Helper::HotkeyMode::hold;
    // One answer and one error: both ways out of a run have to release the hold. If the failing
    // one forgot it, the helper would still count as held.
    for (const FakeReply &reply : { FakeReply::responsesText(QStringLiteral("Done.")),
             FakeReply::apiError(400, QStringLiteral("Bad request")) }) {
        // As a press of the hold key leaves it when it starts the run.
        delegate->triggers.activeHoldHelperID = helper.id;
        delegate->triggers.shouldStopHeldVoiceRecordingOnRelease = true;
        accessibility.focusTextField(QStringLiteral("held words"));
        model.enqueue(reply);
        // No release of a key is sent anywhere in this test, so if the fields are clear
        // afterwards, it was the run that cleared them.
        delegate->runTransformHelper(helper, VoiceTrigger::hold);
        ASSERT_TRUE(finish());
        // The key is still down: the run, not its release, ends the hold.
        EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
        EXPECT_FALSE(delegate->triggers.shouldStopHeldVoiceRecordingOnRelease);
        settle();
    }
}

TEST_F(HelperRunTest, TheResultWindowModeCopiesNothingAndOpensTheAnswer)
{
    pasteboard.writeString(QStringLiteral("the user's clipboard"));
    // The change count is compared and not the text, as it also shows a write that was put back
    // afterwards or that left the same words.
    const quint64 before = pasteboard.changeCount();
    Helper helper = helperNamed(QStringLiteral("Explain"));
    helper.outputMode = Helper::OutputMode::popupWindow;
    accessibility.focusTextField(QStringLiteral("what is this"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("# Answer")));
    delegate->runTransformHelper(helper, VoiceTrigger::press);
    ASSERT_TRUE(finish());

    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteStrokes(), 0);
    EXPECT_EQ(panel().title, QStringLiteral("Result ready"));
    ASSERT_EQ(shownResultFiles.size(), 1);
    // The window has to show the saved file itself. value(0) gives an empty string for an empty
    // list, so a missing file fails the comparison and does not read past the end.
    EXPECT_EQ(shownResultFiles.first(), outputFiles().value(0));
}

// A result-window helper whose answer's images cannot be written is not announced as a result
// ready: the first image goes to the clipboard, the text opens (from a copy kept for the session
// when the outputs folder takes nothing), and the warning names what was lost.
TEST_F(HelperRunTest, TheResultWindowModeWarnsWhenTheAnswersImagesCannotBeSaved)
{
    // With the size limit the text file can still be written and only the images are refused. With
    // the unwritable folder nothing can be saved there, so the text, if there is any, has to come
    // from the session's copy.
    enum class Outputs { refuseLargeFiles, unwritable };
    struct Case {
        const char *name;
        Outputs outputs;
        QString text; // empty: an image answer without text
        int images;
        const char *detail;
        bool textInOutputs; // else in the session's copy, or nowhere without text
    };
    const Case cases[] = {
        { "text kept, two images refused", Outputs::refuseLargeFiles, QStringLiteral("Two noisy squares."), 2,
            "The 2 images could not be saved. Grammar done. The first one is on the clipboard. The text is shown.",
            true },
        { "nothing writable, text and an image", Outputs::unwritable, QStringLiteral("A noisy square."), 1,
            "The image could not be saved. Grammar done. It is on the clipboard. The text is shown.", false },
        { "nothing writable, an image alone", Outputs::unwritable, QString(), 1,
            "The result could not be saved. Grammar done. The image is on the clipboard.", false },
    };
    const QString outputs = delegate->history.outputStore().rootDirectory();
    // Each image is larger than this, each text file and the Activity Log far smaller.
    constexpr rlim_t limit = 1024 * 1024;
    // Numbers the inputs, "shapes 1", "shapes 2" and so on, so that entryWithInput finds this
    // case's run and not an earlier one.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = QStringLiteral("[Clipboard image]\n\nPrompt: shapes %1").arg(++index);
        QList<OpenAIImageResult> images;
        // The widths differ, 700 for the first image and 710 for the second, so the width found on
        // the clipboard later tells which of them was put there.
        for (int i = 0; i < c.images; ++i)
            images << OpenAIImageResult { noisePng(700 + 10 * i, 700), QStringLiteral("image/png"),
                QStringLiteral("png") };
        // The smallest image has 700 x 700 pixels of three bytes, about 1,470,000 bytes, against a
        // limit of 1,048,576. Should the noise ever compress below the limit, nothing would be
        // refused, so the test stops here.
        ASSERT_GT(images.first().data.size(), qsizetype(limit));
        const OpenAIPromptResult answer = c.text.isEmpty()
            ? OpenAIPromptResult { OpenAIPromptResult::Image { images.first().data, images.first().mimeType } }
            : OpenAIPromptResult { OpenAIPromptResult::Multimodal { c.text, images } };
        shownResultFiles.clear();
        pasteboard.writeString(QStringLiteral("the user's clipboard"));
        if (c.outputs == Outputs::unwritable) {
            // A plain file takes the folder's place, so no file can be made below that path.
            // Unlike changed permissions, this also holds when the tests run as root.
            QDir(outputs).removeRecursively();
            writeFile(outputs, "a file where the outputs folder belongs");
        }
        Helper helper = helperNamed(QStringLiteral("Grammar"), Helper::Source::voice);
        helper.outputMode = Helper::OutputMode::popupWindow;
        {
            // The limit applies to the process, so it lives only as long as this block. The task
            // is declared after it and is therefore destroyed before it; the checks and the next
            // case's setup run once both are gone.
            std::optional<FileSizeLimit> refuse;
            if (c.outputs == Outputs::refuseLargeFiles)
                refuse.emplace(limit);
            // Images come back only for a spoken instruction on a copied picture.
            QCoro::Task<void> finishing = delegate->finishHelperResult(answer, helper,
                OutputSource::voiceInstructionProcessing, input, QStringLiteral("shapes"), std::nullopt, std::nullopt);
            // The result is handed to the delivery directly, with no run around it. There is no
            // processing task for finish to watch, so the coroutine itself is polled.
            ASSERT_TRUE(drive([&] { return finishing.isReady(); }));
        }
        processEvents();

        EXPECT_EQ(pasteStrokes(), 0);
        EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
        EXPECT_EQ(panel().title, QStringLiteral("Completed with warning"));
        EXPECT_EQ(panel().detail, QLatin1String(c.detail));
        EXPECT_EQ(pasteboard.image().width(), 700) << "the first image";
        const auto entry = entryWithInput(input);
        ASSERT_TRUE(entry);
        // A lost file does not make the run a failure: the answer was produced, and only the
        // status on the panel carries the warning.
        EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::completed);
        // An image alone has no text to open, so no window is shown and the entry must not point
        // to a file that was never written.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(shownResultFiles.isEmpty());
            EXPECT_FALSE(entry->outputFilePath);
        } else {
            EXPECT_EQ(entry->outputText, c.text);
            ASSERT_EQ(shownResultFiles.size(), 1);
            const QString shown = shownResultFiles.first();
            EXPECT_TRUE(QString::fromUtf8(readFile(shown)).contains(c.text));
            // A copy kept only to be shown is never listed as the run's output.
            EXPECT_EQ(shown.startsWith(outputs + QLatin1Char('/')), c.textInOutputs);
            // The session's copy may be shown, but the entry then has no path at all. The slash in
            // the check above keeps a neighbouring folder whose name merely begins like the
            // outputs folder from matching.
            EXPECT_EQ(entry->outputFilePath, c.textInOutputs ? std::optional(shown) : std::nullopt);
        }
        // Takes away the file that stood in for the folder, so that the program can make the
        // folder again when the next case needs it.
        if (c.outputs == Outputs::unwritable)
            QFile::remove(outputs);
        settle();
    }
}

// A paste puts an answer's first image into the field; when the answer holds more (images, text)
// that could not be written, the run ends as the other modes do: a warning naming what was lost,
// the text shown, and no completion sound. A lone image pasted is the whole answer.
TEST_F(HelperRunTest, APasteWarnsWhenTheRestOfTheAnswerCannotBeSaved)
{
    using Mode = Helper::OutputMode;
    enum class Outputs { refuseLargeFiles, unwritable };
    struct Case {
        const char *name;
        Mode mode;
        Outputs outputs;
        QString text; // empty: images without text
        int images;
        // With a failing paste the first image stays on the clipboard for the user to paste, and
        // the detail says so in place of "was pasted".
        bool pasteFails;
        const char *title; // as the panel shows it: a status that names its helper shows the name
        const char *detail;
        // In each row either the completion sound or the beep is expected, never both: a warning
        // beeps once, and only the plain success of the last row plays the sound.
        int completionSounds;
        int beeps;
        bool textShown;
    };
    // The last row is the counterpart to the others: nothing could be written there either, but
    // the single image went into the field, so nothing of the answer is lost and no warning is
    // due.
    const Case cases[] = {
        { "two images refused", Mode::autoPaste, Outputs::refuseLargeFiles, QString(), 2, false,
            "Completed with warning", "The 2 images could not be saved. Grammar done. The first one was pasted.", 0, 1,
            false },
        { "nothing writable, text and two images", Mode::automatic, Outputs::unwritable,
            QStringLiteral("Two noisy squares."), 2, false, "Completed with warning",
            "The 2 images could not be saved. Grammar done. The first one was pasted. The text is shown.", 0, 1, true },
        { "nothing writable, text and an image", Mode::autoPaste, Outputs::unwritable,
            QStringLiteral("A noisy square."), 1, false, "Completed with warning",
            "The image could not be saved. Grammar done. It was pasted. The text is shown.", 0, 1, true },
        { "two images refused, the paste fails", Mode::autoPaste, Outputs::refuseLargeFiles, QString(), 2, true,
            "Completed with warning",
            "The 2 images could not be saved. Grammar done. The first one is on the clipboard.", 0, 1, false },
        { "nothing writable, an image alone", Mode::autoPaste, Outputs::unwritable, QString(), 1, false, "Grammar",
            "Grammar completed", 1, 0, false },
    };
    const QString outputs = delegate->history.outputStore().rootDirectory();
    constexpr rlim_t limit = 1024 * 1024;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = QStringLiteral("[Clipboard image]\n\nPrompt: pasted shapes %1").arg(++index);
        QList<OpenAIImageResult> images;
        for (int i = 0; i < c.images; ++i)
            images << OpenAIImageResult { noisePng(700 + 10 * i, 700), QStringLiteral("image/png"),
                QStringLiteral("png") };
        ASSERT_GT(images.first().data.size(), qsizetype(limit));
        // A single image without text takes the plain image form. Two images need the multimodal
        // form, whose text is then absent and not an empty string, so the status does not speak of
        // a text.
        const OpenAIPromptResult answer = c.text.isEmpty() && c.images == 1
            ? OpenAIPromptResult { OpenAIPromptResult::Image { images.first().data, images.first().mimeType } }
            : OpenAIPromptResult { OpenAIPromptResult::Multimodal {
                c.text.isEmpty() ? std::nullopt : std::optional(c.text), images } };
        // The field gives the paste a place to land. Strokes, sounds and shown files are emptied
        // along with it, because the checks below expect the numbers of this case alone.
        accessibility.focusTextField(QStringLiteral("a field"));
        shownResultFiles.clear();
        sounds->clear();
        keyboard.strokes.clear();
        // A stroke that fails is not recorded as one, which is why the expected count of pastes
        // drops to 0 in that case.
        keyboard.failStrokes = c.pasteFails;
        pasteboard.writeString(QStringLiteral("the user's clipboard"));
        if (c.outputs == Outputs::unwritable) {
            QDir(outputs).removeRecursively();
            writeFile(outputs, "a file where the outputs folder belongs");
        }
        Helper helper = helperNamed(QStringLiteral("Grammar"), Helper::Source::voice);
        helper.outputMode = c.mode;
        {
            std::optional<FileSizeLimit> refuse;
            if (c.outputs == Outputs::refuseLargeFiles)
                refuse.emplace(limit);
            // Called without a run around it, as in the result-window test, so the wait is for
            // this task and not for finish.
            QCoro::Task<void> finishing = delegate->finishHelperResult(answer, helper,
                OutputSource::voiceInstructionProcessing, input, QStringLiteral("shapes"), std::nullopt, std::nullopt);
            ASSERT_TRUE(drive([&] { return finishing.isReady(); }));
        }
        processEvents();

        EXPECT_EQ(pasteStrokes(), c.pasteFails ? 0 : 1);
        EXPECT_EQ(panel().title, QLatin1String(c.title));
        EXPECT_EQ(panel().detail, QLatin1String(c.detail));
        EXPECT_EQ(completionSounds(), c.completionSounds);
        EXPECT_EQ(beeps(), c.beeps);
        // The clipboard is checked only here, because only this outcome promises the user that the
        // image is there.
        if (c.pasteFails)
            EXPECT_EQ(pasteboard.image().width(), 700) << "the first image";
        const auto entry = entryWithInput(input);
        ASSERT_TRUE(entry);
        // Completed even where images were lost or the paste failed, since the state speaks of the
        // answer and not of its delivery.
        EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::completed);
        if (c.textShown) {
            ASSERT_EQ(shownResultFiles.size(), 1);
            EXPECT_TRUE(QString::fromUtf8(readFile(shownResultFiles.first())).contains(c.text));
        } else {
            EXPECT_TRUE(shownResultFiles.isEmpty());
        }
        if (c.outputs == Outputs::unwritable)
            QFile::remove(outputs);
        settle();
    }
    keyboard.failStrokes = false;
}

TEST_F(HelperRunTest, EachOutputModeDeliversItsOwnWay)
{
    using Mode = Helper::OutputMode;
    // The read-only case uses the same text field with its editable flag turned off, so the
    // selection can still be read but there is nowhere to insert the answer.
    enum class Focus { editableField, readOnlyText };
    enum class Trouble { none, pasteFails, outputsUnwritable, clipboardRefuses };
    // Untouched is judged by the clipboard's change count. For a refused write the test asks only
    // that the answer is not there.
    enum class Clipboard { answer, untouched, withoutAnswer };
    struct Case {
        const char *name;
        Mode mode;
        Focus focus;
        Trouble trouble;
        // These rows skip the model and the run and call the delivery alone. Nothing is saved or
        // recorded, so the checks of the Activity Log are left out for them.
        bool copyOnly; // the delivery of a dictation in the result-window mode: no run, no file
        int pastes;
        Clipboard clipboard;
        const char *title; // as the panel shows it: a status that names its helper shows the name
        const char *detail;
        int completionSounds;
        int beeps;
        bool windowOpens;
    };
    // The two pasting modes differ when the stroke fails: autoPaste ends with a warning, a beep
    // and the advice to paste by hand, while automatic still reports a result to view. With a
    // read-only field automatic does send its stroke, and opens the window as well.
    const Case cases[] = {
        { "paste", Mode::autoPaste, Focus::editableField, Trouble::none, false, 1, Clipboard::answer, "Grammar",
            "Tap to view result", 1, 0, false },
        { "auto into a field", Mode::automatic, Focus::editableField, Trouble::none, false, 1, Clipboard::answer,
            "Grammar", "Tap to view result", 1, 0, false },
        { "auto with no field to take it", Mode::automatic, Focus::readOnlyText, Trouble::none, false, 1,
            Clipboard::answer, "Grammar",
            "Could not insert into the focused field, so Grammar opened the result window.", 1, 0, true },
        { "result window", Mode::popupWindow, Focus::editableField, Trouble::none, false, 0, Clipboard::untouched,
            "Result ready", "Grammar completed", 1, 0, true },
        { "paste that fails", Mode::autoPaste, Focus::editableField, Trouble::pasteFails, false, 0, Clipboard::answer,
            "Completed with warning", "Auto-paste failed. Grammar done. Copied; paste manually.", 0, 1, false },
        { "auto paste that fails", Mode::automatic, Focus::editableField, Trouble::pasteFails, false, 0,
            Clipboard::answer, "Grammar", "Tap to view result", 1, 0, false },
        // The answer exists only in the Activity Log: no "Result ready" for a window that cannot open.
        { "result window without a file", Mode::popupWindow, Focus::editableField, Trouble::outputsUnwritable, false, 0,
            Clipboard::untouched, "Completed with warning",
            "The result could not be saved. Grammar done. Open it from Activity Log.", 0, 1, false },
        { "copy", Mode::popupWindow, Focus::editableField, Trouble::none, true, 0, Clipboard::answer, "Copied answer",
            "Grammar completed", 1, 0, false },
        { "copy refused", Mode::popupWindow, Focus::editableField, Trouble::clipboardRefuses, true, 0,
            Clipboard::withoutAnswer, "Completed with warning", "Copy failed. Grammar done. Copy from Activity Log.", 0,
            1, false },
    };
    const QString outputs = delegate->history.outputStore().rootDirectory();
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selection and answer share the number, "words 3" and "Words 3.", so neither the entry
        // nor the clipboard can pass with what an earlier case left behind.
        const QString selection = QStringLiteral("words %1").arg(++index);
        const QString answer = QStringLiteral("Words %1.").arg(index);
        accessibility.focusTextField(selection);
        if (c.focus == Focus::readOnlyText)
            accessibility.focused.value->editable = false;
        // The order matters: refusal is lifted so that the user's text can be put on the
        // clipboard, the change count is read after that write, and only then is the case's own
        // trouble switched on.
        pasteboard.refuseWrites = false;
        pasteboard.writeString(QStringLiteral("the user's clipboard"));
        const quint64 clipboardBefore = pasteboard.changeCount();
        pasteboard.refuseWrites = c.trouble == Trouble::clipboardRefuses;
        keyboard.failStrokes = c.trouble == Trouble::pasteFails;
        keyboard.strokes.clear();
        shownResultFiles.clear();
        sounds->clear();
        // Listed before the folder is touched, so that only files made by this run count as new
        // further down.
        const QStringList filesBefore = outputFiles();
        if (c.trouble == Trouble::outputsUnwritable) {
            QDir(outputs).removeRecursively();
            writeFile(outputs, "a file where the outputs folder belongs");
        }
        Helper helper = helperNamed(QStringLiteral("Grammar"));
        helper.outputMode = c.mode;

        // Declared outside the branch so that the coroutine lives to the end of the round and is
        // not destroyed right after it was started.
        std::optional<QCoro::Task<void>> delivery;
        // The delivery started here has no processing task, so it is polled directly; the other
        // branch goes through a whole run and can use finish.
        if (c.copyOnly) {
            delivery.emplace(delegate->deliverTextResult(answer, helper, std::nullopt));
            ASSERT_TRUE(drive([&] { return delivery->isReady(); }));
        } else {
            model.enqueue(FakeReply::responsesText(answer));
            delegate->runTransformHelper(helper, VoiceTrigger::press);
            ASSERT_TRUE(finish());
        }
        processEvents();

        EXPECT_EQ(pasteStrokes(), c.pastes);
        switch (c.clipboard) {
        case Clipboard::answer:
            EXPECT_EQ(pasteboard.readString(), answer);
            break;
        case Clipboard::untouched:
            EXPECT_EQ(pasteboard.changeCount(), clipboardBefore);
            break;
        case Clipboard::withoutAnswer:
            EXPECT_NE(pasteboard.readString(), answer);
            break;
        }
        EXPECT_EQ(panel().title, QLatin1String(c.title));
        EXPECT_EQ(panel().detail, QLatin1String(c.detail));
        EXPECT_EQ(completionSounds(), c.completionSounds);
        EXPECT_EQ(beeps(), c.beeps);
        // Takes the earlier files out of the present list. Where a file stands in the folder's
        // place the walk finds nothing, so the list is empty, as the row without a file needs.
        const QStringList newFiles = [&] {
            QStringList files = outputFiles();
            for (const QString &file : filesBefore)
                files.removeAll(file);
            return files;
        }();
        if (c.windowOpens) {
            ASSERT_EQ(newFiles.size(), 1);
            // Comparing the whole list shows both that one window was opened and that it shows the
            // file just written.
            EXPECT_EQ(shownResultFiles, QStringList { newFiles.first() });
        } else {
            EXPECT_TRUE(shownResultFiles.isEmpty());
        }
        if (!c.copyOnly) {
            // The Activity Log has the answer whatever became of the file and the delivery.
            const auto entry = entryWithInput(selection);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::completed);
            EXPECT_EQ(entry->outputText, answer);
            // The path is there in every mode, also when the paste failed; it is missing only when
            // the file could not be written.
            EXPECT_EQ(entry->outputFilePath.has_value(), c.trouble != Trouble::outputsUnwritable);
        }
        if (c.trouble == Trouble::outputsUnwritable)
            QFile::remove(outputs);
        settle();
    }
    keyboard.failStrokes = false;
    pasteboard.refuseWrites = false;
}

TEST_F(HelperRunTest, WithNothingPastedOrCopiedTheStatusDoesNotClaimACopy)
{
    // Both ways of delivery are blocked at once here, the clipboard by refusing writes and the
    // paste by the trust withdrawn below. The detail therefore has to say that the copy failed,
    // not that the answer was copied.
    Helper helper = helperNamed(QStringLiteral("Grammar"));
    helper.outputMode = Helper::OutputMode::automatic;
    accessibility.focusTextField(QStringLiteral("some words"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("Some words.")));
    pasteboard.refuseWrites = true;
    // Trusted at the start, no longer when the answer is pasted: the paste is refused at once.
    delegate->runTransformHelper(helper, VoiceTrigger::press);
    // The call above returns while the answer is still to come, so the change takes effect between
    // the start of the run and its delivery.
    trusted = false;
    ASSERT_TRUE(finish());

    EXPECT_EQ(panel().title, QStringLiteral("Completed with warning"));
    EXPECT_EQ(panel().detail, QStringLiteral("Copy failed. Grammar done. Copy from Activity Log."));
    // Like the other delivery warnings it counts down and takes itself away; the log keeps the answer.
    EXPECT_EQ(panel().countdownSeconds, 3);
    // One second more than the countdown of 3, after which the panel must have gone back to idle
    // without any action by the user.
    clock.advance(4s);
    processEvents();
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
}

TEST_F(HelperRunTest, StartingARunKeepsKeptRecordingsAndTheirRetryOffers)
{
    using State = RunHistoryEntry::PipelineState;
    using Kind = RunHistoryEntry::EntryKind;
    const VoiceRecoveryStore &store = voiceRuns().recoveryStore();
    // Runs the same scene twice, because a new run might clean up only when no retry is under way,
    // or only when one is. Neither may touch what was kept.
    for (const bool retryRunning : { true, false }) {
        SCOPED_TRACE(retryRunning ? "while a recording is retried" : "with nothing else running");
        // A kept recording is two things on disk, the saved entry and the audio file at the path
        // that belongs to its id. Both are made here, and the id is returned to link a history
        // entry to them.
        const auto keep = [&](VoiceRecoveryStatus status) {
            VoiceRecoveryEntry recording;
            recording.id = QUuid::createUuid();
            recording.audioFileURL = QUrl::fromLocalFile(store.audioFilePath(recording.id));
            recording.createdAt = clock.now();
            recording.setRecordingEndedAt(clock.now());
            recording.status = status;
            store.saveEntry(recording);
            writeFile(recording.audioFilePath(), QByteArray(4000, 'a'));
            return recording.id;
        };
        // Returns the entry as it was handed to the history, so that the whole of it can be
        // compared after the run.
        const auto entry = [&](Kind kind, State state, std::optional<QUuid> recovery, const QString &output) {
            RunHistoryEntry made;
            made.id = QUuid::createUuid();
            made.createdAt = clock.now();
            made.kind = kind;
            made.pipelineState = state;
            made.helperName = QStringLiteral("Dictate");
            made.sourceLabel = QStringLiteral("Voice");
            made.inputText = QStringLiteral("Recording cancelled.");
            made.outputText = output;
            made.recoveryEntryID = recovery;
            delegate->appendRunHistoryEntry(made, false);
            return made;
        };
        // The four entries cover a cancelled run with a retry offer, a failed one, a completed one
        // whose recording is still marked as recording, and a cancelled one without any recording.
        // Three recordings are therefore on disk.
        const RunHistoryEntry waiting = entry(Kind::cancelled, State::recovery, keep(VoiceRecoveryStatus::pendingRetry),
            QStringLiteral(
                "Cancelled before transcription completed. Retry the recovered voice recording from Activity Log."));
        const RunHistoryEntry failed
            = entry(Kind::error, State::failed, keep(VoiceRecoveryStatus::pendingRetry), QStringLiteral("Timed out"));
        const RunHistoryEntry completed
            = entry(Kind::workflow, State::completed, keep(VoiceRecoveryStatus::recording), QStringLiteral("Done"));
        const RunHistoryEntry withoutRecording = entry(
            Kind::cancelled, State::cancelled, std::nullopt, QStringLiteral("Cancelled before a result was produced."));
        // Only the mark of a running retry is set, with the id of the first recording; no retry is
        // really started.
        if (retryRunning)
            voiceRun().recoveredRetryID = waiting.recoveryEntryID;

        accessibility.focusTextField(QStringLiteral("some text"));
        model.enqueue(FakeReply::responsesText(QStringLiteral("Some text.")));
        // Goes through runHelper, the general way in, so that whatever is tidied up before a route
        // is chosen is covered too.
        delegate->runHelper(helperNamed(QStringLiteral("Grammar")));
        ASSERT_TRUE(finish());

        // Looks the entry up again by its id. If it is gone the test has already failed through
        // ADD_FAILURE, and the old entry is returned only because the lambda needs a value; ASSERT
        // cannot be used in a function that returns one.
        const auto now = [&](const RunHistoryEntry &before) {
            for (const RunHistoryEntry &e : delegate->history.entries()) {
                if (e.id == before.id)
                    return e;
            }
            ADD_FAILURE() << "entry gone: " << before.outputText.toStdString();
            return before;
        };
        // Kept recordings stay until they expire or the user dismisses them: nothing is deleted
        // and no retry offer is rewritten, whatever else runs.
        EXPECT_EQ(store.loadAllEntries().size(), 3);
        EXPECT_EQ(now(waiting), waiting);
        EXPECT_EQ(now(failed), failed);
        EXPECT_EQ(now(completed), completed);
        EXPECT_EQ(now(withoutRecording), withoutRecording);
        // Both steps prepare the second round: a mark left set would spoil the case with nothing
        // else running, and recordings left on disk would make the count 6 where 3 are expected.
        voiceRun().recoveredRetryID.reset();
        voiceRuns().recoveryStore().deleteAllEntryFiles();
        settle();
    }
}

TEST_F(HelperRunTest, AHoldCountdownEndingDuringAnotherRunsSelectionReadStartsNoSecondRun)
{
    // Sent in the key events below, so it has to be the key that holdKey names; otherwise no
    // countdown would begin and the test would pass without testing anything.
    constexpr quint16 rightControl = 62;
    Helper pressed = helperNamed(QStringLiteral("Pressed"));
    Helper held = helperNamed(QStringLiteral("Held"));
    held.hotkeyMode = Helper::HotkeyMode::hold;
    held.holdKey = QStringLiteral("right_control");
    // Helpers and delay are set in memory, so the monitor has to be configured after both to take
    // up the held key and the half second.
    delegate->shell.helpers = { pressed, held };
    delegate->shell.config.voice.holdActivationDelaySeconds = 0.5;
    delegate->configureHoldShortcutMonitor();
    // Nothing to read through accessibility: the selection comes from a copy the application in
    // front answers 0.8 s later, long after the held key's countdown ended.
    accessibility.makeUnavailable();
    keyboard.onStroke = [&](const FakeKeyboardSynthesizer::Stroke &stroke) {
        if (stroke.keyCode == keyCodeC) {
            clock.schedule(800ms, [&] {
                pasteboard.setByOtherProgram({ { QStringLiteral("text/plain"), QByteArray("the words") } });
            });
        }
    };
    model.enqueue(FakeReply::responsesText(QStringLiteral("THE WORDS")).withDelay(200));
    const int requestsBefore = model.requestCount();

    // The held key goes down first and its countdown ends after 500 ms. The other helper's run
    // starts at the same virtual time and gets its selection no sooner than 800 ms, so the step to
    // 600 ms lands after the countdown and before the text.
    keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl, ModifierFlags(ModifierFlag::control) });
    processEvents();
    delegate->runHelper(pressed);
    ASSERT_TRUE(delegate->isWorkflowActive());
    // The countdown's end comes during the read.
    clock.advance(600ms);
    processEvents();
    processEvents();
    EXPECT_EQ(log().count(QStringLiteral("helper run: helper=Held")), 0) << "the held key started a second run";
    // The key goes up before the run is waited for, so that the second half can begin with a fresh
    // press and a new countdown.
    keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl, ModifierFlags() });
    processEvents();
    ASSERT_TRUE(finish());
    // A second run would show here as another request or another paste, even if its log line had a
    // different wording.
    EXPECT_EQ(model.requestCount(), requestsBefore + 1);
    EXPECT_EQ(pasteStrokes(), 1);

    // And a run that was kept is the one Escape reaches.
    model.enqueue(FakeReply::hang());
    // Repeats the scene with a run that is stopped by hand. At 600 ms the copy is still
    // unanswered, so the Escape meets the first helper's run during its read, after the held key's
    // countdown has ended.
    keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl, ModifierFlags(ModifierFlag::control) });
    processEvents();
    delegate->runHelper(pressed);
    clock.advance(600ms);
    processEvents();
    EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(53));
    ASSERT_TRUE(finish());
    keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl, ModifierFlags() });
    processEvents();
    // The log covers both halves of the test, so zero means that neither countdown started the
    // held helper.
    EXPECT_EQ(log().count(QStringLiteral("helper run: helper=Held")), 0);
    EXPECT_FALSE(delegate->isWorkflowActive());
}

TEST(HelperRunRulesTest, CancellationLikeErrorsAndTheSelectionRule)
{
    // The error's type decides, not its words: only a CancellationError counts, a general error
    // that says "CANCELLED" does not, and a null pointer is simply no cancellation.
    EXPECT_TRUE(isUserCancellationLikeError(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(isUserCancellationLikeError(std::make_exception_ptr(Error(QStringLiteral("Request CANCELLED")))));
    EXPECT_FALSE(isUserCancellationLikeError(std::exception_ptr()));
    EXPECT_FALSE(isUserCancellationLikeError(std::make_exception_ptr(Error(QStringLiteral("timed out")))));

    // The second argument says whether a selection is required. Blank text then throws, while
    // without the requirement it comes back as an empty string. Qt treats null and empty strings
    // as equal in a comparison, so this check does not tell the two apart.
    EXPECT_EQ(resolveInvocationSelection(QStringLiteral("  a b \n"), true), QStringLiteral("a b"));
    EXPECT_EQ(resolveInvocationSelection(QStringLiteral(" \n"), false), QString());
    EXPECT_THROW(resolveInvocationSelection(QStringLiteral(" \n "), true), AutoPasteService::Error);

    // A prompt of blank space yields no value at all, which lets a caller tell a helper without an
    // instruction from one with a trimmed instruction.
    Helper blank;
    blank.prompt = QStringLiteral("  \n");
    EXPECT_FALSE(dictatePrompt(blank));
    blank.prompt = QStringLiteral("  Summarise. ");
    EXPECT_EQ(dictatePrompt(blank), QStringLiteral("Summarise."));

    // The stale-status rule reads the kind the presenter gave the status, never its title: a
    // status titled like a stale one but of another kind stays.
    const auto shown = [](const PresentedStatus &status) {
        // Takes over the three fields from the presenter's status, so the rule is tested with
        // kinds the presenter really assigns.
        StatusPanelState state;
        state.phase = status.phase;
        state.title = status.title;
        state.kind = status.kind;
        return state;
    };
    // Leaves the kind at its default. These states carry a matching title and phase but no kind
    // from the presenter, so they must not be dismissed.
    const auto titled = [](StatusPanelPhase phase, const char *title) {
        StatusPanelState state;
        state.phase = phase;
        state.title = QLatin1String(title);
        return state;
    };
    // Several rows come from the same presenter call with one flag changed. A voice target that
    // changed is stale when nothing was copied and stays when the text was; an auto-paste that
    // failed is stale, while one that was unavailable stays.
    const struct {
        const char *name;
        StatusPanelState state;
        bool stale;
    } statuses[] = {
        { "pasted", shown(StatusPresenter::pasted(QStringLiteral("Fix"))), true },
        { "copy failed", shown(StatusPresenter::completedWithWarning(QStringLiteral("Copy failed."), false)), true },
        { "auto-paste failed", shown(StatusPresenter::autoPasteFallback(false, QStringLiteral("Fix"), true)), true },
        { "voice target changed, not copied",
            shown(StatusPresenter::voiceTargetChanged(
                QStringLiteral("Fix"), false, std::nullopt, QStringLiteral("Gone."))),
            true },
        { "voice target changed, copied",
            shown(StatusPresenter::voiceTargetChanged(
                QStringLiteral("Fix"), true, std::nullopt, QStringLiteral("Gone."))),
            false },
        { "auto-paste unavailable", shown(StatusPresenter::autoPasteFallback(true, QStringLiteral("Fix"), true)),
            false },
        { "result copied",
            shown(StatusPresenter::success(
                QStringLiteral("Fix completed"), QStringLiteral("Result copied"), std::nullopt, true)),
            false },
        { "result in a file",
            shown(StatusPresenter::result(
                QStringLiteral("Fix"), QUrl(QStringLiteral("file:///a.md")), std::nullopt, std::nullopt, false)),
            false },
        { "error",
            shown(StatusPresenter::error(
                QStringLiteral("pasted result"), QString(), StatusPanelTerminalAction::openActivityLog())),
            false },
        { "cancelled", shown(StatusPresenter::cancelled(QUuid::createUuid())), false },
        { "hand-built success titled like a paste", titled(StatusPanelPhase::success, " Pasted result\n"), false },
        { "hand-built warning titled like one", titled(StatusPanelPhase::warning, "Completed with warning"), false },
        { "hand-built warning", titled(StatusPanelPhase::warning, "paste complete"), false },
    };
    // The rule is a static function, so no delegate has to be launched. EXPECT lets the remaining
    // rows run after a failure, and the name shows which row it was.
    for (const auto &s : statuses)
        EXPECT_EQ(AppDelegate::shouldDismissStaleTerminalStatus(s.state), s.stale) << s.name;
}

} // namespace
} // namespace quillmot::test
