#pragma once

// The onboarding window's voice test drive as a family of runs. Its recording holds the entry
// points like any other, and the recording, with the one it left while it is processed, is kept
// out of the recovery folder's clean-up. It shows its own outcome: while it records or processes,
// an error status writes no Activity Log entry, and it has no entry to mark at quit.

#include "workflows/Workflow.h"

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class VoiceRecordingSession;

class TestDriveWorkflow final : public Workflow {
public:
    const std::shared_ptr<VoiceRecordingSession> &recording() const { return m_recording; }
    void setRecording(std::shared_ptr<VoiceRecordingSession> recording) { m_recording = std::move(recording); }
    const std::optional<QDateTime> &recordingStartedAt() const { return m_recordingStartedAt; }
    void setRecordingStartedAt(std::optional<QDateTime> startedAt) { m_recordingStartedAt = std::move(startedAt); }
    // The recovery entry of the stopped recording being processed.
    const std::optional<QUuid> &entryID() const { return m_entryID; }
    void setEntryID(std::optional<QUuid> id) { m_entryID = id; }
    // A stop has taken the recording and has not returned yet.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // Recording, or processing what it recorded.
    bool isInProgress() const { return m_recording || m_entryID; }

    // Workflow
    QString workflowName() const override { return QStringLiteral("test drive"); }
    bool isActive() const override { return m_recording != nullptr; }
    // The test drive is the onboarding window's to end.
    void cancel() override { }
    QSet<QUuid> inFlightHistoryEntryIDs() const override { return {}; }
    QSet<QUuid> inFlightRecordingIDs() const override;
    void markInterruptedAtQuit() override { }

private:
    std::shared_ptr<VoiceRecordingSession> m_recording;
    std::optional<QDateTime> m_recordingStartedAt;
    std::optional<QUuid> m_entryID;
    bool m_busy = false;
};

} // namespace quillmot
