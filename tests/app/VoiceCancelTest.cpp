// Cancelling, pausing and resuming voice runs, and recordings kept for a retry, on a fake
// microphone (real Ogg/Opus files), virtual time and a real HTTP model server.
#include "app/VoiceRunFixture.h"

#include "app/RecoverableVoiceStatusPolicy.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPanelPresentation.h"
#include "platform/OggOpusReader.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDir>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

constexpr int escape = 53;

KeyEvent escapeDown()
{
    return { KeyEvent::Type::keyDown, escape, {} };
}

class VoiceCancelTest : public VoiceRunFixture {
protected:
    void SetUp() override { startWith({ dictate }); }
    // Records for `duration` (the fake microphone's file gets as much audio) and cancels.
    void recordAndCancel(std::chrono::milliseconds duration, bool withHelper = true)
    {
        recorder->secondsCaptured = double(duration.count()) / 1000.0;
        press(dictate);
        ASSERT_TRUE(voiceRuns().recording());
        if (!withHelper)
            voiceRun().helper.reset();
        clock.advance(duration);
        delegate->cancelCurrentWorkflow();
    }

    // A press of the status panel's button for `action`.
    void tap(const StatusPanelTerminalAction &action)
    {
        delegate->panels.statusPanelController->perform({ QString(), StatusPanelButton::Effect::action, action });
    }
    int beeps() const { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
    static double audioSeconds(const QString &path)
    {
        return double(OggOpusReader::frameCount(path).value_or(0)) / OggOpusReader::sampleRate;
    }
    // A recording kept on disk as a cancel or a crash leaves it, ended `secondsAgo`.
    QUuid keptRecording(double seconds, const std::optional<VoicePromptContext> &context = std::nullopt)
    {
        recorder->secondsCaptured = seconds;
        VoiceRecordingSession session(store(), context, std::nullopt, false, true,
            VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock });
        clock.advance(std::chrono::milliseconds(qint64(seconds * 1000)));
        session.preserveForRecovery();
        return session.recoveryEntryID;
    }
    void relaunch()
    {
        delegate->applicationWillTerminate();
        delegate.reset();
        processEvents();
        launch();
        processEvents();
    }

    Helper dictate = voiceHelper(QStringLiteral("Dictate"));
};

TEST_F(VoiceCancelTest, AHelpersRecordingCancelledAfterAnInstantPausesWithAFiveSecondOffer)
{
    recordAndCancel(400ms);
    const auto offer = voiceRuns().pendingResume();
    ASSERT_TRUE(offer);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Recording paused"));
    EXPECT_EQ(panel().detail, QStringLiteral("Resume within 5 seconds."));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::resumeVoiceRecording(offer->resumeID));
    EXPECT_EQ(panel().terminalAction.buttonTitle(), QStringLiteral("Resume"));
    EXPECT_EQ(panel().secondaryTerminalAction, StatusPanelTerminalAction::dismiss());
    EXPECT_EQ(panel().countdownSeconds, 5);
    EXPECT_NEAR(offer->firstSegmentDuration, 0.4, 1e-6);
    // On disk as a recovery entry, the run's entry saying so.
    EXPECT_TRUE(store().isRetryable(offer->firstSegmentEntryID, clock.now()));
    const auto paused = entry(offer->historyEntryID);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(paused->pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_EQ(paused->recoveryEntryID, offer->firstSegmentEntryID);

    // The offer ends by itself; the recording stays retryable.
    clock.advance(4900ms);
    processEvents();
    EXPECT_TRUE(voiceRuns().pendingResume());
    ASSERT_TRUE(drive([&] { return panel().phase == StatusPanelPhase::idle; }, 3000));
    EXPECT_FALSE(voiceRuns().pendingResume());
    EXPECT_TRUE(store().isRetryable(offer->firstSegmentEntryID, clock.now()));

    // Resume after the end: a beep and nothing else.
    const int beepsBefore = beeps();
    delegate->resumeInterruptedVoiceRecording(offer->resumeID);
    EXPECT_EQ(beeps(), beepsBefore + 1);
    EXPECT_FALSE(voiceRuns().recording());
}

