// The detail pane's rules on small fixtures: which content and sections show, the heights and the
// divider drag, the result editor's buffer, the retry rules and the marker they read, the card
// texts, and the run-prompt popover's list and keys.
#include "windows/ActivityLog/ActivityLogDetailRules.h"
#include "windows/ActivityLog/ActivityLogRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmot;
namespace Rules = quillmot::ActivityLogDetailRules;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;
using Section = ActivityLogDetailSection;

// Input, prompt, transcript and result stay empty, so a test sets just the fields its rule reads.
// Each call makes a new id, so two entries never count as the same one.
RunHistoryEntry detailRulesEntry(Kind kind, std::optional<State> state = std::nullopt)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
    entry.kind = kind;
    entry.pipelineState = state;
    entry.helperName = QStringLiteral("Fix");
    entry.sourceLabel = QStringLiteral("Selected Text");
    return entry;
}

// The label says which table row failed. The ASSERT leaves only this helper, so a wrong number of
// heights in one row does not keep the following rows from being checked.
void expectHeights(const QList<double> &actual, const QList<double> &expected, const std::string &label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (qsizetype index = 0; index < actual.size(); ++index)
        EXPECT_NEAR(actual[index], expected[index], 0.01) << label << " section " << index;
}

// Listed from top to bottom. The expected heights for five sections rely on this order, and the
// first section test checks that the rules return it.
const QList<Section> allDetailSections { Section::state, Section::source, Section::prompt, Section::transcript,
    Section::result };

} // namespace

TEST(ActivityLogDetailRulesTest, ContentIsTheErrorCardThenTheInterruptedCardThenTheSections)
{
    struct Case {
        const char *label;
        Kind kind;
        std::optional<State> state;
        // Missing and empty are different here: a path that is set but empty still counts as a
        // sign of a recording, as the transcribing rows show.
        std::optional<QString> audioPath;
        bool recoveryID;
        ActivityLogDetailContent expected;
    };
    using Content = ActivityLogDetailContent;
    // Kind is weighed before state: an error stays an error card when interrupted, and a cancelled
    // run stays an interrupted card when completed. Transcribing and processing lead to the card
    // only with an audio path or a recovery id; without one the sections show. Failed and
    // audioRecorded show the sections even with both.
    const Case cases[] = {
        { "error whatever its state", Kind::error, State::interrupted, std::nullopt, false, Content::errorCard },
        { "cancelled, even completed", Kind::cancelled, State::completed, std::nullopt, false,
            Content::interruptedCard },
        { "cancelled without state", Kind::cancelled, std::nullopt, std::nullopt, false, Content::interruptedCard },
        { "interrupted", Kind::workflow, State::interrupted, std::nullopt, false, Content::interruptedCard },
        { "recovery", Kind::workflow, State::recovery, std::nullopt, false, Content::interruptedCard },
        { "unrecoverable", Kind::workflow, State::unrecoverable, std::nullopt, false, Content::interruptedCard },
        { "transcribing, nothing recorded", Kind::workflow, State::transcribing, std::nullopt, false,
            Content::sections },
        { "transcribing with an empty audio path", Kind::workflow, State::transcribing, QString(), false,
            Content::interruptedCard },
        { "processing with a recovery id", Kind::workflow, State::processing, std::nullopt, true,
            Content::interruptedCard },
        { "workflow failed", Kind::workflow, State::failed, QStringLiteral("/a.ogg"), true, Content::sections },
        { "audio recorded", Kind::workflow, State::audioRecorded, QStringLiteral("/a.ogg"), true, Content::sections },
        { "workflow without state", Kind::workflow, std::nullopt, std::nullopt, false, Content::sections },
    };
    for (const Case &c : cases) {
        RunHistoryEntry entry = detailRulesEntry(c.kind, c.state);
        entry.audioFilePath = c.audioPath;
        if (c.recoveryID)
            entry.recoveryEntryID = QUuid::createUuid();
        EXPECT_EQ(Rules::detailContent(entry), c.expected) << c.label;
    }
    // With no entry selected there is a content value of its own, so the pane need not invent an
    // entry.
    EXPECT_EQ(Rules::detailContent(std::nullopt), ActivityLogDetailContent::empty);
}

