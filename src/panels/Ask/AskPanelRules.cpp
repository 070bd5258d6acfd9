/*
 * Stateless rules: callers pass in the panel's current state and get back a decision, a label, an
 * enabled flag or a path. Keys map to actions in keyAction; submitKeyAction then names what a
 * submit means in a given state, and submitDecision checks the typed text itself. The only thing
 * kept between calls is one compiled pattern for splitting dropped text. Results that may be
 * absent come back as an empty optional, distinct from an empty string.
 */
#include "panels/Ask/AskPanelRules.h"

#include "triggers/KeyMapper.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillmot::AskPanelRules {
namespace {

// The virtual key codes of the panel's keys.
constexpr quint16 askPanelReturnKeyCode = 36;
constexpr quint16 askPanelKeypadEnterKeyCode = 76;
constexpr quint16 askPanelKKeyCode = 40;
constexpr quint16 askPanelMKeyCode = 46;

// Ctrl, Alt and Super: the keys that make a letter a panel shortcut rather than typing.
constexpr ModifierFlags askPanelChordModifiers()
{
    return ModifierFlags(ModifierFlag::control) | ModifierFlag::option | ModifierFlag::command;
}

std::optional<QString> askPanelLocalFilePath(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A file URL naming another machine is not a file here.
    QUrl local = url;
    if (local.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        local.setHost(QString());
    else if (!local.host().isEmpty())
        return std::nullopt;
    const QString path = local.toLocalFile();
    // Only absolute paths pass; file:a.png names a relative one and is refused, as is an empty
    // path.
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

} // namespace

bool canSubmit(const QString &instruction, bool isRunning, bool isRecording)
{
    return !isRunning && !isRecording && !instruction.trimmed().isEmpty();
}

SubmitDecision submitDecision(const QString &instruction, bool isRunning, bool isRecording, bool voiceStartPending)
{
    // State is checked before the text, so a blank instruction during a run is ignored silently
    // and beeps only when the panel is idle.
    if (isRunning || isRecording || voiceStartPending)
        return { SubmitDecision::Kind::ignore, {} };
    const QString trimmed = instruction.trimmed();
    if (trimmed.isEmpty())
        return { SubmitDecision::Kind::beep, {} };
    return { SubmitDecision::Kind::submit, trimmed };
}

SubmitKeyAction submitKeyAction(bool isRecording, RuntimeInputMode inputMode, bool isRunning, bool voiceStartPending)
{
    // The order matters: a recording wins over the input mode and over a run in progress. Keyboard
    // input then answers submit even while running, which submitDecision turns into ignore.
    if (isRecording)
        return SubmitKeyAction::submitRecording;
    if (inputMode == RuntimeInputMode::keyboard)
        return SubmitKeyAction::submit;
    if (!isRunning && !voiceStartPending)
        return SubmitKeyAction::startVoice;
    return SubmitKeyAction::nothing;
}

std::optional<QString> appendedInstruction(const QString &current, const QString &dictated)
{
    const QString addition = dictated.trimmed();
    if (addition.isEmpty())
        return std::nullopt;
    const QString base = current.trimmed();
    if (base.isEmpty())
        return addition;
    // Both sides are already trimmed, so "Fix this " and " now" join with exactly one blank line
    // between them.
    return base + QStringLiteral("\n\n") + addition;
}

QString recordingClock(double elapsedSeconds)
{
    // NaN and negative times read as nothing recorded yet.
    const double whole = std::floor(elapsedSeconds);
    // NaN fails the comparison and gives 0. The cap keeps the cast within qint64 for huge or
    // infinite times.
    const qint64 seconds = whole > 0 ? static_cast<qint64>(std::min(whole, 1e12)) : 0;
    // Minutes are not carried into hours: 65.9 gives "1:05" and 3600 gives "60:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString recordingClockLine(double elapsedSeconds)
{
    return recordingClock(elapsedSeconds) + QStringLiteral(" / 5:00");
}

QString selectedTextFoundHint(const QString &preview, int maxLength)
{
    const QString trimmed = preview.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Selected text will be used as context");
    // Characters as the user sees them: an emoji or a letter with its accent counts once.
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    // Each entry is the offset just past one visible character, so ends.at(n - 1) is where the
    // first n characters stop. The loop ends when no boundary is left and -1 comes back.
    while (graphemes.toNextBoundary() > 0)
        ends.append(graphemes.position());
    if (ends.size() <= maxLength)
        return trimmed;
    // With a limit of 80 and 81 characters, 79 are kept, cut at ends.at(78), and the ellipsis
    // makes 80. A limit of 1 or less leaves the ellipsis alone.
    const qsizetype kept = std::max(maxLength - 1, 0);
    return trimmed.left(kept > 0 ? ends.at(kept - 1) : 0) + QStringLiteral("…");
}

QString selectedTextHint(const AskSelectedTextState &state, const QString &preview)
{
    if (state.isFound())
        return selectedTextFoundHint(preview);
    return QStringLiteral("Select text before running the helper to include it as context");
}

QString submitLabel(bool isRunning, bool isRecording)
{
    if (isRunning)
        return isRecording ? QStringLiteral("Sending") : QStringLiteral("Running");
    return QStringLiteral("Send");
}

bool submitEnabled(const QString &instruction, bool isRunning, bool isRecording)
{
    // A recording can be sent without typed text, so the instruction is not looked at here;
    // canSubmit would refuse while recording.
    if (isRecording)
        return !isRunning;
    return canSubmit(instruction, isRunning, isRecording);
}

QString compactSendLabel(bool isRunning)
{
    return isRunning ? QStringLiteral("Sending") : QStringLiteral("Send");
}

bool compactSendEnabled(bool isRunning, bool isRecording)
{
    return !isRunning && isRecording;
}

bool showsCompactLayout(bool isCompactView, AskCaptureInstructionMode mode, RuntimeInputMode inputMode)
{
    return isCompactView && mode == AskCaptureInstructionMode::ask && inputMode == RuntimeInputMode::voice;
}

bool compactToggleEnabled(bool isRunning, RuntimeInputMode inputMode, bool hasCapturePreview)
{
    return !isRunning && inputMode == RuntimeInputMode::voice && !hasCapturePreview;
}

KeyAction keyAction(const KeyEvent &event, bool isCompactView)
{
    if (event.type != KeyEvent::Type::keyDown)
        return KeyAction::passOn;
    // Shift and function are masked out, so Ctrl+Shift+K still counts as Ctrl+K, while Ctrl+Alt+K
    // fails the exact comparison below and passes on.
    const ModifierFlags chord = event.modifiers & askPanelChordModifiers();
    switch (event.keyCode) {
    case escapeKeyCode:
        // The compact bar leaves Escape to the application (it stops a dictation there).
        return isCompactView ? KeyAction::passOn : KeyAction::close;
    case askPanelReturnKeyCode:
    case askPanelKeypadEnterKeyCode:
        // Shift+Return is a line break in the instruction.
        if (event.modifiers & ModifierFlag::shift)
            return KeyAction::passOn;
        // Bare Return submits, and so does any combination holding Ctrl, even Ctrl+Alt+Return.
        // Alt, Super or function without Ctrl passes on.
        if (!(event.modifiers & (askPanelChordModifiers() | ModifierFlag::function))
            || (event.modifiers & ModifierFlag::control))
            return KeyAction::submit;
        return KeyAction::passOn;
    case askPanelKKeyCode:
        return chord == ModifierFlag::control ? KeyAction::toggleInputMode : KeyAction::passOn;
    case askPanelMKeyCode:
        return chord == ModifierFlag::control ? KeyAction::switchToVoiceInput : KeyAction::passOn;
    default:
        return KeyAction::passOn;
    }
}

std::optional<QString> droppedImageFilePath(const QList<QUrl> &urls, const QString &text)
{
    for (const QUrl &url : urls) {
        if (const auto path = askPanelLocalFilePath(url))
            return path;
    }
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    for (const QString &rawLine : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A plain path such as /tmp/a.png has no scheme and is skipped; the search goes on with
        // the next line.
        if (const auto path = askPanelLocalFilePath(QUrl(line, QUrl::StrictMode)))
            return path;
    }
    return std::nullopt;
}

} // namespace quillmot::AskPanelRules
