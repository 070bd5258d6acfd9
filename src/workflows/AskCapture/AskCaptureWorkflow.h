#pragma once

// The Ask panel and the screen capture as one family of runs. A capture holds the entry points
// from the moment it is asked for until its image has gone with an instruction: while it starts,
// while its region overlay shows, and while a captured image waits. The user's cancel takes the
// overlay down and drops the image; the panel itself stays open. At quit the runs' Activity Log
// entries are marked interrupted, and an Ask run that had written none yet leaves one made from
// its snapshot, so that the selection it was given is not lost.

#include "core/Clock.h"
#include "triggers/ClipboardImage.h"
#include "workflows/Workflow.h"
#include "workflows/WorkflowTypes.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AskCaptureInstructionPanelController;
class CaptureRegionController;
class HistorySink;
class VoiceRecordingSession;
class WorkflowCoordinator;

class AskCaptureWorkflow final : public Workflow {
public:
    struct Environment {
        Clock *clock = nullptr;
        // Asked at quit whether any family still holds an entry of its own.
        WorkflowCoordinator *coordinator = nullptr;
        HistorySink *history = nullptr;
    };
    struct Callbacks {
        // The user cancelled: the Ask panel (a panel, which this layer does not drive) stops
        // showing a recording or a run in progress.
        std::function<void()> cancelled;
        // A cancelled instruction is never retried: the files its recording left go.
        std::function<void(const QUuid &recoveryEntryID)> dropInstructionRecording;
    };

    AskCaptureWorkflow(Environment environment, Callbacks callbacks);
    ~AskCaptureWorkflow() override;

    // ---- The screen capture ----
    // A capture was asked for and its overlay is not up yet.
    bool isCaptureStartPending() const { return m_capture.startPending; }
    void setCaptureStartPending(bool pending) { m_capture.startPending = pending; }
    // The region overlay's controller, held only while the overlay shows.
    const std::shared_ptr<CaptureRegionController> &captureRegionController() const
    {
        return m_capture.regionController;
    }
    void setCaptureRegionController(std::shared_ptr<CaptureRegionController> controller)
    {
        m_capture.regionController = std::move(controller);
    }
    bool isRegionSelectionOnScreen() const { return m_capture.regionController != nullptr; }
    // The key that asked for the capture may still be repeating when the overlay comes up; until
    // `until` its Escape does not cancel the fresh overlay.
    void suppressCaptureEscapeUntil(const QDateTime &until) { m_capture.escapeSuppressionUntil = until; }
    void clearCaptureEscapeSuppression() { m_capture.escapeSuppressionUntil.reset(); }
    bool isCaptureEscapeSuppressed() const;
    // A captured image, and the region it was taken from, waiting for its instruction.
    const std::optional<ClipboardImage> &pendingCaptureImage() const { return m_capture.pendingImage; }
    void setPendingCaptureImage(std::optional<ClipboardImage> image) { m_capture.pendingImage = std::move(image); }
    const std::optional<QRectF> &pendingCaptureRegion() const { return m_capture.pendingRegion; }
    void setPendingCaptureRegion(std::optional<QRectF> region) { m_capture.pendingRegion = region; }
    // The application quits: the capture goes without a word to the overlay (dropping its
    // controller takes the overlay down, no callback runs).
    void dropCapture() { m_capture = {}; }

    // ---- The Ask panel ----
    const std::shared_ptr<AskCaptureInstructionPanelController> &instructionPanel() const { return m_instructionPanel; }
    void setInstructionPanel(std::shared_ptr<AskCaptureInstructionPanelController> panel)
    {
        m_instructionPanel = std::move(panel);
    }
    // The action the open panel runs (none: the built-in Ask action).
    const std::optional<AskPanelContext> &activePanelContext() const { return m_activePanelContext; }
    void setActivePanelContext(std::optional<AskPanelContext> context) { m_activePanelContext = std::move(context); }
    // The selection in front when the panel opened; an Ask run without a text of its own works on
    // it, and may paste into the window of ours it was read in.
    const QString &frozenSelection() const { return m_frozenSelection; }
    const std::optional<quint64> &frozenSelectionWindow() const { return m_frozenSelectionWindow; }
    void setFrozenSelection(QString text, std::optional<quint64> ownWindow = std::nullopt)
    {
        m_frozenSelection = std::move(text);
        m_frozenSelectionWindow = ownWindow;
    }

