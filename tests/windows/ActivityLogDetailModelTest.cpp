// The detail pane's model as the page drives it: the two-click Delete and what disarms it, the
// run-prompt popover by keys and mouse, the result editor's edits handed over before they would be
// dropped, heights remembered per entry while the page lives, and Play and Retry on real recordings.
#include "windows/ActivityLog/ActivityLogDetailModel.h"

#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeAudioFilePlayer.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/ActivityLog/ActivityLogModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// One fixed instant feeds both the entries' creation times and the virtual clock, so the ages the
// page sees do not depend on when the tests run.
const QDateTime detailModelNow(QDate(2026, 3, 5), QTime(12, 0));

// The text fields start with the name, so a request such as "copy A source" shows which entry and
// which field it came from. Prompt, helper and source label are the same for every entry, and a
// test that needs others overwrites them afterwards.
RunHistoryEntry detailModelEntry(
    const QString &name, int minutesAgo, Kind kind = Kind::workflow, std::optional<State> state = State::completed)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    // A larger minutesAgo means an older entry: 2 gives 11:58. The tests count upwards through a
    // list, so their entries stand newest first and the first one is selected at the start.
    entry.createdAt = detailModelNow.addSecs(-60 * minutesAgo);
    entry.kind = kind;
    entry.pipelineState = state;
    entry.helperName = QStringLiteral("Fix");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = name + QStringLiteral(" source");
    entry.prompt = QStringLiteral("Fix it");
    entry.outputText = name + QStringLiteral(" result");
    return entry;
}

// What the detail asked of the application, in order.
struct DetailRequests {
    // One line per request. The lists below are not parallel to it: copy and retryVoice requests
    // add a line here but no entry, and an option is kept for run requests alone.
    QStringList log;
    QList<RunHistoryEntry> entries;
    QList<RunPromptOption> options;
};

class ActivityLogDetailModelTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so nothing is written to a folder
    // that was never created. The recovery folder is made at this point because some tests put
    // recordings in it before they call make().
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        recoveryFolder = home.filePath(QStringLiteral("voicerecoiver"));
        QDir().mkpath(recoveryFolder);
    }

    // Builds the log, fills it, and then builds the detail on top, so the detail starts with a
    // selected entry. It is meant to run once per test: assigning a new log destroys the old one
    // while a detail built from it would still exist.
    void make(QList<RunHistoryEntry> entries)
    {
        ActivityLogModel::Environment environment;
        // The environment takes a plain pointer, so the clock has to outlive the log.
        environment.clock = &clock;
        environment.recoveryFolder = recoveryFolder;
        // The player factory works from the shared script, so Play in these tests goes through the
        // fake player and needs no sound device.
        environment.makeAudioPlayer = FakeAudioFilePlayer::factory(player);
        log = std::make_unique<ActivityLogModel>(std::move(environment));
        log->setEntries(std::move(entries));
        detail = makeDetail();
    }

    // Every request signal is wired to the recorder before the caller gets the model. It is
    // separate from make() so that a test can open a second page on the same log, with its entries
    // and selection kept.
    std::unique_ptr<ActivityLogDetailModel> makeDetail()
    {
        auto made = std::make_unique<ActivityLogDetailModel>(*log);
        // The plain pointer names the sender in the connections. It stays valid after the return,
        // because moving the unique_ptr does not move the model itself.
        ActivityLogDetailModel *model = made.get();
        QObject::connect(model, &ActivityLogDetailModel::deleteRequested, [this](const RunHistoryEntry &entry) {
            requests.log << QStringLiteral("delete");
            requests.entries << entry;
        });
        QObject::connect(
            model, &ActivityLogDetailModel::retryInterruptedRequested, [this](const RunHistoryEntry &entry) {
                requests.log << QStringLiteral("retry");
                requests.entries << entry;
            });
        // This signal carries two ids and no entry, so both go into the log line, recovery id
        // first and history id second. Swapped arguments would therefore fail the comparison.
        QObject::connect(model, &ActivityLogDetailModel::retryVoiceRecoveryRequested,
            [this](const QUuid &recoveryID, const QUuid &historyID) {
                requests.log << QStringLiteral("retryVoice %1 %2")
                                    .arg(recoveryID.toString(QUuid::WithoutBraces),
                                        historyID.toString(QUuid::WithoutBraces));
            });
        QObject::connect(model, &ActivityLogDetailModel::runPromptRequested,
            [this](const RunHistoryEntry &entry, const RunPromptOption &option) {
                requests.log << QStringLiteral("run ") + option.id;
                requests.entries << entry;
                requests.options << option;
            });
        QObject::connect(model, &ActivityLogDetailModel::viewResultRequested,
            [this](const RunHistoryEntry &entry, const QString &text) {
                requests.log << QStringLiteral("view ") + text;
                requests.entries << entry;
            });
        QObject::connect(model, &ActivityLogDetailModel::copyRequested,
            [this](const QString &text) { requests.log << QStringLiteral("copy ") + text; });
        // The request is recorded and nothing more: the text is not written back into the log. A
        // test that returns to the entry therefore sees its stored result, not the edit.
        QObject::connect(model, &ActivityLogDetailModel::resultEditCommitRequested,
            [this](const RunHistoryEntry &entry, const QString &text) {
                requests.log << QStringLiteral("write ") + text;
                requests.entries << entry;
            });
        return made;
    }

    // Hands back the log lines and clears the whole record, entries and options included. Any
    // check on requests.entries has to come before this call, or it compares against an empty
    // list.
    QStringList takeRequests()
    {
        QStringList taken = requests.log;
        requests = {};
        return taken;
    }

    QList<double> sectionHeights() const
    {
        QList<double> heights;
        for (const ActivityLogSectionRow &row : detail->sectionRows())
            heights << row.height;
        return heights;
    }

    // Flattens the popover into strings: a highlighted row reads "Translate*hovered", a plain row
    // is its title alone. Headings, the empty spacer row and the texts for empty groups are rows
    // too, so one comparison covers the whole layout.
    QStringList promptRows() const
    {
        QStringList rows;
        for (const ActivityLogRunPromptRow &row : detail->runPromptRowValues())
            rows << (row.highlight.isEmpty() ? row.title : row.title + QLatin1Char('*') + row.highlight);
        return rows;
    }

    QTemporaryDir home;
    QString recoveryFolder;
    VirtualClock clock { detailModelNow };
    std::shared_ptr<FakeAudioFilePlayerScript> player = std::make_shared<FakeAudioFilePlayerScript>();
    // Members are destroyed in reverse order, so the detail goes before the log it was built on,
    // and the log goes before the clock it points to.
    std::unique_ptr<ActivityLogModel> log;
    std::unique_ptr<ActivityLogDetailModel> detail;
    DetailRequests requests;
};

// Compares with a tolerance of 0.01 because the expected heights are written rounded, such as
// 383.333 for 383 and a third.
void expectNearHeights(const QList<double> &actual, const QList<double> &expected)
{
    // The ASSERT leaves this helper on a size mismatch, which keeps the loop from indexing past
    // the shorter list. The calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype index = 0; index < actual.size(); ++index)
        EXPECT_NEAR(actual[index], expected[index], 0.01) << index;
}

} // namespace

TEST_F(ActivityLogDetailModelTest, DeleteNeedsTwoClicksAndAnyOtherButtonOrSelectionDisarmsIt)
{
    const QList<RunHistoryEntry> entries { detailModelEntry("A", 1), detailModelEntry("B", 2),
        detailModelEntry("C", 3) };
    make(entries);
    ASSERT_EQ(detail->content(), ActivityLogDetailModel::Content::Sections);

    detail->triggerAction(QStringLiteral("delete"));
    EXPECT_TRUE(detail->deleteArmed());
    // The other button still does its own work while it disarms Delete, so the copy request
    // appears as well.
    detail->triggerAction(QStringLiteral("copySource"));
    EXPECT_FALSE(detail->deleteArmed());
    EXPECT_EQ(takeRequests(), QStringList { "copy A source" });

    // The Run Prompt button leaves it armed; the second click deletes and the top entry follows.
    detail->triggerAction(QStringLiteral("delete"));
    detail->triggerAction(QStringLiteral("runPrompt"));
    EXPECT_TRUE(detail->runPromptPopoverOpen());
    EXPECT_TRUE(detail->deleteArmed());
    detail->triggerAction(QStringLiteral("delete"));
    // The request names A although the model has already moved on: by now the log holds two
    // entries and the detail shows B.
    EXPECT_EQ(requests.entries, QList<RunHistoryEntry> { entries[0] });
    EXPECT_EQ(takeRequests(), QStringList { "delete" });
    // Disarming after the deletion matters because B now sits under the same button. Left armed,
    // one more click would delete it too.
    EXPECT_FALSE(detail->deleteArmed());
    EXPECT_EQ(log->entries().size(), 2);
    EXPECT_EQ(detail->entryIDText(), entries[1].id.toString(QUuid::WithoutBraces));

    detail->triggerAction(QStringLiteral("delete"));
    log->selectEntry(std::optional<QUuid>(entries[2].id));
    EXPECT_FALSE(detail->deleteArmed());
    // Delete was armed on B, so after the switch to C this click counts as a first one and arms
    // again. The unknown button name that follows neither disarms it nor sends a request.
    detail->triggerAction(QStringLiteral("delete"));
    detail->triggerAction(QStringLiteral("no such button"));
    EXPECT_TRUE(detail->deleteArmed());
    EXPECT_TRUE(takeRequests().isEmpty());
}