TEST(ActivityLogDetailRulesTest, SectionsFollowTheRunAndResultIsAlwaysLast)
{
    // Processing is a state worth a section, and the transcript has a different word from the
    // input, so all five sections have something to show.
    RunHistoryEntry full = detailRulesEntry(Kind::workflow, State::processing);
    full.inputText = QStringLiteral("Some text");
    full.prompt = QStringLiteral("Fix it");
    full.transcript = QStringLiteral("Some  other text");
    EXPECT_EQ(Rules::detailSections(full), allDetailSections);

    RunHistoryEntry completed = full;
    // Completing the run removes the state section. The transcript goes for another reason: with
    // its spacing evened out, "Some \n text  " equals the input "Some text".
    completed.pipelineState = State::completed;
    completed.transcript = QStringLiteral("Some \n text  ");
    // A transcript that differs only in spacing is not shown twice.
    EXPECT_EQ(Rules::detailSections(completed), (QList<Section> { Section::source, Section::prompt, Section::result }));

    // The result section stays even when the entry has no text at all, so the list of sections is
    // not empty.
    RunHistoryEntry bare = detailRulesEntry(Kind::workflow);
    EXPECT_EQ(Rules::detailSections(bare), QList<Section> { Section::result });

    // A blank user prompt hides the stored one; a placeholder input leaves the transcript as the source.
    RunHistoryEntry voice = detailRulesEntry(Kind::workflow, State::completed);
    // The input matches the placeholder sentence after trimming and without regard to case, so it
    // is not taken as a source. "Dictated words" moves up into the source section and therefore
    // gets no transcript section of its own.
    voice.sourceLabel = QStringLiteral("Voice");
    voice.inputText = QStringLiteral("  RECORDING INTERRUPTED. ");
    voice.userPromptText = QStringLiteral("  ");
    voice.prompt = QStringLiteral("Stored prompt");
    voice.transcript = QStringLiteral("Dictated words");
    EXPECT_EQ(Rules::detailSections(voice), (QList<Section> { Section::source, Section::result }));
    EXPECT_EQ(Rules::sourceSectionText(voice), QStringLiteral("Dictated words"));

    // Everything but the label is copied from the run that showed all five sections, so the label
    // alone hides the source.
    RunHistoryEntry ask = full;
    ask.sourceLabel = QStringLiteral("Ask");
    EXPECT_FALSE(Rules::detailSections(ask).contains(Section::source));
}

TEST(ActivityLogDetailRulesTest, HeightsShareTheRoomByWeightAndKeepStoredHeights)
{
    struct Case {
        const char *label;
        QList<Section> sections;
        double usable;
        // Heights kept from an earlier drag, by section. A section without one falls back to its
        // weighted share, and an empty set gives the default layout.
        ActivityLogSectionHeights stored;
        QList<double> expected;
    };
    const QList<Section> promptAndResult { Section::prompt, Section::result };
    // The default heights work out as the minimum plus a share of what is left. At 900 the
    // minimums 150 and 190 leave 560, split 5 to 7: 150 + 233.333 and 190 + 326.667. Stored
    // heights keep their size until the room changes. At 1000 the last section grows by 100; at
    // 800 the result is already at 190, so the prompt gives up the 100 and ends at 610.
    const Case cases[] = {
        { "prompt and result at 900", promptAndResult, 900, {}, { 383.333, 516.667 } },
        { "five sections in a 1000 pane", allDetailSections, Rules::usableDetailHeight(1000, 5), {},
            { 126.09, 168.55, 186.17, 182.55, 240.64 } },
        { "result alone takes it all", { Section::result }, Rules::usableDetailHeight(700, 1), {}, { 668 } },
        { "more room goes to the last section", promptAndResult, 1000,
            { { Section::prompt, 710 }, { Section::result, 190 } }, { 710, 290 } },
        { "less room comes from the bottom up", promptAndResult, 800,
            { { Section::prompt, 710 }, { Section::result, 190 } }, { 610, 190 } },
        { "a stored height below the minimum is raised", promptAndResult, 900, { { Section::prompt, 20 } },
            { 150, 750 } },
        { "too little room: every section at its minimum", allDetailSections, Rules::usableDetailHeight(800, 5), {},
            { 108, 136, 150, 150, 190 } },
        { "a pane shorter than its margins", allDetailSections, Rules::usableDetailHeight(40, 5),
            { { Section::result, 400 } }, { 108, 136, 150, 150, 190 } },
    };
    // Heights do not shrink below the minimums, so in the two tight cases they add up to 734, more
    // than the usable room. The pane has to scroll there.
    for (const Case &c : cases)
        expectHeights(Rules::detailHeights(c.sections, c.stored, c.usable), c.expected, c.label);

    // 32 goes to the margins and 16 to each divider between sections: 1000 - 32 - 4 * 16 = 904. A
    // pane smaller than that gives 0, not a negative height, and so does a height that is not a
    // number.
    EXPECT_DOUBLE_EQ(Rules::usableDetailHeight(1000, 5), 904);
    EXPECT_DOUBLE_EQ(Rules::usableDetailHeight(40, 5), 0);
    EXPECT_DOUBLE_EQ(Rules::usableDetailHeight(std::numeric_limits<double>::quiet_NaN(), 1), 0);
    // 108 + 136 + 150 + 150 + 190 = 734.
    EXPECT_DOUBLE_EQ(Rules::minimumDetailHeight(allDetailSections), 734);
    // The edge is exact: 830 - 96 = 734 just fits the minimums, and 829 leaves 733, which scrolls.
    EXPECT_FALSE(Rules::detailSectionsScroll(allDetailSections, Rules::usableDetailHeight(830, 5)));
    EXPECT_TRUE(Rules::detailSectionsScroll(allDetailSections, Rules::usableDetailHeight(829, 5)));
}

