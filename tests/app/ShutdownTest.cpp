// Shutdown: the history is left truthful, recordings are kept, monitors and tasks released.
#include "app/ControllerFixture.h"
#include "support/FakeWorkflow.h"

#include "storage/LogHistoryStore.h"
#include "support/platform/FakeAudio.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

const QString interrupted = QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");

class ShutdownTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        launch();
    }

    QList<RunHistoryEntry> storedHistory() const { return LogHistoryStore(configFolder()).load(); }

    RunHistoryEntry storedEntry(const QString &input)
    {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock.now();
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::processing;
        entry.helperName = QStringLiteral("Ask");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = input;
        entry.prompt = QStringLiteral("Answer.");
        entry.outputText = QStringLiteral("Working.");
        delegate->upsertRunHistoryEntry(entry);
        return entry;
    }

    InterruptedWorkflowSnapshot snapshot(const QString &input)
    {
        return { QStringLiteral("Ask"), QStringLiteral("Selected Text"), input, QStringLiteral("Explain this"),
            QStringLiteral("Explain the text.") };
    }
};

} // namespace

TEST_F(ShutdownTest, AnAskRunWithoutAnEntryIsWrittenAsInterrupted)
{
    const QString input = QStringLiteral("  hello \n");
    delegate->askCaptureRuns().setInterruptedWorkflowSnapshot(snapshot(input));
    delegate->applicationWillTerminate();

    EXPECT_FALSE(delegate->askCaptureRuns().interruptedWorkflowSnapshot());
    const QList<RunHistoryEntry> stored = storedHistory();
    ASSERT_EQ(stored.size(), 1);
    const RunHistoryEntry &entry = stored.first();
    EXPECT_EQ(entry.kind, RunHistoryEntry::EntryKind::workflow);
    EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(entry.inputText, input); // as held, not trimmed
    EXPECT_EQ(entry.userPromptText, QStringLiteral("Explain this"));
    EXPECT_EQ(entry.prompt, QStringLiteral("Explain the text."));
    EXPECT_EQ(entry.outputText, interrupted);
    EXPECT_FALSE(entry.outputFilePath || entry.audioFilePath || entry.recoveryEntryID || entry.artifactFilePaths);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "persist interrupted workflow snapshot: helper=Ask, sourceLabel=Selected Text, inputChars=5\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("perf: run history append begin helper=Ask source=Selected Text kind=workflow "
                       "pipeline=interrupted entriesBefore=0 rebuildMenu=true inputChars=9 outputChars=")));
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history append end durationMs=")));
}

// The file is written off the main thread and changes that come while a write runs wait for the
// next one: a quit right after a burst of runs still leaves every entry on disk.
TEST_F(ShutdownTest, EntriesAppendedJustBeforeTheQuitAreOnDisk)
{
    QList<RunHistoryEntry> appended;
    for (int i = 0; i < 5; ++i) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock.now().addSecs(i);
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Rewrite");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = QStringLiteral("text %1").arg(i);
        entry.outputText = QStringLiteral("answer %1").arg(i);
        delegate->appendRunHistoryEntry(entry, true);
        appended.prepend(entry);
    }
    delegate->applicationWillTerminate();
    EXPECT_EQ(storedHistory(), appended);
    EXPECT_FALSE(log().contains(QStringLiteral("changes not saved before quit")));
}

TEST_F(ShutdownTest, AWhiteSpaceSnapshotWritesNothing)
{
    delegate->askCaptureRuns().setInterruptedWorkflowSnapshot(snapshot(QStringLiteral(" \n\t ")));
    delegate->applicationWillTerminate();
    EXPECT_FALSE(delegate->askCaptureRuns().interruptedWorkflowSnapshot());
    EXPECT_TRUE(storedHistory().isEmpty());
}