    // ---- An instruction dictated into the Ask panel ----
    // The recording while it runs, and the recovery entry it left once stopped.
    const std::shared_ptr<VoiceRecordingSession> &instructionRecording() const { return m_instructionRecording; }
    void setInstructionRecording(std::shared_ptr<VoiceRecordingSession> recording)
    {
        m_instructionRecording = std::move(recording);
    }
    const std::optional<QUuid> &instructionRecordingEntryID() const { return m_instructionRecordingEntryID; }
    void setInstructionRecordingEntryID(std::optional<QUuid> id) { m_instructionRecordingEntryID = id; }

    // ---- The runs in flight ----
    // What an Ask run was given, kept up to date while it runs, for the quit.
    const std::optional<InterruptedWorkflowSnapshot> &interruptedWorkflowSnapshot() const
    {
        return m_interruptedSnapshot;
    }
    void setInterruptedWorkflowSnapshot(std::optional<InterruptedWorkflowSnapshot> snapshot)
    {
        m_interruptedSnapshot = std::move(snapshot);
    }
    // Takes the snapshot and writes it as an interrupted entry, unless a run of any family has an
    // entry of its own (that entry is marked instead) or its input is only white space.
    void persistInterruptedWorkflowSnapshotIfNeeded();
    // The Activity Log entries of the Ask run and of the capture run in flight.
    const std::optional<QUuid> &activeHistoryEntryID() const { return m_activeHistoryEntryID; }
    void setActiveHistoryEntryID(std::optional<QUuid> id) { m_activeHistoryEntryID = id; }
    const std::optional<QUuid> &activeCaptureHistoryEntryID() const { return m_activeCaptureHistoryEntryID; }
    void setActiveCaptureHistoryEntryID(std::optional<QUuid> id) { m_activeCaptureHistoryEntryID = id; }

    // Workflow
    QString workflowName() const override { return QStringLiteral("ask and capture"); }
    bool isActive() const override;
    void cancel() override;
    QSet<QUuid> inFlightHistoryEntryIDs() const override;
    QSet<QUuid> inFlightRecordingIDs() const override;
    // The snapshot first: it is kept only when no run has an entry of its own to mark.
    void markInterruptedAtQuit() override;

private:
    // Everything of a capture in progress; the cancel and the quit drop it whole.
    struct Capture {
        bool startPending = false;
        std::shared_ptr<CaptureRegionController> regionController;
        std::optional<QDateTime> escapeSuppressionUntil;
        std::optional<ClipboardImage> pendingImage;
        std::optional<QRectF> pendingRegion;
    };

    void markInterrupted(std::optional<QUuid> &id);

    Environment m_env;
    Callbacks m_callbacks;
    Capture m_capture;
    std::shared_ptr<AskCaptureInstructionPanelController> m_instructionPanel;
    std::optional<AskPanelContext> m_activePanelContext;
    QString m_frozenSelection;
    std::optional<quint64> m_frozenSelectionWindow;
    std::shared_ptr<VoiceRecordingSession> m_instructionRecording;
    std::optional<QUuid> m_instructionRecordingEntryID;
    std::optional<InterruptedWorkflowSnapshot> m_interruptedSnapshot;
    std::optional<QUuid> m_activeHistoryEntryID;
    std::optional<QUuid> m_activeCaptureHistoryEntryID;
};

} // namespace quillmot
