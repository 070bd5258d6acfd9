// Operations the helper runs call whose own subsystems are not here yet: voice recording and the
// cancel of a workflow. Each does the least that keeps the user informed and the record truthful.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/StatusPanelController.h"
#include "workflows/HelperRunRules.h"

#include <QUrl>

namespace quillmot {

void AppDelegate::beginVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<QString> &promptContext)
{
    DebugLogger::log(QStringLiteral("voice recording requested: helper=%1, trigger=%2, prompt=%3")
                         .arg(helper.name, toString(trigger), promptContext ? QStringLiteral("yes") : QStringLiteral("no")));
}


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