TEST_F(ActivityLogDetailModelTest, PopoverRunsTheHoveredRowBeforeTheArrowSelection)
{
    make({ detailModelEntry("A", 1) });
    using PromptSection = RunPromptOption::Section;
    log->setRunPromptOptions({
        { QStringLiteral("helper::a"), QStringLiteral("Grammar"), QStringLiteral("Correct"), PromptSection::myHelpers },
        { QStringLiteral("helper::b"), QStringLiteral("Translate"), QStringLiteral("French"),
            PromptSection::myHelpers },
        { QStringLiteral("library::1"), QStringLiteral("Summarise"), QStringLiteral("Short"),
            PromptSection::promptLibrary },
    });
    // All three titles contain an "a", so the search hides nothing yet. It is set before the
    // popover opens, which shows that opening by setRunPromptPopoverOpen keeps the text.
    detail->setRunPromptSearchText(QStringLiteral("a"));
    detail->setRunPromptPopoverOpen(true);
    EXPECT_EQ(promptRows(), (QStringList { "My Helpers", "Grammar", "Translate", "", "Prompt Library", "Summarise" }));

    // With nothing selected, down lands on the first row, Grammar. Up from there stays put instead
    // of wrapping to Summarise.
    detail->runPromptKey(QStringLiteral("down"));
    detail->runPromptKey(QStringLiteral("up"));
    detail->hoverRunPromptOption(QStringLiteral("helper::b"));
    EXPECT_EQ(promptRows(),
        (QStringList { "My Helpers", "Grammar*selected", "Translate*hovered", "", "Prompt Library", "Summarise" }));
    // Grammar holds the arrow selection and Translate the hover. Return runs Translate, closes the
    // popover and leaves Translate as the selected id.
    detail->runPromptKey(QStringLiteral("return"));
    EXPECT_EQ(takeRequests(), QStringList { "run helper::b" });
    EXPECT_FALSE(detail->runPromptPopoverOpen());
    EXPECT_EQ(detail->selectedRunPromptOptionID(), QStringLiteral("helper::b"));

    // Reopened: the search stays, the selection and hover are gone.
    detail->triggerAction(QStringLiteral("runPrompt"));
    EXPECT_EQ(detail->runPromptSearchText(), QStringLiteral("a"));
    EXPECT_EQ(detail->selectedRunPromptOptionID(), QString());
    EXPECT_EQ(detail->hoveredRunPromptOptionID(), QString());
    // Entering the next row before leaving the last one keeps the new one hovered.
    detail->hoverRunPromptOption(QStringLiteral("helper::a"));
    detail->hoverRunPromptOption(QStringLiteral("library::1"));
    // A leave counts only for the row that is hovered at that moment. This one names helper::a
    // while library::1 is hovered, so it is ignored.
    detail->leaveRunPromptOption(QStringLiteral("helper::a"));
    EXPECT_EQ(detail->hoveredRunPromptOptionID(), QStringLiteral("library::1"));
    detail->chooseRunPromptOption(QStringLiteral("helper::a"));
    EXPECT_EQ(takeRequests(), QStringList { "run helper::a" });

    // Nothing matches: both empty texts, and the keys do nothing.
    detail->triggerAction(QStringLiteral("runPrompt"));
    detail->setRunPromptSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(promptRows(),
        (QStringList { "My Helpers", "No helpers yet", "", "Prompt Library", "No prompt library items" }));
    // Up and down have no row to land on and return has none to run, so no request may appear.
    for (const char *key : { "down", "up", "return" })
        detail->runPromptKey(QString::fromLatin1(key));
    EXPECT_TRUE(takeRequests().isEmpty());
    detail->runPromptKey(QStringLiteral("escape"));
    EXPECT_FALSE(detail->runPromptPopoverOpen());
}

