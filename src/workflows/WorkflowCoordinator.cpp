/*
 * Treats the registered families as one group: a question or command goes to them in registration
 * order, and the busy checks stop at the first active one. The processing task belongs to no
 * family, so the busy checks, the cancel and the quit handle it separately. Families are held as
 * plain pointers, so one must be unregistered before it is destroyed.
 */
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"

namespace quillmot {
namespace {

using namespace std::chrono_literals;

constexpr auto quietPeriodAfterCancel = 900ms;

} // namespace

WorkflowCoordinator::WorkflowCoordinator(Clock &clock)
    : m_clock(clock)
{
}

void WorkflowCoordinator::registerWorkflow(Workflow &workflow)
{
    // A family listed twice would be cancelled and marked twice.
    if (!m_workflows.contains(&workflow))
        m_workflows.append(&workflow);
}

void WorkflowCoordinator::unregisterWorkflow(Workflow &workflow)
{
    m_workflows.removeAll(&workflow);
}

bool WorkflowCoordinator::isBusy() const
{
    if (m_processing.isActive())
        return true;
    for (const Workflow *workflow : m_workflows) {
        if (workflow->isActive())
            return true;
    }
    return false;
}

bool WorkflowCoordinator::refusesStart(const QString &entryPoint) const
{
    // Tested before the families, so the log gives processingTask as the reason even when a family
    // is active too.
    if (m_processing.isActive()) {
        DebugLogger::log(QStringLiteral("workflow start refused: entry=%1 reason=processingTask").arg(entryPoint));
        return true;
    }
    for (const Workflow *workflow : m_workflows) {
        if (workflow->isActive()) {
            DebugLogger::log(
                QStringLiteral("workflow start refused: entry=%1 reason=%2").arg(entryPoint, workflow->workflowName()));
            return true;
        }
    }
    return false;
}

std::shared_ptr<CancellableTask> WorkflowCoordinator::startProcessing(
    const QString &workflowName, CancellableTask::Body body, CancellableTask::Completion onFinished)
{
    // Only the slot decides here. The families are not asked, so one that already reports itself
    // active can still start its task.
    std::shared_ptr<CancellableTask> task = m_processing.start(std::move(body), std::move(onFinished));
    if (!task)
        DebugLogger::log(QStringLiteral("processing task refused: workflow=%1 reason=anotherRunActive runId=%2")
                             .arg(workflowName)
                             .arg(m_processing.currentRunId().value_or(0)));
    return task;
}

void WorkflowCoordinator::cancelAll()
{
    // Set before any family is cancelled, so an error raised during those calls already counts as
    // the cancel's echo.
    beginQuietPeriod();
    for (Workflow *workflow : std::as_const(m_workflows))
        workflow->cancel();
    if (m_processing.current()) {
        DebugLogger::log(QStringLiteral("cancel current workflow: processing task"));
        m_processing.cancel();
        m_processing.clear();
    }
    // Each cancel has its own quiet period; a later one may end it and start its own.
    std::weak_ptr<char> alive = m_alive;
    // The callback can outlive the coordinator; the expired weak pointer then keeps it from
    // touching `this`.
    m_clock.schedule(quietPeriodAfterCancel, [this, alive] {
        if (alive.lock())
            m_quietAfterCancel = false;
    });
}

QSet<QUuid> WorkflowCoordinator::inFlightHistoryEntryIDs() const
{
    QSet<QUuid> ids;
    for (const Workflow *workflow : m_workflows)
        ids.unite(workflow->inFlightHistoryEntryIDs());
    return ids;
}

QSet<QUuid> WorkflowCoordinator::inFlightRecordingIDs() const
{
    QSet<QUuid> ids;
    for (const Workflow *workflow : m_workflows)
        ids.unite(workflow->inFlightRecordingIDs());
    return ids;
}

void WorkflowCoordinator::markInterruptedAtQuit()
{
    // Families mark their entries before the task is cancelled. Unlike cancelAll, this neither
    // clears the slot nor starts a quiet period.
    for (Workflow *workflow : std::as_const(m_workflows))
        workflow->markInterruptedAtQuit();
    m_processing.cancel();
}

} // namespace quillmot
