/*
 * Lets a test play a workflow by writing its state straight into public fields, which the
 * overrides hand back as they stand. Construction registers it and destruction unregisters it, so
 * the coordinator must outlive it.
 */
#pragma once

// A family of runs whose answers a test sets, registered with a coordinator for the test's scope.

#include "workflows/Workflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <functional>

namespace quillmot::test {

class FakeWorkflow final : public Workflow {
public:
    FakeWorkflow(WorkflowCoordinator &coordinator, QString name = QStringLiteral("fake"))
        : m_coordinator(coordinator)
        , m_name(std::move(name))
    {
        m_coordinator.registerWorkflow(*this);
    }
    ~FakeWorkflow() override { m_coordinator.unregisterWorkflow(*this); }

    bool active = false;
    QSet<QUuid> historyEntryIDs;
    QSet<QUuid> recordingIDs;
    int cancels = 0;
    std::function<void()> onMarkInterruptedAtQuit;
    int quitMarks = 0;

    QString workflowName() const override { return m_name; }
    bool isActive() const override { return active; }
    void cancel() override
    {
        // Counts each call, even when nothing was active; the two ID sets stay as the test left
        // them.
        ++cancels;
        active = false;
    }
    QSet<QUuid> inFlightHistoryEntryIDs() const override { return historyEntryIDs; }
    QSet<QUuid> inFlightRecordingIDs() const override { return recordingIDs; }
    void markInterruptedAtQuit() override
    {
        // Counted before the hook runs, so the hook already sees the new value; `active` is not
        // changed here.
        ++quitMarks;
        if (onMarkInterruptedAtQuit)
            onMarkInterruptedAtQuit();
    }

private:
    WorkflowCoordinator &m_coordinator;
    QString m_name;
};

} // namespace quillmot::test