TEST_F(VoiceCancelTest, AResumeContinuesTheClockAndTheStopJoinsBothSegments)
{
    recordAndCancel(4200ms);
    const PendingVoiceResumeContext offer = *voiceRuns().pendingResume();
    clock.advance(1s);
    recorder->secondsCaptured = 3.0;
    delegate->resumeInterruptedVoiceRecording(offer.resumeID);
    ASSERT_TRUE(voiceRuns().recording());
    EXPECT_EQ(panel().title, QStringLiteral("Recording"));
    EXPECT_EQ(panel().detail, QStringLiteral("0:04 / 5:00"));
    EXPECT_EQ(voiceRuns().stopMode(), VoiceRecordingStopMode::toggle);
    EXPECT_TRUE(log().contains(QStringLiteral("Voice recording resumed: helper=Dictate, firstSegment=")));
    const auto resumed = entry(offer.historyEntryID);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->pipelineState, RunHistoryEntry::PipelineState::audioRecorded);
    EXPECT_EQ(resumed->recoveryEntryID, voiceRuns().recording()->recoveryEntryID);
    // The first segment is still on disk beside the new one, whose manifest names it.
    EXPECT_TRUE(QFile::exists(store().manifestPath(offer.firstSegmentEntryID)));
    EXPECT_EQ(store().loadEntry(voiceRuns().recording()->recoveryEntryID).resumedFromID, offer.firstSegmentEntryID);

    clock.advance(1s);
    processEvents();
    clock.advance(2s);
    processEvents();
    EXPECT_EQ(panel().detail, QStringLiteral("0:07 / 5:00"));

    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    spoke();
    delegate->stopVoiceRecordingAndTranscribe();
    ASSERT_TRUE(voiceRuns().transcribingEntryID());
    const VoiceRecoveryEntry joined = store().loadEntry(*voiceRuns().transcribingEntryID());
    EXPECT_NEAR(audioSeconds(joined.audioFilePath()), 7.2, 0.05);
    EXPECT_FALSE(QFile::exists(store().manifestPath(offer.firstSegmentEntryID)));
    EXPECT_FALSE(QFile::exists(offer.firstSegmentAudioFilePath));
    const auto transcribing = entry(offer.historyEntryID);
    ASSERT_TRUE(transcribing);
    EXPECT_EQ(transcribing->pipelineState, RunHistoryEntry::PipelineState::transcribing);
    EXPECT_NEAR(transcribing->audioDurationSeconds.value_or(0), 7.2, 0.01);
    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(finish());
}

TEST_F(VoiceCancelTest, AResumedRecordingCancelledAgainOffersTheJoinedWhole)
{
    recordAndCancel(4000ms);
    const PendingVoiceResumeContext first = *voiceRuns().pendingResume();
    recorder->secondsCaptured = 1.5;
    delegate->resumeInterruptedVoiceRecording(first.resumeID);
    ASSERT_TRUE(voiceRuns().recording());
    const QUuid secondSegment = voiceRuns().recording()->recoveryEntryID;
    clock.advance(1500ms);
    delegate->cancelCurrentWorkflow();

    ASSERT_TRUE(voiceRuns().pendingResume());
    const PendingVoiceResumeContext second = *voiceRuns().pendingResume();
    EXPECT_NE(second.resumeID, first.resumeID);
    EXPECT_EQ(second.firstSegmentEntryID, secondSegment);
    EXPECT_NEAR(second.firstSegmentDuration, 5.5, 1e-6);
    EXPECT_NEAR(audioSeconds(second.firstSegmentAudioFilePath), 5.5, 0.05);
    EXPECT_FALSE(QFile::exists(store().manifestPath(first.firstSegmentEntryID)));
    EXPECT_EQ(second.historyEntryID, first.historyEntryID);

    // Dismissed: the panel closes, the recording stays for a retry.
    tap(StatusPanelTerminalAction::dismiss());
    EXPECT_FALSE(voiceRuns().pendingResume());
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
    EXPECT_TRUE(store().isRetryable(secondSegment, clock.now()));
    EXPECT_EQ(entry(first.historyEntryID)->pipelineState, RunHistoryEntry::PipelineState::recovery);

    // Its retry is measured by the joined audio, not by the last segment's clock.
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    delegate->retryRecoveredVoiceEntry(secondSegment, std::nullopt);
    const auto retry = entry(voiceRuns().historyEntryID());
    ASSERT_TRUE(retry);
    EXPECT_NEAR(retry->audioDurationSeconds.value_or(0), 5.5, 0.05);
    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(finish());
}