TEST_F(ActivityLogDetailModelTest, AnEditedResultIsHandedOverBeforeItWouldBeDropped)
{
    const RunHistoryEntry a = detailModelEntry("A", 1);
    const RunHistoryEntry b = detailModelEntry("B", 2);
    make({ a, b });
    EXPECT_EQ(detail->resultText(), QStringLiteral("A result"));

    detail->setResultText(QStringLiteral("Mine"));
    EXPECT_TRUE(detail->resultEdited());
    // The result is the last section, and its row takes the text from the edit buffer, so the pane
    // and the copy and view buttons agree on "Mine".
    EXPECT_EQ(detail->sectionRows().last().text, QStringLiteral("Mine"));
    detail->triggerAction(QStringLiteral("copyResult"));
    detail->triggerAction(QStringLiteral("viewResult"));
    EXPECT_EQ(takeRequests(), (QStringList { "copy Mine", "view Mine" }));

    // The run's stored result changes while the user types: the edit stays.
    RunHistoryEntry updated = a;
    updated.outputText = QStringLiteral("Newer A");
    log->setEntries({ updated, b });
    EXPECT_EQ(detail->resultText(), QStringLiteral("Mine"));
    EXPECT_TRUE(takeRequests().isEmpty());

    log->selectEntry(std::optional<QUuid>(b.id));
    // The entry sent with the edit is the refreshed one holding "Newer A", not the copy that was
    // current when typing began.
    EXPECT_EQ(requests.entries, QList<RunHistoryEntry> { updated });
    EXPECT_EQ(takeRequests(), QStringList { "write Mine" });
    EXPECT_EQ(detail->resultText(), QStringLiteral("B result"));
    log->selectEntry(std::optional<QUuid>(a.id));
    EXPECT_EQ(detail->resultText(), QStringLiteral("Newer A"));

    // The window closes: written once.
    detail->setResultText(QStringLiteral("Again"));
    detail->commitPendingResultEdit();
    // The first commit leaves the buffer unedited, so the second finds nothing to send. Changing
    // the selection afterwards is silent for the same reason.
    detail->commitPendingResultEdit();
    EXPECT_EQ(takeRequests(), QStringList { "write Again" });
    EXPECT_FALSE(detail->resultEdited());
    log->selectEntry(std::optional<QUuid>(b.id));
    EXPECT_TRUE(takeRequests().isEmpty());

    // A deleted entry takes its edit with it.
    detail->setResultText(QStringLiteral("Gone"));
    // B is selected here with an unsaved edit. The first click arms and the second deletes;
    // although the selection then changes, no "write Gone" is sent.
    detail->triggerAction(QStringLiteral("delete"));
    detail->triggerAction(QStringLiteral("delete"));
    EXPECT_EQ(takeRequests(), QStringList { "delete" });
}

