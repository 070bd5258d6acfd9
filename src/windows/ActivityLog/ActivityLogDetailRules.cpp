/*
 * Turns one run history entry into what the detail pane shows and decides what the pane may do
 * with it. detailContent() picks a card or the section stack. For the stack, detailSections()
 * lists the sections, and the height functions share out the space that usableDetailHeight()
 * leaves after margins and gaps. The same text helpers feed both cards and sections, so a
 * placeholder input counts as missing source text in the section choice and in the retry rule
 * alike. Edit buffers, dragged heights and popover selections come in as arguments and go back as
 * new values; the caller keeps them.
 */
#include "windows/ActivityLog/ActivityLogDetailRules.h"

#include "windows/ActivityLog/ActivityLogRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmot::ActivityLogDetailRules {

namespace {

using PipelineState = RunHistoryEntry::PipelineState;
using EntryKind = RunHistoryEntry::EntryKind;
using Section = ActivityLogDetailSection;

// Absent and blank text both come back empty, so callers need just one isEmpty() test.
QString detailTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

struct DetailSectionMetrics {
    Section section;
    const char *name;
    const char *title;
    double minimum;
    double weight;
};

// Row order has to match the numeric values of the section enum, because detailMetrics() uses the
// value as an index without a bounds check. A section added to the enum needs its row here at the
// same position. The names also go into detailHeightKey(), and detailSectionFromString() looks
// them up.
constexpr std::array<DetailSectionMetrics, 5> detailSectionTable { {
    { Section::state, "state", "Pipeline State", 108, 0.5 },
    { Section::source, "source", "Source", 136, 0.9 },
    { Section::prompt, "prompt", "Prompt", 150, 1.0 },
    { Section::transcript, "transcript", "Transcript", 150, 0.9 },
    { Section::result, "result", "Result", 190, 1.4 },
} };

const DetailSectionMetrics &detailMetrics(Section section)
{
    return detailSectionTable[std::size_t(section)];
}

// Lower-cased for the user's locale, as the placeholders and the marker are compared.
QString detailFolded(const QString &text)
{
    return QLocale().toLower(text);
}

} // namespace

// ---- Texts of an entry ----

QString noResultText()
{
    return QStringLiteral("No result available yet.");
}

// Recognises status sentences that stand where the input would be. Phrases must match the whole
// trimmed text, while prefixes need only start it, since more text may follow them. "Recording
// cancelled." is a placeholder, but "Recording cancelled. Try again" is not. New entries must be
// written in lower case, because the input is folded before it is compared.
bool isPlaceholderInput(const QString &inputText)
{
    static const QStringList phrases {
        QStringLiteral("audio recorded. waiting for transcription."),
        QStringLiteral("cancelled before transcription completed."),
        QStringLiteral("waiting for selected text."),
        QStringLiteral("recording in progress."),
        QStringLiteral("recording cancelled."),
        QStringLiteral("recording interrupted."),
    };
    static const QStringList prefixes {
        QStringLiteral("retrying recovered audio."),
        QStringLiteral("recoverable voice recording:"),
    };
    const QString folded = detailFolded(inputText.trimmed());
    if (phrases.contains(folded))
        return true;
    return std::any_of(
        prefixes.cbegin(), prefixes.cend(), [&](const QString &prefix) { return folded.startsWith(prefix); });
}

// Returns nullopt for blank input as well as for placeholders, so callers can treat a value as
// real text to show or run again.
std::optional<QString> sourceTextIfAvailable(const RunHistoryEntry &entry)
{
    const QString trimmed = entry.inputText.trimmed();
    if (trimmed.isEmpty() || isPlaceholderInput(trimmed))
        return std::nullopt;
    return trimmed;
}

bool hasMeaningfulSourceText(const RunHistoryEntry &entry)
{
    return sourceTextIfAvailable(entry).has_value();
}

