// Voice runs on a fake microphone, virtual time and a real HTTP model server: the hold
// countdown, the start, the level monitor and its 300 s limit, the stop rules, the transcription
// task with its prompt roads, its failures and cancellations, and dictation into our own windows.
#include "app/VoiceRunFixture.h"

#include "panels/StatusPanelController.h"
#include "platform/PresentableWindow.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// A fake window that keeps the level it was given and adds both ways of being raised to one
// counter, so a test can ask whether it came to the front without caring which call did it. It
// starts visible, which lets the controllers below count as open.
class ShownWindow final : public PresentableWindow {
public:
    bool isVisible() const override { return visible; }
    WindowLevel level() const override { return shownLevel; }
    void setLevel(WindowLevel newLevel) override { shownLevel = newLevel; }
    void orderFrontRegardless() override { ++raises; }
    void makeKeyAndOrderFront() override { ++raises; }
    bool visible = true;
    WindowLevel shownLevel = WindowLevel::normal;
    int raises = 0;
};

// Takes the place of the Generate Prompt window and collects the appended texts in order, one list
// element per call, so an insertion made twice would show as two elements. The window is a member
// and dies with the controller, so a pointer to either is good only until the controller is reset.
class OpenGeneratePrompt final : public GeneratePromptWindowController {
public:
    // The interface asks for a mutable window from a const method, hence the cast. It is well
    // defined because the test creates the controller as a non-const object.
    PresentableWindow *window() const override { return const_cast<ShownWindow *>(&shown); }
    void appendDictatedText(const QString &text) override { appended << text; }
    // Counts before comparing: the first call makes it 1 and returns true, as later calls do. The
    // count lets a test require exactly one focus request.
    bool focusDescriptionInput() override { return ++focused > 0; }
    ShownWindow shown;
    QStringList appended;
    int focused = 0;
};

// A text field without caret or selection: inserted text goes to the end. It does not look at
// editable itself, so an insertion into a read-only field would change the text and be noticed by
// the test.
class FieldView final : public EditableTextView {
public:
    bool isEditable() const override { return editable; }
    bool hasWindow() const override { return true; }
    void makeFirstResponder() override { focused = true; }
    void insertText(const QString &inserted) override { text += inserted; }
    bool editable = true;
    bool focused = false;
    QString text;
};

// A settings window that reports itself as key and its field as focused, which is what a dictation
// start needs to choose that field as its target. The field is shared so that a test can hold on
// to it after the controller has been moved into the delegate.
class SettingsWithField final : public SettingsWindowController {
public:
    PresentableWindow *window() const override { return const_cast<ShownWindow *>(&shown); }
    bool isKeyWindow() const override { return true; }
    std::shared_ptr<EditableTextView> focusedTextView() const override { return field; }
    ShownWindow shown;
    std::shared_ptr<FieldView> field = std::make_shared<FieldView>();
};

// Adds the two helpers used throughout and shortcuts for reading what a run left in the history,
// the model server and the keyboard. The helpers are initialised with the object, before SetUp
// hands them to startWith. Dictate has no prompt and delivers the transcript itself, while Tidy
// has one and sends the transcript on to the responses endpoint.
class VoiceRunTest : public VoiceRunFixture {
protected:
    void SetUp() override { startWith({ dictate, tidy }); }
    // Records `duration` of speech with `helper` and stops; the transcription task is running.
    void recordAndStop(const Helper &helper, std::chrono::milliseconds duration = 3s)
    {
        // This also runs the deferred part of the start, so the level monitor is active while the
        // clock advances.
        press(helper);
        ASSERT_TRUE(voiceRuns().recording());
        clock.advance(duration);
        // Must follow the advance: the monitor adds its own frames while virtual time passes, and
        // this replaces them with 60 speech frames out of 100. Done earlier, the quiet polls of
        // the fake microphone would be mixed in.
        spoke();
        // Returns with the run still in hand. Callers read the history and recovery IDs at this
        // point, because the end of the run clears them.
        delegate->stopVoiceRecordingAndTranscribe();
    }

    // Returns the first match in the history's own order. A test that runs the same helper several
    // times therefore looks entries up by ID, or removes the old entry before the next round.
    std::optional<RunHistoryEntry> entryOf(const QString &helperName) const
    {
        for (const RunHistoryEntry &candidate : delegate->history.entries()) {
            if (candidate.helperName == helperName)
                return candidate;
        }
        return std::nullopt;
    }
    // Filters what the server has received since the test began or since model.clear(), so sizes
    // add up over several runs in one test.
    QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : model.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }
    // Counts strokes of the V key over the whole test. A later run that must not paste is checked
    // by the number staying where it was.
    int pasteStrokes() const
    {
        return int(std::count_if(keyboard.strokes.cbegin(), keyboard.strokes.cend(),
            [](const FakeKeyboardSynthesizer::Stroke &s) { return s.keyCode == keyCodeV; }));
    }
    // Failures are also recorded under this helper name. Compare with a count taken beforehand,
    // since the history is not emptied for the test.
    int systemErrorEntries() const
    {
        return int(std::count_if(delegate->history.entries().cbegin(), delegate->history.entries().cend(),
            [](const RunHistoryEntry &e) { return e.helperName == QStringLiteral("System Error"); }));
    }
    // Queues one answer for one upload. It has to be queued before the run is driven, or the
    // request would find no prepared reply.
    void transcriptionAnswers(const QString &text)
    {
        model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(text));
    }

    Helper dictate = voiceHelper(QStringLiteral("Dictate"));
    Helper tidy = voiceHelper(QStringLiteral("Tidy"), QStringLiteral("Tidy up the text."));
};

