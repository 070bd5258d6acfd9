// The controller's run-history bookkeeping against a real configuration folder: every change is
// read back from log-history.json.
#include "app/ControllerFixture.h"
#include "support/FakeWorkflow.h"

#include "storage/LogHistoryStore.h"
#include "storage/OutputStore.h"
#include "storage/StorageError.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/platform/FakeAudio.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTimeZone>

using namespace quillmot;
using namespace quillmot::test;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;
namespace Texts = InterruptedHistoryRecoveryPolicy;

// Recordings made up on demand, in place of the recovery folder.
class FakeRecoveryHistory final : public VoiceRecoveryHistorySource {
public:
    // The ids isRetryable() says yes to. The load asks while it reconciles old entries, so a test
    // fills this before launch() or before the reload it wants to influence.
    QSet<QUuid> retryable;
    // What the recovery folder would still offer. activeItems() filters this list at the moment of
    // the call, so a test may change it between two loads.
    QList<RecoverableRecording> active;
    // One set for each activeItems() call, in call order. Its size tells how often a load asked,
    // its contents which recordings the controller called in flight.
    QList<QSet<QUuid>> inFlightAsked;

    // Builds a path from the id alone and touches no disk: the id loses its braces and turns upper
    // case, giving /recordings/<ID>.ogg. Tests call it again with the same id to get the path an
    // entry should carry.
    QString recordingFilePath(const QUuid &id) const override
    {
        return QStringLiteral("/recordings/") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ogg");
    }
    bool isRetryable(const QUuid &id, const QDateTime &) override { return retryable.contains(id); }
    // The question is noted before the filtering, so even a call that yields nothing leaves a
    // trace. The time passed in is ignored: nothing made up here grows too old.
    QList<RecoverableRecording> activeItems(const QDateTime &, const QSet<QUuid> &inFlight) override
    {
        inFlightAsked.append(inFlight);
        QList<RecoverableRecording> listed;
        // Reading through as_const keeps the range-for from detaching the shared Qt list.
        for (const RecoverableRecording &recording : std::as_const(active)) {
            if (!inFlight.contains(recording.id))
                listed.append(recording);
        }
        return listed;
    }
};

// Each test runs the controller against its own configuration folder and compares two views of the
// history: delegate->history.entries() in memory and stored() from disk. Entries come from
// entry(), whose times hang on the test clock, and recordings from the fake above unless a test
// swaps it out.
class RunHistoryBookkeepingTest : public ControllerFixture {
protected:
    // Stops short of launch(), which each test calls itself: a test can first seed
    // log-history.json, or append entries while there is no folder yet. The fake recordings go in
    // here because the load at launch already asks about them.
    void SetUp() override
    {
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        make();
        voiceRuns().setRecoveryHistory(recordings);
    }

    QString historyFile() const { return configFolder() + QStringLiteral("/log-history.json"); }
    // Flushes the queued writes first; without that the file could lag behind the change under
    // test. A new LogHistoryStore then reads the folder, so the answer owes nothing to the
    // controller's memory. An empty argument stands for the configuration folder.
    QList<RunHistoryEntry> stored(const QString &folder = {}) const
    {
        delegate->flushRunHistoryWrites();
        return LogHistoryStore(folder.isEmpty() ? configFolder() : folder).load();
    }
    // Looks an entry up by id, for tests that do not care about its position. Each call flushes
    // and reads the file again, so it sees the latest state.
    RunHistoryEntry storedEntry(const QUuid &id) const
    {
        for (const RunHistoryEntry &entry : stored()) {
            if (entry.id == id)
                return entry;
        }
        // Marks the test failed but lets it run on, so the caller gets a default entry and its own
        // comparisons still run. The id in the message says which lookup went wrong.
        ADD_FAILURE() << "no stored entry " << id.toString().toStdString();
        return {};
    }

    // The kind follows from the state: failed gives error, any other state or none gives workflow.
    // A test that wants a cancelled entry has to set the kind afterwards. The time is the clock's
    // now minus secondsAgo, so a larger number makes an older entry: 600 sorts behind the default
    // 60.
    RunHistoryEntry entry(std::optional<State> state, const QString &label = QStringLiteral("Selected Text"),
        std::optional<QUuid> recovery = std::nullopt, int secondsAgo = 60)
    {
        RunHistoryEntry result;
        result.id = QUuid::createUuid();
        result.createdAt = clock.now().addSecs(-secondsAgo);
        result.kind = state ? (*state == State::failed ? Kind::error : Kind::workflow) : Kind::workflow;
        result.pipelineState = state;
        result.helperName = QStringLiteral("Rewrite");
        result.sourceLabel = label;
        result.inputText = QStringLiteral("input");
        result.prompt = QStringLiteral("Rewrite this.");
        result.outputText = QStringLiteral("Working.");
        result.recoveryEntryID = recovery;
        return result;
    }

