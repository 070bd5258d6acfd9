// Stand-ins for the Ask panel and the screen-capture workflow, which shortcuts already reach.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/AskCaptureInstructionPanelController.h"

namespace quillmot {

void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper)
{
    DebugLogger::log(QStringLiteral("ask panel open seam: helper=") + (helper ? helper->name : QStringLiteral("nil"))
        + QStringLiteral(" instruction=") + (initialInstruction ? QStringLiteral("given") : QStringLiteral("nil")));
    // Until the Ask panel exists the request is refused audibly.
    beep();
}

void AppDelegate::startCaptureWorkflow(const std::optional<QString> &initialInstruction)
{
    DebugLogger::log(QStringLiteral("capture workflow start seam: instruction=")
        + (initialInstruction ? QStringLiteral("given") : QStringLiteral("nil")));
}

void AppDelegate::hideAskCaptureInstructionPanel()
{
    if (m_askCaptureRuns->instructionRecording())
        cancelCurrentWorkflow();
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel())
        panel->hide();
}

bool AppDelegate::isCaptureRegionSelectionOnScreen() const
{
    return m_askCaptureRuns->isRegionSelectionOnScreen();
}

} // namespace quillmot