// The hold delay of 500 ms is counted in steps of 40 ms. 500 / 40 is 12.5, so the countdown cannot
// be full before the thirteenth tick, at 520 ms.
TEST_F(VoiceRunTest, AHalfSecondHoldCountsDownThirteenTicksAndAnEarlyReleaseStartsNothing)
{
    const Helper held = voiceHelper(QStringLiteral("Held"), QString(), Helper::HotkeyMode::hold);
    delegate->shell.helpers = { held };
    // The helpers installed by startWith are not hold helpers, so both the list and the delay are
    // replaced first and the shortcut monitor is configured after them.
    delegate->shell.config.voice.holdActivationDelaySeconds = 0.5;
    delegate->configureHoldShortcutMonitor();
    // A modifier key has no key-down or key-up of its own here: both directions are flagsChanged
    // events, and the flags tell them apart. Control set means pressed, no flags means released.
    const auto key = [this](bool down) {
        keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl,
            down ? ModifierFlags(ModifierFlag::control) : ModifierFlags() });
        processEvents();
    };

    // Let go at 0.3 s: no run, no recording, no entry.
    const qsizetype entriesBefore = delegate->history.entries().size();
    key(true);
    clock.advance(300ms);
    key(false);
    // 1.3 s after the press is well beyond the 0.5 s delay, so a countdown that survived the
    // release would have started a recording by now.
    clock.advance(1s);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(delegate->history.entries().size(), entriesBefore);

    // Held on: twelve ticks of 40 ms leave it short of full, the thirteenth completes it and the
    // recording follows on the next turn.
    key(true);
    for (int tick = 1; tick <= 12; ++tick)
        clock.advance(40ms);
    // Twelve ticks are 480 ms, and 480 / 500 is 0.96.
    EXPECT_LT(delegate->status.holdDelayProgress.value_or(0), 1.0);
    EXPECT_FALSE(voiceRuns().recording());
    clock.advance(40ms);
    processEvents();
    ASSERT_TRUE(voiceRuns().recording());
    EXPECT_EQ(voiceRuns().stopMode(), VoiceRecordingStopMode::release);
    EXPECT_EQ(logCount(QStringLiteral("hold run starting: helper=Held delayMs=500\n")), 1);

    // The release ends it: a moment of silence is thrown away without a word.
    clock.advance(600ms);
    // The recording has lasted about 600 ms, less than the 1.0 s minimum, so it is dropped without
    // an upload and no answer has to be queued for it.
    key(false);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested: helper=Held\n")), 1);
}

TEST_F(VoiceRunTest, AStartShowsTheClockRecordsItsEntryAndMetersOnlyOneTurnLater)
{
    // Calls runHelper directly instead of press(), which would process events and run the deferred
    // step. The checks further down need the moment between the start and that step.
    delegate->runHelper(dictate);
    ASSERT_TRUE(voiceRuns().recording());
    EXPECT_EQ(voiceRuns().stopMode(), VoiceRecordingStopMode::toggle);
    EXPECT_EQ(voiceRuns().target().route, VoiceInsertionRoute::externalTarget);
    ASSERT_TRUE(voiceRuns().target().pasteTarget);
    // 777 is the application startWith brought to the front. The paste target is captured at the
    // start, so a later change of focus does not decide where the text goes.
    EXPECT_EQ(voiceRuns().target().pasteTarget->processIdentifier, 777);
    EXPECT_EQ(panel().phase, StatusPanelPhase::recording);
    EXPECT_EQ(panel().title, QStringLiteral("Recording"));
    EXPECT_EQ(panel().detail, QStringLiteral("0:00 / 5:00"));
    const auto recorded = entry(voiceRuns().historyEntryID());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->pipelineState, RunHistoryEntry::PipelineState::audioRecorded);
    EXPECT_EQ(recorded->inputText, QStringLiteral("Recording in progress."));
    const QUuid recoveryID = voiceRuns().recording()->recoveryEntryID;
    // The recording is named after its recovery ID in capitals and without braces, which ties the
    // audio file, the manifest and the history entry together by one ID.
    EXPECT_TRUE(recorded->audioFilePath->endsWith(recoveryID.toString(QUuid::WithoutBraces).toUpper() + ".ogg"));
    EXPECT_EQ(recorded->recoveryEntryID, recoveryID);
    // The manifest is already on disk before the first event turn, so a recording can be found
    // again even if the application ends early.
    EXPECT_EQ(store().loadEntry(recoveryID).status, VoiceRecoveryStatus::recording);

    // Not yet: the meter and the lowered volume wait for the next turn.
    EXPECT_FALSE(voiceRuns().levelTask().isActive());
    EXPECT_TRUE(outputVolume->setCalls.isEmpty());
    processEvents();
    processEvents();
    EXPECT_TRUE(voiceRuns().levelTask().isActive());
    // One call with the lowered value. A second element would mean that the volume was lowered
    // twice, and the level to restore could then be lost.
    EXPECT_EQ(outputVolume->setCalls, QList<float>({ 0.18f }));
    EXPECT_EQ(logCount(QStringLiteral("Voice recording started: helper=Dictate, trigger=press\n")), 1);
    delegate->stopVoiceRecordingAndTranscribe();
    // Checked without processing events: the stop itself restores the volume and does not leave it
    // to a later turn.
    EXPECT_EQ(outputVolume->setCalls.last(), 0.5f); // the volume comes back

    // Replaced in the same turn (a cancel or a new gesture): neither meter nor duck starts.
    outputVolume->setCalls.clear();
    clock.advance(2s);
    delegate->runHelper(dictate);
    // The bump has to fall between the start and the next event turn. Once processEvents has run,
    // the deferred step has already done its work and there is nothing left to hold back.
    delegate->bumpStatusInteractionGeneration(QStringLiteral("test"));
    processEvents();
    processEvents();
    EXPECT_FALSE(voiceRuns().levelTask().isActive());
    EXPECT_TRUE(outputVolume->setCalls.isEmpty());
}

// Covers two points of failure: before a recorder is opened, when no input exists, and while it is
// being opened. Both must end with the state a fresh start expects.
TEST_F(VoiceRunTest, AStartThatCannotRecordSaysWhyAndLeavesNothingBehind)
{
    // No microphone at all: the held key's gesture is over, so the next press starts cleanly.
    const Helper held = voiceHelper(QStringLiteral("Held"), QString(), Helper::HotkeyMode::hold);
    microphones->inputs.clear();
    // startVoiceRecording is called directly, which skips the gesture handling, so the state of a
    // key still held down is set by hand. The checks below show that the failed start clears it.
    delegate->triggers.activeHoldHelperID = held.id;
    delegate->triggers.shouldStopHeldVoiceRecordingOnRelease = true;
    delegate->startVoiceRecording(held, VoiceTrigger::hold, std::nullopt);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(panel().title, QStringLiteral("Voice workflow failed"));
    EXPECT_EQ(panel().detail, QStringLiteral("No microphone input is available"));
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
    EXPECT_FALSE(delegate->triggers.shouldStopHeldVoiceRecordingOnRelease);

    // A microphone that fails to open: the recorder's own words, no run state, no duck.
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    // The input exists again, so the start gets past the check that failed above and reaches the
    // opening of the recorder.
    recorder->openError = QStringLiteral("Device or resource busy");
    press(dictate);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Voice workflow failed"));
    // Looks for the recorder's message inside the detail, which leaves room for words around it.
    EXPECT_TRUE(panel().detail.contains(QStringLiteral("Device or resource busy"))) << panel().detail.toStdString();
    EXPECT_FALSE(voiceRuns().helper());
    EXPECT_FALSE(voiceRuns().promptContext());
    EXPECT_FALSE(voiceRuns().stopMode());
    // The route is back at its default and the paste target is gone, although application 777 was
    // in front during the attempt. A leftover target could otherwise be taken up by the next run.
    EXPECT_EQ(voiceRuns().target().route, VoiceInsertionRoute::externalTarget);
    EXPECT_FALSE(voiceRuns().target().pasteTarget);
    EXPECT_TRUE(outputVolume->setCalls.isEmpty());
    EXPECT_FALSE(delegate->isWorkflowActive());
}

