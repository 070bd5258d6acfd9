#pragma once

// The setup wizard's voice test drive as a family of runs: the hold key's press starts a
// recording, its release stops it, and the recording is transcribed, corrected with the user's
// dictionary and passed through the test-drive helper's prompt; the text goes back to the wizard
// only (nothing is pasted or copied) and no Activity Log entry is ever written for it. Its
// recording holds the entry points like any other, and the recording, with the one it left while
// it is processed, is kept out of the recovery folder's clean-up; one a failure kept for a retry is
// removed when the next test drive starts, and the kept recordings of real runs are never touched.
// A recording the wizard gives up
// (the step left, the window closed, the key released before the start answered) is discarded
// with its files, so the microphone goes free and the next test drive is not refused as busy.

#include "model/AppConfig.h"
#include "voice/VoiceAudioServices.h"
#include "workflows/Workflow.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class OpenAIClient;
class VoiceRecordingSession;
class VoiceRecoveryStore;
struct VoiceRecoveryEntry;

// One press of the test drive from its start to the stop's return; ending it is one reset. Kept
// outside the workflow: a nested class with member initialisers is not yet default-constructible
// where the workflow's own members are declared, which clang holds against std::optional.
struct TestDriveRun {
    // The start waits for the microphone.
    bool starting = false;
    // The key went up (or the wizard gave up) before the start answered.
    bool discardWhenStarted = false;
    std::shared_ptr<VoiceRecordingSession> recording;
    bool stopping = false;
    std::optional<QUuid> entryID;
};

// Where the test drive's statuses go. No method writes an Activity Log entry.
class TestDriveStatusSink {
public:
    enum class Phase { transcribing, applyingPrompt };

    virtual ~TestDriveStatusSink() = default;
    // "Recording": the level statistics start afresh and the level updates run.
    virtual void recordingStarted() = 0;
    // The recording ended, however: the level updates stop.
    virtual void recordingEnded() = 0;
    virtual void progress(Phase phase, const QString &title, const QString &detail, const QString &helperName) = 0;
    // The text went to the wizard: a success with the completion sound.
    virtual void succeeded(const QString &title, const QString &detail) = 0;
    // Nothing usable was said: a warning that dismisses itself, with the beep.
    virtual void warned(const QString &title, const QString &detail) = 0;
    // A failure: the status ends with the error (its button opens the Activity Log) and the tray
    // icon stops its animation.
    virtual void failed(const QString &title, const QString &detail) = 0;
    // A recording given up: its "Recording" status goes and the icon rests.
    virtual void cleared() = 0;
};

class TestDriveWorkflow final : public Workflow {
public:
    struct Environment {
        TestDriveStatusSink *status = nullptr;
        // The voice runs' recovery folder.
        const VoiceRecoveryStore *recoveryStore = nullptr;
        // The recorder and the inputs (the process's sound server in the application).
        VoiceAudioServices audio;
        // Whether the microphone may be used, asking where the platform asks; unset, an input
        // device must exist.
        std::function<QCoro::Task<bool>()> microphoneAccess;
        // The settings now: the helpers, the dictionary and the chosen microphone.
        std::function<const AppConfig &()> config;
        // The client of the stored key; none without a key.
        std::function<std::shared_ptr<const OpenAIClient>()> client;
        // Another voice recording or a workflow task runs.
        std::function<bool()> otherRunActive;
    };

    // The owner gives the environment once it has the services.
    TestDriveWorkflow();
    explicit TestDriveWorkflow(Environment environment);
    ~TestDriveWorkflow() override;
    void setEnvironment(Environment environment) { m_env = std::move(environment); }

    // ---- The entry points: the wizard's key press, its release, and its giving up ----
    // Opens a recording (every older kept recording is deleted first). Throws TestDriveError
    // (recordingBusy) while anything records or processes, VoiceRecordingError without the
    // microphone, and the recording's own errors.
    QCoro::Task<void> start();
    // Ends the recording and returns its text. Returns "" when nothing records; a start still
    // waiting is told to discard what it opens. Throws what failed, after showing it.
    QCoro::Task<QString> stopAndTranscribe();
    // Drops the recording (or the start still waiting) with its files, releasing the microphone.
    void discard();

    // ---- State ----
    const std::shared_ptr<VoiceRecordingSession> &recording() const;
    // The recovery entry of the stopped recording being processed.
    std::optional<QUuid> entryID() const { return m_run ? m_run->entryID : std::nullopt; }
    // A stop has taken the recording and has not returned yet.
    bool isBusy() const { return m_run && m_run->stopping; }
    // Recording, or processing what it recorded.
    bool isInProgress() const { return m_run && (m_run->recording || m_run->entryID); }
    bool isStarting() const { return m_run && m_run->starting; }
    // The owner's tests put a recording or a processed entry in place by hand; none takes it away
    // (the run ends once it holds neither).
    void setRecording(std::shared_ptr<VoiceRecordingSession> recording);
    void setEntryID(std::optional<QUuid> id);

    // Workflow
    QString workflowName() const override { return QStringLiteral("test drive"); }
    bool isActive() const override { return recording() != nullptr; }
    // The test drive is the onboarding window's to end.
    void cancel() override { }
    QSet<QUuid> inFlightHistoryEntryIDs() const override { return {}; }
    QSet<QUuid> inFlightRecordingIDs() const override;
    void markInterruptedAtQuit() override { }

private:
    using Run = TestDriveRun;

    QCoro::Task<bool> microphoneAccess() const;
    QCoro::Task<QString> process(VoiceRecoveryEntry entry);
    void deleteEntryFiles(const QUuid &id) const;
    // Shows the failure and the debug-log line; the caller throws.
    void showFailure(const QString &detail) const;

    Environment m_env;
    std::optional<Run> m_run;
    // The recordings this test drive made: one a failure kept is its own to remove at the next
    // start, unlike the kept recordings of real runs, which it never touches.
    QSet<QUuid> m_ownRecordings;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