    // Matches entry() in helper, label, input and prompt, so an upsert changes little but the
    // output. It names neither an output file nor a source image, and the first test relies on
    // that: one of the two old paths is then cleared, the other kept.
    WorkflowHistoryRecord record(const QString &output)
    {
        WorkflowHistoryRecord result;
        result.helperName = QStringLiteral("Rewrite");
        result.sourceLabel = QStringLiteral("Selected Text");
        result.inputText = QStringLiteral("input");
        result.prompt = QStringLiteral("Rewrite this.");
        result.outputText = output;
        return result;
    }

    // Shared with the controller, which gets the same pointer in SetUp(). What a test changes here
    // later is therefore what the next load sees.
    std::shared_ptr<FakeRecoveryHistory> recordings = std::make_shared<FakeRecoveryHistory>();
};

} // namespace

// One entry goes from processing to failed to completed, is removed, and is then recorded again.
// After each step the file is read back, so a change that reached memory alone would fail here.
TEST_F(RunHistoryBookkeepingTest, ARunMovesThroughItsStatesOnDisk)
{
    launch();
    RunHistoryEntry running = entry(State::processing);
    // These three optional fields are filled so that the later steps can show which of them a
    // change clears and which it leaves alone.
    running.sourceImageFilePath = QStringLiteral("/captures/shot.png");
    running.outputFilePath = QStringLiteral("/outputs/draft.md");
    running.transcript = QStringLiteral("said");
    // The second argument asks for a menu rebuild; the log line checked at the end reports it as
    // rebuildMenu=true.
    delegate->appendRunHistoryEntry(running, true);
    EXPECT_EQ(stored(), QList<RunHistoryEntry> { running });
    EXPECT_EQ(delegate->history.entries(), QList<RunHistoryEntry> { running });

    // A partial update: fields not set here keep their value, as the input text shows below.
    // Emptying one takes an explicit clear(), as for the transcript, because an unset field
    // already means "leave it".
    RunHistoryPipelineUpdate update;
    update.pipelineState = State::failed;
    update.outputText = QStringLiteral("It failed.");
    update.transcript = FieldUpdate<QString>::clear();
    delegate->updateRunHistoryPipeline(running.id, update);
    RunHistoryEntry failed = storedEntry(running.id);
    // The update names no kind. Moving to the failed state alone turned workflow into error.
    EXPECT_EQ(failed.kind, Kind::error);
    EXPECT_EQ(failed.outputText, QStringLiteral("It failed."));
    EXPECT_FALSE(failed.transcript);
    EXPECT_EQ(failed.inputText, running.inputText);

    // The id is still in the history, so this replaces the entry in place. The kind returns from
    // error to workflow, and the creation time stays, which keeps the entry at its position by
    // time.
    const RunHistoryEntry completed = delegate->recordWorkflowHistoryEntry(running.id, record(QStringLiteral("Done.")));
    EXPECT_EQ(storedEntry(running.id), completed);
    EXPECT_EQ(completed.kind, Kind::workflow);
    EXPECT_EQ(completed.pipelineState, State::completed);
    EXPECT_FALSE(completed.outputFilePath); // no output file given: cleared
    EXPECT_EQ(completed.sourceImageFilePath, running.sourceImageFilePath); // none given: kept
    EXPECT_EQ(completed.createdAt, running.createdAt);

    // Its id removed meanwhile: a new entry, not one under the stale id.
    delegate->removeRunHistoryEntries({ running.id });
    EXPECT_TRUE(stored().isEmpty());
    const RunHistoryEntry fresh = delegate->recordWorkflowHistoryEntry(running.id, record(QStringLiteral("Again.")));
    EXPECT_NE(fresh.id, running.id);
    EXPECT_EQ(stored(), QList<RunHistoryEntry> { fresh });

    // Makes the cancelled run one second newer than the entry before it, so that it has to come
    // first in the file.
    clock.advance(std::chrono::seconds(1));
    CancelledRunRecord cancelled;
    cancelled.helperName = QStringLiteral("Rewrite");
    cancelled.sourceLabel = QStringLiteral("Selected Text");
    cancelled.inputText = QStringLiteral("input");
    cancelled.outputText = QStringLiteral("Cancelled.");
    const RunHistoryEntry cancelledEntry = delegate->recordCancelledRun(cancelled);
    EXPECT_EQ(stored().first(), cancelledEntry);
    EXPECT_EQ(cancelledEntry.kind, Kind::cancelled);
    EXPECT_EQ(cancelledEntry.pipelineState, State::cancelled);

    // An absent id changes nothing.
    delegate->updateRunHistoryPipeline(QUuid::createUuid(), update);
    // The two are the re-recorded run and the cancelled one. An update for an unknown id must not
    // create an entry.
    EXPECT_EQ(stored().size(), 2);

    const QString text = log();
    // The counts can be worked out from entry(): "input" has 5 characters, "Working." has 8, and
    // the history was still empty before this append.
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history append begin helper=Rewrite source=Selected Text "
                                             "kind=workflow pipeline=processing entriesBefore=0 rebuildMenu=true "
                                             "inputChars=5 outputChars=8\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history append activity-window-update durationMs=")));
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history record workflow upserted-existing durationMs=")));
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history record workflow appended-new durationMs=")));
    EXPECT_TRUE(text.contains(QStringLiteral("perf: run history pipeline update skipped reason=missingEntry")));
    // Rules out a write that failed quietly while the comparisons above happened to hold.
    EXPECT_FALSE(text.contains(QStringLiteral("Failed to")));
}

