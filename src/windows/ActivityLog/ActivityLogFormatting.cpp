/*
 * Turns a history entry into the short texts and the symbol that a list of runs shows. Most
 * functions branch on the entry's kind first and on its pipeline state second, and blank text
 * counts as absent throughout. The line for an entry runs from listSnippet through displaySnippet
 * to interruptedRunSummary, which handles cancelled and recovery runs. Nothing here looks at a
 * file: the caller passes in whether a usable recording exists, and summaryDependsOnRecording
 * tells it when that answer can change the text.
 */
#include "windows/ActivityLog/ActivityLogFormatting.h"

#include "storage/LogHistoryStore.h"
#include "windows/ActivityLog/ActivityLogRules.h"

#include <cmath>

namespace quillmot::ActivityLogFormatting {

namespace {

using PipelineState = RunHistoryEntry::PipelineState;
using EntryKind = RunHistoryEntry::EntryKind;

// The optional is tested first, so callers may dereference the text once this returns true.
bool activityLogHasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// Matched ignoring case and anywhere in the input, so text around the marker does not matter.
const QString &recoverableRecordingMarker()
{
    static const QString marker = QStringLiteral("Recoverable voice recording:");
    return marker;
}

} // namespace

QString toString(ActivityLogSymbolTone tone)
{
    switch (tone) {
    case ActivityLogSymbolTone::success:
        return QStringLiteral("success");
    case ActivityLogSymbolTone::error:
        return QStringLiteral("error");
    case ActivityLogSymbolTone::secondary:
        return QStringLiteral("secondary");
    case ActivityLogSymbolTone::progress:
        return QStringLiteral("progress");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new tone is left out.
    return QStringLiteral("success");
}

QString formattedAudioDuration(double seconds)
{
    // The history never holds such values, but a hand-edited file can: they must not reach a
    // conversion to an integer, which is undefined out of range.
    qint64 whole = 0;
    // NaN compares false with everything, so without its own test it would slip past both range
    // checks and reach llround.
    if (std::isnan(seconds) || seconds <= 0)
        whole = 0;
    else if (seconds >= double(maximumFormattedSeconds))
        whole = maximumFormattedSeconds;
    else
        whole = std::llround(seconds);
    // The unit is chosen after rounding: 59.5 becomes 60 and reads "1:00", never "60s". Minutes
    // are not split into hours, so 3725 gives 62 and 5, padded to "62:05".
    if (whole < 60)
        return QStringLiteral("%1s").arg(whole);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool isDictationEntry(const RunHistoryEntry &entry)
{
    // A recovery id counts by its presence alone, while the transcript and the path must hold more
    // than white space.
    return activityLogHasText(entry.transcript) || activityLogHasText(entry.audioFilePath)
        || entry.recoveryEntryID.has_value();
}

QString displaySourceLabel(const RunHistoryEntry &entry)
{
    if (entry.sourceLabel == QLatin1String("Selected Text"))
        return QStringLiteral("Clipboard");
    if (entry.sourceLabel == QLatin1String("Universal"))
        return isDictationEntry(entry) ? QStringLiteral("Dictation") : QStringLiteral("Selected Text");
    return entry.sourceLabel;
}

QString entryMetaText(const RunHistoryEntry &entry)
{
    const QString separator = QStringLiteral(" | ");
    switch (entry.kind) {
    case EntryKind::error:
        return QStringLiteral("System Error");
    case EntryKind::workflow:
        // A workflow entry without a stored state is treated as completed and names its source
        // instead of a state.
        if (!entry.pipelineState || *entry.pipelineState == PipelineState::completed)
            return entry.helperName + separator + displaySourceLabel(entry);
        return entry.helperName + separator + ActivityLogRules::stateLabel(entry);
    case EntryKind::cancelled:
        return entry.helperName + separator + ActivityLogRules::stateLabel(entry);
    }
    return entry.helperName;
}

// False means displaySnippet gives the same text whichever way the recording flag is set. An
// unfinished workflow run outside recovery is false too, since its snippet comes from the
// transcript, output or input.
bool summaryDependsOnRecording(const RunHistoryEntry &entry)
{
    if (!entry.pipelineState)
        return false;
    const bool summarised = entry.kind == EntryKind::cancelled
        || (entry.kind == EntryKind::workflow && *entry.pipelineState == PipelineState::recovery);
    // These are the states interruptedRunSummary answers from the recording flag. Keep the two
    // switches in step, or a caller relying on this check may pass a flag that was never looked
    // up.
    switch (*entry.pipelineState) {
    case PipelineState::interrupted:
    case PipelineState::transcribed:
    case PipelineState::processing:
    case PipelineState::transcribing:
    case PipelineState::recovery:
        return summarised;
    default:
        return false;
    }
}

// The first match wins: state with a usable recording, known phrases in the output, the marker in
// the input, the output itself, then a sentence for the effective state.
QString interruptedRunSummary(const RunHistoryEntry &entry, bool hasUsableRecording)
{
    if (hasUsableRecording && entry.pipelineState) {
        switch (*entry.pipelineState) {
        case PipelineState::interrupted:
        case PipelineState::transcribed:
        case PipelineState::processing:
            return QStringLiteral("Processing interrupted.");
        case PipelineState::transcribing:
            return QStringLiteral("Transcription interrupted.");
        case PipelineState::recovery:
            return QStringLiteral("Cancelled before transcription completed.");
        default:
            break;
        }
    }
    const QString output = entry.outputText.trimmed();
    if (output.contains(QLatin1String("retry the recovered voice recording"), Qt::CaseInsensitive))
        return QStringLiteral("Cancelled before transcription completed.");
    if (output.contains(QLatin1String("recovered audio is missing"), Qt::CaseInsensitive)
        || output.contains(QLatin1String("unusable"), Qt::CaseInsensitive))
        return QStringLiteral("Recording no longer available.");
    // Tested before the plain output, so a marked entry gets this sentence even when its output
    // holds other text.
    if (entry.inputText.trimmed().contains(recoverableRecordingMarker(), Qt::CaseInsensitive))
        return QStringLiteral("Recording no longer available.");
    if (!output.isEmpty())
        return output;
    return detailText(ActivityLogRules::effectiveState(entry));
}

QString displaySnippet(const RunHistoryEntry &entry, bool hasUsableRecording)
{
    switch (entry.kind) {
    case EntryKind::cancelled:
        return interruptedRunSummary(entry, hasUsableRecording);
    case EntryKind::error:
        return entry.inputText.trimmed();
    case EntryKind::workflow:
        // An unfinished run prefers its transcript to its output. Without a transcript it falls
        // through to the output and then the input, as a completed run does.
        if (entry.pipelineState && *entry.pipelineState != PipelineState::completed) {
            if (*entry.pipelineState == PipelineState::recovery)
                return interruptedRunSummary(entry, hasUsableRecording);
            if (activityLogHasText(entry.transcript))
                return entry.transcript->trimmed();
        }
        break;
    }
    const QString output = entry.outputText.trimmed();
    if (!output.isEmpty())
        return output;
    return entry.inputText.trimmed();
}

QString listSnippet(const RunHistoryEntry &entry, bool hasUsableRecording)
{
    // Works on the returned copy, so the entry keeps its line feeds. Each one becomes its own
    // space: a blank line between paragraphs leaves two.
    return displaySnippet(entry, hasUsableRecording).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString entryTimeText(const QDateTime &createdAt, const QLocale &locale)
{
    // Converted to local time before the date is dropped, so a time stored in UTC shows the user's
    // clock.
    return locale.toString(createdAt.toLocalTime().time(), QLocale::ShortFormat);
}

QString entriesCountText(qsizetype count, int retentionDays)
{
    return QStringLiteral("%1 entries from last %2 days")
        .arg(count)
        .arg(LogHistoryStore::clampedRetentionDays(retentionDays));
}

ActivityLogEntrySymbol entryListSymbol(const RunHistoryEntry &entry)
{
    const ActivityLogEntrySymbol failure { QStringLiteral("exclamationmark.triangle.fill"),
        ActivityLogSymbolTone::error };
    const ActivityLogEntrySymbol cancelled { QStringLiteral("xmark.circle.fill"), ActivityLogSymbolTone::secondary };
    // Kind outranks state: an error or cancelled entry returns here whatever state it stores, and
    // the switch below sees the remaining entries.
    if (entry.kind == EntryKind::error)
        return failure;
    if (entry.kind == EntryKind::cancelled)
        return cancelled;
    switch (ActivityLogRules::effectiveState(entry)) {
    case PipelineState::interrupted:
        return { QStringLiteral("exclamationmark.arrow.trianglehead.2.clockwise.rotate.90"),
            ActivityLogSymbolTone::error };
    case PipelineState::cancelled:
        return cancelled;
    case PipelineState::recovery:
        return { QStringLiteral("arrow.clockwise.circle.fill"), ActivityLogSymbolTone::progress };
    case PipelineState::audioRecorded:
        return { QStringLiteral("waveform.circle.fill"), ActivityLogSymbolTone::progress };
    case PipelineState::transcribing:
        return { QStringLiteral("captions.bubble.fill"), ActivityLogSymbolTone::progress };
    case PipelineState::transcribed:
        return { QStringLiteral("text.bubble.fill"), ActivityLogSymbolTone::progress };
    case PipelineState::processing:
        return { QStringLiteral("gearshape.fill"), ActivityLogSymbolTone::progress };
    case PipelineState::completed:
        // Compares the stored label, not the one displaySourceLabel would show.
        return { entry.sourceLabel == QLatin1String("Voice") ? QStringLiteral("mic.fill") : QStringLiteral("waveform"),
            ActivityLogSymbolTone::success };
    case PipelineState::failed:
    case PipelineState::unrecoverable:
        return failure;
    }
    return failure;
}

} // namespace quillmot::ActivityLogFormatting
