#pragma once

// The small decisions around the sandbox run and the Activity Log's re-runs that go through it:
// the texts, the entries they record, the selection an Ask retry starts from, and under which
// output source an entry's result is saved. Pure, so that tables of cases can pin them down.

#include "storage/OutputSource.h"
#include "storage/RunHistoryEntry.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace quillmot::PromptSandboxRules {

// The name and source label of every sandbox run's entry.
QString helperName();
QString sourceLabel();

// "Transforming <n> characters", n the characters of the trimmed source.
QString runningDetail(const QString &trimmedSource);

// The entry of a sandbox run that got a text answer: the trimmed source and prompt, the answer
// unchanged; no output file, no recording.
RunHistoryEntry completedEntry(const QString &trimmedSource, const QString &trimmedPrompt, const QString &output,
    const QUuid &id, const QDateTime &now);

// The text a re-run of an entry without source text shows and records.
QString emptySourceDetail();
// The error entry of such a re-run, under the option's trimmed title ("Run Prompt" when blank).
RunHistoryEntry emptySourceEntry(
    const QString &optionTitle, const QString &optionPrompt, const QUuid &id, const QDateTime &now);

// What an Ask retry starts from as the selection: the entry's trimmed input when it came from
// selected text, else nothing.
QString frozenAskSelection(const RunHistoryEntry &entry);

// Under which output source an entry's result is saved when it is opened in the result viewer:
// Ask by its label or name, a capture by its label, a voice prompt by its label, else a selection
// transform.
OutputSource outputSource(const RunHistoryEntry &entry);

} // namespace quillmot::PromptSandboxRules
