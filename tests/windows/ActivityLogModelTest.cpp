// The Activity Log's model as the page drives it: paging by 50 and its reset, the selection kept
// on a visible entry and moved by the arrows, the rows and day sections the list shows, the count
// line with the configured retention, filters that outlive new data, and the list pane's width;
// deletion with the entry's own recovery files, and playback of a recording with its end timer.
#include "windows/ActivityLog/ActivityLogModel.h"

#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeAudioFilePlayer.h"
#include "voice/VoiceRecoveryEntry.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// Local noon keeps small offsets inside one calendar day: an entry 120 minutes old is still from 5
// March, one 24 * 60 minutes old is from 4 March, and one 40 days old is from 24 January.
const QDateTime activityLogModelNow(QDate(2026, 3, 5), QTime(12, 0));

// Each call makes a new random id, so a test that compares ids has to keep the returned entry;
// building "the same" entry again gives a different one. The age is counted back from the fixed
// time above, not from the system clock.
RunHistoryEntry modelEntry(const QString &helper, int minutesAgo, Kind kind = Kind::workflow,
    std::optional<State> state = std::nullopt, const QString &output = QString())
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = activityLogModelNow.addSecs(-60 * minutesAgo);
    entry.kind = kind;
    entry.pipelineState = state;
    entry.helperName = helper;
    entry.sourceLabel = QStringLiteral("Clipboard");
    // The check is for a null string, not an empty one: leaving the argument out gives "Alpha
    // result" for the helper "Alpha", while an empty but non-null string is stored as it is.
    entry.outputText = output.isNull() ? helper + QStringLiteral(" result") : output;
    return entry;
}

// `count` entries a minute apart, newest first, alternately "Even" and "Odd".
QList<RunHistoryEntry> numberedEntries(int count)
{
    // The index is also the age in minutes, so position in this list and row in an unfiltered
    // model agree. An even count splits in half: 120 entries give 60 "Even" and 60 "Odd".
    QList<RunHistoryEntry> entries;
    for (int index = 0; index < count; ++index)
        entries << modelEntry(index % 2 ? QStringLiteral("Odd") : QStringLiteral("Even"), index);
    return entries;
}

// Reads one role from the rows currently loaded, top to bottom, in the way a view would. Values go
// through toString(), so a boolean role is compared as "true" or "false".
QStringList rowRole(const ActivityLogModel &model, const QByteArray &role)
{
    ValueListModelBase *list = model.visibleEntryList();
    // The role number is looked up backwards from its name. The explicit -1 matters: without it an
    // unknown name would give 0, which is Qt::DisplayRole, and a misspelt role could read real
    // data.
    const int roleKey = list->roleNames().key(role, -1);
    QStringList values;
    for (int row = 0; row < list->rowCount(); ++row)
        values << list->data(list->index(row), roleKey).toString();
    return values;
}

// Builds each model on a virtual clock, so that day titles and playback timers depend only on what
// the test advances. The models are locals of the test bodies and are destroyed before the fixture
// and its clock, to which they hold a pointer.
class ActivityLogModelTest : public ::testing::Test {
protected:
    std::unique_ptr<ActivityLogModel> make(
        QList<RunHistoryEntry> entries, ActivityLogModel::Environment environment = {})
    {
        // The fixture's clock replaces whatever the caller set. The environment arrives by value,
        // so a test can change one field of its own copy and call make() again.
        environment.clock = &clock;
        auto model = std::make_unique<ActivityLogModel>(std::move(environment));
        model->setEntries(std::move(entries));
        return model;
    }

    // Starts at the instant modelEntry() counts back from; with another start the "Today" and
    // "Yesterday" titles would no longer fit the entries' ages.
    VirtualClock clock { activityLogModelNow };
};