TEST_F(VoiceCancelTest, WithoutAHelperFiveSecondsDecideBetweenKeepingAndDiscarding)
{
    struct Case {
        std::chrono::milliseconds duration;
        bool kept;
    };
    for (const Case c : { Case { 4990ms, false }, Case { 5000ms, true } }) {
        SCOPED_TRACE(c.duration.count());
        recordAndCancel(c.duration, false);
        const auto historyID = delegate->history.entries().first().id;
        const auto cancelled = entry(historyID);
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->kind, RunHistoryEntry::EntryKind::cancelled);
        EXPECT_FALSE(voiceRuns().pendingResume());
        if (c.kept) {
            EXPECT_EQ(panel().title, QStringLiteral("Cancelled"));
            EXPECT_EQ(panel().detail, QStringLiteral("Open Log to retry."));
            EXPECT_EQ(cancelled->pipelineState, RunHistoryEntry::PipelineState::recovery);
            ASSERT_TRUE(cancelled->recoveryEntryID);
            // The Activity Log retries it: the status opens it on the entry.
            EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(cancelled->id));
            EXPECT_TRUE(store().isRetryable(*cancelled->recoveryEntryID, clock.now()));
        } else {
            EXPECT_TRUE(
                log().contains(QStringLiteral("Voice recording cancellation discarded silently: duration=4.99s\n")));
            EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
            EXPECT_EQ(cancelled->pipelineState, RunHistoryEntry::PipelineState::cancelled);
            EXPECT_EQ(cancelled->outputText, QStringLiteral("Recording ended before a transcript could be produced."));
            EXPECT_FALSE(cancelled->recoveryEntryID);
            EXPECT_FALSE(cancelled->audioFilePath);
            EXPECT_TRUE(recoveryFiles().isEmpty()) << recoveryFiles().join(' ').toStdString();
        }
        clock.advance(10s);
        processEvents();
    }
}

TEST_F(VoiceCancelTest, ErrorsStayQuietForNineTenthsOfASecondAfterACancel)
{
    delegate->cancelCurrentWorkflow();
    EXPECT_TRUE(delegate->workflows().isQuietAfterCancel());
    clock.advance(899ms);
    EXPECT_TRUE(delegate->workflows().isQuietAfterCancel());
    clock.advance(2ms);
    EXPECT_FALSE(delegate->workflows().isQuietAfterCancel());
    // With nothing running the panel closes and the icon goes idle.
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
}

TEST_F(VoiceCancelTest, EscapeFollowsItsDecisionTable)
{
    // Not Escape, or nothing to cancel and no work on screen: the key goes on.
    EXPECT_FALSE(delegate->handleEscapeForHoldWorkflow(escape + 1));
    EXPECT_FALSE(delegate->handleEscapeForHoldWorkflow(escape));
    delegate->setSuccessStatus(QStringLiteral("Done"), QStringLiteral("Pasted"), std::nullopt, false);
    EXPECT_FALSE(delegate->handleEscapeForHoldWorkflow(escape));
    EXPECT_FALSE(keys.sendLocal(escapeDown()));
    // A working phase on screen is cancelled even without a task behind it.
    delegate->setActiveStatus(
        StatusPanelPhase::transcribing, QStringLiteral("Transcribing voice"), QString(), std::nullopt);
    EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(escape));
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);

    // A visible Ask panel is hidden, nothing else.
    auto askPanel = std::make_shared<AskCaptureInstructionPanelController>();
    askPanel->show(AskCaptureInstructionMode::ask);
    delegate->askCaptureRuns().setInstructionPanel(askPanel);
    EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(escape));
    EXPECT_FALSE(askPanel->isVisible());

    // Escape in another application during a recording cancels it (the global monitor cannot
    // stop the key); pressed in our own window, both monitors see it and it cancels once.
    press(dictate);
    ASSERT_TRUE(voiceRuns().recording());
    clock.advance(2s);
    keys.sendGlobal(escapeDown());
    ASSERT_TRUE(voiceRuns().pendingResume());
    const QUuid firstOffer = voiceRuns().pendingResume()->resumeID;
    EXPECT_EQ(panel().title, QStringLiteral("Recording paused"));

    // While the offer waits, Escape only drops it; the recording stays retryable.
    const QUuid paused = voiceRuns().pendingResume()->firstSegmentEntryID;
    workspace.bringToFront(workspace.ownProcessIdentifier, QStringLiteral("quillmot"), 9);
    keys.sendGlobal(escapeDown());
    EXPECT_TRUE(voiceRuns().pendingResume()) << "the local monitor reports our own windows' keys";
    EXPECT_TRUE(keys.sendLocal(escapeDown()));
    EXPECT_FALSE(voiceRuns().pendingResume());
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
    EXPECT_TRUE(store().isRetryable(paused, clock.now()));
    EXPECT_EQ(logCount(QStringLiteral("voice resume wait cancelled by Escape")), 1);

    // An offer left without its status (a newer status came first) while a new recording runs:
    // the first Escape drops the offer, the second cancels the recording.
    workspace.bringToFront(777, QStringLiteral("Gedit"), 55);
    clock.advance(10s);
    recordAndCancel(1s);
    ASSERT_TRUE(voiceRuns().pendingResume());
    EXPECT_NE(voiceRuns().pendingResume()->resumeID, firstOffer);
    delegate->setSuccessStatus(QStringLiteral("Copied"), QString(), std::nullopt, false);
    press(dictate);
    ASSERT_TRUE(voiceRuns().recording());
    keys.sendGlobal(escapeDown());
    EXPECT_FALSE(voiceRuns().pendingResume());
    EXPECT_TRUE(voiceRuns().recording());
    clock.advance(1s);
    keys.sendGlobal({ KeyEvent::Type::keyDown, escape, ModifierFlags(ModifierFlag::shift) });
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_TRUE(voiceRuns().pendingResume());
}

