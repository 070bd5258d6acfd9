#pragma once

// The one place that knows every family of runs: it owns the single processing task and answers
// the questions that cut across families (is anything running, cancel everything, what is in
// flight, what to mark at quit), so that a new family registers here instead of adding a branch
// to each place that asks.

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "workflows/Workflow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

namespace quillmot {

class WorkflowCoordinator {
public:
    explicit WorkflowCoordinator(Clock &clock);
    WorkflowCoordinator(const WorkflowCoordinator &) = delete;
    WorkflowCoordinator &operator=(const WorkflowCoordinator &) = delete;

    // Families are asked in the order they were registered; each outlives the coordinator's use.
    void registerWorkflow(Workflow &workflow);
    void unregisterWorkflow(Workflow &workflow);

    // The busy rule of every entry point (press, hold countdown, double press, panels, retry):
    // the processing task or any family's recording, countdown or capture is in flight.
    bool isBusy() const;
    // Refuses a new run while busy: true (and a debug-log line naming the entry point) when the
    // caller must not start.
    bool refusesStart(const QString &entryPoint) const;

    // The single processing task. A start while a run holds it is refused (none is returned).
    TaskSlot &processingTask() { return m_processing; }
    const TaskSlot &processingTask() const { return m_processing; }
    std::shared_ptr<CancellableTask> startProcessing(
        const QString &workflowName, CancellableTask::Body body, CancellableTask::Completion onFinished = {});

    // The user's cancel of everything: every family ends what it runs, then the processing task
    // is cancelled and let go. Errors of the next 0.9 s are the cancel's echo and close quietly.
    void cancelAll();
    bool isQuietAfterCancel() const { return m_quietAfterCancel; }
    // Errors read as the echo of a cancel from now until the period ends or a run begins.
    void beginQuietPeriod() { m_quietAfterCancel = true; }
    // A new run begins: its own errors are shown again.
    void endQuietPeriod() { m_quietAfterCancel = false; }

    // What the bookkeeping leaves alone while it reconciles the Activity Log.
    QSet<QUuid> inFlightHistoryEntryIDs() const;
    QSet<QUuid> inFlightRecordingIDs() const;

    // The application quits: every family marks what it holds, then the task is cancelled.
    void markInterruptedAtQuit();

private:
    Clock &m_clock;
    QList<Workflow *> m_workflows;
    TaskSlot m_processing;
    bool m_quietAfterCancel = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // outlives no scheduled reset
};

} // namespace quillmot