// Walks 120 entries through the limits 50, 100 and 150, then checks that a real filter change
// brings the limit back to 50 while choosing the value already set leaves it alone.
TEST_F(ActivityLogModelTest, PagesByFiftyAndAnyFilterChangeStartsAgainAtFifty)
{
    auto model = make(numberedEntries(120));
    EXPECT_EQ(model->visibleEntryList()->rowCount(), 50);
    EXPECT_TRUE(model->canLoadMoreEntries());
    model->loadMoreEntries();
    EXPECT_EQ(model->visibleEntryList()->rowCount(), 100);
    model->loadMoreEntries();
    EXPECT_EQ(model->visibleEntryList()->rowCount(), 120);
    // The limit grows by whole pages and may pass the number of entries: it is 150 here while only
    // 120 rows exist.
    EXPECT_EQ(model->visibleEntryLimit(), 150);
    EXPECT_FALSE(model->canLoadMoreEntries());
    // With nothing left to load the call has no effect; the limit stays at 150 instead of growing
    // to 200.
    model->loadMoreEntries();
    EXPECT_EQ(model->visibleEntryLimit(), 150);

    // Picking the current item again is no change.
    model->setSelectedHelperFilter(QStringLiteral("All Helpers"));
    EXPECT_EQ(model->visibleEntryLimit(), 150);

    // Both "Even result" and "Odd result" contain an "e", so all 120 entries still match. The drop
    // to 50 therefore comes from the change of the search itself, not from a shorter result.
    model->setSearchText(QStringLiteral("e"));
    EXPECT_EQ(model->visibleEntryLimit(), 50);
    EXPECT_EQ(model->visibleEntryList()->rowCount(), 50);
    EXPECT_EQ(model->filteredEntryCount(), 120);

    const struct {
        const char *name;
        std::function<void(ActivityLogModel &)> change;
        // Expected matches out of 120: the helper "Odd" has 60; source and kind match all, as
        // numberedEntries() makes only Clipboard workflows; the lower-case "even result" finds the
        // 60 "Even result" texts, so the search ignores case.
        int matches;
    } changes[] = {
        { "helper", [](ActivityLogModel &m) { m.setSelectedHelperFilter(QStringLiteral("Odd")); }, 60 },
        { "source", [](ActivityLogModel &m) { m.setSelectedSourceFilter(QStringLiteral("Clipboard")); }, 120 },
        { "kind", [](ActivityLogModel &m) { m.setSelectedEntryFilterTitle(QStringLiteral("Workflow")); }, 120 },
        { "search", [](ActivityLogModel &m) { m.setSearchText(QStringLiteral("even result")); }, 60 },
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        // Each case needs its own model raised to 100 first. On a shared one the limit would
        // already be 50 after the first change, and the later cases would prove nothing.
        auto paged = make(numberedEntries(120));
        paged->loadMoreEntries();
        change.change(*paged);
        EXPECT_EQ(paged->visibleEntryLimit(), 50);
        EXPECT_EQ(paged->filteredEntryCount(), change.matches);
        EXPECT_EQ(paged->canLoadMoreEntries(), change.matches > 50);
    }
}