TEST_F(ActivityLogDetailModelTest, DraggedHeightsAreRememberedPerEntryWhileThePageLives)
{
    RunHistoryEntry p = detailModelEntry("P", 1);
    p.sourceLabel = QStringLiteral("Ask"); // no source section: prompt and result
    // The copy shares every text with P and differs in id and time, so heights that stay apart
    // must be kept by entry and not by content.
    RunHistoryEntry q = p;
    q.id = QUuid::createUuid();
    q.createdAt = p.createdAt.addSecs(-60);
    make({ p, q });
    // The extra 48 is what the layout takes off for two sections: 32 for the margins and 16 for
    // the one divider. That leaves 900 to share out.
    detail->setPaneHeight(900 + 32 + 16);
    ASSERT_EQ(detail->sectionRows().size(), 2);
    expectNearHeights(sectionHeights(), { 383.333, 516.667 });

    // Measured from the heights the drag began with, not from the last step.
    detail->dragDivider(0, 50);
    // The second step replaces the first: 383.333 + 100 = 483.333. Adding the steps up would give
    // 533.333.
    detail->dragDivider(0, 100);
    detail->endDividerDrag();
    expectNearHeights(sectionHeights(), { 483.333, 416.667 });
    detail->dragDivider(1, 100); // below the last section there is no divider
    // The upper section stops at its minimum of 150 and the lower one takes the rest, 750. The
    // next drag starts from there: 150 + 333.333 = 483.333.
    detail->dragDivider(0, -1000);
    detail->endDividerDrag();
    expectNearHeights(sectionHeights(), { 150, 750 });
    detail->dragDivider(0, 333.333);
    detail->endDividerDrag();

    log->selectEntry(std::optional<QUuid>(q.id));
    // Q was never dragged, so it shows the default shares. Going back to P brings the dragged
    // heights back.
    expectNearHeights(sectionHeights(), { 383.333, 516.667 });
    log->selectEntry(std::optional<QUuid>(p.id));
    expectNearHeights(sectionHeights(), { 483.333, 416.667 });
    detail->setPaneHeight(1000 + 32 + 16);
    // The 100 of added room goes to the last section, 416.667 + 100, and the prompt keeps its
    // dragged height.
    expectNearHeights(sectionHeights(), { 483.333, 516.667 });
    // 300 - 48 leaves 252, less than the two minimums of 150 and 190 together, so the sections
    // stay at their minimums and the pane scrolls.
    detail->setPaneHeight(300);
    EXPECT_TRUE(detail->sectionsScroll());
    expectNearHeights(sectionHeights(), { 150, 190 });

    // A new page starts from the weighted shares.
    detail = makeDetail();
    detail->setPaneHeight(900 + 32 + 16);
    expectNearHeights(sectionHeights(), { 383.333, 516.667 });
}

