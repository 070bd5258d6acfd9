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
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class EditableTextView;
class PresentableWindow;
class VoiceRecordingSession;

// A recording paused by a cancel, offered for a few seconds to be continued: the audio so far
// (a recovery entry of its own) and everything the run needs to go on as if never paused.
struct PendingVoiceResumeContext {
    QUuid resumeID; // new for every pause; the Resume button carries it
    QUuid firstSegmentEntryID;
    QString firstSegmentAudioFilePath; // after earlier pauses it already holds every earlier segment
    double firstSegmentDuration = 0; // seconds of all audio recorded so far
    Helper helper;
    std::optional<VoicePromptContext> promptContext;
    std::optional<QUuid> historyEntryID;
    VoiceInsertionRoute insertionRoute = VoiceInsertionRoute::externalTarget;
    std::optional<VoicePasteTargetSnapshot> pasteTarget;
    std::weak_ptr<EditableTextView> inputTargetTextView;
    // Compared with the Generate Prompt window at resume; never dereferenced once it may be gone.
    PresentableWindow *generatePromptWindow = nullptr;
};

struct VoiceRecordingState {
    std::shared_ptr<VoiceRecordingSession> activeRecording;
    std::shared_ptr<VoiceRecordingSession> activeAskInstructionRecording;
    qint64 askInstructionRecordingGeneration = 0;
    std::optional<Helper> activeHelper;
    std::optional<QUuid> activeEntryID;
    std::optional<QUuid> activeAskInstructionEntryID;
    std::optional<QUuid> activeRecoveredRetryID;
    std::optional<QUuid> activeHistoryEntryID;
    // Kept recordings the launch offers one after another, the one on screen first; each leaves
    // the list once it is retried, dismissed or closed.
    QList<QUuid> keptRecordingOffers;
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