TEST_F(ShutdownTest, ARunWithItsOwnEntryIsMarkedInterruptedInsteadOfTheSnapshot)
{
    const RunHistoryEntry running = storedEntry(QStringLiteral("the selection"));
    delegate->askCaptureRuns().setActiveHistoryEntryID(running.id);
    delegate->askCaptureRuns().setInterruptedWorkflowSnapshot(snapshot(QStringLiteral("the selection")));
    const QUuid deleted = QUuid::createUuid();
    delegate->askCaptureRuns().setActiveCaptureHistoryEntryID(deleted); // its entry was removed meanwhile
    delegate->applicationWillTerminate();

    const QList<RunHistoryEntry> stored = storedHistory();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, running.id);
    EXPECT_EQ(stored.first().pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(stored.first().outputText, interrupted);
    EXPECT_EQ(stored.first().inputText, QStringLiteral("the selection"));
    EXPECT_EQ(stored.first().prompt, QStringLiteral("Answer."));
    EXPECT_FALSE(delegate->askCaptureRuns().activeHistoryEntryID());
    EXPECT_FALSE(delegate->askCaptureRuns().activeCaptureHistoryEntryID());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history pipeline update begin id=")
        + running.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(" pipeline=interrupted inputChanged=false outputChanged=true\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("perf: run history pipeline update skipped reason=missingEntry durationMs=")));
    EXPECT_FALSE(text.contains(QStringLiteral("persist interrupted workflow snapshot")));
}

TEST_F(ShutdownTest, ARecordingGetsItsEntryIsKeptForRecoveryAndTheVolumeComesBack)
{
    auto output = std::make_shared<FakeOutputVolume>();
    output->volume = 0.6f;
    voiceRuns().setVolumeDucker(std::make_unique<OutputVolumeDucker>(output));
    voiceRuns().volumeDucker().begin(0.18);
    VoiceAudioServices services;
    services.devices = std::make_shared<FakeAudioDevices>();
    services.makeRecorder = FakeAudioRecorder::factory(std::make_shared<FakeRecorderScript>());
    services.clock = &clock;
    auto recording = std::make_shared<VoiceRecordingSession>(
        voiceRuns().recoveryStore(), std::nullopt, std::nullopt, true, true, services);
    voiceRun().recording = recording;
    voiceRun().helper = Helper({ .name = QStringLiteral("Dictation"), .source = Helper::Source::voice });
    voiceRun().recordingStartedAt = clock.now().addSecs(60); // a start in the future counts as 0 s
    delegate->applicationWillTerminate();

    EXPECT_EQ(
        voiceRuns().recoveryStore().loadEntry(recording->recoveryEntryID).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_FLOAT_EQ(*output->volume, 0.6f);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_FALSE(voiceRuns().historyEntryID());
    const QList<RunHistoryEntry> stored = storedHistory();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(stored.first().inputText, QStringLiteral("Recording interrupted."));
    EXPECT_EQ(stored.first().outputText, interrupted);
    EXPECT_EQ(stored.first().recoveryEntryID, recording->recoveryEntryID);
    EXPECT_EQ(stored.first().audioDurationSeconds, 0.0);
    EXPECT_TRUE(log().contains(QStringLiteral(" pipeline=interrupted inputChanged=true outputChanged=true\n")));
}

TEST_F(ShutdownTest, AudioWaitingForTranscriptionKeepsItsRecoveryEntry)
{
    const RunHistoryEntry running = storedEntry(QStringLiteral("Recording in progress."));
    RunHistoryEntry withRecovery = running;
    withRecovery.recoveryEntryID = QUuid::createUuid();
    delegate->upsertRunHistoryEntry(withRecovery);
    voiceRun().historyEntryID = running.id;
    voiceRun().transcribingEntryID = withRecovery.recoveryEntryID;
    delegate->applicationWillTerminate();
    const RunHistoryEntry stored = storedHistory().first();
    EXPECT_EQ(stored.inputText, QStringLiteral("Audio recorded. Waiting for transcription."));
    EXPECT_EQ(stored.recoveryEntryID, withRecovery.recoveryEntryID);
}

TEST_F(ShutdownTest, MonitorsObserversAndTasksAreReleasedInOrder)
{
    ASSERT_EQ(keys.globalMonitorCount(), 1);
    ASSERT_TRUE(delegate->shell.observingActiveWindow);
    ASSERT_TRUE(delegate->shell.windowWillCloseObserver);
    delegate->workflows().processingTask().start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await sleepFor(1h, token, clock); });
    delegate->askCaptureRuns().setInterruptedWorkflowSnapshot(snapshot(QStringLiteral("text")));
    delegate->applicationWillTerminate();

    EXPECT_TRUE(delegate->shell.isTerminatingApplication);
    EXPECT_EQ(keys.globalMonitorCount(), 0);
    EXPECT_EQ(keys.localMonitorCount(), 0);
    EXPECT_FALSE(delegate->shell.observingActiveWindow);
    EXPECT_FALSE(delegate->shell.windowWillCloseObserver);
    EXPECT_TRUE(delegate->workflows().processingTask().current()->isCancelled());
    // The history is written before anything is torn down, and the log ends flushed.
    const QString text = log();
    const qsizetype start = text.indexOf(QStringLiteral("] applicationWillTerminate\n"));
    const qsizetype persisted = text.indexOf(QStringLiteral("] persist interrupted workflow snapshot"));
    const qsizetype stopped = text.indexOf(QStringLiteral("] FileSystemMonitor stop\n"));
    ASSERT_GE(start, 0);
    EXPECT_LT(start, persisted);
    EXPECT_LT(persisted, stopped);

    // Quit and the session's end may both arrive: the second call does nothing.
    delegate->applicationWillTerminate();
    EXPECT_EQ(logCount(QStringLiteral("] applicationWillTerminate\n")), 1);
}

