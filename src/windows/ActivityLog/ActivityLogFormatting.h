#pragma once

#include "storage/RunHistoryEntry.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace quillmot {

// The colour family of an entry's symbol in the list; the page maps each to a theme colour.
enum class ActivityLogSymbolTone { success, error, secondary, progress };

struct ActivityLogEntrySymbol {
    QString name; // a system symbol name, drawn through the symbol table
    ActivityLogSymbolTone tone = ActivityLogSymbolTone::success;
    friend bool operator==(const ActivityLogEntrySymbol &, const ActivityLogEntrySymbol &) = default;
};

// The texts the Activity Log writes about an entry: its summary line, its meta line, its time,
// its recording's length and the count under the list. Pure functions; where a text depends on a
// recording file, the caller says whether a usable one exists.
namespace ActivityLogFormatting {

QString toString(ActivityLogSymbolTone tone);

// Seconds as "42s" below a minute, else "m:ss" without hours ("62:05"); rounded half away from
// zero. Negative, not-a-number and infinite values read "0s"; absurdly long ones are held at
// `maximumFormattedSeconds`.
QString formattedAudioDuration(double seconds);
inline constexpr qint64 maximumFormattedSeconds = 999'999 * 60 + 59;

// Whether the run came from a recording: a transcript, an audio file or a recovery id.
bool isDictationEntry(const RunHistoryEntry &entry);
// The source as the meta line and the detail pane name it: "Selected Text" reads "Clipboard", and
// "Universal" reads "Dictation" for a recorded run and "Selected Text" otherwise.
QString displaySourceLabel(const RunHistoryEntry &entry);
// "<helper> | <source or state>", or "System Error" for an error.
QString entryMetaText(const RunHistoryEntry &entry);

// Whether the entry's summary depends on its recording: only then is the file worth looking at.
bool summaryDependsOnRecording(const RunHistoryEntry &entry);
// The sentence for a cancelled, interrupted or recovery run.
QString interruptedRunSummary(const RunHistoryEntry &entry, bool hasUsableRecording);
// The list's one-line summary of the entry.
QString displaySnippet(const RunHistoryEntry &entry, bool hasUsableRecording);
// The summary as a card shows it: every line feed a space, so two lines are two lines of text.
QString listSnippet(const RunHistoryEntry &entry, bool hasUsableRecording);

// The entry's time of day in the user's short form ("3:07 PM").
QString entryTimeText(const QDateTime &createdAt, const QLocale &locale = QLocale());
// "<n> entries from last <d> days", d being the retention held to 1–365.
QString entriesCountText(qsizetype count, int retentionDays);

// The list symbol by kind, then state: triangle for errors and failures, a cross for cancelled
// runs, a progress symbol for runs on their way, a microphone or waveform for finished ones.
ActivityLogEntrySymbol entryListSymbol(const RunHistoryEntry &entry);

} // namespace ActivityLogFormatting
} // namespace quillmot