// The call may come more than once during a recording, and the first one that succeeds decides:
// later calls get the same entry id back and add nothing.
TEST_F(RunHistoryBookkeepingTest, TheRecordingEntryIsAppendedOnce)
{
    launch();
    const Helper helper(
        { .name = QStringLiteral("Dictate"), .source = Helper::Source::voice, .prompt = QStringLiteral("Tidy.") });
    // A helper and a recording id are both required. With either absent there is no id to return
    // and nothing is written.
    EXPECT_FALSE(delegate->ensureActiveVoiceHistoryEntry(std::nullopt, QUuid::createUuid(), 1.0));
    EXPECT_FALSE(delegate->ensureActiveVoiceHistoryEntry(helper, std::nullopt, 1.0));
    EXPECT_TRUE(stored().isEmpty());

    const QUuid recording = QUuid::createUuid();
    const std::optional<QUuid> id = delegate->ensureActiveVoiceHistoryEntry(helper, recording, 2.5);
    ASSERT_TRUE(id);
    // Another recording and another length, yet the same id comes back. The checks below show that
    // the entry keeps the first call's values: 2.5 seconds, not 9, and the first recording's path.
    EXPECT_EQ(delegate->ensureActiveVoiceHistoryEntry(helper, QUuid::createUuid(), 9.0), id);
    const QList<RunHistoryEntry> entries = stored();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().pipelineState, State::audioRecorded);
    EXPECT_EQ(entries.first().inputText, QStringLiteral("Recording in progress."));
    EXPECT_EQ(entries.first().outputText, QStringLiteral("Recording audio."));
    EXPECT_EQ(entries.first().prompt, QStringLiteral("Tidy."));
    EXPECT_EQ(entries.first().sourceLabel, QStringLiteral("Voice"));
    // The path comes from the recovery history, here the fake, which is why asking the fake again
    // gives the expected value.
    EXPECT_EQ(entries.first().audioFilePath, recordings->recordingFilePath(recording));
    EXPECT_EQ(entries.first().audioDurationSeconds, 2.5);
}

// A failed write must cost neither the entry in memory nor the menu, and the entry has to reach
// the disk with the next write that succeeds.
TEST_F(RunHistoryBookkeepingTest, AnUnwritableFolderKeepsTheEntryFirstUntilItCanBeWritten)
{
    launch();
    // Written while the folder still works. At 600 seconds old it sorts behind the entries that
    // follow, and it belongs to the old folder's file.
    const RunHistoryEntry earlier = entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 600);
    delegate->appendRunHistoryEntry(earlier, true);
    // A folder that cannot be created, whoever runs the test: its parent is a regular file.
    const QString blocker = home.path() + QStringLiteral("/blocked");
    const QString folder = blocker + QStringLiteral("/Quillmot");
    writeFile(blocker, "a file");
    delegate->flushRunHistoryWrites(); // as a reload does before the folder changes
    // Points the history at the other folder without a reload, so the entries in memory stay as
    // they are.
    delegate->shell.logsDirectoryURL = folder;

    // Taken before the append, as earlier steps have built the menu too; what counts is that the
    // number grows although the write fails.
    const int menusBefore = tray.menuBuilds;
    const RunHistoryEntry first = entry(State::processing);
    delegate->appendRunHistoryEntry(first, true);
    delegate->flushRunHistoryWrites();
    EXPECT_EQ(delegate->history.entries().first(), first);
    // The failed entry and the earlier one: memory keeps both.
    EXPECT_EQ(delegate->history.entries().size(), 2);
    EXPECT_GT(tray.menuBuilds, menusBefore);
    EXPECT_EQ(
        logCount(QStringLiteral("Failed to persist log history entry: Could not create the folder ") + folder), 1);

    // With the regular file gone the folder can be created, so the next write has nothing in its
    // way.
    ASSERT_TRUE(QFile::remove(blocker));
    // At 30 seconds old this one is newer than the first, at 60, and must come before it.
    const RunHistoryEntry second = entry(State::processing, QStringLiteral("Selected Text"), std::nullopt, 30);
    delegate->appendRunHistoryEntry(second, true);
    // The second append takes the unsaved first entry along. The earlier one is not expected here:
    // it had been saved to the other folder and was no longer waiting.
    EXPECT_EQ(stored(folder), (QList<RunHistoryEntry> { second, first }));
    // Still the one message from the first attempt, so the second write went through without an
    // error.
    EXPECT_EQ(logCount(QStringLiteral("Failed to persist log history entry")), 1);
}