// Follows one selection through arrow moves, searches and a helper filter, checking both the
// stored id and the entry or row derived from it, since the two can differ for a while.
TEST_F(ActivityLogModelTest, SelectionStaysOnAVisibleEntryAndArrowsStopAtTheEnds)
{
    // Listed oldest first on purpose: the model has to sort them, so entries[2] is row 0 and
    // entries[0] is row 2.
    const QList<RunHistoryEntry> entries {
        modelEntry(QStringLiteral("Alpha"), 3),
        modelEntry(QStringLiteral("Beta"), 2),
        modelEntry(QStringLiteral("Gamma"), 1),
    };
    auto model = make(entries);
    // Newest first: Gamma, Beta, Alpha; the first is selected.
    EXPECT_EQ(model->selectedID(), entries[2].id);
    EXPECT_EQ(model->selectedRow(), 0);

    // Already on row 0, so a step up changes nothing and does not wrap to the last row.
    model->moveSelection(-1);
    EXPECT_EQ(model->selectedID(), entries[2].id);
    model->moveSelection(1);
    EXPECT_EQ(model->selectedID(), entries[1].id);
    EXPECT_EQ(model->selectedIDText(), entries[1].id.toString(QUuid::WithoutBraces));
    // The first step goes from row 1 to row 2, the last one; the second has nowhere to go and
    // stays there.
    model->moveSelection(1);
    model->moveSelection(1);
    EXPECT_EQ(model->selectedID(), entries[0].id);
    EXPECT_EQ(model->selectedRow(), 2);

    // A search that still shows the selected entry keeps it; one that hides it moves to the first match.
    model->setSearchText(QStringLiteral("alpha"));
    EXPECT_EQ(model->selectedID(), entries[0].id);
    // All three texts end in "a result", so Gamma is the first match again, yet the selection
    // stays on Alpha because Alpha is still shown.
    model->setSearchText(QStringLiteral("a result"));
    EXPECT_EQ(model->selectedID(), entries[0].id);
    model->setSearchText(QStringLiteral("beta"));
    EXPECT_EQ(model->selectedID(), entries[1].id);
    model->setSearchText(QStringLiteral("nothing like this"));
    EXPECT_EQ(model->selectedID(), std::nullopt);
    EXPECT_EQ(model->selectedEntry(), std::nullopt);
    // With no visible rows an arrow has nothing to select, so the selection stays empty.
    model->moveSelection(1);
    EXPECT_EQ(model->selectedID(), std::nullopt);
    // The empty result dropped the selection, so clearing the search starts from the newest entry,
    // Gamma, and does not return to Beta, the last one selected.
    model->setSearchText(QString());
    EXPECT_EQ(model->selectedID(), entries[2].id);

    // An id the list does not show is kept until the selection is checked again.
    model->setSelectedHelperFilter(QStringLiteral("Beta"));
    // Alpha is hidden by the filter, so it has no row and selectedEntry() falls back to the
    // visible Beta. ensureSelection() then makes that fallback the stored id.
    model->selectEntry(entries[0].id);
    EXPECT_EQ(model->selectedRow(), -1);
    EXPECT_EQ(model->selectedEntry()->id, entries[1].id);
    model->ensureSelection();
    EXPECT_EQ(model->selectedID(), entries[1].id);
    // Text that is not a UUID clears the selection; it does not leave Beta selected.
    model->selectEntry(QStringLiteral("not an id"));
    EXPECT_EQ(model->selectedID(), std::nullopt);
}

