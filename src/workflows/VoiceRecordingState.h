#pragma once

// A voice recording in flight: the session, its helper and entries, where the text goes, and
// the level statistics the too-short and noise rules read.

#include "core/CancellableTask.h"
#include "model/Helper.h"
#include "system/VoicePasteTargetSnapshot.h"
#include "voice/VoicePromptContext.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/WorkflowTypes.h"

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class EditableTextView;
class PresentableWindow;
class VoiceRecordingSession;

struct VoiceRecordingState {
    std::shared_ptr<VoiceRecordingSession> activeRecording;
    std::shared_ptr<VoiceRecordingSession> activeAskInstructionRecording;
    qint64 askInstructionRecordingGeneration = 0;
    std::optional<Helper> activeHelper;
    std::optional<QUuid> activeEntryID;
    std::optional<QUuid> activeAskInstructionEntryID;
    std::optional<QUuid> activeRecoveredRetryID;
    std::optional<QUuid> activeHistoryEntryID;
    std::optional<PendingVoiceResumeContext> pendingResumeContext;
    std::optional<PendingVoiceResumeContext> activeResumedFirstSegment;
    std::optional<VoicePromptContext> activePromptContext;
    double recordingElapsedOffset = 0;
    std::optional<VoiceRecordingStopMode> recordingStopMode;
    TaskSlot levelTask;
    std::optional<QDateTime> recordingStartedAt;
    bool didTriggerHardTimeout = false;
    RecordingLevelStatistics levels;
    qint64 levelLogTick = 0;
    VoiceInsertionRoute insertionRoute = VoiceInsertionRoute::externalTarget;
    std::optional<VoicePasteTargetSnapshot> pasteTarget;
    // The own text view dictation goes into; gone when its window closed.
    std::weak_ptr<EditableTextView> inputTargetTextView;
    bool pendingGeneratePromptRoute = false;
    PresentableWindow *generatePromptWindow = nullptr; // not owned; valid while its controller's window is it
};

} // namespace quillmot
