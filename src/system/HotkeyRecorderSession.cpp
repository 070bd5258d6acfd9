/*
 * Runs one shortcut field's recording, with m_isRecording as its state. begin() takes the focus
 * place where the options ask for it, enters the capture shield and adds three monitors; key-downs
 * meet in handleKeyDown(), which gets a verdict from capture() and then asks the host. A key-rule
 * refusal leaves the recording open, while an accepted combination, a host refusal, Escape, a
 * click or a collision goes through stop(), which gives everything back.
 */
#include "system/HotkeyRecorderSession.h"

#include "model/AppConfig.h"
#include "system/HotkeyCaptureShield.h"
#include "system/HotkeyRecorderFocusCoordinator.h"
#include "triggers/KeyMapper.h"

#include <QGuiApplication>
#include <QUuid>

namespace quillmot {

HotkeyRecorderSession::HotkeyRecorderSession(
    KeyEventMonitor &monitor, Callbacks callbacks, HotkeyRecorderOptions options, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_callbacks(std::move(callbacks))
    , m_options(options)
    , m_recorderID(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (m_options.oneAtATime) {
        m_focus = connect(&HotkeyRecorderFocusCoordinator::instance(),
            &HotkeyRecorderFocusCoordinator::recorderDidBegin, this, [this](const QString &id) {
                // The announcement reaches the recorder that caused it too; without this test it
                // would stop itself.
                if (id != m_recorderID)
                    stop();
            });
    }
    if (m_options.stopsOnCollision) {
        m_collisions = connect(&HotkeyCaptureShield::instance(), &HotkeyCaptureShield::hotkeyRecorderCollision, this,
            &HotkeyRecorderSession::onCollision);
    }
}

HotkeyRecorderSession::~HotkeyRecorderSession()
{
    disconnect(m_focus);
    disconnect(m_collisions);
    // A recording still open has counted itself into the capture shield, and the monitors' lambdas
    // hold this object, so both must be undone here.
    stop();
}

void HotkeyRecorderSession::applicationDidResignActive()
{
    if (m_options.endsWhenApplicationResigns)
        stop();
}

void HotkeyRecorderSession::onCollision(const HotkeyCollisionNotice &notice)
{
    if (!m_isRecording)
        return;
    const ShortcutRecordingIssue issue = ShortcutRecordingIssue::duplicateShortcut(
        notice.attemptedLabel.isEmpty() ? QStringLiteral("This shortcut") : notice.attemptedLabel, notice.owner);
    m_issue = issue;
    if (m_callbacks.onIssue)
        m_callbacks.onIssue(issue);
    if (m_options.beep == HotkeyRecorderBeep::onEveryIssue && m_callbacks.beep)
        m_callbacks.beep();
    // The issue is set before stopping, so listeners called from stop() already see it.
    stop();
    emit stateChanged();
}

void HotkeyRecorderSession::begin()
{
    if (m_isRecording)
        return;
    stop();
    m_issue.reset();
    // Announced before this recording enters the shield: another joined recorder stops inside this
    // call and counts itself out, so the depth goes 1, 0, 1.
    if (m_options.oneAtATime)
        HotkeyRecorderFocusCoordinator::instance().activate(m_recorderID);
    HotkeyCaptureShield::instance().begin();
    m_isRecording = true;
    m_localKeys = m_monitor.addLocalMonitor([this](const KeyEvent &event) {
        if (event.type == KeyEvent::Type::keyDown)
            handleKeyDown(event);
        // Nothing typed while recording may reach the window's controls.
        return true;
    });
    m_globalKeys = m_monitor.addGlobalMonitor([this](const KeyEvent &event) {
        // X11 reports the keys of our own windows to the global stream too. Those belong to the
        // local monitor, which swallows them; taken here as well, a key would count twice, and
        // an Escape that ended the recording first would then reach the window and close it.
        if (m_isRecording && event.type == KeyEvent::Type::keyDown && !QGuiApplication::focusWindow())
            handleKeyDown(event);
    });
    m_localClicks = m_monitor.addLocalMouseDownMonitor([this](const QPoint &) { stop(); });
    emit stateChanged();
}

bool HotkeyRecorderSession::handleKeyDown(const KeyEvent &event)
{
    if (!m_isRecording)
        return false;
    // Checked before the rules and whatever the modifiers are, so Escape can never be recorded as
    // a shortcut.
    if (event.keyCode == escapeKeyCode) {
        stop();
        return true;
    }
    const auto outcome = capture(event, m_options.modifierRule);
    if (const auto *issue = std::get_if<ShortcutRecordingIssue>(&outcome)) {
        refuse(*issue);
        return true;
    }
    const RecordedShortcut &shortcut = std::get<RecordedShortcut>(outcome);
    if (m_options.writesBeforeOnChange && m_callbacks.write)
        m_callbacks.write(shortcut);
    // Without an onChange callback the combination counts as accepted.
    const auto answer = m_callbacks.onChange ? m_callbacks.onChange(shortcut) : std::optional<ShortcutRecordingIssue>();
    if (!answer && !m_options.writesBeforeOnChange && m_callbacks.write)
        m_callbacks.write(shortcut);
    m_issue = answer;
    if (answer && m_callbacks.onIssue)
        m_callbacks.onIssue(*answer);
    // The host's refusal beeps only under onEveryIssue, whereas refuse() also beeps under
    // onKeyRule.
    if (answer && m_options.beep == HotkeyRecorderBeep::onEveryIssue && m_callbacks.beep)
        m_callbacks.beep();
    stop();
    // Needed besides the signal from stop(): if a callback above already ended the recording,
    // stop() stays silent and the new issue would go unannounced.
    emit stateChanged();
    return true;
}

void HotkeyRecorderSession::refuse(const ShortcutRecordingIssue &issue)
{
    // The recording goes on after this, so the user can try another combination at once.
    m_issue = issue;
    if (m_callbacks.onIssue)
        m_callbacks.onIssue(issue);
    if (m_options.beep != HotkeyRecorderBeep::never && m_callbacks.beep)
        m_callbacks.beep();
    emit stateChanged();
}

void HotkeyRecorderSession::showOutcome(const std::optional<ShortcutRecordingIssue> &issue)
{
    m_issue = issue;
    if (issue && m_callbacks.onIssue)
        m_callbacks.onIssue(*issue);
    emit stateChanged();
}

void HotkeyRecorderSession::removeMonitors()
{
    // An id of 0 means no monitor; resetting each one makes a repeated call harmless.
    for (KeyEventMonitor::MonitorId *id : { &m_localKeys, &m_localClicks, &m_globalKeys }) {
        if (*id)
            m_monitor.removeMonitor(*id);
        *id = 0;
    }
}

void HotkeyRecorderSession::stop()
{
    const bool wasRecording = m_isRecording;
    removeMonitors();
    // An idle field must leave here, or it would lower a shield depth that another recorder had
    // raised.
    if (!wasRecording)
        return;
    if (m_options.oneAtATime)
        HotkeyRecorderFocusCoordinator::instance().resign(m_recorderID);
    HotkeyCaptureShield::instance().end();
    // Cleared before listeners run, so a stop() called from one of them returns early and neither
    // end() nor onRecorderExit happens twice.
    m_isRecording = false;
    emit stateChanged();
    if (m_callbacks.onRecorderExit)
        m_callbacks.onRecorderExit();
}

std::variant<RecordedShortcut, ShortcutRecordingIssue> HotkeyRecorderSession::capture(
    const KeyEvent &event, HotkeyModifierRule rule)
{
    using Kind = ShortcutRecordingIssue::Kind;
    // The fixed order matters: it makes equal combinations compare equal however they were
    // pressed.
    QList<HotkeyModifier> modifiers;
    if (event.modifiers.testFlag(ModifierFlag::command))
        modifiers << HotkeyModifier::command;
    if (event.modifiers.testFlag(ModifierFlag::shift))
        modifiers << HotkeyModifier::shift;
    if (event.modifiers.testFlag(ModifierFlag::option))
        modifiers << HotkeyModifier::option;
    if (event.modifiers.testFlag(ModifierFlag::control))
        modifiers << HotkeyModifier::control;

    const std::optional<QString> key = KeyMapper::keyName(event.keyCode);
    // Comes before the modifier rules, so an unnamed key is reported as unsupported even when no
    // modifier is held.
    if (!key)
        return ShortcutRecordingIssue::of(Kind::unsupportedKey);
    if (rule == HotkeyModifierRule::none)
        return RecordedShortcut { key->trimmed().toLower(), modifiers };
    // Only the bare key gets through here; under the optional rule a press with modifiers still
    // meets the checks below.
    if (modifiers.isEmpty() && rule == HotkeyModifierRule::optional)
        return RecordedShortcut { key->trimmed().toLower(), modifiers };
    if (modifiers.isEmpty())
        return ShortcutRecordingIssue::of(Kind::missingModifier);
    // Exact comparison: Super+H is refused here, while Super+Shift+H goes on to the restricted
    // check.
    if (modifiers == QList { HotkeyModifier::command })
        return ShortcutRecordingIssue::of(Kind::commandOnlyNotAllowed);
    if (AppConfig::restrictedHotkeyReason(key->toLower(), modifiers))
        return ShortcutRecordingIssue::of(Kind::restrictedShortcut);
    return RecordedShortcut { key->trimmed().toLower(), modifiers };
}

} // namespace quillmot