// Uses one entry of each display case, checks the roles row by row, then moves the day on and
// finally looks at the summary of an interrupted transcription.
TEST_F(ActivityLogModelTest, RowsCarryWhatTheCardsAndDaySectionsShow)
{
    RunHistoryEntry error = modelEntry(QStringLiteral("Polish"), 10, Kind::error);
    // The snippet of an error comes from this input text, although modelEntry() also filled in
    // "Polish result" as output. The outer spaces are trimmed and the line break becomes a single
    // space.
    error.inputText = QStringLiteral("  The key was refused.\nTry again. ");
    RunHistoryEntry yesterday = modelEntry(QStringLiteral("Fix"), 24 * 60, Kind::cancelled);
    RunHistoryEntry older = modelEntry(QStringLiteral("Fix"), 40 * 24 * 60);
    older.sourceLabel = QStringLiteral("Selected Text");
    RunHistoryEntry voice = modelEntry(QStringLiteral("Dictate"), 5);
    voice.sourceLabel = QStringLiteral("Voice");
    // Passed in mixed order; the model's order by age is voice (5 minutes), error (10 minutes),
    // yesterday, older, and the expected lists below follow it.
    auto model = make({ older, error, yesterday, voice });

    EXPECT_EQ(rowRole(*model, "entryID"),
        QStringList({ voice.id.toString(QUuid::WithoutBraces), error.id.toString(QUuid::WithoutBraces),
            yesterday.id.toString(QUuid::WithoutBraces), older.id.toString(QUuid::WithoutBraces) }));
    const QString olderMonth = QLocale().toString(older.createdAt.date(), QStringLiteral("MMMM yyyy"));
    EXPECT_EQ(rowRole(*model, "dayTitle"), QStringList({ "Today", "Today", "Yesterday", olderMonth }));
    EXPECT_EQ(model->dayGroupTitles(), QStringList({ "Today", "Yesterday", olderMonth }));
    // True only on the first row of a day group: the error row shares "Today" with the voice row
    // above it and so gets no heading.
    EXPECT_EQ(rowRole(*model, "startsDayGroup"), QStringList({ "true", "false", "true", "true" }));
    EXPECT_EQ(rowRole(*model, "snippet"),
        QStringList({ "Dictate result", "The key was refused. Try again.", "Fix result", "Fix result" }));
    // An error shows "System Error" in place of its helper and source, a cancelled run shows
    // "Cancelled" in place of its source, and the stored label "Selected Text" is shown as
    // "Clipboard".
    EXPECT_EQ(rowRole(*model, "metaText"),
        QStringList({ "Dictate | Voice", "System Error", "Fix | Cancelled", "Fix | Clipboard" }));
    EXPECT_EQ(rowRole(*model, "isError"), QStringList({ "false", "true", "false", "false" }));
    // The two workflow rows share the success tone but not the symbol: the one with the source
    // "Voice" has the microphone.
    EXPECT_EQ(rowRole(*model, "symbolName"),
        QStringList({ "mic.fill", "exclamationmark.triangle.fill", "xmark.circle.fill", "waveform" }));
    EXPECT_EQ(rowRole(*model, "symbolTone"), QStringList({ "success", "error", "secondary", "success" }));
    EXPECT_EQ(rowRole(*model, "timeText").first(),
        QLocale().toString(voice.createdAt.toLocalTime().time(), QLocale::ShortFormat));

    // The day moves on while the model lives: a refresh counts from the new day.
    clock.advance(std::chrono::hours(24));
    model->refresh();
    EXPECT_EQ(model->dayGroupTitles(), QStringList({ "Yesterday", "Last 7 Days", olderMonth }));

    // A cancelled run's summary asks whether its recording is still there.
    RunHistoryEntry interrupted = modelEntry(QStringLiteral("Dictate"), 1, Kind::cancelled, State::transcribing);
    // Cleared after the entry is built, because a null output passed to modelEntry() would be
    // replaced with "Dictate result".
    interrupted.outputText.clear();
    // It is asked only where the answer matters, and once per entry while the history stays.
    ActivityLogModel::Environment withRecording;
    QList<QUuid> asked;
    // The callback holds references to `asked` and `interrupted`; both are declared before the
    // model that calls it and so outlive it.
    withRecording.hasUsableRecording = [&](const RunHistoryEntry &entry) {
        asked << entry.id;
        return entry.id == interrupted.id;
    };
    auto recorded = make({ interrupted, modelEntry(QStringLiteral("Fix"), 2) }, withRecording);
    EXPECT_EQ(rowRole(*recorded, "snippet"), QStringList({ "Transcription interrupted.", "Fix result" }));
    // Two search changes rebuild the list without a second question, so the answer is remembered
    // across filtering. refresh() asks once more, which makes two.
    recorded->setSearchText(QStringLiteral("x"));
    recorded->setSearchText(QString());
    EXPECT_EQ(asked, QList<QUuid>({ interrupted.id }));
    recorded->refresh();
    EXPECT_EQ(asked.size(), 2);
    // With no callback in the environment the snippet falls back to the general text for the
    // pipeline state.
    EXPECT_EQ(rowRole(*make({ interrupted }), "snippet"), QStringList({ detailText(State::transcribing) }));
}