TEST_F(ActivityLogDetailModelTest, PlayAndRetryFollowTheRecordingsOnDisk)
{
    const QUuid recoveryID = QUuid::createUuid();
    // The file lasts 0.3 seconds while the entry below says 3. The label's "3s" therefore comes
    // from the entry, not from the audio.
    writeToneFile(VoiceRecoveryStore(recoveryFolder).audioFilePath(recoveryID), 0.3);
    RunHistoryEntry voice = detailModelEntry("V", 1, Kind::workflow, State::transcribing);
    voice.sourceLabel = QStringLiteral("Voice");
    voice.inputText = QStringLiteral("Recording in progress.");
    voice.prompt.clear();
    voice.recoveryEntryID = recoveryID;
    voice.audioDurationSeconds = 3;
    RunHistoryEntry placeholder = detailModelEntry("I", 2, Kind::workflow, State::interrupted);
    placeholder.inputText = QStringLiteral("Recording interrupted.");
    placeholder.audioFilePath = home.filePath(QStringLiteral("take.ogg"));
    writeToneFile(*placeholder.audioFilePath, 0.3);
    // This entry has no recording, but "J source" is real input and its prompt is set, so it can
    // be retried by running it again.
    const RunHistoryEntry replay = detailModelEntry("J", 3, Kind::workflow, State::interrupted);
    RunHistoryEntry error = detailModelEntry("E", 4, Kind::error, std::nullopt);
    error.outputText = QStringLiteral("  ");
    make({ voice, placeholder, replay, error });

    EXPECT_EQ(detail->content(), ActivityLogDetailModel::Content::InterruptedCard);
    EXPECT_EQ(detail->cardTitle(), QStringLiteral("Transcribing"));
    EXPECT_EQ(detail->cardChips(), (QStringList { "Fix", "Voice", "Transcribing" }));
    EXPECT_EQ(
        detail->recordingLabel(), recoveryID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ogg · 3s"));
    EXPECT_TRUE(detail->canRetry());
    detail->triggerAction(QStringLiteral("play"));
    EXPECT_TRUE(detail->isPlaying());
    EXPECT_EQ(detail->playButtonTitle(), QStringLiteral("Stop"));
    EXPECT_EQ(detail->playButtonIcon(), QStringLiteral("stop.fill"));
    // Retry also stops the playback, so the button has to go back to Play along with the request.
    detail->triggerAction(QStringLiteral("retry"));
    EXPECT_FALSE(detail->isPlaying());
    EXPECT_EQ(detail->playButtonTitle(), QStringLiteral("Play"));
    EXPECT_EQ(takeRequests(),
        QStringList { QStringLiteral("retryVoice %1 %2")
                          .arg(recoveryID.toString(QUuid::WithoutBraces), voice.id.toString(QUuid::WithoutBraces)) });

    // The recording went since the button showed: the click does nothing.
    QFile::remove(VoiceRecoveryStore(recoveryFolder).audioFilePath(recoveryID));
    // The file is looked for again at the click, so an answer worked out while the recording
    // existed cannot send a retry for it.
    detail->triggerAction(QStringLiteral("retry"));
    EXPECT_TRUE(takeRequests().isEmpty());

    log->selectEntry(std::optional<QUuid>(placeholder.id));
    EXPECT_EQ(detail->content(), ActivityLogDetailModel::Content::InterruptedCard);
    // Its own recording plays, but with no recovery recording and no real input it cannot be retried.
    EXPECT_TRUE(detail->hasRecording());
    EXPECT_EQ(detail->cardSummary(), QStringLiteral("Processing interrupted."));
    EXPECT_FALSE(detail->canRetry());
    detail->triggerAction(QStringLiteral("retry"));
    EXPECT_TRUE(takeRequests().isEmpty());

    log->selectEntry(std::optional<QUuid>(replay.id));
    EXPECT_TRUE(detail->canRetry());
    detail->triggerAction(QStringLiteral("retry"));
    // With no voice recording behind it, the retry carries the whole entry through the other
    // signal instead of a pair of ids.
    EXPECT_EQ(requests.entries, QList<RunHistoryEntry> { replay });
    EXPECT_EQ(takeRequests(), QStringList { "retry" });

    log->selectEntry(std::optional<QUuid>(error.id));
    EXPECT_EQ(detail->content(), ActivityLogDetailModel::Content::ErrorCard);
    EXPECT_EQ(detail->attemptedInput(), QStringLiteral("E source"));
    detail->triggerAction(QStringLiteral("copyError"));
    // The stored output is two spaces, so the card shows the no-result sentence, and the button
    // copies what the card shows.
    EXPECT_EQ(takeRequests(), QStringList { "copy No result available yet." });
    EXPECT_FALSE(detail->hasRecording());
    EXPECT_FALSE(detail->canRetry());
}

TEST_F(ActivityLogDetailModelTest, AFailedUploadOffersItsKeptRecordingWithItsError)
{
    const QUuid recoveryID = QUuid::createUuid();
    const QString audio = VoiceRecoveryStore(recoveryFolder).audioFilePath(recoveryID);
    writeToneFile(audio, 0.3);
    // The error kind decides the card, and the failed state does not take the retry away as long
    // as the recovery recording can be used.
    RunHistoryEntry failed = detailModelEntry("F", 1, Kind::error, State::failed);
    failed.sourceLabel = QStringLiteral("Voice");
    failed.outputText = QStringLiteral("The server answered 500.");
    failed.recoveryEntryID = recoveryID;
    failed.audioFilePath = audio;
    failed.audioDurationSeconds = 3;
    make({ failed });

    EXPECT_EQ(detail->content(), ActivityLogDetailModel::Content::ErrorCard);
    EXPECT_EQ(detail->errorMessage(), QStringLiteral("The server answered 500."));
    EXPECT_TRUE(detail->hasRecording());
    EXPECT_TRUE(detail->canRetry());
    detail->triggerAction(QStringLiteral("play"));
    EXPECT_TRUE(detail->isPlaying());
    detail->triggerAction(QStringLiteral("retry"));
    EXPECT_EQ(takeRequests(),
        QStringList { QStringLiteral("retryVoice %1 %2")
                          .arg(recoveryID.toString(QUuid::WithoutBraces), failed.id.toString(QUuid::WithoutBraces)) });

    // Once the recording is gone, the error is all there is.
    QFile::remove(audio);
    // The entry still carries its recovery id, path and duration. With the file missing, those
    // fields are not enough for Play or Retry.
    log->setEntries({ failed });
    log->selectEntry(std::optional<QUuid>(failed.id));
    EXPECT_FALSE(detail->hasRecording());
    EXPECT_FALSE(detail->canRetry());
}