TEST_F(VoiceRunTest, TheMonitorMovesTheClockCheckpointsAndStopsOnceAtFiveMinutes)
{
    recorder->power = -20; // a steady room: level 0.6, never speech
    press(dictate);
    const QUuid recoveryID = voiceRuns().recording()->recoveryEntryID;
    // 50 ms past the tenth second, so the displayed clock is clearly at 0:10 and not on the edge
    // between two values.
    clock.advance(10'050ms);
    EXPECT_EQ(panel().detail, QStringLiteral("0:10 / 5:00"));
    EXPECT_EQ(voiceRuns().levels().speechFrames, 0);
    // 220 polls in 10.05 s means one about every 45 ms on average. This guards the polling rate
    // without fixing its exact number.
    EXPECT_GE(voiceRuns().levels().frameCount, 220);
    // The manifest follows the recording at most 5 s behind.
    const VoiceRecoveryEntry checkpoint = store().loadEntry(recoveryID);
    // With a recording of 10.05 s and a checkpoint at most 5 s old, the manifest must cover at
    // least 5.05 s, which secsTo counts as 5 whole seconds.
    EXPECT_GE(checkpoint.createdAt.secsTo(checkpoint.recordingEndedAt), 5);
    EXPECT_TRUE(checkpoint.lastCheckpointAt);

    transcriptionAnswers(QStringLiteral("A very long dictation indeed."));
    // Brings the recording to 299.05 s, just under the 300 s limit. Setting the speech levels this
    // late means that only the polls of the last 0.95 s are added before the automatic stop judges
    // them.
    clock.advance(289'000ms);
    spoke();
    EXPECT_TRUE(voiceRuns().recording());
    // Crosses the limit at 300 s on the way to 301.05 s. Nothing here calls the stop, so the
    // monitor has to do it.
    clock.advance(2s);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(
        logCount(QStringLiteral("Voice recording hard timeout reached: helper=Dictate, limitSeconds=300.0\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested: helper=Dictate\n")), 1);
    ASSERT_TRUE(finish());
    // More virtual time after the end of the run gives a monitor that was still alive the chance
    // to stop a second time. The counts below stay at one.
    clock.advance(5s);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 1);
    EXPECT_EQ(logCount(QStringLiteral("Voice recording hard timeout reached")), 1);
}

TEST_F(VoiceRunTest, ACaptureThatEndsOnItsOwnWarnsAtOnceAndItsSilentRecordingIsKeptForARetry)
{
    recorder->power = -20;
    press(dictate);
    const QUuid recoveryID = voiceRuns().recording()->recoveryEntryID;
    clock.advance(2s);
    EXPECT_EQ(panel().title, QStringLiteral("Recording"));
    // The microphone goes away: no new samples after it, and one warning.
    recorder->captureFailure = QStringLiteral("The microphone was disconnected.");
    // The two settings go together: one supplies the reason shown to the user, the other stops the
    // samples. Both are in place before the clock moves, so the next poll sees them at once.
    recorder->inputFails = true;
    clock.advance(100ms);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Recording interrupted"));
    EXPECT_EQ(panel().detail, QStringLiteral("The microphone was disconnected. What was recorded is kept."));
    // Taken after the warning appeared, so it is the final count. If polling went on, the 5 s that
    // follow would add silent frames and distort the share of speech.
    const qint64 polls = voiceRuns().levels().frameCount;
    clock.advance(5s);
    EXPECT_EQ(voiceRuns().levels().frameCount, polls); // the silence since is not counted
    EXPECT_EQ(logCount(QStringLiteral("Voice recording capture ended early")), 1);
    // Nothing is heard any more: no countdown and no other warning brings "Recording" back.
    EXPECT_EQ(panel().title, QStringLiteral("Recording interrupted"));
    // A warning during a live recording may give way to the recording display again. Here capture
    // is over, so 10 s later the panel must still tell the user about the interruption.
    delegate->showRecordingWarningOverlay(QStringLiteral("Helper already running"), QStringLiteral("Finish first."));
    clock.advance(10s);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Recording interrupted"));
    EXPECT_TRUE(voiceRuns().recording());

    // The user's Dismiss ends the recording there. A steady room and no speech: the silence rule
    // would drop it, but it is kept and offered.
    recorder->secondsCaptured = 2;
    // Goes through the panel controller with the dismiss action, so the path from the panel to the
    // end of the recording is tested and not just the stop itself.
    delegate->panels.statusPanelController->perform(
        { QString(), StatusPanelButton::Effect::action, StatusPanelTerminalAction::dismiss() });
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
    // Asks the store and not the history, because a retry needs the manifest and the audio to be
    // usable.
    EXPECT_TRUE(store().isRetryable(recoveryID, clock.now()));
    EXPECT_EQ(panel().title, QStringLiteral("Cancelled"));
    const auto kept = entryOf(QStringLiteral("Dictate"));
    ASSERT_TRUE(kept);
    // The Activity Log retries it: the status opens it on the entry.
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(kept->id));
    EXPECT_EQ(kept->recoveryEntryID, recoveryID);
    EXPECT_EQ(kept->pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_FALSE(delegate->isWorkflowActive());
}

// Tests the length rule first and then the edge of the rules on loudness and speech share, with
// levels set by hand so that one rule at a time decides.
TEST_F(VoiceRunTest, TooShortRecordingsAreDroppedSilentlyAndTwoSecondsOfSpeechGoOn)
{
    press(dictate);
    const QUuid recoveryID = voiceRuns().recording()->recoveryEntryID;
    const auto historyID = voiceRuns().historyEntryID();
    clock.advance(800ms);
    // Plenty of speech at a good level, so the length of 0.8 s is the one reason left for dropping
    // the recording.
    spoke();
    delegate->stopVoiceRecordingAndTranscribe();
    EXPECT_TRUE(log().contains(
        QStringLiteral("Voice transcription skipped: helper=Dictate, reason=recordingTooShort, duration=0.800s, "
                       "minimum=1.0s\n")));
    EXPECT_TRUE(recoveryFiles().isEmpty());
    const auto dropped = entry(historyID);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(dropped->inputText, QStringLiteral("Recording cancelled."));
    EXPECT_EQ(dropped->outputText, QStringLiteral("Recording ended before a transcript could be produced."));
    // The entry keeps the recovery ID even though the files it pointed to are gone. An ID in the
    // history is therefore no proof that a retry is possible.
    EXPECT_EQ(dropped->recoveryEntryID, recoveryID);
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
    EXPECT_FALSE(voiceRuns().helper());
    EXPECT_TRUE(model.requests().isEmpty());

    // Exactly 2.0 s, peak 0.20, half of it speech: neither short and quiet nor sparse.
    clock.advance(2s);
    transcriptionAnswers(QStringLiteral("Two seconds of speech."));
    press(dictate);
    clock.advance(2s);
    // Emptied first so that nothing from the monitor's polls remains. 20 of 40 frames gives a
    // speech share of exactly 0.5, at a peak of 0.20.
    voiceRuns().levels() = {};
    voiceRuns().levels().frameCount = 40;
    voiceRuns().levels().speechFrames = 20;
    voiceRuns().levels().peakSignal = 0.20;
    delegate->stopVoiceRecordingAndTranscribe();
    EXPECT_EQ(panel().title, QStringLiteral("Dictate"));
    EXPECT_EQ(panel().detail, QStringLiteral("Transcribing voice"));
    // Read before the run is driven on, while the ID is still set. The stop has already moved the
    // entry from recorded to transcribing.
    EXPECT_EQ(entry(voiceRuns().historyEntryID())->pipelineState, RunHistoryEntry::PipelineState::transcribing);
    ASSERT_TRUE(finish());
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 1);
}

