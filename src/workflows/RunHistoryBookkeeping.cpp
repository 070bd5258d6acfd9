/*
 * Builds Activity Log entries by copying an existing entry or a report and overwriting chosen
 * fields; the arguments stay untouched and nothing is stored. Finished and cancelled runs get a
 * fixed kind and state, while progress updates take the kind from the state unless one is given.
 * For an existing entry, the main care is which optional values may clear an old one and which
 * must leave it alone.
 */
#include "workflows/RunHistoryBookkeeping.h"

#include <cmath>

namespace quillmot::RunHistoryBookkeeping {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

Kind kind(State state)
{
    switch (state) {
    case State::failed:
        return Kind::error;
    case State::cancelled:
    case State::recovery:
    case State::unrecoverable:
        return Kind::cancelled;
    // An interrupted run keeps the workflow kind; its state alone tells it from a finished one.
    case State::interrupted:
    case State::audioRecorded:
    case State::transcribing:
    case State::transcribed:
    case State::processing:
    case State::completed:
        return Kind::workflow;
    }
    // Reached for a value outside the enumerators, which is treated as a workflow.
    return Kind::workflow;
}

RunHistoryEntry completedEntry(const RunHistoryEntry &existing, const WorkflowHistoryRecord &record)
{
    RunHistoryEntry entry = existing;
    entry.kind = Kind::workflow;
    entry.pipelineState = State::completed;
    entry.helperName = record.helperName;
    entry.sourceLabel = record.sourceLabel;
    entry.inputText = record.inputText;
    entry.prompt = record.prompt;
    entry.outputText = record.outputText;
    // A record without this text must not erase what an earlier stage of the run stored; the same
    // holds for the other guarded fields below.
    if (record.userPromptText)
        entry.userPromptText = record.userPromptText;
    // Assigned without a check, so a path left by an earlier stage goes away when the result has
    // no file.
    entry.outputFilePath = record.outputFilePath;
    if (record.sourceImageFilePath)
        entry.sourceImageFilePath = record.sourceImageFilePath;
    if (record.sourceImageDisplayDetail)
        entry.sourceImageDisplayDetail = record.sourceImageDisplayDetail;
    if (record.transcript)
        entry.transcript = record.transcript;
    if (record.audioDurationSeconds)
        entry.audioDurationSeconds = record.audioDurationSeconds;
    if (record.artifactFilePaths)
        entry.artifactFilePaths = record.artifactFilePaths;
    entry.audioFilePath = record.audioFilePath;
    entry.recoveryEntryID = record.recoveryEntryID;
    return entry;
}

RunHistoryEntry newCompletedEntry(const WorkflowHistoryRecord &record, const QUuid &id, const QDateTime &now)
{
    // Starts from the whole record; an id, time, kind or state that the caller filled in is
    // overwritten below.
    RunHistoryEntry entry = record;
    entry.id = id;
    entry.createdAt = now;
    entry.kind = Kind::workflow;
    entry.pipelineState = State::completed;
    return entry;
}

RunHistoryEntry cancelledEntry(const CancelledRunRecord &record, const QUuid &id, const QDateTime &now)
{
    RunHistoryEntry entry = record;
    entry.id = id;
    entry.createdAt = now;
    entry.kind = Kind::cancelled;
    entry.pipelineState = State::cancelled;
    return entry;
}

RunHistoryEntry updatedEntry(const RunHistoryEntry &existing, const RunHistoryPipelineUpdate &update)
{
    RunHistoryEntry entry = existing;
    // With no kind given, an update to failed makes the entry an error, and a later update to
    // processing turns it back into a workflow.
    entry.kind = update.kind.value_or(kind(update.pipelineState));
    entry.pipelineState = update.pipelineState;
    if (update.inputText)
        entry.inputText = *update.inputText;
    if (update.prompt)
        entry.prompt = *update.prompt;
    if (update.outputText)
        entry.outputText = *update.outputText;
    if (update.outputFilePath)
        entry.outputFilePath = update.outputFilePath;
    // These four go through appliedTo with the current value, because a plain optional could not
    // tell "leave it" from "clear it".
    entry.transcript = update.transcript.appliedTo(entry.transcript);
    entry.audioFilePath = update.audioFilePath.appliedTo(entry.audioFilePath);
    entry.audioDurationSeconds = update.audioDurationSeconds.appliedTo(entry.audioDurationSeconds);
    entry.recoveryEntryID = update.recoveryEntryID.appliedTo(entry.recoveryEntryID);
    return entry;
}

QString interruptedOutputText()
{
    return QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");
}

RunHistoryEntry recordingEntry(const Helper &helper, const QUuid &recoveryEntryID,
    const std::optional<double> &recordingDuration, const QString &audioFilePath, const QUuid &id, const QDateTime &now)
{
    RunHistoryEntry entry;
    entry.id = id;
    entry.createdAt = now;
    entry.kind = Kind::workflow;
    entry.pipelineState = State::audioRecorded;
    entry.helperName = helper.name;
    entry.sourceLabel = helper.sourceHistoryLabel();
    entry.inputText = QStringLiteral("Recording in progress.");
    entry.prompt = helper.prompt;
    entry.outputText = QStringLiteral("Recording audio.");
    entry.audioFilePath = audioFilePath;
    entry.audioDurationSeconds = recordingDuration;
    // Ties the entry to its recording, so that recovery can find it by this id as well as by the
    // audio path.
    entry.recoveryEntryID = recoveryEntryID;
    return entry;
}

std::optional<QString> imageSizeText(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // An image of 2880 by 1800 pixels with a device pixel ratio of 2 gives "1440x900".
    const QSizeF size = image.deviceIndependentSize();
    const qint64 width = qint64(std::trunc(size.width()));
    const qint64 height = qint64(std::trunc(size.height()));
    // Checked after truncation: a height of 1 pixel at ratio 2 is 0.5, becomes 0, and gives no
    // text.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

} // namespace quillmot::RunHistoryBookkeeping