TEST(ActivityLogDetailRulesTest, DividerDragMovesHeightBetweenItsTwoSectionsWithinTheirMinimums)
{
    // The two heights add up to 900, and a drag keeps that sum: what one section gains, the other
    // loses.
    const ActivityLogSectionHeights start { { Section::prompt, 383.333333 }, { Section::result, 516.666667 } };
    struct Case {
        double translation;
        double upper;
        double lower;
    };
    // Moving by 400 would put the upper section at 783.333, but the lower one must keep 190, so it
    // stops at 710. Moving by -300 would leave 83.333, so it stops at 150 and the lower one gets
    // 750. An infinite translation leaves the starting heights as they are.
    const Case cases[] = { { 100, 483.333, 416.667 }, { 400, 710, 190 }, { -300, 150, 750 }, { 0, 383.333, 516.667 },
        { std::numeric_limits<double>::infinity(), 383.333, 516.667 } };
    for (const Case &c : cases) {
        const ActivityLogResizedPair pair
            = Rules::resizedSectionHeights(Section::prompt, Section::result, start, c.translation);
        EXPECT_NEAR(pair.upper, c.upper, 0.01) << c.translation;
        EXPECT_NEAR(pair.lower, c.lower, 0.01) << c.translation;
    }
    // The id is given in lower case and comes out in upper case. The key joins entry and section,
    // so the same section of two entries can hold two heights.
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c9a52-0b1e-4d43-9a0e-2f0f5b7d8c10"));
    EXPECT_EQ(
        Rules::detailHeightKey(id, Section::result), QStringLiteral("6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10::result"));
}