// Follows a plain dictation from upload to paste and checks that the same corrected text reaches
// the clipboard and the three text fields of the entry.
TEST_F(VoiceRunTest, ATranscriptIsCorrectedByTheDictionaryPastedAndItsRecordingRemoved)
{
    // Three things to clean up: the spaces in front, the line break at the end, and the two words
    // the dictionary joins into one name.
    transcriptionAnswers(QStringLiteral("  Please send the quill mot report.\n"));
    recordAndStop(dictate);
    const auto historyID = voiceRuns().historyEntryID();
    ASSERT_TRUE(finish());

    const auto upload = requestsTo(QStringLiteral("/v1/audio/transcriptions"));
    ASSERT_EQ(upload.size(), 1);
    EXPECT_TRUE(upload.first().header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(upload.first().body.contains("Content-Type: audio/ogg"));
    // An Ogg page begins with these four letters, so the upload carries the recorded audio itself
    // and not merely a part labelled as audio.
    EXPECT_TRUE(upload.first().body.contains("OggS"));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Please send the Quillmot report."));
    EXPECT_EQ(pasteStrokes(), 1);
    const auto done = entry(historyID);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(done->inputText, QStringLiteral("Please send the Quillmot report."));
    EXPECT_EQ(done->outputText, QStringLiteral("Please send the Quillmot report."));
    EXPECT_EQ(done->transcript, QStringLiteral("Please send the Quillmot report."));
    EXPECT_DOUBLE_EQ(done->audioDurationSeconds.value_or(0), 3.0);
    EXPECT_TRUE(recoveryFiles().isEmpty());
    // The log counts the trimmed transcript before the dictionary correction. With "quill mot" it
    // has 33 characters, while the delivered text with "Quillmot" has 32.
    EXPECT_TRUE(log().contains(QStringLiteral("Voice workflow completed: helper=Dictate, transcriptChars=33\n")));
    EXPECT_FALSE(voiceRuns().helper());
    EXPECT_FALSE(voiceRuns().historyEntryID());
    EXPECT_FALSE(delegate->isWorkflowActive());
}

TEST_F(VoiceRunTest, AHelpersPromptTurnsTheTranscriptIntoTheAnswerAndAnImageAnswerFails)
{
    transcriptionAnswers(QStringLiteral("send the quill mot report"));
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Please send the report.")));
    recordAndStop(tidy);
    const auto firstID = voiceRuns().historyEntryID();
    ASSERT_TRUE(finish());
    const auto asked = requestsTo(QStringLiteral("/v1/responses"));
    ASSERT_EQ(asked.size(), 1);
    const QString body = QString::fromUtf8(asked.first().body);
    // The doubled backslash matches the escaped line break inside the JSON body. The model is
    // given the corrected name, while the entry checked below keeps the words as they were heard.
    EXPECT_TRUE(body.contains(QStringLiteral("<<<QUILLMOT_SOURCE_MATERIAL>>>\\nsend the Quillmot report")));
    EXPECT_TRUE(body.contains(QStringLiteral("Tidy up the text.")));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Please send the report."));
    const auto done = entry(firstID);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(done->inputText, QStringLiteral("send the quill mot report")); // what was heard
    EXPECT_TRUE(recoveryFiles().isEmpty());

    // An image where text was expected: nothing pasted, the recording kept for a retry.
    clock.advance(5s);
    transcriptionAnswers(QStringLiteral("make it shorter please"));
    // The length is given explicitly: one escaped byte, PNG, a space and four letters make nine.
    // The data need not be a readable picture, as the run fails on the kind of answer.
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesImage(QByteArray("\x89PNG fake", 9)));
    recordAndStop(tidy);
    // Read before finish(), because the ID is needed after the run has cleared its own copy.
    const QUuid recoveryID = *voiceRuns().transcribingEntryID();
    const auto secondID = voiceRuns().historyEntryID();
    ASSERT_TRUE(finish());
    EXPECT_EQ(panel().title, QStringLiteral("Voice workflow failed"));
    EXPECT_EQ(panel().detail, QStringLiteral("OpenAI returned an image where text was expected"));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::retryVoiceRecovery(recoveryID));
    // Still the one stroke of the first run, so the failed second run pasted nothing.
    EXPECT_EQ(pasteStrokes(), 1);
    const auto failed = entry(secondID);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->pipelineState, RunHistoryEntry::PipelineState::failed);
    // Transcription had succeeded before the prompt step failed, so its text stays in the entry
    // and can be read without a retry.
    EXPECT_EQ(failed->transcript, QStringLiteral("make it shorter please"));
    EXPECT_EQ(store().loadEntry(recoveryID).status, VoiceRecoveryStatus::pendingRetry);
}

