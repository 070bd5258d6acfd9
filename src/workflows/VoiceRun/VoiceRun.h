#pragma once

// One voice run as it goes from the start of its recording to the delivery of its text, and the
// recording a cancel paused. A run ends by dropping the whole value, so no field of a finished
// run lingers into the next one.

#include "model/Helper.h"
#include "system/VoicePasteTargetSnapshot.h"
#include "voice/VoicePromptContext.h"
#include "workflows/WorkflowTypes.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class EditableTextView;
class PresentableWindow;
class VoiceRecordingSession;

// Where the run's text goes, fixed when its recording starts.
struct VoiceRunTarget {
    VoiceInsertionRoute route = VoiceInsertionRoute::externalTarget;
    std::optional<VoicePasteTargetSnapshot> pasteTarget;
    // The own text view dictation goes into; gone when its window closed.
    std::weak_ptr<EditableTextView> inputTextView;
    // Compared with the Generate Prompt window, never dereferenced once it may be gone.
    PresentableWindow *generatePromptWindow = nullptr;
};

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
    VoiceRunTarget target;
};

struct VoiceRun {
    // None only for a recording made without a helper.
    std::optional<Helper> helper;
    std::optional<VoicePromptContext> promptContext;
    std::optional<VoiceRecordingStopMode> stopMode;
    // While recording: the session, its start (moved back by the segments before a resume) and
    // the seconds those segments held.
    std::shared_ptr<VoiceRecordingSession> recording;
    std::optional<QDateTime> recordingStartedAt;
    double recordingElapsedOffset = 0;
    bool didTriggerHardTimeout = false;
    // Why the capture ended before the stop (a microphone gone, a full disk): from then on
    // nothing more is recorded, whatever the key or the clock say.
    std::optional<QString> captureFailure;
    // The paused segment a resumed recording is joined to when it stops or is cancelled.
    std::optional<PendingVoiceResumeContext> resumedFirstSegment;
    // After the stop: the recording being transcribed; for a retry, the kept recording.
    std::optional<QUuid> transcribingEntryID;
    std::optional<QUuid> recoveredRetryID;
    std::optional<QUuid> historyEntryID;
    VoiceRunTarget target;
};

} // namespace quillmot