// Checks that the number ignores the filters and that the days are held between 1 and 365.
TEST_F(ActivityLogModelTest, CountLineCountsEveryEntryOverTheConfiguredRetention)
{
    ActivityLogModel::Environment environment;
    environment.retentionDays = 7;
    auto model = make(numberedEntries(3), environment);
    model->setSearchText(QStringLiteral("matches nothing"));
    EXPECT_FALSE(model->hasFilteredEntries());
    EXPECT_EQ(model->entriesCountText(), "3 entries from last 7 days");

    QSignalSpy changed(model.get(), &ActivityLogModel::entriesCountTextChanged);
    // 1000 is cut to 365, so setting 365 next is no change and the signal has been sent just once.
    model->setRetentionDays(1000);
    EXPECT_EQ(model->entriesCountText(), "3 entries from last 365 days");
    model->setRetentionDays(365);
    EXPECT_EQ(changed.count(), 1);
    model->setEntries(numberedEntries(5));
    EXPECT_EQ(model->entriesCountText(), "5 entries from last 365 days");

    // Zero days is raised to 1, and the wording keeps its plural "days".
    environment.retentionDays = 0;
    EXPECT_EQ(make({}, environment)->entriesCountText(), "0 entries from last 1 days");
}

// Replaces the entries under active filters and checks that the filter values stay, while the
// offered helpers and the matches follow the new data.
TEST_F(ActivityLogModelTest, FiltersKeepTheirValuesWhenNewEntriesArrive)
{
    auto model = make(numberedEntries(4));
    model->setSelectedHelperFilter(QStringLiteral("Odd"));
    model->setSelectedEntryFilterTitle(QStringLiteral("Errors"));
    EXPECT_EQ(model->selectedEntryFilterTitle(), "Errors");
    model->setSelectedEntryFilterTitle(QStringLiteral("Workflow"));
    EXPECT_EQ(model->availableHelpers(), QStringList({ "All Helpers", "Even", "Odd" }));

    // No entry has the helper "Odd" any more. The filter keeps that value although it is missing
    // from the offered helpers, so the list is empty until the filter is changed.
    model->setEntries({ modelEntry(QStringLiteral("Even"), 0), modelEntry(QStringLiteral("New"), 1) });
    EXPECT_EQ(model->selectedHelperFilter(), "Odd");
    EXPECT_EQ(model->availableHelpers(), QStringList({ "All Helpers", "Even", "New" }));
    EXPECT_FALSE(model->hasFilteredEntries());
    EXPECT_EQ(model->visibleEntryList()->rowCount(), 0);

    // A search in place looks at the new texts of the entries (a run that progressed keeps its id).
    model->setSelectedHelperFilter(QStringLiteral("All Helpers"));
    model->setSearchText(QStringLiteral("pelican"));
    EXPECT_FALSE(model->hasFilteredEntries());
    // The entry keeps its id and gets a new text while the search "pelican" is active. It must
    // become a match and be selected, which would fail if the texts searched were remembered by id
    // alone.
    QList<RunHistoryEntry> progressed = model->entries();
    progressed[1].outputText = QStringLiteral("A pelican flew by");
    model->setEntries(progressed);
    EXPECT_EQ(model->selectedEntry()->id, progressed[1].id);
    model->setSearchText(QString());

    // An unknown title falls back to showing all kinds; "Workflow" does not stay in force.
    model->setSelectedEntryFilterTitle(QStringLiteral("not a kind"));
    EXPECT_EQ(model->selectedEntryFilter(), ActivityLogEntryFilter::all);
    model->setSelectedHelperFilter(QStringLiteral("New"));
    EXPECT_EQ(model->filteredEntryCount(), 1);
    EXPECT_EQ(model->selectedEntry()->helperName, "New");
}