TEST_F(VoiceCancelTest, ResumeIsRefusedWhileAnotherRecordingRunsAndTheOfferStays)
{
    recordAndCancel(2s);
    const QUuid offer = voiceRuns().pendingResume()->resumeID;
    delegate->askCaptureRuns().setInstructionRecording(makeRecording());
    const int beepsBefore = beeps();
    delegate->resumeInterruptedVoiceRecording(offer);
    EXPECT_EQ(beeps(), beepsBefore + 1);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_TRUE(voiceRuns().pendingResume());
    // A cancel discards the instruction dictation with its files, and leaves the offer alone.
    const QUuid dictation = delegate->askCaptureRuns().instructionRecording()->recoveryEntryID;
    delegate->cancelCurrentWorkflow();
    EXPECT_FALSE(delegate->askCaptureRuns().instructionRecording());
    EXPECT_FALSE(QFile::exists(store().manifestPath(dictation)));
    // A wrong id changes nothing; none drops the offer.
    delegate->cancelPendingVoiceResume(QUuid::createUuid());
    EXPECT_TRUE(voiceRuns().pendingResume());
    delegate->cancelPendingVoiceResume(std::nullopt);
    EXPECT_FALSE(voiceRuns().pendingResume());
}

TEST_F(VoiceCancelTest, TheLaunchOffersEveryKeptRecordingOneAfterAnotherUntilEachIsDealtWith)
{
    const QUuid oldest = keptRecording(5);
    clock.advance(30s);
    const QUuid older = keptRecording(6);
    clock.advance(30s);
    const QUuid newer = keptRecording(8);
    relaunch();

    EXPECT_EQ(panel().title, QStringLiteral("Recording can be retried"));
    EXPECT_EQ(panel().detail, QStringLiteral("Open Activity Log to retry."));
    EXPECT_FALSE(panel().countdownSeconds);
    // Each recording has its Activity Log entry, measured by its audio.
    std::optional<RunHistoryEntry> newerEntry;
    for (const RunHistoryEntry &candidate : delegate->history.entries()) {
        if (candidate.recoveryEntryID == newer)
            newerEntry = candidate;
    }
    ASSERT_TRUE(newerEntry);
    EXPECT_EQ(newerEntry->pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_NEAR(newerEntry->audioDurationSeconds.value_or(0), 8.0, 0.05);
    // The Activity Log retries it: the offer opens it on the entry.
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(newerEntry->id));
    EXPECT_EQ(panel().secondaryTerminalAction, StatusPanelTerminalAction::dismissVoiceRecovery(newer));
    EXPECT_TRUE(store().loadEntry(newer).presentedAt);
    EXPECT_GE(beeps(), 1);
    EXPECT_EQ(RecoverableVoiceStatusPolicy::launchPresentation(newer, newerEntry->id).action,
        StatusPanelTerminalAction::openActivityLogEntry(newerEntry->id));
    EXPECT_EQ(RecoverableVoiceStatusPolicy::launchPresentation(newer, std::nullopt).action,
        StatusPanelTerminalAction::openActivityLog());

    // Left alone (the application quit over the offer), it waits in the Activity Log: the next
    // launch offers the ones not offered yet, newest first.
    relaunch();
    EXPECT_EQ(panel().title, QStringLiteral("Recording can be retried"));
    EXPECT_EQ(panel().secondaryTerminalAction, StatusPanelTerminalAction::dismissVoiceRecovery(older));
    EXPECT_TRUE(QFile::exists(store().manifestPath(newer)));

    // A dismissal brings the next one at once.
    tap(StatusPanelTerminalAction::dismissVoiceRecovery(older));
    EXPECT_FALSE(QFile::exists(store().manifestPath(older)));
    EXPECT_EQ(panel().title, QStringLiteral("Recording can be retried"));
    EXPECT_EQ(panel().secondaryTerminalAction, StatusPanelTerminalAction::dismissVoiceRecovery(oldest));

    // Retried (as the Activity Log's Retry does), its result is delivered and its files go.
    model.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Recovered words")));
    delegate->retryRecoveredVoiceEntry(oldest, std::nullopt);
    ASSERT_TRUE(finish());
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Recovered words"));
    EXPECT_NE(panel().title, QStringLiteral("Recording can be retried"));
    EXPECT_FALSE(QFile::exists(store().manifestPath(oldest)));

    // Every recording was offered once: the next launch offers none; the one left alone stays.
    relaunch();
    EXPECT_EQ(panel().title, QStringLiteral("Ready to Help"));
    EXPECT_TRUE(QFile::exists(store().manifestPath(newer)));
}