// An append and a removal are both refused by the disk. The reload then reads a file that knows of
// neither and has to apply them again on top of it.
TEST_F(RunHistoryBookkeepingTest, ChangesTheFileCouldNotTakeSurviveAReload)
{
    const RunHistoryEntry old = entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 600);
    const RunHistoryEntry gone = entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 700);
    // Saved before launch(), so both entries arrive through the load and are already on disk when
    // the trouble starts. Newest first: 600 seconds old, then 700.
    LogHistoryStore(configFolder()).save({ old, gone });
    // Set up before: no wizard on screen keeps the error out of the Activity Log.
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    launch();
    ASSERT_EQ(delegate->history.entries().size(), 2);

    // The history file cannot be read for a while (a folder stands in its place), nor its journal
    // written: a change written alone, as a journal line, fails as one folded with the removal.
    const QString aside = historyFile() + QStringLiteral(".aside");
    const QString journal = LogHistoryStore(configFolder()).journalFilePath();
    // The file is moved, not deleted, because its old content has to come back for the reload to
    // read.
    ASSERT_TRUE(QFile::rename(historyFile(), aside));
    ASSERT_TRUE(QDir().mkpath(historyFile()));
    ASSERT_TRUE(QDir().mkpath(journal));
    // This is how the unsaved entry comes about: reporting the error puts an entry of kind error
    // at the front of the history. The removal below is the second change the disk refuses.
    delegate->setErrorStatus(
        QStringLiteral("Auto reload failed"), QStringLiteral("broken"), StatusPanelTerminalAction::dismiss(), true);
    delegate->removeRunHistoryEntries({ gone.id });
    delegate->flushRunHistoryWrites();
    const RunHistoryEntry error = delegate->history.entries().first();
    EXPECT_EQ(error.kind, Kind::error);
    // One message for each kind of change: the append is reported under its own text, the removal
    // under another.
    EXPECT_EQ(logCount(QStringLiteral("Failed to persist log history entry: ")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Failed to remove log history entries: ")), 1);

    // The folders have to go before the file returns, since QFile::rename does not replace
    // something that already exists at the target.
    ASSERT_TRUE(QDir(historyFile()).removeRecursively());
    ASSERT_TRUE(QDir(journal).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, historyFile()));
    delegate->reloadConfiguration();
    // entries() is read right after, so the load has to be over first.
    delegate->history.waitForLoad();
    // The restored file still lists the removed entry and lacks the error. Getting the error and
    // the old entry means both unsaved changes were applied again, in memory and, by the next
    // check, on disk.
    EXPECT_EQ(delegate->history.entries(), (QList<RunHistoryEntry> { error, old }));
    EXPECT_EQ(stored(), (QList<RunHistoryEntry> { error, old }));
    EXPECT_TRUE(log().contains(QStringLiteral("run history: unsaved changes put back entries=1 removals=1")));
}

// launch() comes late on purpose: until then the history has no file, and its size limit and order
// have to hold in memory alone.
TEST_F(RunHistoryBookkeepingTest, WithoutAFolderTheNewest200LiveInMemoryAndReachTheFileAtTheFirstLoad)
{
    QList<RunHistoryEntry> appended;
    // Times run from 1000 seconds ago for i = 0 to 800 for i = 200, and prepending keeps the
    // newest first. The 201st append pushes out the oldest, which is appended.last().
    for (int i = 0; i < 201; ++i) {
        appended.prepend(entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 1000 - i));
        delegate->appendRunHistoryEntry(appended.first(), false);
    }
    EXPECT_EQ(delegate->history.entries(), appended.first(200));

    // An in-memory upsert of an older time goes back to its place by time.
    RunHistoryEntry moved = appended[3];
    moved.createdAt = clock.now().addSecs(-10'000);
    delegate->upsertRunHistoryEntry(moved);
    EXPECT_EQ(delegate->history.entries().size(), 200);
    EXPECT_EQ(delegate->history.entries().last(), moved);

    launch();
    const QList<RunHistoryEntry> onDisk = stored();
    ASSERT_EQ(onDisk.size(), 200);
    EXPECT_FALSE(onDisk.contains(appended.last())); // the entry the limit let go of does not come back
    EXPECT_EQ(onDisk.first(), appended.first());
    // The same entries in the same order on both sides, the moved one included.
    EXPECT_EQ(delegate->history.entries(), onDisk);
}