// Keeps apart the width the user chose and the width shown: the body limits the shown one, and a
// narrow body does not overwrite the chosen one.
TEST_F(ActivityLogModelTest, ListWidthIsRememberedAsDraggedAndShownWithinTheWindow)
{
    ActivityLogModel::Environment environment;
    environment.leftPaneWidth = 900;
    auto model = make({}, environment);
    // The detail pane needs 420, so a body of 1000 leaves 1000 - 420 = 580 for the list. The
    // stored 900 is untouched and is shown again at 1400, where up to 980 fits.
    model->setBodyWidth(1000);
    EXPECT_EQ(model->shownLeftPaneWidth(), 580);
    EXPECT_EQ(model->leftPaneWidth(), 900);
    model->setBodyWidth(1400);
    EXPECT_EQ(model->shownLeftPaneWidth(), 900);

    // A drag 40 to the right and back ends where it began; every step is remembered.
    QSignalSpy remembered(model.get(), &ActivityLogModel::leftPaneWidthChanged);
    model->beginLeftPaneDrag();
    // The argument is the distance from where the drag began, not from the previous step: 900 + 40
    // = 940, and then 0 means 900 again.
    model->dragLeftPane(40);
    EXPECT_EQ(model->shownLeftPaneWidth(), 940);
    model->dragLeftPane(0);
    EXPECT_EQ(model->leftPaneWidth(), 900);
    EXPECT_EQ(remembered.count(), 2);
    // Far past either end: held between 220 and what leaves 420 for the detail pane.
    model->beginLeftPaneDrag();
    // The upper bound is 1400 - 420 = 980. The next call still counts from the start of this drag,
    // and is held at the minimum of 220.
    model->dragLeftPane(5000);
    EXPECT_EQ(model->leftPaneWidth(), 980);
    model->dragLeftPane(-5000);
    EXPECT_EQ(model->leftPaneWidth(), 220);

    // In a body narrower than 640 the list is 220 wide and cannot be widened.
    model->setBodyWidth(600);
    model->beginLeftPaneDrag();
    model->dragLeftPane(100);
    EXPECT_EQ(model->shownLeftPaneWidth(), 220);

    // A missing width and one below the minimum both give the default of 360; the stored 100 is
    // not raised to 220.
    for (const std::optional<double> stored : { std::optional<double>(), std::optional<double>(100.0) }) {
        environment.leftPaneWidth = stored;
        EXPECT_EQ(make({}, environment)->leftPaneWidth(), 360);
    }
}

} // namespace

namespace {

// Creates a one-byte file. ASSERT_TRUE needs a function returning void, and a failure leaves only
// this helper: the calling test is marked failed but runs on.
void touchModelFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

} // namespace