// A quit while a run waits, once a sound has played. Marking the run interrupted asks for a menu
// rebuild on the next turn, and closing the sound output runs the event loop while the controller
// is torn down: nothing queued may run from the quit on (the rebuild would read the usage index
// after it is freed), and the run stays interrupted on disk.
TEST_F(ShutdownTest, AQuitWhileARunWaitsAfterASoundRunsNothingQueuedDuringTheTeardown)
{
    delegate->playCompletionSound(CompletionSoundID::clickZero);
    delegate->beep();
    const RunHistoryEntry running = storedEntry(QStringLiteral("the selection"));
    processEvents();
    // A family whose run holds the entry marks it at the quit, as the helper runs do.
    std::optional<FakeWorkflow> waitingRun(std::in_place, delegate->workflows());
    waitingRun->historyEntryIDs = { running.id };
    waitingRun->onMarkInterruptedAtQuit = [&] {
        RunHistoryPipelineUpdate update;
        update.kind = RunHistoryEntry::EntryKind::workflow;
        update.pipelineState = RunHistoryEntry::PipelineState::interrupted;
        update.outputText = interrupted;
        delegate->updateRunHistoryPipeline(running.id, update);
    };
    delegate->workflows().processingTask().start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await sleepFor(1h, token, clock); });

    delegate->applicationWillTerminate();
    EXPECT_EQ(waitingRun->quitMarks, 1);
    waitingRun.reset();
    delegate.reset();

    EXPECT_EQ(sounds->filter(QStringLiteral(" closed")).size(), 2);
    const QString text = log();
    const qsizetype quit = text.indexOf(QStringLiteral("] applicationWillTerminate\n"));
    ASSERT_GE(quit, 0);
    EXPECT_TRUE(text.indexOf(QStringLiteral("perf: deferred status menu rebuild scheduled"), quit) > quit);
    EXPECT_EQ(text.indexOf(QStringLiteral("perf: deferred status menu rebuild executing"), quit), -1);
    const QList<RunHistoryEntry> stored = storedHistory();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(stored.first().outputText, interrupted);
}

TEST_F(ShutdownTest, QuitFromTheMenuAsksTheApplicationToTerminate)
{
    delegate->quitApp();
    EXPECT_EQ(terminateRequests, 1);
}