TEST_F(VoiceRunTest, AServerErrorKeepsTheRecordingForARetryAndSaysSo)
{
    model.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::apiError(500, QStringLiteral("The server is down")));
    // Taken as a baseline, because the failure is expected to add one separate error entry beside
    // the run's own.
    const int errorsBefore = systemErrorEntries();
    recordAndStop(dictate);
    const QUuid recoveryID = *voiceRuns().transcribingEntryID();
    const auto historyID = voiceRuns().historyEntryID();
    ASSERT_TRUE(finish());

    const VoiceRecoveryEntry kept = store().loadEntry(recoveryID);
    EXPECT_EQ(kept.status, VoiceRecoveryStatus::pendingRetry);
    // Fatal on purpose: the message is dereferenced below, where the panel and the entry must show
    // exactly what the manifest stored.
    ASSERT_TRUE(kept.lastError);
    EXPECT_TRUE(kept.lastAttemptAt);
    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Voice workflow failed"));
    EXPECT_EQ(panel().detail, *kept.lastError);
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::retryVoiceRecovery(recoveryID));
    EXPECT_EQ(panel().terminalAction.buttonTitle(), QStringLiteral("Retry"));
    const auto failed = entry(historyID);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(failed->pipelineState, RunHistoryEntry::PipelineState::failed);
    EXPECT_EQ(failed->outputText, *kept.lastError);
    // The server failed before there was any transcript, so the input text still holds the
    // placeholder written when the audio was complete.
    EXPECT_EQ(failed->inputText, QStringLiteral("Audio recorded. Waiting for transcription."));
    EXPECT_FALSE(failed->transcript);
    EXPECT_EQ(systemErrorEntries(), errorsBefore + 1);
    EXPECT_TRUE(QFile::exists(kept.audioFilePath()));
    EXPECT_TRUE(log().contains(QStringLiteral("Voice transcription failed: ")));
}