// Sets up three recordings with a manifest, an audio file and a checkpoint each, deletes the
// entries that own two of them, and checks that the third recording and a file outside the folder
// remain.
TEST_F(ActivityLogModelTest, DeleteRemovesExactlyTheEntrysOwnRecoveryFilesAndSelectsTheTop)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("voicerecoiver"));
    const QString outside = home.filePath(QStringLiteral("outside.ogg"));
    // Works on the same folder the model gets as recoveryFolder below, so the paths the test
    // checks are the ones the model deletes from.
    const VoiceRecoveryStore store(folder);
    store.ensureRootDirectoryExists();
    touchModelFile(outside);

    // One recording named by the entry's id, one by the marker of its input, one of another entry;
    // the first manifest names a file outside the folder as its audio.
    const QUuid ownID = QUuid::createUuid();
    const QUuid markedID = QUuid::createUuid();
    const QUuid otherID = QUuid::createUuid();
    for (const QUuid &id : { ownID, markedID, otherID }) {
        VoiceRecoveryEntry manifest;
        manifest.id = id;
        // The first manifest points at outside.ogg, while an audio file also exists under the path
        // derived from its id. Deletion has to go by the id: following the manifest would remove
        // the outside file and leave the recording.
        manifest.audioFileURL = QUrl::fromLocalFile(id == ownID ? outside : store.audioFilePath(id));
        manifest.createdAt = activityLogModelNow;
        manifest.recordingEndedAt = activityLogModelNow;
        manifest.expiresAt = activityLogModelNow.addDays(1);
        store.saveEntry(manifest);
        touchModelFile(store.audioFilePath(id));
        touchModelFile(store.checkpointFilePath(id));
    }

    QList<RunHistoryEntry> entries = numberedEntries(60);
    // The two ways an entry refers to a recording: the id field here, and on the next line a
    // marker with the id inside the input text.
    entries[30].recoveryEntryID = ownID;
    entries[31].inputText = QStringLiteral("Recoverable voice recording: ") + markedID.toString(QUuid::WithoutBraces);
    entries[32].id = entries[30].id; // a duplicate record goes with it
    ActivityLogModel::Environment environment;
    environment.recoveryFolder = folder;
    auto model = make(entries, environment);
    // Raises the limit to 100 so that the return to 50 after a deletion can be seen.
    model->loadMoreEntries();
    model->selectEntry(std::optional<QUuid>(entries[31].id));

    for (const int index : { 30, 31 })
        model->deleteEntry(entries[index]);

    for (const QUuid &id : { ownID, markedID }) {
        EXPECT_FALSE(QFile::exists(store.manifestPath(id)));
        EXPECT_FALSE(QFile::exists(store.audioFilePath(id)));
        EXPECT_FALSE(QFile::exists(store.checkpointFilePath(id)));
    }
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(store.manifestPath(otherID)));
    EXPECT_TRUE(QFile::exists(store.audioFilePath(otherID)));
    EXPECT_TRUE(QFile::exists(store.checkpointFilePath(otherID)));

    // 60 entries less number 30, number 32 with the same id, and number 31 leave 57.
    EXPECT_EQ(model->entries().size(), 57);
    EXPECT_EQ(model->visibleEntryLimit(), 50);
    EXPECT_EQ(model->selectedID(), entries[0].id);

    // Files already gone, and an entry the model no longer has: nothing fails.
    model->deleteEntry(entries[30]);
    EXPECT_EQ(model->entries().size(), 57);
    // The deleted entry is not the selected one, yet the selection still moves from row 5 to the
    // new top, entries[1].
    model->selectEntry(std::optional<QUuid>(entries[5].id));
    model->deleteEntry(entries[0]);
    EXPECT_EQ(model->selectedID(), entries[1].id);
    // The loop walks a copy, because each deletion changes the model's own list.
    const QList<RunHistoryEntry> remaining = model->entries();
    for (const RunHistoryEntry &entry : remaining)
        model->deleteEntry(entry);
    EXPECT_EQ(model->selectedID(), std::nullopt);
}

