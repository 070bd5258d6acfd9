#pragma once

// The onboarding window's voice test drive.

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class VoiceRecordingSession;

struct OnboardingState {
    std::shared_ptr<VoiceRecordingSession> testDriveRecording;
    std::optional<QUuid> testDriveEntryID;
    bool testDriveBusy = false;
    std::optional<QDateTime> testDriveRecordingStartedAt;
};

} // namespace quillmot
