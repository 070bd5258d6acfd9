/*
 * Connects a recorder session to the host's shortcut callbacks and turns both into what the field
 * displays. A recorded combination goes to the host's onChange and, if accepted, on to setHotkey;
 * clearing takes no recording and goes straight to apply. Refusals that concern the shortcut stay
 * in the session as its issue, while others are kept in m_saveFailure. The shortcut itself is not
 * cached: each reading asks the host again.
 */
#include "AskWindowHotkeyRecorderField.h"

#include "model/HotkeyTokens.h"
#include "windows/Settings/WindowHotkeyRecorderField.h"

namespace quillmot {

AskWindowHotkeyRecorderField::AskWindowHotkeyRecorderField(
    KeyEventMonitor &monitor, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    HotkeyRecorderSession::Callbacks session;
    session.onChange = [this](const RecordedShortcut &shortcut) -> std::optional<ShortcutRecordingIssue> {
        const WindowHotkey hotkey(shortcut.key, shortcut.modifiers, true);
        const auto problem = m_callbacks.onChange ? m_callbacks.onChange(hotkey) : std::nullopt;
        // Cleared before the new answer is judged, because write tests it: a leftover failure
        // would keep an accepted shortcut from being stored.
        m_saveFailure.reset();
        if (!problem)
            return std::nullopt;
        if (problem->isShortcutIssue())
            return problem->shortcutIssue();
        // Not the combination's fault: the session ends as if accepted, the field keeps the old
        // shortcut and says why.
        m_saveFailure = problem->title();
        if (m_callbacks.beep)
            m_callbacks.beep();
        emit changed();
        return std::nullopt;
    };
    session.write = [this](const RecordedShortcut &shortcut) {
        // A failed save was reported to the session as accepted, so this check is what keeps the
        // old shortcut in place.
        if (!m_saveFailure && m_callbacks.setHotkey)
            m_callbacks.setHotkey(WindowHotkey(shortcut.key, shortcut.modifiers, true));
    };
    session.onRecorderExit = [this] {
        if (m_callbacks.onRecorderExit)
            m_callbacks.onRecorderExit();
    };
    session.beep = [this] {
        if (m_callbacks.beep)
            m_callbacks.beep();
    };
    m_session
        = std::make_unique<HotkeyRecorderSession>(monitor, std::move(session), HotkeyRecorderOptions::askField(), this);
    connect(m_session.get(), &HotkeyRecorderSession::stateChanged, this, &AskWindowHotkeyRecorderField::changed);
}

QString AskWindowHotkeyRecorderField::placeholder() const
{
    if (isRecording())
        return QStringLiteral("Press shortcut...");
    // Empty when there is a shortcut, because keyCaps supplies the content then.
    return showsClearButton() ? QString() : QStringLiteral("No hotkey");
}

QStringList AskWindowHotkeyRecorderField::keyCaps() const
{
    if (isRecording())
        return {};
    const auto text = WindowHotkeyRecorderField::displayText(current());
    return text ? hotkeyTokens(*text) : QStringList();
}

bool AskWindowHotkeyRecorderField::showsClearButton() const
{
    return WindowHotkeyRecorderField::displayText(current()).has_value();
}

QString AskWindowHotkeyRecorderField::issueText() const
{
    // A failed save takes precedence over an issue the session still holds.
    if (m_saveFailure)
        return *m_saveFailure;
    return m_session->issue() ? m_session->issue()->title() : QString();
}

void AskWindowHotkeyRecorderField::beginRecording()
{
    m_saveFailure.reset();
    m_session->begin();
}

// Sets a shortcut without recording. It is stored only if the host raises no problem, and a
// missing onChange counts as consent.
void AskWindowHotkeyRecorderField::apply(const WindowHotkey &hotkey)
{
    const auto answer = m_callbacks.onChange ? m_callbacks.onChange(hotkey) : std::nullopt;
    if (!answer && m_callbacks.setHotkey)
        m_callbacks.setHotkey(hotkey);
    m_saveFailure.reset();
    if (answer && !answer->isShortcutIssue())
        m_saveFailure = answer->title();
    // The session receives shortcut issues only; for other problems it gets none, so the new
    // message lives in one place.
    m_session->showOutcome(answer && answer->isShortcutIssue() ? answer->shortcutIssue() : std::nullopt);
    if (answer && m_callbacks.beep)
        m_callbacks.beep();
    emit changed();
}

} // namespace quillmot
