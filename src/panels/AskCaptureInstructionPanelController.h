#pragma once

#include "panels/Ask/AskPanelTypes.h"

namespace quillmot {

// The Ask panel as the controller drives it: this keeps its visibility and mode and logs the two
// actions a shortcut can ask of it; the panel's own window builds on it.
class AskCaptureInstructionPanelController {
public:
    virtual ~AskCaptureInstructionPanelController() = default;

    virtual bool isVisible() const { return m_visible; }
    virtual AskCaptureInstructionMode mode() const { return m_mode; }
    virtual void show(AskCaptureInstructionMode mode);
    virtual void hide();
    // As the panel's submit shortcut: stops and submits a recording, submits typed text, or
    // starts voice input.
    virtual void submitFromHotkey();
    // In Ask mode: asks for a screen region to add to the instruction.
    virtual void addCapture();
    // An instruction being dictated; the clock and level start again with each recording.
    virtual bool isRecording() const { return m_recording; }
    virtual void setRecording(bool recording) { m_recording = recording; }
    // An instruction being run.
    virtual bool isRunning() const { return m_running; }
    virtual void setRunning(bool running) { m_running = running; }

protected:
    bool m_visible = false;
    bool m_recording = false;
    bool m_running = false;
    AskCaptureInstructionMode m_mode = AskCaptureInstructionMode::ask;
};

} // namespace quillmot