// The usage index is derived from the entries, so it can be rebuilt from them at any time. The
// test follows it through a normal run, a quit, a damaged copy in memory and an outdated copy on
// disk.
TEST_F(RunHistoryBookkeepingTest, TheUsageIndexIsWrittenAtQuitNotPerRunAndRebuiltWhenItDrifts)
{
    const RunHistoryEntry done = entry(State::completed);
    LogHistoryStore(configFolder()).save({ done });
    launch();
    const UsageStatisticsIndexStore indexStore(configFolder());
    // The index file is read directly through its own store below, without the flush that stored()
    // would do, so the queued writes have to be finished here.
    delegate->flushRunHistoryWrites();
    ASSERT_EQ(indexStore.load(), delegate->history.usageIndex());
    EXPECT_EQ(delegate->history.usageIndex().entrySnapshots.size(), 1u);

    // A consistent file in another layout: a run's sync leaves it alone, the quit writes it anew.
    const QByteArray compact = QJsonDocument(delegate->history.usageIndex().toJson()).toJson(QJsonDocument::Compact);
    writeFile(indexStore.filePath(), compact);
    const RunHistoryEntry second = entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 30);
    delegate->appendRunHistoryEntry(second, true);
    delegate->flushRunHistoryWrites();
    EXPECT_EQ(readFile(indexStore.filePath()), compact);
    // The run was counted in memory although the file did not change. The two entries lie 30
    // seconds apart and share the first day bucket, hence 2.
    EXPECT_EQ(delegate->history.usageIndex().dayBuckets.begin()->second.completedHelperUses, 2);
    delegate->history.finishWritesBeforeQuit();
    EXPECT_EQ(readFile(indexStore.filePath()), UsageStatisticsIndexStore::encode(delegate->history.usageIndex()));

    // An index that lost a snapshot is rebuilt by the next incremental sync.
    UsageStatisticsIndex damaged = delegate->history.usageIndex();
    // Snapshots are keyed by the id in upper case without braces. Erasing with any other spelling
    // would remove nothing and leave the index whole.
    damaged.entrySnapshots.erase(done.id.toString(QUuid::WithoutBraces).toUpper());
    // The old schema number is a second sign of damage beside the lost snapshot.
    damaged.schemaVersion = 1;
    delegate->history.replaceUsageIndex(damaged);
    const RunHistoryEntry third = entry(State::completed, QStringLiteral("Selected Text"), std::nullopt, 20);
    delegate->appendRunHistoryEntry(third, true);
    // Compared with a full rebuild from the entries. The time zone has to be the same one, because
    // it decides on which day a run is counted.
    EXPECT_EQ(delegate->history.usageIndex(),
        UsageStatisticsIndexStore::rebuild(delegate->history.entries(), QTimeZone::systemTimeZone()));
    delegate->history.finishWritesBeforeQuit();
    EXPECT_EQ(indexStore.load(), delegate->history.usageIndex());

    // A stored index of another schema is rebuilt by the load path and written back.
    UsageStatisticsIndex older = delegate->history.usageIndex();
    older.schemaVersion = 1;
    // Saved straight to disk, behind the controller's back; the index in memory is still the
    // current one, so the reload is what has to notice.
    indexStore.save(older);
    delegate->reloadConfiguration();
    delegate->flushRunHistoryWrites();
    EXPECT_EQ(indexStore.load()->schemaVersion, 2);
    // One snapshot for each of the three completed runs, which shows that the index was rebuilt
    // and not just given a new number.
    EXPECT_EQ(indexStore.load()->entrySnapshots.size(), 3u);
}

