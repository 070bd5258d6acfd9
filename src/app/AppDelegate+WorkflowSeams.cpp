// The user's cancel of a workflow, until its own subsystem is here: it stops the task in flight,
// which records itself as cancelled.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/StatusPanelController.h"
#include "workflows/HelperRunRules.h"

#include <QUrl>

namespace quillmot {

void AppDelegate::cancelCurrentWorkflow()
{
    if (!run.processingTask.current())
        return;
    DebugLogger::log(QStringLiteral("cancel current workflow: processing task"));
    // Errors that the cancel itself causes must read as a cancellation, not a failure.
    run.suppressWorkflowErrorUI = true;
    run.processingTask.cancel();
    run.processingTask.clear();
    std::weak_ptr<char> alive = m_alive;
    clock().schedule(std::chrono::milliseconds(900), [this, alive] {
        if (alive.lock())
            run.suppressWorkflowErrorUI = false;
    });
    refreshPanels(true);
}

} // namespace quillmot
