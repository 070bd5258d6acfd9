/*
 * Keeps the panel's basic state: show sets the mode and visibility, while hide also clears the
 * recording and running flags but leaves the mode as it was.
 */
#include "panels/AskCaptureInstructionPanelController.h"

#include "core/DebugLogger.h"

namespace quillmot {

void AskCaptureInstructionPanelController::show(AskCaptureInstructionMode mode)
{
    m_mode = mode;
    m_visible = true;
}

void AskCaptureInstructionPanelController::hide()
{
    m_visible = false;
    m_recording = false;
    m_running = false;
}

void AskCaptureInstructionPanelController::submitFromHotkey()
{
    DebugLogger::log(QStringLiteral("ask panel: submit from hotkey"));
}

void AskCaptureInstructionPanelController::addCapture()
{
    DebugLogger::log(QStringLiteral("ask panel: add capture requested"));
}

} // namespace quillmot
