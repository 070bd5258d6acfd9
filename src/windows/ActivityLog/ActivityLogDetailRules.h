#pragma once

#include "storage/RunHistoryEntry.h"
#include "windows/ActivityLog/ActivityLogFormatting.h"
#include "windows/RunPromptOption.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

namespace quillmot {

// What the detail pane shows for the selection.
enum class ActivityLogDetailContent { empty, errorCard, interruptedCard, sections };

// The detail pane's sections, top to bottom in this order.
enum class ActivityLogDetailSection { state, source, prompt, transcript, result };

// Heights by section (points), for one entry.
using ActivityLogSectionHeights = std::map<ActivityLogDetailSection, double>;

// A symbol with its title, as a card header or the state section shows it.
struct ActivityLogStateAppearance {
    QString title;
    QString symbolName;
    ActivityLogSymbolTone tone = ActivityLogSymbolTone::secondary;
    // The state chip of the interrupted-run card; empty for the state section.
    QString chip;
    friend bool operator==(const ActivityLogStateAppearance &, const ActivityLogStateAppearance &) = default;
};

// The error card's texts.
struct ActivityLogErrorCard {
    // What the run was asked to work on, trimmed; the "Attempted Action" row shows only when set.
    QString attemptedInput;
    // The error, trimmed, or "No result available yet."; also what "Copy Error" copies.
    QString message;
    friend bool operator==(const ActivityLogErrorCard &, const ActivityLogErrorCard &) = default;
};

// The interrupted-run card's texts; which buttons show is the model's (it looks at files).
struct ActivityLogInterruptedCard {
    ActivityLogStateAppearance appearance;
    QString helperChip;
    QString sourceChip;
    QString summary; // shown when not empty
    QString sourceText; // shown when not empty, collapsible when `sourceCollapses`
    bool sourceCollapses = false;
    QString promptText; // shown when not empty
    friend bool operator==(const ActivityLogInterruptedCard &, const ActivityLogInterruptedCard &) = default;
};

// The result editor's buffer: one for the page, belonging to at most one entry. It counts as
// edited when its text differs from the text it was last loaded from.
struct ActivityLogEditBuffer {
    std::optional<QUuid> entryID;
    QString text;
    QString sourceText;
    bool isEdited() const { return entryID && text != sourceText; }
    friend bool operator==(const ActivityLogEditBuffer &, const ActivityLogEditBuffer &) = default;
};

// The two sections beside a dragged divider: their heights after the drag.
struct ActivityLogResizedPair {
    double upper = 0;
    double lower = 0;
    friend bool operator==(const ActivityLogResizedPair &, const ActivityLogResizedPair &) = default;
};

// Where a row of the run-prompt popover stands: under the mouse, on the arrow selection, or neither.
enum class ActivityLogOptionHighlight { none, selected, hovered };

// The rules of the Activity Log's detail pane: which content and sections show, their texts and
// heights, the result editor's buffer, the retry rules and the run-prompt popover's list. Pure
// functions: where a rule depends on a recording file, the caller says what the file check found.
namespace ActivityLogDetailRules {

// ---- Texts of an entry ----

// "No result available yet.": the result of a run that has none.
QString noResultText();
// Whether the trimmed input is one of the texts written while a voice run had no real source yet
// ("Recording interrupted.", "Retrying recovered audio. …", …), compared ignoring case.
bool isPlaceholderInput(const QString &inputText);
// The trimmed input when it is real source text; none when empty or a placeholder.
std::optional<QString> sourceTextIfAvailable(const RunHistoryEntry &entry);
bool hasMeaningfulSourceText(const RunHistoryEntry &entry);
// The trimmed transcript; none when absent or blank.
std::optional<QString> detailTranscriptText(const RunHistoryEntry &entry);
// The user's prompt when present (even blank), else the stored prompt; trimmed; none when empty.
std::optional<QString> detailPromptText(const RunHistoryEntry &entry);
// Words joined by single spaces: texts that differ only in spacing compare equal.
QString normalizedTextForComparison(const QString &text);
bool shouldShowSourceCard(const RunHistoryEntry &entry);
bool shouldShowTranscriptCard(const RunHistoryEntry &entry);
// The source section's (and the card's) text: the source text, else the transcript; empty when
// neither.
QString sourceSectionText(const RunHistoryEntry &entry);
// More than 10 lines, or more than 900 characters: the card's source panel folds.
bool shouldCollapseSourceText(const QString &text);
// The trimmed output, or "No result available yet.".
QString resultText(const RunHistoryEntry &entry);
// Whether the output holds more than white space ("View in popup" shows then).
bool hasResultOutput(const RunHistoryEntry &entry);
// The state section's sentence; `summary` is interruptedRunSummary() of the entry.
QString pipelineStateDetailText(const RunHistoryEntry &entry, const QString &summary);
// The source chip: "Selected Text" reads "Clipboard", "Universal" "Dictation" or "Selected Text".
QString displaySourceLabel(const RunHistoryEntry &entry);
// The trimmed image path when not empty.
std::optional<QString> sourceImagePath(const RunHistoryEntry &entry);
// The trimmed image detail; empty when blank or absent.
QString sourceImageDetail(const RunHistoryEntry &entry);

// ---- What shows ----

// Cancelled runs, runs cut off or waiting for a retry, and unfinished runs with a recording get
// the interrupted-run card. For an entry not of kind error.
bool usesInterruptedRunCard(const RunHistoryEntry &entry);
ActivityLogDetailContent detailContent(const std::optional<RunHistoryEntry> &entry);
// The entry's sections in order: state (unless the run completed), source, prompt, transcript
// when they have something to show, and result always (so never empty, result last).
QList<ActivityLogDetailSection> detailSections(const RunHistoryEntry &entry);

QString toString(ActivityLogDetailSection section);
// Exactly one of the five names; none otherwise.
std::optional<ActivityLogDetailSection> detailSectionFromString(QStringView name);
// The section's header title ("Pipeline State", "Source", "Prompt", "Transcript", "Result").
QString sectionTitle(ActivityLogDetailSection section);

// ---- Cards and headers ----

ActivityLogErrorCard errorCard(const RunHistoryEntry &entry);
// The state a card speaks of is ActivityLogRules::effectiveState: the stored one, else what the
// kind implies.
// The card's title, symbol and chip for a displayed state.
ActivityLogStateAppearance interruptedCardAppearance(RunHistoryEntry::PipelineState state);
ActivityLogInterruptedCard interruptedCard(const RunHistoryEntry &entry, const QString &summary);
// The state section's header for a stored state (blue for runs on their way, red for failures).
ActivityLogStateAppearance stateSectionAppearance(RunHistoryEntry::PipelineState state);
// The helper name, then the displayed source label.
QStringList headerChips(const RunHistoryEntry &entry);
QString playButtonTitle(bool isPlaying);
QString playButtonIcon(bool isPlaying);
// "<file name>", or "<file name> · <duration>" when a duration is known.
QString recordingLabel(const QString &fileName, const std::optional<QString> &duration);

// ---- Heights ----

inline constexpr double detailPaneMargin = 16;
inline constexpr double detailSectionGap = 16;
double minimumHeight(ActivityLogDetailSection section);
double weight(ActivityLogDetailSection section);
// The sum of the sections' minimum heights.
double minimumDetailHeight(const QList<ActivityLogDetailSection> &sections);
// What a pane `paneHeight` high leaves for `sectionCount` sections, margins and gaps taken off.
double usableDetailHeight(double paneHeight, qsizetype sectionCount);
// Below this the sections stand at their minimum heights and the pane scrolls.
bool detailSectionsScroll(const QList<ActivityLogDetailSection> &sections, double usableHeight);
// Each section's height, in order: a stored height (held at the minimum) or the minimum plus a
// weighted share of the room left. The last section takes any room over; any shortfall is taken
// from the bottom up, no section going below its minimum.
QList<double> detailHeights(
    const QList<ActivityLogDetailSection> &sections, const ActivityLogSectionHeights &stored, double usableHeight);
// The key a height is remembered under: "<UUID in upper case>::<section>".
QString detailHeightKey(const QUuid &entryID, ActivityLogDetailSection section);

// A divider drag `translation` points down (negative: up) from the heights at the drag's start:
// the upper section grows by what the lower one gives, neither going below its minimum.
ActivityLogResizedPair resizedSectionHeights(ActivityLogDetailSection upper, ActivityLogDetailSection lower,
    const ActivityLogSectionHeights &baseline, double translation);

// ---- The result editor ----

// The buffer after the selection or the history changed: edits to the selected entry stay (also
// when its stored result changes meanwhile); anything else loads the entry's result afresh, or
// empties the buffer without a selection. A buffer holding exactly "No result available yet."
// counts as unedited once the entry has a real result.
ActivityLogEditBuffer syncedEditBuffer(
    const ActivityLogEditBuffer &buffer, const std::optional<RunHistoryEntry> &selected);
// The buffer after the editor wrote `text` for the entry.
ActivityLogEditBuffer editedBuffer(const ActivityLogEditBuffer &buffer, const QUuid &entryID, const QString &text);
// What the result section shows and copies: the buffer's text when it belongs to the entry.
QString currentResultText(const ActivityLogEditBuffer &buffer, const RunHistoryEntry &entry);
// The edit worth writing back when the buffer is about to be dropped (selection changes, the
// window closes, the application quits): the edited text, unless it is the no-result sentence.
std::optional<QString> pendingResultEdit(const ActivityLogEditBuffer &buffer);

// ---- Retry ----

// The marker a history entry's input may carry: "Recoverable voice recording: <uuid>".
QString recoverableRecordingMarker();
// The recording id the input's marker names (any letter case, any spacing around it); none without
// the marker or when the rest does not read as one id.
std::optional<QUuid> markedRecoveryID(const QString &inputText);
// The recovery recording the entry belongs to, for deletion: its recovery id, else the marker's.
std::optional<QUuid> recoveryEntryIDForCleanup(const RunHistoryEntry &entry);
// The recording a retry should transcribe again: the entry's recovery id when the entry has a
// usable recording (`hasUsableAudio`), else the marker's id when `isUsableRecoveryRecording`
// finds that recording usable; else none.
std::optional<QUuid> recoveryVoiceEntryID(const RunHistoryEntry &entry, bool hasUsableAudio,
    const std::function<bool(const QUuid &)> &isUsableRecoveryRecording);
// Whether Retry shows: a usable recovery recording always can; otherwise an interrupted or
// cancelled run with a prompt and real source text can be run again. `summary` is
// interruptedRunSummary() of the entry.
bool canRetryInterruptedEntry(
    const RunHistoryEntry &entry, const std::optional<QUuid> &recoveryVoiceID, const QString &summary);

// ---- Run-prompt popover ----

QString runPromptSectionTitle(RunPromptOption::Section section);
// "No helpers yet" / "No prompt library items".
QString runPromptEmptyText(RunPromptOption::Section section);
// The section's options in their order; with a query (trimmed) only those whose title or prompt
// contains it, ignoring case.
QList<RunPromptOption> filteredRunPromptOptions(
    const QList<RunPromptOption> &options, RunPromptOption::Section section, const QString &query);
// The list the arrows and Return work on: the matching helpers, then the matching library prompts.
QList<RunPromptOption> combinedRunPromptOptions(const QList<RunPromptOption> &options, const QString &query);
// The arrow keys: the first option when nothing listed is selected, else the neighbour, stopping
// at both ends; none for an empty list.
std::optional<QString> movedRunPromptSelection(
    const QList<RunPromptOption> &combined, const std::optional<QString> &selectedID, int delta);
// Return: the hovered option beats the arrow selection; none when neither is listed.
std::optional<RunPromptOption> chosenRunPromptOption(const QList<RunPromptOption> &combined,
    const std::optional<QString> &hoveredID, const std::optional<QString> &selectedID);
ActivityLogOptionHighlight runPromptHighlight(
    const QString &optionID, const std::optional<QString> &hoveredID, const std::optional<QString> &selectedID);
QString toString(ActivityLogOptionHighlight highlight);

} // namespace ActivityLogDetailRules
} // namespace quillmot