// The dividing line is the transcript. Before it the audio is what must survive, so the manifest
// is marked for a retry. After it the text is saved in the entry, and the manifest is not
// rewritten.
TEST_F(VoiceRunTest, ACancelDuringTheUploadKeepsTheRecordingAndOneAfterTheTranscriptLeavesItsManifestAlone)
{
    // A reply that does not arrive keeps the upload open, so the cancel meets a request in flight.
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    recordAndStop(dictate);
    const QUuid recoveryID = *voiceRuns().transcribingEntryID();
    const auto historyID = voiceRuns().historyEntryID();
    // Waits until the server has the request. A cancel sent earlier could hit the run before the
    // upload and test a different path.
    ASSERT_TRUE(model.waitForRequests(1));
    delegate->cancelCurrentWorkflow();
    // The cancel only asks the task to stop. The final state appears once the task has resumed and
    // unwound, so network and clock are driven until the panel shows it.
    ASSERT_TRUE(drive([&] { return panel().title == QStringLiteral("Cancelled"); }));
    const auto kept = entry(historyID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(kept->pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_EQ(kept->inputText, QStringLiteral("Audio recorded. Waiting for transcription."));
    EXPECT_EQ(panel().title, QStringLiteral("Cancelled"));
    EXPECT_EQ(panel().detail, QStringLiteral("Open Log to retry."));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(kept->id));
    EXPECT_EQ(store().loadEntry(recoveryID).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_TRUE(log().contains(QStringLiteral("Voice transcription cancelled: helper=Dictate\n")));
    EXPECT_FALSE(delegate->isWorkflowActive());

    // Cancelled while the prompt runs: the transcript is kept in the entry, the manifest untouched.
    clock.advance(10s);
    transcriptionAnswers(QStringLiteral("draft a reply to the quill mot team"));
    model.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
    recordAndStop(tidy);
    const QUuid secondRecording = *voiceRuns().transcribingEntryID();
    const auto secondID = voiceRuns().historyEntryID();
    // Waits for this path in particular: the server already holds the earlier uploads, so a plain
    // number of requests would not show that the prompt step has begun.
    ASSERT_TRUE(drive([&] { return !requestsTo(QStringLiteral("/v1/responses")).isEmpty(); }));
    // The raw bytes are read before the cancel and compared afterwards, which also catches a
    // rewrite that leaves the status unchanged.
    const QByteArray manifest = readFile(store().manifestPath(secondRecording));
    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(drive([&] { return entry(secondID)->pipelineState == RunHistoryEntry::PipelineState::cancelled; }));
    const auto afterTranscript = entry(secondID);
    ASSERT_TRUE(afterTranscript);
    EXPECT_EQ(afterTranscript->pipelineState, RunHistoryEntry::PipelineState::cancelled);
    EXPECT_EQ(afterTranscript->inputText, QStringLiteral("draft a reply to the Quillmot team"));
    EXPECT_EQ(afterTranscript->transcript, QStringLiteral("draft a reply to the Quillmot team"));
    EXPECT_EQ(afterTranscript->outputText, QStringLiteral("Cancelled after transcription completed."));
    EXPECT_EQ(readFile(store().manifestPath(secondRecording)), manifest);
    EXPECT_EQ(panel().title, QStringLiteral("Cancelled"));
}

TEST_F(VoiceRunTest, ARetriedRecordingIsNotJudgedByTheLastLiveRecordingsLevels)
{
    // After a launch the statistics are all zero: a short answer looks like noise by them.
    struct Case {
        bool retry;
        bool delivered;
    };
    // Both rounds use the same length, levels and answer; the retry flag alone differs. With it
    // the short answer is delivered, without it the zero levels make it count as noise.
    for (const Case c : { Case { true, true }, Case { false, false } }) {
        SCOPED_TRACE(c.retry ? "retry" : "first run");
        const std::shared_ptr<VoiceRecordingSession> kept = makeRecording();
        clock.advance(3s);
        const VoiceRecoveryEntry recording = kept->stopForTranscription();
        // The levels belong to the live recorder and not to the stored file, so for a recovered
        // recording they say nothing about what it contains.
        voiceRuns().levels() = {};
        transcriptionAnswers(QStringLiteral("Yes"));
        // The log keeps growing over both rounds. Comparing with the count before the run stops
        // the second round from taking the first one's success for its own.
        const int completedBefore = logCount(QStringLiteral("Voice workflow completed: helper=Recovered Voice"));
        delegate->transcribeVoiceEntry(recording, delegate->recoveredVoiceHelper(recording, {}), c.retry, std::nullopt);
        ASSERT_TRUE(finish());
        EXPECT_EQ(logCount(QStringLiteral("Voice workflow completed: helper=Recovered Voice")) > completedBefore,
            c.delivered);
        // Cannot tell the rounds apart, since the manifest disappears either way. The log lines do
        // that.
        EXPECT_FALSE(QFile::exists(store().manifestPath(recording.id))); // delivered or dropped: gone
        clock.advance(5s);
    }
    EXPECT_EQ(logCount(QStringLiteral("Voice transcription ignored as likely noise: helper=Recovered Voice")), 1);
}

TEST_F(VoiceRunTest, ASpokenInstructionWorksOnTheStoredSourceTextOrImage)
{
    QByteArray png;
    {
        // The constructor leaves the pixels uninitialised, so the picture is filled before it is
        // saved. Unlike the fake bytes used for the failing answer, this is a real PNG that a
        // successful run can process.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    struct Case {
        const char *name;
        bool withImage;
        FakeReply answer;
        QString inputText;
    };
    // The last value is what the entry must show as its input: the trimmed source text, or a
    // placeholder for the picture followed by the spoken instruction.
    const Case cases[] = {
        { "text source", false, FakeReply::responsesText(QStringLiteral("The quarterly figures are satisfactory.")),
            QStringLiteral("the quarterly numbers are fine") },
        { "image source", true, FakeReply::responsesImage(png),
            QStringLiteral("[Clipboard image]\n\nPrompt: make it more formal") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the request list afresh, so that exactly one prompt request can be required in
        // each round.
        model.clear();
        VoicePromptContext context;
        context.helperName = QStringLiteral("Rewrite");
        // Deliberately recognisable, so the request body can be searched for it. In this mode the
        // spoken words take the place of the stored prompt.
        context.prompt = QStringLiteral("A prompt the instruction replaces.");
        context.mode = VoicePromptMode::voiceInstructionTransformsSource;
        // Set for the image round as well, which is how the test can show that a picture displaces
        // the text. The surrounding blanks are removed before the text is sent.
        context.sourceText = QStringLiteral("  the quarterly numbers are fine \n");
        if (c.withImage) {
            context.sourceImageData = png;
            context.sourceImageMimeType = QStringLiteral("image/png");
            context.sourceImageFileExtension = QStringLiteral("png");
        }
        // The session is built directly to give the recording its own context. The mode and the
        // source have to travel with the stored entry, since no live run holds them here.
        const auto session = std::make_shared<VoiceRecordingSession>(store(), context, std::nullopt, true, true,
            VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock });
        clock.advance(3s);
        const VoiceRecoveryEntry recording = session->stopForTranscription();
        // Follows the stop without harm, as no monitor is running for this session. It is needed
        // because this counts as a first run, whose transcript is judged by the live levels.
        spoke();
        transcriptionAnswers(QStringLiteral("make it more formal"));
        model.enqueue(QStringLiteral("/v1/responses"), c.answer);
        // Dictate has no prompt of its own, so the request to the responses endpoint can come only
        // from the context stored with the recording.
        delegate->transcribeVoiceEntry(recording, dictate, false, std::nullopt);
        ASSERT_TRUE(finish());

        const auto asked = requestsTo(QStringLiteral("/v1/responses"));
        ASSERT_EQ(asked.size(), 1);
        const QString body = QString::fromUtf8(asked.first().body);
        EXPECT_TRUE(body.contains(QStringLiteral("make it more formal")));
        EXPECT_FALSE(body.contains(QStringLiteral("A prompt the instruction replaces.")));
        if (c.withImage) {
            // The picture goes as a data URL, the source text not at all.
            EXPECT_TRUE(body.contains(QStringLiteral("data:image/png;base64,")));
            EXPECT_FALSE(body.contains(QStringLiteral("quarterly numbers")));
        } else {
            EXPECT_TRUE(
                body.contains(QStringLiteral("<<<QUILLMOT_SOURCE_MATERIAL>>>\\nthe quarterly numbers are fine\\n")));
            EXPECT_EQ(pasteboard.readString(), QStringLiteral("The quarterly figures are satisfactory."));
        }
        const auto done = entryOf(QStringLiteral("Dictate"));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->pipelineState, RunHistoryEntry::PipelineState::completed);
        EXPECT_EQ(done->inputText, c.inputText);
        EXPECT_EQ(done->prompt, QStringLiteral("make it more formal"));
        EXPECT_FALSE(QFile::exists(store().manifestPath(recording.id)));
        // entryOf finds the first entry of that name, so this one is removed to keep the next
        // round from reading it.
        delegate->removeRunHistoryEntries({ done->id });
        clock.advance(10s);
    }
}

TEST_F(VoiceRunTest, ATranscriptDroppedAsNoiseClosesItsEntry)
{
    transcriptionAnswers(QStringLiteral("ok"));
    press(dictate);
    const auto historyID = voiceRuns().historyEntryID();
    clock.advance(3s);
    // Loud enough and long enough to be sent, too sparse for a one-word answer to count.
    voiceRuns().levels() = {};
    // 20 of 100 frames is a speech share of 0.2, against 0.6 in an ordinary test recording. The
    // recording is still sent, but the two-letter answer is then judged together with that low
    // share.
    voiceRuns().levels().frameCount = 100;
    voiceRuns().levels().speechFrames = 20;
    voiceRuns().levels().peakSignal = 0.3;
    delegate->stopVoiceRecordingAndTranscribe();
    ASSERT_TRUE(finish());
    EXPECT_TRUE(log().contains(QStringLiteral(
        "Voice transcription ignored as likely noise: helper=Dictate, duration=3.000s, transcriptChars=2\n")));
    const auto closed = entry(historyID);
    ASSERT_TRUE(closed);
    // The entry was opened when the recording started, so dropping the transcript must also close
    // it, or it would remain in its transcribing state.
    EXPECT_EQ(closed->kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(closed->pipelineState, RunHistoryEntry::PipelineState::cancelled);
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
    EXPECT_EQ(pasteStrokes(), 0);
}

// The failure comes before any request is made, so the run has to clear its own state without a
// task finishing later to do it.
TEST_F(VoiceRunTest, WithoutAClientTheRunEndsFailedAndTheNextOneMayStart)
{
    delegate->openAI.client.reset();
    recordAndStop(dictate);
    // Checked without driving anything: the refusal is complete by the time the stop returns.
    EXPECT_FALSE(delegate->workflows().processingTask().current());
    // Said in the user's words, with the way to a key; the kept recording keeps the client's.
    EXPECT_EQ(panel().title, QStringLiteral("No API key yet"));
    EXPECT_EQ(panel().detail, QStringLiteral("Add your OpenAI API key to transcribe. Your recording is kept."));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openAPIKeySetup());
    EXPECT_EQ(panel().terminalAction.buttonTitle(), QStringLiteral("Add API Key"));
    const auto failed = entryOf(QStringLiteral("Dictate"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->pipelineState, RunHistoryEntry::PipelineState::failed);
    // The entry and the manifest keep the technical wording, while the panel shows a friendlier
    // message. Changing one text does not change the other.
    EXPECT_EQ(failed->outputText, QStringLiteral("OpenAI client is not configured"));
    const VoiceRecoveryEntry kept = store().loadEntry(*failed->recoveryEntryID);
    EXPECT_EQ(kept.status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_EQ(kept.lastError, QStringLiteral("OpenAI client is not configured"));
    EXPECT_FALSE(voiceRuns().helper());
    EXPECT_FALSE(voiceRuns().transcribingEntryID());
    EXPECT_FALSE(voiceRuns().historyEntryID());
    EXPECT_FALSE(delegate->isWorkflowActive());

    // Nothing is left to be marked interrupted at quit, and a new dictation starts.
    clock.advance(2s);
    // The practical proof that nothing was left behind: a helper or an ID still set from the
    // failed run could block this start.
    press(dictate);
    EXPECT_TRUE(voiceRuns().recording());
}

// The button leads to where a key is entered: the setup wizard at its key step while the setup
// was never finished, Settings (its key field) once it was.
TEST_F(VoiceRunTest, WithoutAKeyTheButtonOpensTheWizardAtItsKeyOrSettings)
{
    delegate->openAI.client.reset();
    for (const bool setupFinished : { false, true }) {
        SCOPED_TRACE(setupFinished ? "setup finished" : "setup not finished");
        // startWith marks the setup as finished, so the first round has to take that back. The
        // setting is what decides between the two windows.
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), setupFinished);
        // Both windows are closed before each round, so a window found afterwards was opened by
        // this press of the button.
        delegate->windows.onboarding.reset();
        delegate->windows.settings.reset();
        recordAndStop(dictate);
        ASSERT_EQ(panel().terminalAction, StatusPanelTerminalAction::openAPIKeySetup());
        // Performs the action the panel is offering at that moment, so the test follows the same
        // value the button carries.
        delegate->panels.statusPanelController->perform(
            { QString(), StatusPanelButton::Effect::action, panel().terminalAction });
        processEvents();
        EXPECT_EQ(panel().phase, StatusPanelPhase::idle) << "the status steps aside";
        if (setupFinished) {
            EXPECT_FALSE(delegate->windows.onboarding);
            ASSERT_TRUE(delegate->windows.settings);
        } else {
            ASSERT_TRUE(delegate->windows.onboarding);
            EXPECT_EQ(delegate->windows.onboarding->model().currentStep(), OnboardingStep::apiKey);
            EXPECT_FALSE(delegate->windows.settings);
        }
        clock.advance(2s);
    }
}

// Builds the run by hand up to the point of transcription and occupies the task slot first, once
// for a fresh recording and once for a retry.
TEST_F(VoiceRunTest, ATranscriptionRefusedByARunningTaskKeepsItsRecordingAndSaysTheAppIsBusy)
{
    const QString busy = QStringLiteral("Another workflow is still running. Wait for completion and try again.");
    for (const bool retry : { false, true }) {
        SCOPED_TRACE(retry ? "retry" : "first run");
        const std::shared_ptr<VoiceRecordingSession> session = makeRecording();
        clock.advance(3s);
        const VoiceRecoveryEntry recording = session->stopForTranscription();
        // A retry is registered with the store before it is transcribed. The refusal must then
        // take the recording back to waiting, or it could not be tried again.
        if (retry)
            ASSERT_TRUE(store().beginRetry(recording.id, clock.now()));
        // Puts the recording's ID where the path under test expects it: the retry slot for a
        // retry, the transcribing slot otherwise. The refusal has to clear either one.
        VoiceRunWorkflow::Run &run = voiceRuns().beginRun();
        run.helper = dictate;
        (retry ? run.recoveredRetryID : run.transcribingEntryID) = recording.id;
        const std::optional<QUuid> entryID = voiceRuns().ensureHistoryEntry(dictate, recording.id, 3.0);
        // Holds the slot with a sleep of one virtual hour. The test moves the clock by seconds, so
        // the sleep ends through its cancellation token and not by running out.
        const std::shared_ptr<CancellableTask> holder
            = delegate->workflows().processingTask().start([this](CancellationToken token) -> QCoro::Task<void> {
                  co_await sleepFor(std::chrono::hours(1), token, clock);
              });
        ASSERT_TRUE(holder);

        delegate->transcribeVoiceEntry(recording, dictate, retry, entryID);

        // The same task is still there: the refused transcription neither replaced nor cancelled
        // it.
        EXPECT_EQ(delegate->workflows().processingTask().current(), holder);
        EXPECT_EQ(panel().title, QStringLiteral("Helper run blocked"));
        EXPECT_EQ(panel().detail, busy);
        const auto failed = entry(entryID);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->pipelineState, RunHistoryEntry::PipelineState::failed);
        EXPECT_EQ(failed->outputText, busy);
        // The recording waits for a retry once the other run is done.
        const VoiceRecoveryEntry kept = store().loadEntry(recording.id);
        EXPECT_EQ(kept.status, VoiceRecoveryStatus::pendingRetry);
        EXPECT_EQ(kept.lastError, busy);
        EXPECT_FALSE(voiceRuns().run());

        // Frees the slot for the next round. The wait is needed because the sleeping task must
        // first resume and notice the cancel.
        delegate->workflows().processingTask().cancel();
        ASSERT_TRUE(finish());
        EXPECT_FALSE(delegate->isWorkflowActive());
    }
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
}