TEST(ActivityLogDetailRulesTest, EditBufferKeepsEditsOfTheSelectedEntryAndReloadsOtherwise)
{
    RunHistoryEntry a = detailRulesEntry(Kind::workflow);
    // Blank lines around the result are dropped on loading and the one between the paragraphs
    // stays. Text equal to the trimmed form therefore counts as unedited.
    a.outputText = QStringLiteral("\n\nStored A\n\nsecond\n");
    RunHistoryEntry b = detailRulesEntry(Kind::workflow);
    b.outputText = QStringLiteral("Stored B");
    const QString storedA = QStringLiteral("Stored A\n\nsecond");

    // A freshly loaded buffer holds the entry's id and the same text twice, once as the current
    // text and once as the text it was loaded with. It counts as edited when the two differ.
    ActivityLogEditBuffer buffer = Rules::syncedEditBuffer({}, a);
    EXPECT_EQ(buffer, (ActivityLogEditBuffer { a.id, storedA, storedA }));
    EXPECT_FALSE(buffer.isEdited());

    buffer = Rules::editedBuffer(buffer, a.id, QStringLiteral("Mine"));
    EXPECT_TRUE(buffer.isEdited());
    EXPECT_EQ(Rules::pendingResultEdit(buffer), QStringLiteral("Mine"));
    EXPECT_EQ(Rules::currentResultText(buffer, a), QStringLiteral("Mine"));
    // A buffer speaks for its own entry alone. Asked about B while it holds A's edit, the rule
    // answers with B's stored result, so an edit cannot show up under another run.
    EXPECT_EQ(Rules::currentResultText(buffer, b), QStringLiteral("Stored B"));

    // The run finishes while the user types: the edit stays.
    RunHistoryEntry updatedA = a;
    updatedA.outputText = QStringLiteral("Newer A");
    EXPECT_EQ(Rules::syncedEditBuffer(buffer, updatedA).text, QStringLiteral("Mine"));
    // Every edit undone: the next update loads the new result.
    const ActivityLogEditBuffer undone = Rules::editedBuffer(buffer, a.id, storedA);
    // Typing back the loaded text makes the buffer unedited again, so nothing holds the newer
    // result off.
    EXPECT_EQ(Rules::syncedEditBuffer(undone, updatedA).text, QStringLiteral("Newer A"));
    // Another entry, or none: the edit is dropped and does not come back.
    EXPECT_EQ(Rules::syncedEditBuffer(buffer, b),
        (ActivityLogEditBuffer { b.id, QStringLiteral("Stored B"), QStringLiteral("Stored B") }));
    // Syncing to another entry or to none drops the edit for good, so a caller that wants to keep
    // it has to read pendingResultEdit before it syncs.
    EXPECT_EQ(Rules::syncedEditBuffer(buffer, std::nullopt), ActivityLogEditBuffer {});
    EXPECT_EQ(Rules::syncedEditBuffer(Rules::syncedEditBuffer(buffer, b), a).text, storedA);

    // A real result replaced by the no-result sentence gives way to the stored result, and is not
    // worth writing back.
    const ActivityLogEditBuffer placeholder = Rules::editedBuffer(buffer, a.id, Rules::noResultText());
    EXPECT_EQ(Rules::syncedEditBuffer(placeholder, a).text, storedA);
    EXPECT_EQ(Rules::pendingResultEdit(placeholder), std::nullopt);
    // An entry without result keeps an edit of it, even one reading the sentence.
    RunHistoryEntry empty = detailRulesEntry(Kind::workflow);
    // A result of nothing but spaces and line breaks counts as no result, so the buffer loads the
    // no-result sentence in its place. An edit of such an entry survives the next sync like any
    // other.
    empty.outputText = QStringLiteral("  \n");
    const ActivityLogEditBuffer emptyEdited
        = Rules::editedBuffer(Rules::syncedEditBuffer({}, empty), empty.id, QStringLiteral("Typed"));
    EXPECT_EQ(Rules::syncedEditBuffer(emptyEdited, empty).text, QStringLiteral("Typed"));
    EXPECT_EQ(Rules::syncedEditBuffer({}, empty).text, QStringLiteral("No result available yet."));
}

