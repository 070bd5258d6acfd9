#pragma once

// The Ask panel and screen-capture workflows: the open panel's action, its frozen selection, a
// captured region waiting for its instruction, an instruction being dictated.

#include "triggers/ClipboardImage.h"
#include "workflows/WorkflowTypes.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class AskCaptureInstructionPanelController;
class CaptureRegionController;
class VoiceRecordingSession;

struct AskCaptureState {
    std::shared_ptr<CaptureRegionController> captureRegionController;
    std::optional<ClipboardImage> pendingCaptureImage;
    std::optional<QRectF> pendingCaptureRegion;
    bool captureStartPending = false;
    std::optional<QDateTime> captureEscapeSuppressionUntil;
    std::shared_ptr<AskCaptureInstructionPanelController> instructionPanelController;
    std::optional<AskPanelContext> activePanelContext;
    QString frozenSelection;
    std::optional<InterruptedWorkflowSnapshot> interruptedWorkflowSnapshot;
    std::optional<QUuid> activeHistoryEntryID;
    std::optional<QUuid> activeCaptureHistoryEntryID;
    // An instruction being dictated into the Ask panel, and the recording it left once stopped.
    std::shared_ptr<VoiceRecordingSession> instructionRecording;
    qint64 instructionRecordingGeneration = 0;
    std::optional<QUuid> instructionRecordingEntryID;
};

} // namespace quillmot