// Two runs overlap here: the old one is cancelled but has not unwound when the new one begins. Its
// late clean-up must recognise that the shared state now belongs to another run.
TEST_F(VoiceRunTest, ACancelledRunFinishingLateLeavesTheNewerRecordingItsState)
{
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    recordAndStop(dictate);
    const auto firstID = voiceRuns().historyEntryID();
    const QUuid firstRecording = *voiceRuns().transcribingEntryID();
    ASSERT_TRUE(model.waitForRequests(1));
    // The cancel lets go of the task; the next dictation starts before the old task has reacted.
    delegate->cancelCurrentWorkflow();
    // Uses runHelper without an event turn after the cancel. With press() the old task could
    // finish first, and the overlap would be gone.
    delegate->runHelper(tidy);
    ASSERT_TRUE(voiceRuns().recording());
    const auto secondID = voiceRuns().historyEntryID();
    // The older recording stays on disk for a retry beside the new one; the Activity Log keeps
    // one interrupted entry, so its entry goes.
    EXPECT_TRUE(store().isRetryable(firstRecording, clock.now()));
    EXPECT_FALSE(entry(firstID));
    // The log line is written by the old task's clean-up, so waiting for it guarantees that the
    // checks below look at the state after the clean-up and not before.
    ASSERT_TRUE(drive([&] {
        return log().contains(
            QStringLiteral("voice transcription clean-up left the newer run's state: helper=Dictate"));
    }));
    processEvents();

    EXPECT_TRUE(voiceRuns().recording());
    ASSERT_TRUE(voiceRuns().helper());
    // The name shows whose state survived: Tidy is the newer run, while the clean-up line in the
    // log names Dictate.
    EXPECT_EQ(voiceRuns().helper()->name, QStringLiteral("Tidy"));
    EXPECT_EQ(voiceRuns().historyEntryID(), secondID);
    ASSERT_TRUE(voiceRuns().promptContext());
    EXPECT_EQ(panel().phase, StatusPanelPhase::recording);
    EXPECT_TRUE(
        log().contains(QStringLiteral("voice transcription clean-up left the newer run's state: helper=Dictate")));
}

