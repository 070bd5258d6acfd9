#pragma once

#include "model/RuntimeInputMode.h"
#include "panels/Ask/AskPanelTypes.h"
#include "platform/KeyEventMonitor.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmot {

// The Ask panel's rules: what may be submitted and what a submit does, how dictated text joins
// the typed instruction, the recording clock, the selected-text hint, the labels and enabled
// states of the controls, the panel's keys and what an image drop carries. The prompt and the
// artefact lists are the Ask run's and live with it (workflows/AskCapture/AskCaptureRules.h).
namespace AskPanelRules {

// ---- The instruction ----

// Neither running nor recording, and the instruction is not blank.
bool canSubmit(const QString &instruction, bool isRunning, bool isRecording);

// What pressing Send (or Return in keyboard input) does with the typed instruction.
struct SubmitDecision {
    enum class Kind {
        ignore, // running, recording, or a voice start is on its way
        beep, // nothing but blanks to send
        submit, // `instruction` (trimmed) goes out
    };
    Kind kind = Kind::ignore;
    QString instruction;
    friend bool operator==(const SubmitDecision &, const SubmitDecision &) = default;
};
SubmitDecision submitDecision(const QString &instruction, bool isRunning, bool isRecording, bool voiceStartPending);

// What the submit shortcut and Return/Enter do in the panel's current state.
enum class SubmitKeyAction { submitRecording, submit, startVoice, nothing };
SubmitKeyAction submitKeyAction(bool isRecording, RuntimeInputMode inputMode, bool isRunning, bool voiceStartPending);

// Dictated text added to the instruction: both trimmed, joined by a blank line ("\n\n"); the
// dictated text alone when the instruction is blank. None when the dictated text is blank (the
// instruction stays as it is).
std::optional<QString> appendedInstruction(const QString &current, const QString &dictated);

// ---- What the view shows ----

// Whole seconds of recording as "m:ss" ("0:59", "10:00"); a negative time reads "0:00".
QString recordingClock(double elapsedSeconds);
// The clock with the fixed limit beside it: "0:59 / 5:00".
QString recordingClockLine(double elapsedSeconds);

// The trimmed selection for the indicator's hover text, at most `maxLength` characters (longer
// ones keep maxLength - 1 and end in "…"); a fixed sentence when the selection is blank.
QString selectedTextFoundHint(const QString &preview, int maxLength = 80);
// The indicator's hover text in any state.
QString selectedTextHint(const AskSelectedTextState &state, const QString &preview);

// The full layout's submit button.
QString submitLabel(bool isRunning, bool isRecording);
bool submitEnabled(const QString &instruction, bool isRunning, bool isRecording);
// The compact voice bar's Send button.
QString compactSendLabel(bool isRunning);
bool compactSendEnabled(bool isRunning, bool isRecording);

// The compact voice bar shows only for an Ask in voice input.
bool showsCompactLayout(bool isCompactView, AskCaptureInstructionMode mode, RuntimeInputMode inputMode);
bool compactToggleEnabled(bool isRunning, RuntimeInputMode inputMode, bool hasCapturePreview);

// ---- Keys ----

// What a key pressed in the visible panel does. The panel's own keys use Ctrl, as in-window keys
// do on this desktop (Super belongs to the window manager): Ctrl+K switches the input mode,
// Ctrl+M switches to voice input, Return or keypad Enter (bare or with Ctrl) acts as the submit
// shortcut, Escape closes the full panel. Every key the table does not take reaches the panel's
// views; Ctrl+K must be taken before the text field, which would delete to the end of the line.
enum class KeyAction { passOn, close, submit, toggleInputMode, switchToVoiceInput };
KeyAction keyAction(const KeyEvent &event, bool isCompactView);

// ---- Image drop ----

// The local file a drop on the Add File button carries: the first `file:` URL among `urls`, else
// among the lines of `text` (blank lines and "#" comments skipped, each line trimmed). URLs of
// other hosts or schemes are never taken. The file's type and size are checked when it loads.
std::optional<QString> droppedImageFilePath(const QList<QUrl> &urls, const QString &text);

} // namespace AskPanelRules

} // namespace quillmot
