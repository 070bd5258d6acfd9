/*
 * Connects a recorder session to its host and words the shortcut for the field. No copy of the
 * shortcut is kept: caps and placeholder are worked out from the host's current value on each
 * read. A recorded shortcut goes from the session through onChange to the host, whose answer
 * returns the same way; clearing uses the same callback but starts here.
 */
#include "windows/Settings/WindowHotkeyRecorderField.h"

#include "model/HotkeyTokens.h"

namespace quillmot {

WindowHotkeyRecorderField::WindowHotkeyRecorderField(KeyEventMonitor &monitor, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    HotkeyRecorderSession::Callbacks session;
    // Calling an empty std::function throws, so each wrapper tests the host's callback first.
    // Without onChange the answer is no issue.
    session.onChange = [this](const RecordedShortcut &shortcut) -> std::optional<ShortcutRecordingIssue> {
        const WindowHotkey hotkey(shortcut.key, shortcut.modifiers, true);
        return m_callbacks.onChange ? m_callbacks.onChange(hotkey) : std::nullopt;
    };
    session.onIssue = [this](const ShortcutRecordingIssue &issue) {
        if (m_callbacks.onIssue)
            m_callbacks.onIssue(issue);
    };
    session.onRecorderExit = [this] {
        if (m_callbacks.onRecorderExit)
            m_callbacks.onRecorderExit();
    };
    session.beep = [this] {
        if (m_callbacks.beep)
            m_callbacks.beep();
    };
    m_session = std::make_unique<HotkeyRecorderSession>(
        monitor, std::move(session), HotkeyRecorderOptions::settingsField(), this);
    connect(m_session.get(), &HotkeyRecorderSession::stateChanged, this, &WindowHotkeyRecorderField::changed);
}

std::optional<QString> WindowHotkeyRecorderField::displayText(const WindowHotkey &hotkey)
{
    // The placeholder, the caps and the clear button all rest on this test, so a disabled shortcut
    // that still has its key reads "No hotkey".
    if (!hotkey.enabled || !hotkey.key || hotkey.modifiers.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const HotkeyModifier modifier : hotkey.modifiers)
        parts << displayLabel(modifier);
    parts << hotkey.key->toUpper();
    return parts.join(QLatin1Char('+'));
}

QString WindowHotkeyRecorderField::placeholder() const
{
    if (isRecording())
        return QStringLiteral("Press shortcut...");
    return displayText(current()) ? QString() : QStringLiteral("No hotkey");
}

QStringList WindowHotkeyRecorderField::keyCaps() const
{
    if (isRecording())
        return {};
    const auto text = displayText(current());
    return text ? hotkeyTokens(*text) : QStringList();
}

void WindowHotkeyRecorderField::clearHotkey()
{
    // The earlier outcome is withdrawn before the host is asked, then its answer takes that place.
    m_session->showOutcome(std::nullopt);
    const auto answer = m_callbacks.onChange ? m_callbacks.onChange(WindowHotkey()) : std::nullopt;
    m_session->showOutcome(answer);
}

} // namespace quillmot