// The target is chosen when the recording starts and used when the text is ready. The test changes
// the target between these two moments to reach the fallback to the clipboard.
TEST_F(VoiceRunTest, DictationIntoOurOwnWindowsInsertsThereOrCopiesWhenTheTargetWentAway)
{
    // The Generate Prompt window in front takes the text, whatever application is behind it.
    auto generatePrompt = std::make_unique<OpenGeneratePrompt>();
    // Kept because ownership moves into the delegate. The pointer is valid until the controller is
    // reset further down and is not used after that.
    OpenGeneratePrompt *window = generatePrompt.get();
    delegate->windows.generatePrompt = std::move(generatePrompt);
    transcriptionAnswers(QStringLiteral("a helper that writes haiku about quill mot"));
    recordAndStop(dictate);
    EXPECT_EQ(voiceRuns().target().route, VoiceInsertionRoute::generatePromptPopup);
    auto historyID = voiceRuns().historyEntryID();
    ASSERT_TRUE(finish());
    EXPECT_EQ(window->appended, QStringList { QStringLiteral("a helper that writes haiku about Quillmot") });
    EXPECT_EQ(window->focused, 1);
    EXPECT_GT(window->shown.raises, 0);
    EXPECT_EQ(panel().title, QStringLiteral("Transcript inserted"));
    EXPECT_EQ(panel().detail, QStringLiteral("Added to Generate Prompt"));
    EXPECT_EQ(entry(historyID)->pipelineState, RunHistoryEntry::PipelineState::completed);
    // The text field of application 777 is still available, so zero strokes shows that the text
    // went to our window instead of being pasted there.
    EXPECT_EQ(pasteStrokes(), 0);

    // Closed while the recording was transcribed: copied, a warning that stays, and a beep.
    clock.advance(10s);
    transcriptionAnswers(QStringLiteral("another idea"));
    recordAndStop(dictate);
    historyID = voiceRuns().historyEntryID();
    // After the stop and before the delivery, so the chosen route still names a window that no
    // longer exists.
    delegate->windows.generatePrompt.reset();
    ASSERT_TRUE(finish());
    EXPECT_EQ(panel().title, QStringLiteral("Completed with warning"));
    EXPECT_EQ(panel().detail, QStringLiteral("Generate Prompt was closed. Result copied to clipboard."));
    // No countdown is what makes the warning stay: the user has to learn that the text is on the
    // clipboard and not in the window.
    EXPECT_FALSE(panel().countdownSeconds);
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("another idea"));
    EXPECT_EQ(entry(historyID)->outputText, QStringLiteral("another idea"));
    EXPECT_TRUE(recoveryFiles().isEmpty());

    // A focused field of our settings window: inserted at its caret; made read-only meanwhile,
    // the same fallback.
    auto settings = std::make_unique<SettingsWithField>();
    // Takes a shared reference before the controller is moved away, which keeps the field readable
    // for the rest of the test.
    const std::shared_ptr<FieldView> field = settings->field;
    delegate->windows.settings = std::move(settings);
    clock.advance(10s);
    transcriptionAnswers(QStringLiteral("Hello there"));
    recordAndStop(dictate);
    // The Generate Prompt controller was reset above, so it no longer takes precedence and the
    // focused settings field becomes the target.
    EXPECT_EQ(voiceRuns().target().route, VoiceInsertionRoute::quillmotTextField);
    ASSERT_TRUE(finish());
    EXPECT_EQ(field->text, QStringLiteral("Hello there"));
    EXPECT_TRUE(field->focused);
    EXPECT_EQ(panel().detail, QStringLiteral("Added to focused Quillmot field"));

    clock.advance(10s);
    transcriptionAnswers(QStringLiteral("Once more"));
    recordAndStop(dictate);
    // Changed after the route was chosen, so the check for an editable field has to be made again
    // at delivery.
    field->editable = false;
    ASSERT_TRUE(finish());
    // Still the text of the previous run alone: the fake field would have accepted an insertion,
    // so the check happens before it is asked.
    EXPECT_EQ(field->text, QStringLiteral("Hello there"));
    EXPECT_EQ(panel().detail, QStringLiteral("Focused input is unavailable. Result copied to clipboard."));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Once more"));
}

} // namespace
} // namespace quillmot::test