// A launch that offers a kept recording and set a data file aside: the offer waits for its
// answer, and the notice comes once it went, whichever way (Dismiss, the panel closed, Open Log).
// An offer answered is not made again by this launch.
TEST_F(VoiceCancelTest, TheNoticeOfAFileSetAsideFollowsTheKeptRecordingsOfferHoweverItGoes)
{
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    writeFile(notes, "buy milk\n");
    const QString index = configFolder() + QLatin1Char('/') + UsageStatisticsIndexStore::fileName();
    enum class Answer { dismiss, close, openLog };
    for (const Answer answer : { Answer::dismiss, Answer::close, Answer::openLog }) {
        SCOPED_TRACE(int(answer));
        const QUuid kept = keptRecording(3);
        QFile::remove(index);
        ASSERT_TRUE(QFile::link(notes, index));
        relaunch(); // the history and its index are read by now
        ASSERT_EQ(panel().title, QStringLiteral("Recording can be retried"));
        EXPECT_FALSE(panel().countdownSeconds);
        EXPECT_TRUE(SetAsideFiles::hasUntold()) << "the notice waits for the offer";

        switch (answer) {
        case Answer::dismiss:
            tap(StatusPanelTerminalAction::dismissVoiceRecovery(kept));
            break;
        case Answer::close:
            delegate->panels.statusPanelController->windowShouldClose();
            break;
        case Answer::openLog:
            tap(panel().terminalAction);
            EXPECT_TRUE(activityLogWindow->visible);
            break;
        }
        EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
        EXPECT_EQ(panel().title, QStringLiteral("Data file set aside"));
        EXPECT_TRUE(panel().detail.startsWith(
            UsageStatisticsIndexStore::fileName() + QStringLiteral(": it is a symbolic link")))
            << panel().detail.toStdString();
        EXPECT_TRUE(panel().countdownSeconds);

        ASSERT_TRUE(drive([&] { return panel().phase == StatusPanelPhase::idle; }));
        clock.advance(1s);
        EXPECT_EQ(panel().phase, StatusPanelPhase::idle) << panel().title.toStdString();
        EXPECT_EQ(QFile::exists(store().manifestPath(kept)), answer != Answer::dismiss);
    }
    EXPECT_EQ(readFile(notes), "buy milk\n");
}