// Seeds a file with entries in many states, as an earlier run could have left them, and checks
// what one load makes of each. Unfinished work becomes interrupted, recovery or unrecoverable,
// depending on its state and on whether its recording can be retried; finished entries are not
// touched.
TEST_F(RunHistoryBookkeepingTest, TheLoadReconcilesEntriesCutOffByAnEarlierRun)
{
    const QUuid retryableA = QUuid::createUuid();
    const QUuid retryableB = QUuid::createUuid();
    const QUuid lost = QUuid::createUuid();
    const QUuid newerVoice = QUuid::createUuid();
    const QUuid olderVoice = QUuid::createUuid();
    // The id called lost is left out, so entries that point to it have a recording that cannot be
    // retried.
    recordings->retryable = { retryableA, retryableB, newerVoice, olderVoice };

    const QString universal = QStringLiteral("Universal");
    const RunHistoryEntry processing = entry(State::processing);
    // Has a recovery id, but transcription was already over. It ends up interrupted like a plain
    // run, and the lost recording plays no part.
    const RunHistoryEntry transcribed = entry(State::transcribed, universal, lost);
    const RunHistoryEntry recordedRetryable = entry(State::audioRecorded, universal, retryableA);
    // No recovery id at all. It has to end like an entry whose recording is lost.
    const RunHistoryEntry recordedBare = entry(State::audioRecorded, universal);
    const RunHistoryEntry transcribingRetryable = entry(State::transcribing, universal, retryableB);
    const RunHistoryEntry transcribingLost = entry(State::transcribing, universal, lost);
    const RunHistoryEntry completed = entry(State::completed);
    const RunHistoryEntry failed = entry(State::failed);
    const RunHistoryEntry noState = entry(std::nullopt);
    // Voice entries: the newest retryable recording's entry stays, the others go.
    const RunHistoryEntry voiceNewer = entry(State::transcribing, QStringLiteral("Voice"), newerVoice, 10);
    RunHistoryEntry voiceOlder = entry(State::recovery, QStringLiteral("Voice"), olderVoice, 20);
    // entry() gives this state the kind workflow, so the kind is set by hand.
    voiceOlder.kind = Kind::cancelled;
    RunHistoryEntry voiceCancelled = entry(State::cancelled, QStringLiteral("Voice"), std::nullopt, 30);
    voiceCancelled.kind = Kind::cancelled;
    LogHistoryStore(configFolder())
        .save({ processing, transcribed, recordedRetryable, recordedBare, transcribingRetryable, transcribingLost,
            completed, failed, noState, voiceNewer, voiceOlder, voiceCancelled });
    // The two paths differ so that the check on the entry's audio further down can tell which of
    // them was used: best.ogg.
    recordings->active = { { newerVoice, QStringLiteral("/recordings/best.ogg"), QStringLiteral("/recordings/main.ogg"),
        4.0, QStringLiteral("Dictate"), QStringLiteral("Tidy.") } };

    launch();
    // Takes the old entry, changes the four fields named in the call and compares the whole
    // result, so an unexpected change to any other compared field fails as well. It reads the old
    // state without a check, so an entry without one cannot be passed; that one is compared
    // directly below.
    const auto check
        = [&](const RunHistoryEntry &before, Kind kind, State state, const QString &input, const QString &output) {
              SCOPED_TRACE(toString(*before.pipelineState).toStdString() + " " + before.sourceLabel.toStdString());
              const RunHistoryEntry after = storedEntry(before.id);
              RunHistoryEntry expected = before;
              expected.kind = kind;
              expected.pipelineState = state;
              expected.inputText = input;
              expected.outputText = output;
              EXPECT_EQ(after, expected);
          };
    // A plain run keeps its own input text and has its output replaced. The recordings below lose
    // both, since their input was a mere placeholder for what was going on.
    check(processing, Kind::workflow, State::interrupted, QStringLiteral("input"), Texts::restartedBeforeFinishText());
    check(transcribed, Kind::workflow, State::interrupted, QStringLiteral("input"), Texts::restartedBeforeFinishText());
    check(recordedRetryable, Kind::cancelled, State::recovery, Texts::recordingInterruptedText(),
        Texts::retryRecoveredRecordingText());
    check(recordedBare, Kind::cancelled, State::unrecoverable, Texts::recordingInterruptedText(),
        Texts::recoveryUnavailableText());
    check(transcribingRetryable, Kind::cancelled, State::recovery, Texts::waitingForTranscriptionText(),
        Texts::retryRecoveredRecordingText());
    check(transcribingLost, Kind::cancelled, State::unrecoverable, Texts::waitingForTranscriptionText(),
        Texts::recoveryUnavailableText());
    EXPECT_EQ(storedEntry(completed.id), completed);
    EXPECT_EQ(storedEntry(failed.id), failed);
    EXPECT_EQ(storedEntry(noState.id), noState);
    // The recording the store still offers has its entry in recovery form, with the store's audio.
    RunHistoryEntry recovered = voiceNewer;
    recovered.kind = Kind::cancelled;
    recovered.pipelineState = State::recovery;
    recovered.inputText = QStringLiteral("Recording cancelled.");
    recovered.outputText = Texts::retryRecoveredRecordingText();
    recovered.audioFilePath = QStringLiteral("/recordings/best.ogg");
    recovered.audioDurationSeconds = 4.0;
    EXPECT_EQ(storedEntry(voiceNewer.id), recovered);
    // Twelve entries were seeded; two voice entries went.
    EXPECT_EQ(stored().size(), 10); // the older and the cancelled voice entries were removed
    EXPECT_EQ(delegate->history.entries(), stored());
    // The line break belongs to the pattern: it ends the number, so a count such as 70 would not
    // match.
    EXPECT_EQ(logCount(QStringLiteral("reconcile interrupted run history entries: count=7\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("reconcile recoverable voice entries to history: count=1\n")), 1);

    // A second load finds nothing left to rewrite.
    const QList<RunHistoryEntry> settled = stored();
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    EXPECT_EQ(stored(), settled);
    // No number in this pattern, so a second message with whatever count would raise the result to
    // 2.
    EXPECT_EQ(logCount(QStringLiteral("reconcile interrupted run history entries: count=")), 1);
}

// A reload runs the same reconciliation as a start, but here the unfinished entries belong to runs
// that are still going. Each run has to make its entry or recording known, or the reload would
// treat it as cut off.
TEST_F(RunHistoryBookkeepingTest, AReloadDuringRunsLeavesTheirEntriesAndRecordingsAlone)
{
    launch();
    const QUuid recording = QUuid::createUuid();
    const RunHistoryEntry transform = entry(State::processing);
    const RunHistoryEntry ask = entry(State::processing, QStringLiteral("Assistant"));
    const RunHistoryEntry dictation = entry(State::transcribing, QStringLiteral("Voice"), recording);
    for (const RunHistoryEntry &running : { transform, ask, dictation })
        delegate->appendRunHistoryEntry(running, true);
    // The helper run of the transform, as the coordinator sees it.
    FakeWorkflow transformRun(delegate->workflows(), QStringLiteral("helper run"));
    transformRun.historyEntryIDs = { transform.id };
    delegate->askCaptureRuns().setActiveHistoryEntryID(ask.id);
    voiceRun().historyEntryID = dictation.id;
    // The entry and the recording are claimed separately: the line above protects the history
    // entry, this one the audio behind it.
    voiceRun().transcribingEntryID = recording;
    // The test drive has a recording under way but no history entry here. Its id still has to be
    // among those the reload leaves alone.
    delegate->testDriveRuns().setRecording(makeRecording());
    const QUuid testDrive = delegate->testDriveRuns().recording()->recoveryEntryID;
    // The store offers the recording of the running dictation. Were it not passed as in flight,
    // the fake would return it to the reload as something to recover.
    recordings->active = { { recording, QStringLiteral("/recordings/a.ogg"), QStringLiteral("/recordings/a.ogg"), 1.0,
        std::nullopt, std::nullopt } };

    const QList<RunHistoryEntry> before = stored();
    // The load at launch has asked already. Clearing the list leaves the reload's question alone
    // to be counted.
    recordings->inFlightAsked.clear();
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(delegate->history.entries(), before);
    ASSERT_EQ(recordings->inFlightAsked.size(), 1);
    // Both recordings, the dictation's and the test drive's, in a single question.
    EXPECT_EQ(recordings->inFlightAsked.first(), (QSet<QUuid> { recording, testDrive }));

    // Once the runs are over, a load treats what they left as cut off.
    transformRun.historyEntryIDs.clear();
    delegate->askCaptureRuns().setActiveHistoryEntryID(std::nullopt);
    voiceRun().historyEntryID.reset();
    voiceRun().transcribingEntryID.reset();
    delegate->testDriveRuns().setRecording(nullptr);
    // The store no longer offers the recording either, and retryable was never filled in this
    // test, so nothing speaks for keeping the dictation's entry.
    recordings->active.clear();
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    EXPECT_EQ(storedEntry(transform.id).pipelineState, State::interrupted);
    EXPECT_EQ(storedEntry(ask.id).pipelineState, State::interrupted);
    EXPECT_EQ(stored().size(), 2); // the dictation's recording cannot be retried: its entry went
}

// The recovery folder itself decides: a recording cut off with its audio on disk can be retried
// from its entry, one without audio cannot, and the manifest of a recording still going is left
// to its run during a reload.
TEST_F(RunHistoryBookkeepingTest, TheRecoveryFolderDecidesWhatARecordingCutOffCanStillDo)
{
    voiceRuns().setRecoveryHistory(nullptr); // the real recovery store, not made-up recordings
    const VoiceRecoveryStore &store = voiceRuns().recoveryStore();
    // The tone files below are written into the store's folder, so it has to exist first.
    store.ensureRootDirectoryExists();
    // Writes a manifest as a recording in progress would leave it, with status recording, and on
    // request half a second of audio. The audio goes first, so the manifest never names a file
    // that is still to come.
    const auto manifest = [&](bool withAudio) {
        VoiceRecoveryEntry recording;
        recording.id = QUuid::createUuid();
        recording.audioFileURL = QUrl::fromLocalFile(store.audioFilePath(recording.id));
        recording.createdAt = clock.now().addSecs(-300);
        // Started 300 seconds ago and ended 296 ago: 4 seconds by the manifest, eight times what
        // the audio file holds.
        recording.setRecordingEndedAt(clock.now().addSecs(-296));
        recording.status = VoiceRecoveryStatus::recording;
        if (withAudio)
            test::writeToneFile(recording.audioFilePath(), 0.5);
        store.saveEntry(recording);
        return recording;
    };
    const VoiceRecoveryEntry kept = manifest(true);
    const VoiceRecoveryEntry silent = manifest(false);
    // Labels and states differ between the two on purpose: this entry follows the path for voice
    // entries, the next one that for other recordings.
    const RunHistoryEntry transcribing = entry(State::transcribing, QStringLiteral("Voice"), kept.id);
    const RunHistoryEntry recorded = entry(State::audioRecorded, QStringLiteral("Universal"), silent.id);
    LogHistoryStore(configFolder()).save({ transcribing, recorded });

    launch();
    RunHistoryEntry retryable = transcribing;
    retryable.kind = Kind::cancelled;
    retryable.pipelineState = State::recovery;
    retryable.inputText = QStringLiteral("Recording cancelled.");
    retryable.outputText = Texts::retryRecoveredRecordingText();
    retryable.audioFilePath = store.audioFilePath(kept.id);
    // The manifest's times span 4 s, but only half a second of audio reached the disk.
    ASSERT_TRUE(storedEntry(transcribing.id).audioDurationSeconds);
    // The length is measured from the encoded file, which need not come to exactly half a second.
    // The tolerance still rules out the 4 seconds.
    EXPECT_NEAR(*storedEntry(transcribing.id).audioDurationSeconds, 0.5, 0.01);
    // Copies the measured value, so that the comparison of whole entries below does not hang on
    // the last digits of a double that was just checked.
    retryable.audioDurationSeconds = storedEntry(transcribing.id).audioDurationSeconds;
    EXPECT_EQ(storedEntry(transcribing.id), retryable);
    EXPECT_EQ(storedEntry(recorded.id).pipelineState, State::unrecoverable);
    // The manifest has to follow the entry: the audio that can be retried is waiting, the one
    // without a file is given up.
    EXPECT_EQ(store.loadEntry(kept.id).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_EQ(store.loadEntry(silent.id).status, VoiceRecoveryStatus::unrecoverable);

    // A recording under way when the configuration reloads.
    const VoiceRecoveryEntry live = manifest(true);
    voiceRun().transcribingEntryID = live.id;
    const QList<RunHistoryEntry> before = stored();
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    // The whole manifest is compared, not its status alone, so nothing in it may have been
    // rewritten.
    EXPECT_EQ(store.loadEntry(live.id), live);
    EXPECT_EQ(stored(), before);

    // Cut off after all: the next load offers it.
    voiceRun().transcribingEntryID.reset();
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    EXPECT_EQ(store.loadEntry(live.id).status, VoiceRecoveryStatus::pendingRetry);
    const QList<RunHistoryEntry> after = stored();
    // The test never appended an entry for this recording. The load has to create one, so it is
    // searched for by its recovery id, as its own id is unknown.
    EXPECT_TRUE(std::any_of(after.cbegin(), after.cend(), [&](const RunHistoryEntry &candidate) {
        return candidate.recoveryEntryID == live.id && candidate.pipelineState == State::recovery;
    }));
}

// A saved output gives back its path, a failed save gives nothing and one log line. The last part
// checks the size text made from image bytes.
TEST_F(RunHistoryBookkeepingTest, OutputFilesAndTheirFailures)
{
    launch();
    delegate->history.setOutputStore(std::make_unique<OutputStore>(home.path() + QStringLiteral("/outputs")));
    const std::optional<QString> path = delegate->saveOpenAIOutput(QStringLiteral("# Result"),
        OutputSource::voicePromptProcessing, QStringLiteral("Dictate"), std::nullopt, std::nullopt, 12.0);
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo::exists(*path));
    EXPECT_EQ(logCount(QStringLiteral("OpenAI output saved: source=voice-prompt-processing, path=") + *path + "\n"), 1);

    // A regular file where a parent folder would be needed: the outputs folder below it cannot be
    // created, whatever rights the test runs with.
    writeFile(home.path() + QStringLiteral("/blocked"), "a file");
    delegate->history.setOutputStore(std::make_unique<OutputStore>(home.path() + QStringLiteral("/blocked/outputs")));
    EXPECT_FALSE(delegate->saveOpenAIOutput(
        QStringLiteral("# Result"), OutputSource::ask, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(logCount(QStringLiteral("Failed to save OpenAI output: ")), 1);

    QImage image(1440, 900, QImage::Format_RGB32);
    // A new QImage of this size has undefined pixels until it is filled.
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(AppDelegate::sourceImageSizeText({ png, QStringLiteral("image/png"), QStringLiteral("png") }),
        QStringLiteral("1440x900"));
    // The declared type says PNG, but the bytes cannot be decoded. The result is no text at all,
    // not a size of zero.
    EXPECT_EQ(AppDelegate::sourceImageSizeText({ "not an image", QStringLiteral("image/png"), QStringLiteral("png") }),
        std::nullopt);
}

// A key stored at last: the errors that only said one was missing go, whatever white space they
// carry; another error with the same words in it, and a run that merely answered them, stay.
TEST_F(RunHistoryBookkeepingTest, AStoredKeyClearsOnlyTheMissingKeyErrors)
{
    launch();
    // Starts from a failed entry and sets kind and output by hand, so the four entries differ in
    // just what the cleanup should look at. The false skips the menu rebuild.
    const auto made = [&](Kind kind, const QString &output) {
        RunHistoryEntry result = entry(State::failed);
        result.kind = kind;
        result.outputText = output;
        delegate->appendRunHistoryEntry(result, false);
        return result;
    };
    made(Kind::error, QStringLiteral("OpenAI client is not configured"));
    made(Kind::error, QStringLiteral("\n Add an API key in settings.json \n"));
    // Starts with the exact words but goes on. It stays, so the text is compared as a whole once
    // outer white space is removed, not searched for the phrase.
    const RunHistoryEntry other = made(Kind::error, QStringLiteral("OpenAI client is not configured: proxy"));
    // The right words under the wrong kind: this is an answer, not an error.
    const RunHistoryEntry answer = made(Kind::workflow, QStringLiteral("Add an API key in settings.json"));

    delegate->clearOpenAIConfigurationErrorsFromHistory();
    QList<QUuid> kept;
    for (const RunHistoryEntry &entry : stored())
        kept << entry.id;
    // Compared as sets, because the entries are made with the same age and their order is not what
    // is tested.
    EXPECT_EQ(QSet<QUuid>(kept.begin(), kept.end()), (QSet<QUuid> { other.id, answer.id }));
}
