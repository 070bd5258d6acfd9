#pragma once

// How the workflows' reports become Activity Log entries: which fields a finished, cancelled or
// progressing run writes, and which it leaves. Pure; the controller persists what these build.

#include "model/Helper.h"
#include "storage/FieldUpdate.h"
#include "storage/RunHistoryEntry.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillmot {

// Moves an entry to a new pipeline state. Unset fields keep the entry's values; the four
// `FieldUpdate`s can also clear theirs.
struct RunHistoryPipelineUpdate {
    // None: follows from the state (see `RunHistoryBookkeeping::kind`).
    std::optional<RunHistoryEntry::EntryKind> kind;
    RunHistoryEntry::PipelineState pipelineState = RunHistoryEntry::PipelineState::processing;
    std::optional<QString> inputText;
    std::optional<QString> prompt;
    std::optional<QString> outputText;
    std::optional<QString> outputFilePath;
    FieldUpdate<QString> transcript;
    FieldUpdate<QString> audioFilePath;
    FieldUpdate<double> audioDurationSeconds;
    FieldUpdate<QUuid> recoveryEntryID;
};

// A run that finished with a result, and a run the user cancelled, as their workflows report
// them: the entry's own fields. Its id, time, kind and state are the bookkeeping's to set.
using WorkflowHistoryRecord = RunHistoryEntry;
using CancelledRunRecord = RunHistoryEntry;

namespace RunHistoryBookkeeping {

// The kind a pipeline state implies when a caller gives none: failed is an error; cancelled,
// recovery and unrecoverable are cancellations; everything else is a workflow.
RunHistoryEntry::EntryKind kind(RunHistoryEntry::PipelineState state);

// The run's existing entry, completed: identity and time stay; the output file, the recording's
// path and the recovery id are the record's also when it has none, so they clear; the other
// optional fields keep their values when the record has none.
RunHistoryEntry completedEntry(const RunHistoryEntry &existing, const WorkflowHistoryRecord &record);
RunHistoryEntry newCompletedEntry(const WorkflowHistoryRecord &record, const QUuid &id, const QDateTime &now);
RunHistoryEntry cancelledEntry(const CancelledRunRecord &record, const QUuid &id, const QDateTime &now);
RunHistoryEntry updatedEntry(const RunHistoryEntry &entry, const RunHistoryPipelineUpdate &update);

// The entry of a recording in progress; `audioFilePath` is the recording's file in the recovery
// folder.
RunHistoryEntry recordingEntry(const Helper &helper, const QUuid &recoveryEntryID,
    const std::optional<double> &recordingDuration, const QString &audioFilePath, const QUuid &id,
    const QDateTime &now);

// The output of an entry whose run the quit ended.
QString interruptedOutputText();

// "1440x900": the image's size in device-independent pixels, truncated; none for an image that
// did not decode or has no area.
std::optional<QString> imageSizeText(const QImage &image);

} // namespace RunHistoryBookkeeping

} // namespace quillmot