// Uses a scripted player and the virtual clock, so that the end of a recording is reached by
// advancing time, without sound or waiting.
TEST_F(ActivityLogModelTest, PlayTogglesAndTheMarkerClearsWhenTheRecordingsTimeHasRunOut)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("voicerecoiver"));
    QDir().mkpath(folder);
    const QString ownAudio = home.filePath(QStringLiteral("take.ogg"));
    test::writeToneFile(ownAudio, 0.5);
    const QUuid recoveryID = QUuid::createUuid();
    test::writeToneFile(VoiceRecoveryStore(folder).audioFilePath(recoveryID), 0.5);

    QList<RunHistoryEntry> entries = numberedEntries(3);
    // The path is padded with spaces and a line break; audioInfo() must return it trimmed, or the
    // file would not be found.
    entries[0].audioFilePath = QStringLiteral("  ") + ownAudio + QStringLiteral("\n");
    // 65 seconds are shown as "1:05", with the seconds padded to two digits.
    entries[0].audioDurationSeconds = 65;
    entries[1].audioFilePath = home.filePath(QStringLiteral("missing.ogg"));
    entries[1].recoveryEntryID = recoveryID;
    // Shared by the test and the players the factory makes, so the test can change duration and
    // errors after the model exists and read back what was opened, played and stopped.
    auto script = std::make_shared<test::FakeAudioFilePlayerScript>();
    ActivityLogModel::Environment environment;
    environment.recoveryFolder = folder;
    environment.makeAudioPlayer = test::FakeAudioFilePlayer::factory(script);
    auto model = make(entries, environment);
    QSignalSpy failures(model.get(), &ActivityLogModel::audioPlaybackFailed);

    EXPECT_EQ(model->audioInfo(entries[0]),
        (ActivityLogAudioInfo { ownAudio, QStringLiteral("take.ogg"), QStringLiteral("1:05") }));
    // A missing own file falls back to the kept recording; no stored length, no duration.
    const QString kept = recoveryID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ogg");
    EXPECT_EQ(model->audioInfo(entries[1])->fileName, kept);
    EXPECT_EQ(model->audioInfo(entries[1])->duration, std::nullopt);
    EXPECT_EQ(model->audioInfo(entries[2]), std::nullopt);

    model->playAudio(entries[0]);
    EXPECT_EQ(model->playingAudioEntryID(), entries[0].id);
    EXPECT_EQ(script->opened, QStringList { ownAudio });
    EXPECT_EQ(script->playVolumes, QList<double> { 1.0 });
    // Playing the entry that is already playing stops it; it does not start over.
    model->playAudio(entries[0]);
    EXPECT_EQ(model->playingAudioEntryID(), std::nullopt);
    EXPECT_EQ(script->stops, 1);

    // Another entry's recording stops the first; the first one's timer no longer clears anything.
    struct Case {
        double duration;
        int resetMs;
    };
    for (const Case c : { Case { 0.1, 450 }, Case { 2, 2200 }, Case { -1, 450 } }) {
        script->durationSeconds = c.duration;
        model->playAudio(entries[0]);
        model->playAudio(entries[1]);
        EXPECT_EQ(model->playingAudioEntryID(), entries[1].id);
        // Stops one millisecond short of the end, where the marker must still be set; the next
        // millisecond must clear it. Together the two steps fix the exact time.
        clock.advance(std::chrono::milliseconds(c.resetMs - 1));
        EXPECT_EQ(model->playingAudioEntryID(), entries[1].id) << c.duration;
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(model->playingAudioEntryID(), std::nullopt) << c.duration;
        // No timer may be left, neither the finished one nor that of the first entry, whose
        // playback was cut off.
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    // Selecting another entry stops the sound; a stop for another entry does not.
    model->playAudio(entries[0]);
    // The id limits the stop to that entry, so a late request for another one does not silence the
    // current sound.
    model->stopAudioPlayback(entries[1].id);
    EXPECT_EQ(model->playingAudioEntryID(), entries[0].id);
    model->selectEntry(std::optional<QUuid>(entries[2].id));
    EXPECT_EQ(model->playingAudioEntryID(), std::nullopt);
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Toggling, replacing, running out and changing the selection are normal ends and report no
    // failure.
    EXPECT_TRUE(failures.isEmpty());

    // Nothing to play, a file the player cannot open or start: nothing plays, and it is said.
    model->playAudio(entries[2]);
    script->openError = QStringLiteral("Not an Opus stream.");
    model->playAudio(entries[0]);
    // The open error has to be removed first, or playback would fail there again and never reach
    // the play error set next.
    script->openError.reset();
    script->playError = QStringLiteral("No audio output.");
    model->playAudio(entries[0]);
    EXPECT_EQ(model->playingAudioEntryID(), std::nullopt);
    // One failure for each attempt, in order: no file, not opened, not started. The last one
    // carries the player's own message.
    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures[2][0].toString().contains(QStringLiteral("No audio output.")));
}