TEST_F(VoiceCancelTest, ARetryFromThePanelTranscribesTheKeptRecordingAndADismissalDeletesIt)
{
    const QUuid kept = keptRecording(4);
    relaunch();
    ASSERT_EQ(panel().title, QStringLiteral("Recording can be retried"));
    const auto offered = delegate->history.entries().first();

    // Busy with another recording: a beep only. An instruction dictation does not count.
    voiceRun().recording = std::make_shared<VoiceRecordingSession>(store(), std::nullopt, std::nullopt, false, true,
        VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock });
    int beepsBefore = beeps();
    delegate->retryRecoveredVoiceEntry(kept, std::nullopt);
    EXPECT_EQ(beeps(), beepsBefore + 1);
    EXPECT_EQ(store().loadEntry(kept).status, VoiceRecoveryStatus::pendingRetry);
    voiceRuns().recording()->discard();
    voiceRun().recording.reset();

    model.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Recovered words")));
    tap(StatusPanelTerminalAction::retryVoiceRecovery(kept));
    EXPECT_TRUE(log().contains(QStringLiteral("title=Retrying voice recording")));
    EXPECT_EQ(panel().detail, QStringLiteral("Sending recovered audio to speech-to-text"));
    const auto retry = entry(voiceRuns().historyEntryID());
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->pipelineState, RunHistoryEntry::PipelineState::transcribing);
    EXPECT_EQ(retry->inputText, QStringLiteral("Retrying recovered audio. Waiting for transcription."));
    EXPECT_EQ(retry->recoveryEntryID, kept);
    EXPECT_TRUE(entry(offered.id)) << "the status panel's retry leaves the earlier entry";
    EXPECT_EQ(store().loadEntry(kept).status, VoiceRecoveryStatus::retryInProgress);
    ASSERT_TRUE(finish());
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Recovered words"));
    EXPECT_EQ(entry(retry->id)->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_TRUE(recoveryFiles().isEmpty());

    // Gone (or already being retried): "Voice retry unavailable" and a beep.
    const QUuid inProgress = keptRecording(3);
    VoiceRecoveryEntry manifest = store().loadEntry(inProgress);
    manifest.status = VoiceRecoveryStatus::retryInProgress;
    store().saveEntry(manifest);
    beepsBefore = beeps();
    delegate->retryRecoveredVoiceEntry(inProgress, std::nullopt);
    EXPECT_EQ(panel().title, QStringLiteral("Voice retry unavailable"));
    EXPECT_EQ(panel().detail, QStringLiteral("The recovered recording is no longer available."));
    EXPECT_EQ(beeps(), beepsBefore + 1);
    delegate->retryRecoveredVoiceEntry(QUuid::createUuid(), std::nullopt);
    EXPECT_EQ(panel().title, QStringLiteral("Voice retry failed"));

    // Dismissed: files and interrupted entries go, the panel closes.
    const QUuid dismissed = keptRecording(3);
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    ASSERT_TRUE(std::any_of(delegate->history.entries().cbegin(), delegate->history.entries().cend(),
        [&](const RunHistoryEntry &e) { return e.recoveryEntryID == dismissed; }));
    tap(StatusPanelTerminalAction::dismissVoiceRecovery(dismissed));
    EXPECT_FALSE(QFile::exists(store().manifestPath(dismissed)));
    EXPECT_FALSE(std::any_of(delegate->history.entries().cbegin(), delegate->history.entries().cend(),
        [&](const RunHistoryEntry &e) { return e.recoveryEntryID == dismissed; }));
    EXPECT_TRUE(log().contains(QStringLiteral("Voice recovery dismissed: id=")));
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
}