std::optional<QString> detailTranscriptText(const RunHistoryEntry &entry)
{
    const QString trimmed = detailTrimmed(entry.transcript);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> detailPromptText(const RunHistoryEntry &entry)
{
    // A user prompt left blank on purpose hides the helper's stored one as well.
    const QString trimmed = entry.userPromptText ? entry.userPromptText->trimmed() : entry.prompt.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Makes texts equal that differ only in spacing: runs of whitespace become one space, and those at
// the ends vanish. " a\n  b " becomes "a b". Case still counts.
QString normalizedTextForComparison(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// Needs source text, a transcript or an image to begin with, then drops the card where it would
// repeat the prompt or where the label is one of the two Ask labels.
bool shouldShowSourceCard(const RunHistoryEntry &entry)
{
    if (!sourceTextIfAvailable(entry) && !detailTranscriptText(entry) && !sourceImagePath(entry))
        return false;
    const QString displayed = displaySourceLabel(entry);
    // A run typed straight into a helper shows its text as the prompt; repeating it as the
    // source would say the same thing twice.
    const QString userPrompt = detailTrimmed(entry.userPromptText);
    // All three conditions must hold to hide the source. The same text under a label other than
    // the helper's name still gets its section, because the label then tells where the text came
    // from.
    if (!userPrompt.isEmpty()
        && normalizedTextForComparison(userPrompt) == normalizedTextForComparison(entry.inputText.trimmed())
        && displayed == entry.helperName)
        return false;
    return displayed != QLatin1String("Ask AI") && displayed != QLatin1String("Ask");
}

// Needs both texts, and they must differ beyond spacing. With a transcript but no source text this
// is false, because sourceSectionText() then puts the transcript into the source section and it
// would appear twice.
bool shouldShowTranscriptCard(const RunHistoryEntry &entry)
{
    const std::optional<QString> transcript = detailTranscriptText(entry);
    const std::optional<QString> source = sourceTextIfAvailable(entry);
    return transcript && source && normalizedTextForComparison(*transcript) != normalizedTextForComparison(*source);
}

QString sourceSectionText(const RunHistoryEntry &entry)
{
    if (std::optional<QString> source = sourceTextIfAvailable(entry))
        return *source;
    return detailTranscriptText(entry).value_or(QString());
}

// Splitting gives one piece more than there are breaks, so 9 breaks make 10 lines and stay open,
// while 10 breaks make 11 and fold. The length limit catches long text with few breaks: 900 UTF-16
// units stay open, 901 fold.
bool shouldCollapseSourceText(const QString &text)
{
    // The CR LF pair comes first among the alternatives so that it counts as one break; otherwise
    // each such line end would count twice.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{0B}\\x{0C}\\x{85}]"));
    return text.split(lineBreak).size() > 10 || text.size() > 900;
}

// Never returns an empty string: blank output becomes the noResultText() sentence. Code that must
// tell a real result from that sentence uses hasResultOutput() or compares with noResultText(), as
// the edit buffer functions do.
QString resultText(const RunHistoryEntry &entry)
{
    const QString trimmed = entry.outputText.trimmed();
    return trimmed.isEmpty() ? noResultText() : trimmed;
}

bool hasResultOutput(const RunHistoryEntry &entry)
{
    return !entry.outputText.trimmed().isEmpty();
}

// A stored pipeline state decides the text; without one, the entry's kind does. Runs that were cut
// off use the caller's summary, which can say more about the single run than a fixed sentence per
// state.
QString pipelineStateDetailText(const RunHistoryEntry &entry, const QString &summary)
{
    if (!entry.pipelineState) {
        switch (entry.kind) {
        case EntryKind::workflow:
            return detailText(PipelineState::completed);
        case EntryKind::error:
            return detailText(PipelineState::failed);
        case EntryKind::cancelled:
            return summary;
        }
    }
    // The states are listed without a default so that a compiler checking enum switches can point
    // out a newly added one. The return after the switch covers values outside the enum.
    switch (*entry.pipelineState) {
    case PipelineState::audioRecorded:
    case PipelineState::transcribing:
    case PipelineState::transcribed:
    case PipelineState::processing:
    case PipelineState::completed:
    case PipelineState::failed:
        return detailText(*entry.pipelineState);
    case PipelineState::interrupted:
    case PipelineState::cancelled:
    case PipelineState::recovery:
    case PipelineState::unrecoverable:
        return summary;
    }
    return summary;
}

QString displaySourceLabel(const RunHistoryEntry &entry)
{
    return ActivityLogFormatting::displaySourceLabel(entry);
}

// Tests only for a blank path. Whether the file still exists is left to the caller, so a path
// returned here may lead to a missing image.
std::optional<QString> sourceImagePath(const RunHistoryEntry &entry)
{
    const QString trimmed = detailTrimmed(entry.sourceImageFilePath);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString sourceImageDetail(const RunHistoryEntry &entry)
{
    return detailTrimmed(entry.sourceImageDisplayDetail);
}

// ---- What shows ----

bool usesInterruptedRunCard(const RunHistoryEntry &entry)
{
    // The kind is tested before the state, so a cancelled run gets this card even when its stored
    // state is completed. interruptedCardAppearance() has a case for that combination.
    if (entry.kind == EntryKind::cancelled)
        return true;
    if (!entry.pipelineState)
        return false;
    switch (*entry.pipelineState) {
    case PipelineState::interrupted:
    case PipelineState::cancelled:
    case PipelineState::recovery:
    case PipelineState::unrecoverable:
        return true;
    case PipelineState::transcribing:
    case PipelineState::transcribed:
    case PipelineState::processing:
        // A path counts even when empty: the run had begun recording.
        return entry.recoveryEntryID.has_value() || entry.audioFilePath.has_value();
    case PipelineState::audioRecorded:
    case PipelineState::completed:
    case PipelineState::failed:
        return false;
    }
    return false;
}

// The order of the tests matters: an entry of kind error whose state is interrupted gets the error
// card, because the kind is looked at first.
ActivityLogDetailContent detailContent(const std::optional<RunHistoryEntry> &entry)
{
    if (!entry)
        return ActivityLogDetailContent::empty;
    if (entry->kind == EntryKind::error)
        return ActivityLogDetailContent::errorCard;
    if (usesInterruptedRunCard(*entry))
        return ActivityLogDetailContent::interruptedCard;
    return ActivityLogDetailContent::sections;
}

// The order of appending is the order on screen, and the height functions rely on it when they
// treat the last section as the one that gives and takes space. The result is always appended, so
// the list is never empty. A completed run with source and prompt but no separate transcript gives
// source, prompt, result.
QList<ActivityLogDetailSection> detailSections(const RunHistoryEntry &entry)
{
    QList<Section> sections;
    // Without a stored state, only a workflow entry counts as completed, the same reading as in
    // pipelineStateDetailText().
    const bool completed
        = entry.pipelineState ? *entry.pipelineState == PipelineState::completed : entry.kind == EntryKind::workflow;
    if (!completed)
        sections << Section::state;
    if (shouldShowSourceCard(entry))
        sections << Section::source;
    if (detailPromptText(entry))
        sections << Section::prompt;
    if (shouldShowTranscriptCard(entry))
        sections << Section::transcript;
    sections << Section::result;
    return sections;
}

QString toString(ActivityLogDetailSection section)
{
    return QString::fromLatin1(detailMetrics(section).name);
}

// The reverse of toString(): the match is exact and case-sensitive, and an unknown name gives
// nullopt rather than some default section.
std::optional<ActivityLogDetailSection> detailSectionFromString(QStringView name)
{
    for (const DetailSectionMetrics &metrics : detailSectionTable) {
        if (name == QLatin1String(metrics.name))
            return metrics.section;
    }
    return std::nullopt;
}

QString sectionTitle(ActivityLogDetailSection section)
{
    return QString::fromLatin1(detailMetrics(section).title);
}

// ---- Cards and headers ----

ActivityLogErrorCard errorCard(const RunHistoryEntry &entry)
{
    // The input is taken as stored, only trimmed: unlike the source section, this card does not
    // filter out placeholder sentences. A blank output puts the noResultText() sentence into the
    // card.
    return { entry.inputText.trimmed(), resultText(entry) };
}

// Each result is filled by position: title, symbol, tone, chip. Title and chip agree except for
// completed. stateSectionAppearance() builds on this table, so a change here shows in the state
// section too.
ActivityLogStateAppearance interruptedCardAppearance(RunHistoryEntry::PipelineState state)
{
    using Tone = ActivityLogSymbolTone;
    switch (state) {
    case PipelineState::interrupted:
        return { QStringLiteral("Interrupted"),
            QStringLiteral("exclamationmark.arrow.trianglehead.2.clockwise.rotate.90"), Tone::error,
            QStringLiteral("Interrupted") };
    case PipelineState::cancelled:
        return { QStringLiteral("Cancelled"), QStringLiteral("xmark.circle.fill"), Tone::secondary,
            QStringLiteral("Cancelled") };
    case PipelineState::recovery:
        return { QStringLiteral("Recovery"), QStringLiteral("arrow.clockwise.circle.fill"), Tone::secondary,
            QStringLiteral("Recovery") };
    case PipelineState::audioRecorded:
        return { QStringLiteral("Audio recorded"), QStringLiteral("waveform.circle.fill"), Tone::secondary,
            QStringLiteral("Audio recorded") };
    case PipelineState::transcribing:
        return { QStringLiteral("Transcribing"), QStringLiteral("captions.bubble.fill"), Tone::secondary,
            QStringLiteral("Transcribing") };
    case PipelineState::transcribed:
        return { QStringLiteral("Transcribed"), QStringLiteral("text.bubble.fill"), Tone::secondary,
            QStringLiteral("Transcribed") };
    case PipelineState::processing:
        return { QStringLiteral("Processing"), QStringLiteral("gearshape.fill"), Tone::secondary,
            QStringLiteral("Processing") };
    case PipelineState::completed:
        // Only a cancelled run stored as completed gets here: it was cut off all the same.
        return { QStringLiteral("Interrupted"), QStringLiteral("checkmark.circle.fill"), Tone::secondary,
            QStringLiteral("Completed") };
    case PipelineState::failed:
        return { QStringLiteral("Failed"), QStringLiteral("exclamationmark.triangle.fill"), Tone::error,
            QStringLiteral("Failed") };
    case PipelineState::unrecoverable:
        return { QStringLiteral("Unrecoverable"), QStringLiteral("exclamationmark.triangle.fill"), Tone::error,
            QStringLiteral("Unrecoverable") };
    }
    return {};
}

ActivityLogInterruptedCard interruptedCard(const RunHistoryEntry &entry, const QString &summary)
{
    ActivityLogInterruptedCard card;
    card.appearance = interruptedCardAppearance(ActivityLogRules::effectiveState(entry));
    card.helperChip = entry.helperName;
    card.sourceChip = displaySourceLabel(entry);
    card.summary = summary;
    card.sourceText = sourceSectionText(entry);
    // Measured on the text the card really shows, which may be the transcript when there is no
    // source text.
    card.sourceCollapses = !card.sourceText.isEmpty() && shouldCollapseSourceText(card.sourceText);
    card.promptText = detailPromptText(entry).value_or(QString());
    return card;
}

// Derives the state section's look from the card's. Processing changes from secondary to progress,
// while failed keeps its error tone. The chip is dropped.
ActivityLogStateAppearance stateSectionAppearance(RunHistoryEntry::PipelineState state)
{
    ActivityLogStateAppearance appearance = interruptedCardAppearance(state);
    appearance.chip.clear();
    // The state section speaks of runs on their way in the accent colour; the card's grey
    // would read as finished.
    if (appearance.tone == ActivityLogSymbolTone::secondary)
        appearance.tone = ActivityLogSymbolTone::progress;
    return appearance;
}

QStringList headerChips(const RunHistoryEntry &entry)
{
    return { entry.helperName, displaySourceLabel(entry) };
}

QString playButtonTitle(bool isPlaying)
{
    return isPlaying ? QStringLiteral("Stop") : QStringLiteral("Play");
}

QString playButtonIcon(bool isPlaying)
{
    return isPlaying ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
}

// "memo.wav" with the duration "0:12" gives "memo.wav · 0:12"; without a duration the separator is
// left out too.
QString recordingLabel(const QString &fileName, const std::optional<QString> &duration)
{
    if (!duration)
        return fileName;
    return fileName + QStringLiteral(" · ") + *duration;
}

// ---- Heights ----

double minimumHeight(ActivityLogDetailSection section)
{
    return detailMetrics(section).minimum;
}

double weight(ActivityLogDetailSection section)
{
    return detailMetrics(section).weight;
}

// The sum covers the sections alone, without gaps or margins, so it must be compared with a height
// from usableDetailHeight() and not with the pane's height. All five sections need 108 + 136 + 150
// + 150 + 190 = 734.
double minimumDetailHeight(const QList<ActivityLogDetailSection> &sections)
{
    double sum = 0;
    for (Section section : sections)
        sum += minimumHeight(section);
    return sum;
}

// Three sections have two gaps between them, and the margin counts once at the top and once at the
// bottom. A pane too small for these, or a height that is not finite, gives 0, never a negative
// number.
double usableDetailHeight(double paneHeight, qsizetype sectionCount)
{
    if (!std::isfinite(paneHeight))
        return 0;
    const double gaps = detailSectionGap * double(std::max<qsizetype>(sectionCount - 1, 0));
    return std::max(0.0, paneHeight - 2 * detailPaneMargin - gaps);
}

// A height exactly equal to the minimum sum still fits: with all five sections 734 does not
// scroll, and 733 does.
bool detailSectionsScroll(const QList<ActivityLogDetailSection> &sections, double usableHeight)
{
    return usableHeight < minimumDetailHeight(sections);
}

QList<double> detailHeights(
    const QList<ActivityLogDetailSection> &sections, const ActivityLogSectionHeights &stored, double usableHeight)
{
    QList<double> heights;
    if (sections.isEmpty())
        return heights;
    double weightSum = 0;
    for (Section section : sections)
        weightSum += weight(section);
    // Worked out as if no section had a remembered height. Remembered ones then make the total
    // miss the usable height in either direction, which the correction after the loop puts right.
    const double extra = std::max(0.0, usableHeight - minimumDetailHeight(sections));
    double total = 0;
    for (Section section : sections) {
        const auto remembered = stored.find(section);
        double height = minimumHeight(section);
        // A remembered height below the minimum is raised to it, and one that is not finite is
        // ignored in favour of the weighted share.
        if (remembered != stored.end() && std::isfinite(remembered->second))
            height = std::max(remembered->second, minimumHeight(section));
        else if (weightSum > 0)
            height += extra * weight(section) / weightSum;
        heights << height;
        total += height;
    }
    if (usableHeight > total) {
        // Leftover room goes to the bottom section. In the example above, a prompt remembered at
        // 150 leaves 100 over, and the result grows from 330 to 430.
        heights.last() += usableHeight - total;
    } else if (usableHeight < total) {
        double excess = total - usableHeight;
        // Room is taken back from the bottom up, each section giving no more than it has above its
        // minimum. With the prompt remembered at 300 the total is 856, and the result gives the 50
        // that are too much, ending at 280. If the usable height is below the minimum sum, every
        // section ends at its minimum and some excess remains; that is the case
        // detailSectionsScroll() reports.
        for (qsizetype index = sections.size() - 1; index >= 0 && excess > 0; --index) {
            const double given = std::min(excess, heights[index] - minimumHeight(sections[index]));
            heights[index] -= given;
            excess -= given;
        }
    }
    return heights;
}

// Only the id is upper-cased; the section name stays as in the table. Heights are stored and
// looked up by this text, so both sides must build it here.
QString detailHeightKey(const QUuid &entryID, ActivityLogDetailSection section)
{
    return entryID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("::") + toString(section);
}

// Moves height between the two neighbours, so their sum stays the same and the sections around
// them do not shift. From 226 for source and 250 for prompt, a drag of 150 is cut to 100, as the
// prompt may not go below 150, giving 326 and 150. A drag of -200 is cut to -90, giving 136 and
// 340.
ActivityLogResizedPair resizedSectionHeights(ActivityLogDetailSection upper, ActivityLogDetailSection lower,
    const ActivityLogSectionHeights &baseline, double translation)
{
    const auto start = [&](Section section) {
        // A section missing from the baseline starts at its minimum, so it has no height to give
        // away.
        const auto found = baseline.find(section);
        return found != baseline.end() ? found->second : minimumHeight(section);
    };
    const double upperStart = start(upper);
    const double lowerStart = start(lower);
    if (!std::isfinite(translation))
        translation = 0;
    // First the upper section's minimum limits the move upwards, then the lower one's limits it
    // downwards. Both hold as long as both heights began at or above their minimum.
    double delta = std::max(translation, minimumHeight(upper) - upperStart);
    delta = std::min(lowerStart - minimumHeight(lower), delta);
    return { upperStart + delta, lowerStart - delta };
}

// ---- The result editor ----

ActivityLogEditBuffer syncedEditBuffer(
    const ActivityLogEditBuffer &buffer, const std::optional<RunHistoryEntry> &selected)
{
    // Without a selection the buffer is emptied, so no text stays tied to an entry that is no
    // longer shown.
    if (!selected)
        return {};
    const QString result = resultText(*selected);
    const bool same = buffer.entryID == selected->id;
    const bool edited = same && buffer.text != buffer.sourceText;
    // Keeps what the user typed even when the entry's stored result has changed meanwhile. The
    // exception is a text that is just the noResultText() sentence while the entry has a real
    // result: that result replaces it.
    if (edited && (buffer.text != noResultText() || result == noResultText()))
        return buffer;
    // Text and source text start out equal, which marks the buffer as unedited. This also runs for
    // another entry and drops the old one's edits, so pendingResultEdit() has to be asked before
    // the buffer is synced to a new selection.
    return { selected->id, result, result };
}

// The source text is left as it was, because the difference between it and the text is what marks
// an edit.
ActivityLogEditBuffer editedBuffer(const ActivityLogEditBuffer &buffer, const QUuid &entryID, const QString &text)
{
    ActivityLogEditBuffer edited = buffer;
    edited.entryID = entryID;
    edited.text = text;
    return edited;
}

// A buffer that still belongs to another entry is passed over, so its text cannot show up under
// this one.
QString currentResultText(const ActivityLogEditBuffer &buffer, const RunHistoryEntry &entry)
{
    return buffer.entryID == entry.id ? buffer.text : resultText(entry);
}

// The noResultText() sentence is never handed over, or it would be stored as if it were a real
// result. Trimming serves the comparison alone; the text is returned with its spacing as typed.
std::optional<QString> pendingResultEdit(const ActivityLogEditBuffer &buffer)
{
    if (!buffer.isEdited() || buffer.text.trimmed() == noResultText())
        return std::nullopt;
    return buffer.text;
}

// ---- Retry ----

QString recoverableRecordingMarker()
{
    // isPlaceholderInput() holds the same words in lower case among its prefixes. The two must
    // change together, or marked entries would start to count as having real source text.
    return QStringLiteral("Recoverable voice recording:");
}

// Accepts the marker and an id in any letter case, with spaces around the id. Further words before
// or after make the remainder longer than 36 characters, and the result is nullopt.
std::optional<QUuid> markedRecoveryID(const QString &inputText)
{
    const QString trimmed = inputText.trimmed();
    if (!trimmed.contains(recoverableRecordingMarker(), Qt::CaseInsensitive))
        return std::nullopt;
    QString rest = trimmed;
    rest.remove(recoverableRecordingMarker(), Qt::CaseInsensitive);
    rest = rest.trimmed();
    // Only the bare id in its standard 36-character form: anything else around it is not this marker.
    if (rest.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(rest);
    // The length alone proves little: 36 characters that do not form a UUID parse to a null id and
    // are refused here.
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Takes the id without asking whether the audio can be used, unlike recoveryVoiceEntryID(), since
// files may need removing even when they cannot be transcribed again. The entry's own id goes
// before the one in the input text.
std::optional<QUuid> recoveryEntryIDForCleanup(const RunHistoryEntry &entry)
{
    if (entry.recoveryEntryID)
        return entry.recoveryEntryID;
    return markedRecoveryID(entry.inputText);
}

std::optional<QUuid> recoveryVoiceEntryID(const RunHistoryEntry &entry, bool hasUsableAudio,
    const std::function<bool(const QUuid &)> &isUsableRecoveryRecording)
{
    // The entry's own id counts only together with usable audio. Failing that, the id in the input
    // text gets its chance, with its own check through the callback.
    if (entry.recoveryEntryID && hasUsableAudio)
        return entry.recoveryEntryID;
    const std::optional<QUuid> marked = markedRecoveryID(entry.inputText);
    // The callback itself is tested before the call, because calling an empty std::function
    // throws. Without a callback the marked id is refused.
    if (marked && isUsableRecoveryRecording && isUsableRecoveryRecording(*marked))
        return marked;
    return std::nullopt;
}

bool canRetryInterruptedEntry(
    const RunHistoryEntry &entry, const std::optional<QUuid> &recoveryVoiceID, const QString &summary)
{
    // A usable recording is enough on its own: the run can start again from the audio, so the
    // missing prompt or text tested below does not matter.
    if (recoveryVoiceID)
        return true;
    // Such a run has no transcript to work on and, at this point, no usable recording either. The
    // summary is compared letter by letter, so rewording that sentence elsewhere would switch this
    // test off.
    if (entry.sourceLabel == QLatin1String("Voice")
        && summary == QLatin1String("Cancelled before transcription completed."))
        return false;
    // Either the kind or the state can mark the run as cut off. Recovery and unrecoverable states
    // do not count here, although they also show the interrupted card.
    const bool cutOff = entry.pipelineState
        && (*entry.pipelineState == PipelineState::interrupted || *entry.pipelineState == PipelineState::cancelled);
    if (entry.kind != EntryKind::cancelled && !cutOff)
        return false;
    if (entry.prompt.trimmed().isEmpty())
        return false;
    // A cancelled run with a prompt but the input "Waiting for selected text." ends here with
    // false, because a placeholder gives nothing to run the prompt on.
    return hasMeaningfulSourceText(entry);
}

// ---- Run-prompt popover ----

QString runPromptSectionTitle(RunPromptOption::Section section)
{
    return section == RunPromptOption::Section::myHelpers ? QStringLiteral("My Helpers")
                                                          : QStringLiteral("Prompt Library");
}

QString runPromptEmptyText(RunPromptOption::Section section)
{
    return section == RunPromptOption::Section::myHelpers ? QStringLiteral("No helpers yet")
                                                          : QStringLiteral("No prompt library items");
}

// Keeps the order of the given options. A blank query lets the whole section through; otherwise
// the title or the prompt must contain the trimmed query, in any case. " mail " finds an option
// titled "Reply to Mail".
QList<RunPromptOption> filteredRunPromptOptions(
    const QList<RunPromptOption> &options, RunPromptOption::Section section, const QString &query)
{
    const QString trimmed = query.trimmed();
    const QString folded = detailFolded(trimmed);
    QList<RunPromptOption> matching;
    for (const RunPromptOption &option : options) {
        if (option.section != section)
            continue;
        if (!trimmed.isEmpty() && !detailFolded(option.title).contains(folded)
            && !detailFolded(option.prompt).contains(folded))
            continue;
        matching << option;
    }
    return matching;
}

// Helpers come before library items, as the popover lists them, so an arrow key moves to the row
// that is next on screen.
QList<RunPromptOption> combinedRunPromptOptions(const QList<RunPromptOption> &options, const QString &query)
{
    return filteredRunPromptOptions(options, RunPromptOption::Section::myHelpers, query)
        + filteredRunPromptOptions(options, RunPromptOption::Section::promptLibrary, query);
}

std::optional<QString> movedRunPromptSelection(
    const QList<RunPromptOption> &combined, const std::optional<QString> &selectedID, int delta)
{
    if (combined.isEmpty())
        return std::nullopt;
    const auto found = selectedID ? std::find_if(combined.cbegin(), combined.cend(),
                           [&](const RunPromptOption &option) { return option.id == *selectedID; })
                                  : combined.cend();
    // With nothing selected, or a selection that the search has filtered out, either arrow key
    // lands on the first option.
    if (found == combined.cend())
        return combined.first().id;
    // The ends hold instead of wrapping round: with three options, moving down from index 2 gives
    // 3, which is clamped back to 2.
    const qsizetype index = std::clamp<qsizetype>(qsizetype(found - combined.cbegin()) + delta, 0, combined.size() - 1);
    return combined[index].id;
}

std::optional<RunPromptOption> chosenRunPromptOption(const QList<RunPromptOption> &combined,
    const std::optional<QString> &hoveredID, const std::optional<QString> &selectedID)
{
    // The row under the mouse goes before the arrow selection. If the hovered id is not in the
    // list, nothing is chosen; there is no second try with the selected one.
    const std::optional<QString> id = hoveredID ? hoveredID : selectedID;
    if (!id)
        return std::nullopt;
    for (const RunPromptOption &option : combined) {
        if (option.id == *id)
            return option;
    }
    return std::nullopt;
}

ActivityLogOptionHighlight runPromptHighlight(
    const QString &optionID, const std::optional<QString> &hoveredID, const std::optional<QString> &selectedID)
{
    // An optional without a value equals no id, so no extra test is needed. Hover is tested first,
    // the same precedence as in chosenRunPromptOption(), so a row that is both hovered and
    // selected shows as hovered.
    if (hoveredID == optionID)
        return ActivityLogOptionHighlight::hovered;
    if (selectedID == optionID)
        return ActivityLogOptionHighlight::selected;
    return ActivityLogOptionHighlight::none;
}

QString toString(ActivityLogOptionHighlight highlight)
{
    switch (highlight) {
    case ActivityLogOptionHighlight::none:
        return QString();
    case ActivityLogOptionHighlight::selected:
        return QStringLiteral("selected");
    case ActivityLogOptionHighlight::hovered:
        return QStringLiteral("hovered");
    }
    return QString();
}

} // namespace quillmot::ActivityLogDetailRules