TEST(ActivityLogDetailRulesTest, MarkerNamesARecordingOnlyWithAWholeID)
{
    // Ids are compared by value, so the upper-case and lower-case spellings in the table both
    // match this one.
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c9a52-0b1e-4d43-9a0e-2f0f5b7d8c10"));
    struct Case {
        QString input;
        std::optional<QUuid> expected;
    };
    // The marker may have any case and any spacing around it, but what follows must be one whole
    // id, with nothing after it except the marker text repeated. Braces are refused although QUuid
    // can read them, and so is the all-zero id, since it names no recording.
    const Case cases[] = {
        { QStringLiteral("Recoverable voice recording: 6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10"), id },
        { QStringLiteral("  recoverable VOICE recording:6f1c9a52-0b1e-4d43-9a0e-2f0f5b7d8c10\n"), id },
        { QStringLiteral("Recoverable voice recording: 6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10 Recoverable voice "
                         "recording:"),
            id },
        { QStringLiteral("Recoverable voice recording: 6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10 please"), std::nullopt },
        { QStringLiteral("Recoverable voice recording: {6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10}"), std::nullopt },
        { QStringLiteral("Recoverable voice recording: 00000000-0000-0000-0000-000000000000"), std::nullopt },
        { QStringLiteral("Recoverable voice recording:"), std::nullopt },
        { QStringLiteral("6F1C9A52-0B1E-4D43-9A0E-2F0F5B7D8C10"), std::nullopt },
        { QStringLiteral("Recoverable voice recording: ZZZZZZZZ-0B1E-4D43-9A0E-2F0F5B7D8C10"), std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rules::markedRecoveryID(c.input), c.expected) << c.input.toStdString();

    // Cleanup reads the id out of the input when the entry has no recovery id of its own. Once the
    // field is set it wins, even though the marker in the text still names another recording.
    RunHistoryEntry marked = detailRulesEntry(Kind::cancelled);
    marked.inputText = cases[0].input;
    EXPECT_EQ(Rules::recoveryEntryIDForCleanup(marked), id);
    const QUuid own = QUuid::createUuid();
    marked.recoveryEntryID = own;
    EXPECT_EQ(Rules::recoveryEntryIDForCleanup(marked), own);
}

TEST(ActivityLogDetailRulesTest, RetryNeedsAUsableRecordingOrAPromptWithRealInput)
{
    // Two different ids, so the expected voice id shows whether the entry's own recording or the
    // marked one was chosen.
    const QUuid markedID = QUuid::createUuid();
    const QUuid ownID = QUuid::createUuid();
    struct Case {
        const char *label;
        Kind kind;
        std::optional<State> state;
        QString sourceLabel;
        QString input;
        QString prompt;
        bool hasRecoveryID;
        // Whether a recording can be used is passed in by the caller, so the table covers present
        // and missing files without any on disk.
        bool ownAudioUsable;
        bool markedUsable;
        QString summary;
        std::optional<QUuid> voiceID;
        bool canRetry;
    };
    const QString marker = QStringLiteral("Recoverable voice recording: ") + markedID.toString(QUuid::WithoutBraces);
    const QString cancelledEarly = QStringLiteral("Cancelled before transcription completed.");
    // A usable recording is enough by itself, even with a placeholder input and no prompt.
    // Otherwise the run needs a prompt that is not blank and real input, which a placeholder or a
    // marker is not. The summary for a voice run cancelled early refuses a retry even when both
    // are there. With the same texts and a failed state, a cancelled entry can be retried and a
    // workflow entry cannot.
    const Case cases[] = {
        { "placeholder input", Kind::workflow, State::interrupted, "Clipboard", "Recording interrupted.", "Fix", false,
            false, false, "Processing interrupted.", std::nullopt, false },
        { "real input", Kind::workflow, State::interrupted, "Clipboard", "Some text", "Fix", false, false, false,
            "Processing interrupted.", std::nullopt, true },
        { "blank prompt", Kind::workflow, State::interrupted, "Clipboard", "Some text", "  ", false, false, false, "",
            std::nullopt, false },
        { "usable own recording", Kind::workflow, State::transcribing, "Voice", "Recording in progress.", "", true,
            true, false, "Transcription interrupted.", ownID, true },
        { "own recording gone", Kind::workflow, State::recovery, "Voice", "Recording in progress.", "Fix", true, false,
            false, cancelledEarly, std::nullopt, false },
        { "voice cancelled early even with input", Kind::cancelled, State::cancelled, "Voice", "Some text", "Fix",
            false, false, false, cancelledEarly, std::nullopt, false },
        { "marker with its recording", Kind::cancelled, State::cancelled, "Voice", marker, "", false, false, true,
            "Recording no longer available.", markedID, true },
        { "marker without its recording", Kind::cancelled, State::cancelled, "Voice", marker, "Fix", false, false,
            false, "Recording no longer available.", std::nullopt, false },
        { "workflow failed", Kind::workflow, State::failed, "Clipboard", "Some text", "Fix", false, false, false, "",
            std::nullopt, false },
        { "cancelled failed", Kind::cancelled, State::failed, "Clipboard", "Some text", "Fix", false, false, false, "",
            std::nullopt, true },
        { "workflow without state", Kind::workflow, std::nullopt, "Clipboard", "Some text", "Fix", false, false, false,
            "", std::nullopt, false },
    };
    for (const Case &c : cases) {
        RunHistoryEntry entry = detailRulesEntry(c.kind, c.state);
        entry.sourceLabel = c.sourceLabel;
        entry.inputText = c.input;
        entry.prompt = c.prompt;
        if (c.hasRecoveryID)
            entry.recoveryEntryID = ownID;
        // The voice id has to be worked out first, because canRetryInterruptedEntry takes it as an
        // argument. The callback accepts markedID alone, so the marker rows pass only if the id
        // was read correctly from the input.
        const std::optional<QUuid> voiceID = Rules::recoveryVoiceEntryID(
            entry, c.ownAudioUsable, [&](const QUuid &id) { return c.markedUsable && id == markedID; });
        EXPECT_EQ(voiceID, c.voiceID) << c.label;
        EXPECT_EQ(Rules::canRetryInterruptedEntry(entry, voiceID, c.summary), c.canRetry) << c.label;
    }
}

TEST(ActivityLogDetailRulesTest, CardsSayWhatHappened)
{
    // The input is trimmed for the card, and the blank output gives way to the no-result sentence,
    // so the card is not left without a message.
    RunHistoryEntry error = detailRulesEntry(Kind::error, State::processing);
    error.inputText = QStringLiteral("  Fix this  ");
    error.outputText = QStringLiteral("   ");
    EXPECT_EQ(Rules::errorCard(error),
        (ActivityLogErrorCard { QStringLiteral("Fix this"), QStringLiteral("No result available yet.") }));

    // Cancelled and completed disagree on purpose: the card is headed "Interrupted" but keeps the
    // checkmark and the "Completed" label of the state, drawn in the secondary tone.
    RunHistoryEntry cancelledCompleted = detailRulesEntry(Kind::cancelled, State::completed);
    cancelledCompleted.inputText = QStringLiteral("Some text");
    cancelledCompleted.prompt = QStringLiteral(" Fix it ");
    const ActivityLogInterruptedCard card = Rules::interruptedCard(cancelledCompleted, QStringLiteral("Stopped."));
    EXPECT_EQ(card.appearance,
        (ActivityLogStateAppearance { QStringLiteral("Interrupted"), QStringLiteral("checkmark.circle.fill"),
            ActivityLogSymbolTone::secondary, QStringLiteral("Completed") }));
    EXPECT_EQ(card.helperChip, QStringLiteral("Fix"));
    // The chip does not repeat the stored label: an entry whose source is "Selected Text" shows
    // "Clipboard" here.
    EXPECT_EQ(card.sourceChip, QStringLiteral("Clipboard"));
    EXPECT_EQ(card.sourceText, QStringLiteral("Some text"));
    EXPECT_EQ(card.promptText, QStringLiteral("Fix it"));
    // A cancelled entry without a stored state is treated as being in the cancelled state.
    EXPECT_EQ(ActivityLogRules::effectiveState(detailRulesEntry(Kind::cancelled)), State::cancelled);
    EXPECT_EQ(Rules::interruptedCardAppearance(State::transcribing).title, QStringLiteral("Transcribing"));

    // The state section draws runs on their way in the accent tone and failures in red.
    EXPECT_EQ(Rules::stateSectionAppearance(State::audioRecorded).tone, ActivityLogSymbolTone::progress);
    EXPECT_EQ(Rules::stateSectionAppearance(State::failed).tone, ActivityLogSymbolTone::error);

    struct Fold {
        QString text;
        bool collapses;
    };
    // Ten lines of four letters make 49 characters, far below the length limit, so the first two
    // rows test the line count alone. The rows of x are a single line and test the length alone.
    // Ten lines and 900 characters still show in full; one more of either folds the text.
    const QString tenLines = QStringList(10, QStringLiteral("line")).join(QLatin1Char('\n'));
    const Fold folds[] = {
        { tenLines, false },
        { tenLines + QStringLiteral("\nline"), true },
        { QString(900, QLatin1Char('x')), false },
        { QString(901, QLatin1Char('x')), true },
    };
    for (const Fold &fold : folds)
        EXPECT_EQ(Rules::shouldCollapseSourceText(fold.text), fold.collapses) << fold.text.size();

    EXPECT_EQ(Rules::recordingLabel(QStringLiteral("a.ogg"), QStringLiteral("1:05")), QStringLiteral("a.ogg · 1:05"));
    // Without a duration the separator goes too, so the label does not end in a dangling dot.
    EXPECT_EQ(Rules::recordingLabel(QStringLiteral("a.ogg"), std::nullopt), QStringLiteral("a.ogg"));
}

TEST(ActivityLogDetailRulesTest, PopoverListsHelpersThenLibraryAndTheHoveredRowBeatsTheArrows)
{
    using PromptSection = RunPromptOption::Section;
    // The library item comes first in the input, so the expected order proves that the list is
    // regrouped with helpers on top. Within the helpers the given order stays.
    const QList<RunPromptOption> options {
        { QStringLiteral("library::1"), QStringLiteral("Summarise"), QStringLiteral("Make it short"),
            PromptSection::promptLibrary },
        { QStringLiteral("helper::a"), QStringLiteral("Fix Grammar"), QStringLiteral("Correct the text"),
            PromptSection::myHelpers },
        { QStringLiteral("helper::b"), QStringLiteral("Translate"), QStringLiteral("Into French"),
            PromptSection::myHelpers },
    };
    // Reduces a list to its ids, so a failed comparison prints readable names.
    const auto ids = [](const QList<RunPromptOption> &list) {
        QStringList result;
        for (const RunPromptOption &option : list)
            result << option.id;
        return result;
    };
    const QList<RunPromptOption> combined = Rules::combinedRunPromptOptions(options, QString());
    EXPECT_EQ(ids(combined), (QStringList { "helper::a", "helper::b", "library::1" }));
    // The prompt is searched too, ignoring case.
    EXPECT_EQ(ids(Rules::combinedRunPromptOptions(options, QStringLiteral("  SHORT "))), QStringList { "library::1" });
    EXPECT_TRUE(Rules::combinedRunPromptOptions(options, QStringLiteral("nothing")).isEmpty());

    struct Move {
        std::optional<QString> from;
        int delta;
        std::optional<QString> to;
    };
    // With no selection, or one that is no longer in the list, either direction lands on the first
    // row. Otherwise the move goes by one and stops at both ends without wrapping. From helper::b
    // it steps straight to library::1, since headings are not part of this list.
    const Move moves[] = {
        { std::nullopt, -1, QStringLiteral("helper::a") },
        { std::nullopt, 1, QStringLiteral("helper::a") },
        { QStringLiteral("gone"), 1, QStringLiteral("helper::a") },
        { QStringLiteral("helper::b"), 1, QStringLiteral("library::1") },
        { QStringLiteral("library::1"), 1, QStringLiteral("library::1") },
        { QStringLiteral("helper::a"), -1, QStringLiteral("helper::a") },
    };
    for (const Move &move : moves)
        EXPECT_EQ(Rules::movedRunPromptSelection(combined, move.from, move.delta), move.to);
    // An empty list has no first row to fall back on, so the selection stays unset.
    EXPECT_EQ(Rules::movedRunPromptSelection({}, std::nullopt, 1), std::nullopt);

    // The hovered id is the second argument and the arrow selection the third. The arrow selection
    // counts when nothing is hovered at all.
    EXPECT_EQ(Rules::chosenRunPromptOption(combined, QStringLiteral("helper::b"), QStringLiteral("helper::a"))->id,
        QStringLiteral("helper::b"));
    EXPECT_EQ(Rules::chosenRunPromptOption(combined, std::nullopt, QStringLiteral("helper::a"))->id,
        QStringLiteral("helper::a"));
    EXPECT_EQ(Rules::chosenRunPromptOption(combined, std::nullopt, std::nullopt), std::nullopt);
    // A hovered row filtered out meanwhile chooses nothing, not the arrow selection.
    EXPECT_EQ(
        Rules::chosenRunPromptOption(combined, QStringLiteral("gone"), QStringLiteral("helper::a")), std::nullopt);

    // The arguments are the row, the hovered id and the selected id. A row that is both hovered
    // and selected is drawn as hovered, matching the row that return would run.
    EXPECT_EQ(Rules::runPromptHighlight(
                  QStringLiteral("helper::b"), QStringLiteral("helper::b"), QStringLiteral("helper::b")),
        ActivityLogOptionHighlight::hovered);
    // The selected row keeps its own highlight while another row is hovered, so two rows can be
    // marked at once.
    EXPECT_EQ(Rules::runPromptHighlight(
                  QStringLiteral("helper::a"), QStringLiteral("helper::b"), QStringLiteral("helper::a")),
        ActivityLogOptionHighlight::selected);
    EXPECT_EQ(Rules::runPromptHighlight(
                  QStringLiteral("library::1"), QStringLiteral("helper::b"), QStringLiteral("helper::a")),
        ActivityLogOptionHighlight::none);
}