TEST_F(VoiceCancelTest, AHeldKeyAtTheCancelIsNotAFreshPressAndAResumedHoldRecordingIgnoresItsRelease)
{
    constexpr quint16 rightControl = 62;
    Helper held = dictate;
    held.hotkeyMode = Helper::HotkeyMode::hold;
    held.holdKey = QStringLiteral("right_control");
    delegate->shell.helpers = { held };
    delegate->shell.config.voice.holdActivationDelaySeconds = 0;
    delegate->configureHoldShortcutMonitor();
    const auto key = [this](bool down) {
        keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl,
            down ? ModifierFlags(ModifierFlag::control) : ModifierFlags() });
        processEvents();
        processEvents();
    };

    key(true);
    clock.advance(50ms);
    processEvents();
    ASSERT_TRUE(voiceRuns().recording());
    clock.advance(2s);
    const quint64 sequence = delegate->triggers.holdShortcutPressSequence;
    // Escape counts with any modifier down; Right Ctrl is still held.
    keys.sendGlobal({ KeyEvent::Type::keyDown, escape, ModifierFlags(ModifierFlag::control) });
    processEvents();
    ASSERT_TRUE(voiceRuns().pendingResume());
    EXPECT_GT(delegate->triggers.holdShortcutPressSequence, sequence);
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
    EXPECT_FALSE(delegate->triggers.shouldStopHeldVoiceRecordingOnRelease);
    EXPECT_FALSE(voiceRuns().stopMode());
    // Still held, so known as pressed: letting go starts nothing and stops nothing.
    EXPECT_FALSE(delegate->triggers.holdShortcutMonitor->pressedBindingIDs().isEmpty());
    key(false);
    clock.advance(1s);
    processEvents();
    EXPECT_FALSE(voiceRuns().recording());
    ASSERT_TRUE(voiceRuns().pendingResume());

    // Resumed, the recording runs on the toggle: a press and release of the hold key (as a
    // fresh hold would) does not end it; Stop does.
    delegate->resumeInterruptedVoiceRecording(voiceRuns().pendingResume()->resumeID);
    ASSERT_TRUE(voiceRuns().recording());
    delegate->handleHoldHelperReleased(held);
    EXPECT_TRUE(voiceRuns().recording());
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    clock.advance(2s);
    spoke();
    delegate->stopVoiceRecordingAndTranscribe();
    EXPECT_FALSE(voiceRuns().recording());
    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(finish());
}

TEST_F(VoiceCancelTest, AResumeThatCannotRecordSaysSoAndKeepsThePausedAudio)
{
    recordAndCancel(3s);
    const PendingVoiceResumeContext offer = *voiceRuns().pendingResume();
    recorder->openError = QStringLiteral("The microphone went away.");
    delegate->resumeInterruptedVoiceRecording(offer.resumeID);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_FALSE(voiceRuns().resumedFirstSegment());
    EXPECT_FALSE(voiceRuns().helper());
    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Voice resume failed"));
    EXPECT_TRUE(panel().detail.contains(QStringLiteral("The microphone went away.")));
    EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLog());
    EXPECT_TRUE(store().isRetryable(offer.firstSegmentEntryID, clock.now()));
    EXPECT_EQ(entry(offer.historyEntryID)->pipelineState, RunHistoryEntry::PipelineState::recovery);
}

TEST_F(VoiceCancelTest, DismissingAWarningOverARecordingBringsBackItsClock)
{
    press(dictate);
    ASSERT_TRUE(voiceRuns().recording());
    clock.advance(12600ms);
    delegate->showRecordingWarningOverlay(QStringLiteral("Helper already running"), QStringLiteral("Finish first."));
    ASSERT_EQ(panel().title, QStringLiteral("Helper already running"));
    tap(StatusPanelTerminalAction::dismiss());
    EXPECT_FALSE(delegate->status.activeRecordingWarningOverlay);
    EXPECT_EQ(panel().phase, StatusPanelPhase::recording);
    EXPECT_EQ(panel().detail, QStringLiteral("0:12 / 5:00"));
    EXPECT_TRUE(log().contains(QStringLiteral("recording warning overlay dismissed source=ensurePanels()")));

    // Once the recording has ended, Dismiss only closes the panel.
    delegate->showRecordingWarningOverlay(QStringLiteral("Helper already running"), QStringLiteral("Finish first."));
    voiceRuns().recording()->discard();
    voiceRun().recording.reset();
    tap(StatusPanelTerminalAction::dismiss());
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
}

TEST_F(VoiceCancelTest, ARetryFromTheActivityLogReplacesTheEntryItStartedFrom)
{
    const QUuid kept = keptRecording(4);
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    std::optional<RunHistoryEntry> shown;
    for (const RunHistoryEntry &candidate : delegate->history.entries()) {
        if (candidate.recoveryEntryID == kept)
            shown = candidate;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->outputText,
        QStringLiteral(
            "Cancelled before transcription completed. Retry the recovered voice recording from Activity Log."));
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang());
    delegate->retryRecoveredVoiceEntry(kept, shown->id);
    EXPECT_FALSE(entry(shown->id));
    const auto retry = entry(voiceRuns().historyEntryID());
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->recoveryEntryID, kept);
    // Cancelled while it runs: the recording waits for the next retry.
    delegate->cancelCurrentWorkflow();
    EXPECT_EQ(store().loadEntry(kept).status, VoiceRecoveryStatus::pendingRetry);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(store().isRetryable(kept, clock.now()));
}

} // namespace
} // namespace quillmot::test