TEST_F(ShutdownTest, AnEditInSettingsStillWaitingForItsSaveIsWrittenAtQuit)
{
    delegate->openSettings();
    delegate->windows.settings->model().edit([](AppConfig &config) { config.statusAutoDismissSeconds = 7; });
    delegate->applicationWillTerminate();

    const QJsonObject saved
        = QJsonDocument::fromJson(readFile(configFolder() + QStringLiteral("/settings.json"))).object();
    EXPECT_EQ(saved.value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 7);
}

TEST_F(ShutdownTest, TheDictionaryButtonWritesTheWaitingEditClosesSettingsAndShowsTheEditor)
{
    delegate->shell.config.dictionary.entries
        = { DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot"), QStringLiteral("quilmot")) };
    delegate->openSettings();
    ASSERT_TRUE(settingsWindow->visible);
    SettingsModel &model = delegate->windows.settings->model();
    model.edit([](AppConfig &config) { config.statusAutoDismissSeconds = 7; });

    model.editDictionary();
    EXPECT_FALSE(model.isSavePending());
    const QJsonObject saved = QJsonDocument::fromJson(readFile(settingsFile())).object();
    EXPECT_EQ(saved.value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 7);
    EXPECT_FALSE(settingsWindow->visible);
    EXPECT_EQ(settingsWindow->closes, 1);
    ASSERT_TRUE(delegate->windows.dictionary);
    EXPECT_EQ(delegate->windows.dictionary->model().entries(), delegate->shell.config.dictionary.entries);
    EXPECT_EQ(logCount(QStringLiteral("settings: flush pending save")), 1);
}

// A Settings change refused because another program is half way through writing settings.json
// waits in the window; a quit before the file is finished waits for it as long as the running app
// would have: the refusal asked for a read 0.3 s later, whose settle then counts 0.6 s. The change
// is saved onto the file as finished. A file still unfinished after that is set aside, and the
// change goes onto the settings last read.
TEST_F(ShutdownTest, AQuitWaitsForAHalfWrittenSettingsFileAsLongAsTheRunningAppAndSavesSettingsChangeOntoIt)
{
    const struct {
        const char *name;
        double delay; // the change made in Settings
        int theirs; // the status time the other program writes
        std::optional<int> finishedAtPause; // the pause during which the other program finishes
        qsizetype pauses;
        int stored; // the status time settings.json ends with
    } cases[] = {
        { "finished during the second pause", 0.8, 9, 2, 2, 9 },
        // Later than a settle counted from the quit itself would wait.
        { "finished during the fifth pause", 0.6, 10, 5, 5, 10 },
        // The settings last read are the second case's, the other program's time among them.
        { "never finished", 0.7, 11, std::nullopt, 6, 10 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!delegate) {
            make();
            launch();
        }
        delegate->openSettings();
        SettingsModel &settings = delegate->windows.settings->model();
        clock.advance(3s);
        settings.edit([&](AppConfig &config) { config.voice.holdActivationDelaySeconds = c.delay; });
        const QByteArray finished = theirSettings(c.theirs);
        const QByteArray half = finished.left(finished.size() / 2);
        ASSERT_TRUE(writeSettingsHalfWay(finished));
        clock.advance(SettingsModel::saveDebounce);
        ASSERT_TRUE(settings.isSavePending()) << "the save was not refused";

        pausesAtQuit.clear();
        quitWhileSettingsAreFinishedAtPause(finished, c.finishedAtPause);
        EXPECT_EQ(pausesAtQuit.size(), c.pauses);
        const AppConfig stored = AppConfig::fromJsonData(readFile(settingsFile()));
        EXPECT_DOUBLE_EQ(stored.voice.holdActivationDelaySeconds, c.delay) << readFile(settingsFile()).toStdString();
        EXPECT_EQ(stored.statusAutoDismissSeconds, c.stored);
        EXPECT_EQ(QFileInfo::exists(configFolder() + QStringLiteral("/invalid.settings.json")), !c.finishedAtPause);
        if (!c.finishedAtPause)
            EXPECT_EQ(
                readFile(configFolder() + QStringLiteral("/invalid.settings.json")).toStdString(), half.toStdString());
        delegate.reset();
    }
}
