/*
 * Holds the state that Ask and capture runs share between their steps, and takes it apart when the
 * user cancels or the application quits. Other code fills the fields through the setters; isActive
 * and the in-flight sets are worked out from them on request, so a field left set keeps its run
 * counted. Cancelling empties each field before calling out, so code that calls back in finds the
 * run already gone. Quitting writes the snapshot before it marks the entries, because marking
 * forgets their IDs.
 */
#include "workflows/AskCapture/AskCaptureWorkflow.h"

#include "core/DebugLogger.h"
#include "system/CaptureRegionController.h"
#include "voice/VoiceRecordingSession.h"
#include "workflows/RunHistoryBookkeeping.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <utility>

namespace quillmot {

AskCaptureWorkflow::AskCaptureWorkflow(Environment environment, Callbacks callbacks)
    : m_env(std::move(environment))
    , m_callbacks(std::move(callbacks))
{
}

AskCaptureWorkflow::~AskCaptureWorkflow() = default;

// Needs an overlay with windows and a deadline still ahead. The comparison is strict: with a
// deadline of 12:00:00.500, Escape is held back at .499 and works again at .500.
bool AskCaptureWorkflow::isCaptureEscapeSuppressed() const
{
    const std::shared_ptr<CaptureRegionController> &capture = m_capture.regionController;
    return capture && !capture->overlayWindows().isEmpty() && m_capture.escapeSuppressionUntil
        && m_env.clock->now() < *m_capture.escapeSuppressionUntil;
}

bool AskCaptureWorkflow::isActive() const
{
    // An Ask run that is only waiting for its answer does not count here: neither the history
    // entry IDs nor the snapshot are looked at.
    return m_instructionRecording || m_capture.startPending || isRegionSelectionOnScreen()
        || m_capture.pendingImage.has_value();
}

void AskCaptureWorkflow::cancel()
{
    if (const std::shared_ptr<VoiceRecordingSession> dictation = std::exchange(m_instructionRecording, nullptr))
        dictation->discard();
    // The ID is forgotten even when no callback is set, so a later cancel cannot drop the same
    // recording twice.
    if (const std::optional<QUuid> entryID = std::exchange(m_instructionRecordingEntryID, std::nullopt)) {
        if (m_callbacks.dropInstructionRecording)
            m_callbacks.dropInstructionRecording(*entryID);
    }
    // AskRegionCapture::beginRegionSelection reads this flag after its delay and gives up when it
    // is cleared, so a capture whose overlay is not up yet is stopped here.
    m_capture.startPending = false;
    // Taken first: the overlay's cancel callback may ask whether a capture is still on screen.
    if (const std::shared_ptr<CaptureRegionController> capture = std::exchange(m_capture.regionController, nullptr))
        capture->finish(std::nullopt);
    m_capture.escapeSuppressionUntil.reset();
    m_capture.pendingImage.reset();
    m_capture.pendingRegion.reset();
    // Last, so that the callback meets a family with no recording, overlay or image left.
    if (m_callbacks.cancelled)
        m_callbacks.cancelled();
}

QSet<QUuid> AskCaptureWorkflow::inFlightHistoryEntryIDs() const
{
    QSet<QUuid> found;
    for (const std::optional<QUuid> &id : { m_activeHistoryEntryID, m_activeCaptureHistoryEntryID }) {
        if (id)
            found.insert(*id);
    }
    return found;
}

QSet<QUuid> AskCaptureWorkflow::inFlightRecordingIDs() const
{
    QSet<QUuid> found;
    if (m_instructionRecordingEntryID)
        found.insert(*m_instructionRecordingEntryID);
    // A running recording counts through its own recovery ID, a stopped one through the ID kept
    // above; when both name the same entry, the set holds it once.
    if (m_instructionRecording)
        found.insert(m_instructionRecording->recoveryEntryID);
    return found;
}

void AskCaptureWorkflow::markInterruptedAtQuit()
{
    // markInterrupted empties the IDs. Run first, it would hide these entries from the snapshot's
    // check, and the same run could be written a second time.
    persistInterruptedWorkflowSnapshotIfNeeded();
    markInterrupted(m_activeHistoryEntryID);
    markInterrupted(m_activeCaptureHistoryEntryID);
}

void AskCaptureWorkflow::persistInterruptedWorkflowSnapshotIfNeeded()
{
    if (!m_interruptedSnapshot)
        return;
    // Taken before the checks below, so the snapshot is used up even when nothing is written, and
    // a second call does nothing.
    const InterruptedWorkflowSnapshot snapshot = *std::exchange(m_interruptedSnapshot, std::nullopt);
    // A run with an entry of its own is marked interrupted through that entry instead.
    if (!m_env.coordinator->inFlightHistoryEntryIDs().isEmpty())
        return;
    // The trimmed text serves only the check and the logged count. An input of "  hi " is logged
    // as 2 characters and stored with its spaces.
    const QString trimmed = snapshot.inputText.trimmed();
    if (trimmed.isEmpty())
        return;
    DebugLogger::log(QStringLiteral("persist interrupted workflow snapshot: helper=%1, sourceLabel=%2, inputChars=%3")
                         .arg(snapshot.helperName, snapshot.sourceLabel)
                         .arg(trimmed.size()));
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = m_env.clock->now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    entry.helperName = snapshot.helperName;
    entry.sourceLabel = snapshot.sourceLabel;
    entry.inputText = snapshot.inputText;
    entry.userPromptText = snapshot.userPromptText;
    entry.prompt = snapshot.prompt;
    entry.outputText = RunHistoryBookkeeping::interruptedOutputText();
    m_env.history->append(entry);
}

// `id` is the member itself, not a copy: the reset at the end takes the run out of
// inFlightHistoryEntryIDs and keeps a second call from updating the entry again.
void AskCaptureWorkflow::markInterrupted(std::optional<QUuid> &id)
{
    if (!id)
        return;
    RunHistoryPipelineUpdate update;
    update.kind = RunHistoryEntry::EntryKind::workflow;
    update.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    update.outputText = RunHistoryBookkeeping::interruptedOutputText();
    m_env.history->update(id, update);
    id.reset();
}

} // namespace quillmot
