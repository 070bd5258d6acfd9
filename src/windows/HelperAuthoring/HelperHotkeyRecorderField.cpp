/*
 * Records one shortcut slot of a helper, hold or press, and offers each change to the host as an
 * edited copy. beginRecording() first brings the helper into the field's mode, then starts the
 * session; the recorded shortcut comes back through the session's onChange into propose(), which
 * asks the host and hands over only an accepted copy. The helper is not cached: the field reads it
 * through current(), so setHelper must have taken effect by the time changed() makes the views
 * read again.
 */
#include "HelperHotkeyRecorderField.h"

#include "model/HotkeyTokens.h"

namespace quillmot {
namespace {

// A hold key is recorded alone, whatever the helper's source. For a press shortcut, a voice helper
// may go without modifiers, which hasHotkey() allows for as well.
HotkeyModifierRule recorderModifierRule(const Helper &helper, Helper::HotkeyMode targetMode)
{
    if (targetMode == Helper::HotkeyMode::hold)
        return HotkeyModifierRule::none;
    return helper.source == Helper::Source::voice ? HotkeyModifierRule::optional : HotkeyModifierRule::required;
}

} // namespace

HelperHotkeyRecorderField::HelperHotkeyRecorderField(
    KeyEventMonitor &monitor, Helper::HotkeyMode targetMode, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_targetMode(targetMode)
    , m_callbacks(std::move(callbacks))
{
    HotkeyRecorderSession::Callbacks session;
    session.onChange = [this](const RecordedShortcut &shortcut) {
        Helper copy = current();
        if (m_targetMode == Helper::HotkeyMode::hold) {
            copy.holdKey = shortcut.key;
        } else {
            // A press shortcut goes into the press slot and the legacy pair alike, so reading
            // either gives the same combination; a hold key leaves the legacy pair untouched.
            copy.pressKey = shortcut.key;
            copy.pressModifiers = shortcut.modifiers;
            copy.key = shortcut.key;
            copy.modifiers = shortcut.modifiers;
        }
        copy.hotkeyMode = m_targetMode;
        // The session shows a refused shortcut itself; a save that failed for another reason is
        // no fault of the combination, so the session ends as accepted and the field says why.
        const std::optional<HelperSaveProblem> problem = propose(copy, false);
        if (!problem)
            return std::optional<ShortcutRecordingIssue>();
        // propose() was told not to report, so a shortcut issue goes back to the session, and any
        // other problem has to be reported below or it would go unseen.
        if (problem->isShortcutIssue())
            return problem->shortcutIssue();
        report(problem->title());
        return std::optional<ShortcutRecordingIssue>();
    };
    session.onIssue = [this](const ShortcutRecordingIssue &issue) { report(issue.title()); };
    session.onRecorderExit = [this] {
        if (m_callbacks.onRecorderExit)
            m_callbacks.onRecorderExit();
    };
    m_session = std::make_unique<HotkeyRecorderSession>(monitor, std::move(session),
        HotkeyRecorderOptions::helperField(recorderModifierRule(current(), targetMode)), this);
    connect(m_session.get(), &HotkeyRecorderSession::stateChanged, this, &HelperHotkeyRecorderField::changed);
}

std::optional<QString> HelperHotkeyRecorderField::modeKey(const Helper &helper, Helper::HotkeyMode targetMode)
{
    if (targetMode == Helper::HotkeyMode::hold)
        return helper.holdKey;
    const std::optional<QString> &slot
        = helper.hotkeyMode == Helper::HotkeyMode::hold ? helper.holdKey : helper.pressKey;
    // The fallback tests only whether the slot is set: a slot holding an empty string is returned
    // as it is, and hasHotkey() then treats it as no shortcut.
    return slot ? slot : helper.key;
}

QList<HotkeyModifier> HelperHotkeyRecorderField::modeModifiers(const Helper &helper, Helper::HotkeyMode targetMode)
{
    if (targetMode == Helper::HotkeyMode::hold || helper.hotkeyMode == Helper::HotkeyMode::hold)
        return {};
    // Key and modifiers fall back separately: a press key K with no press modifiers but legacy
    // modifiers Super and Shift reads back as Super+Shift+K.
    return helper.pressModifiers.isEmpty() ? helper.modifiers : helper.pressModifiers;
}

bool HelperHotkeyRecorderField::hasHotkey(const Helper &helper, Helper::HotkeyMode targetMode)
{
    const std::optional<QString> key = modeKey(helper, targetMode);
    if (!key || key->isEmpty())
        return false;
    if (targetMode == Helper::HotkeyMode::hold || !modeModifiers(helper, targetMode).isEmpty())
        return true;
    // A voice helper's press shortcut may have no modifier; it is shown as the key alone.
    return helper.source == Helper::Source::voice && helper.hotkeyMode == Helper::HotkeyMode::press;
}

std::optional<QString> HelperHotkeyRecorderField::hotkeyDisplay(const Helper &helper, Helper::HotkeyMode targetMode)
{
    if (!hasHotkey(helper, targetMode))
        return std::nullopt;
    const QString key = *modeKey(helper, targetMode);
    if (targetMode == Helper::HotkeyMode::hold)
        return Helper::holdKeyTitle(key).value_or(key.toUpper());
    QStringList parts;
    for (const HotkeyModifier modifier : modeModifiers(helper, targetMode))
        parts << displayLabel(modifier);
    parts << key.toUpper();
    return parts.join(QLatin1Char('+'));
}

Helper HelperHotkeyRecorderField::withoutShortcuts(Helper helper, Helper::HotkeyMode mode)
{
    helper.holdKey.reset();
    helper.pressKey.reset();
    helper.pressModifiers.clear();
    helper.key.reset();
    helper.modifiers.clear();
    helper.hotkeyMode = mode;
    return helper;
}

QString HelperHotkeyRecorderField::placeholder() const
{
    if (isRecording())
        return QStringLiteral("Press shortcut...");
    return hasHotkey() ? QString() : QStringLiteral("No hotkey");
}

QStringList HelperHotkeyRecorderField::keyCaps() const
{
    if (isRecording())
        return {};
    const auto text = hotkeyDisplay(current(), m_targetMode);
    return text ? hotkeyTokens(*text) : QStringList();
}

void HelperHotkeyRecorderField::beginRecording()
{
    if (isRecording())
        return;
    // Comes before the session is touched, so a refused switch leaves it as it was.
    if (!activateTargetModeIfNeeded())
        return;
    m_session->stop();
    report(std::nullopt);
    // The helper's source may have changed since construction, and with it whether a modifier is
    // required.
    m_session->setModifierRule(recorderModifierRule(current(), m_targetMode));
    m_session->begin();
}

bool HelperHotkeyRecorderField::activateTargetModeIfNeeded()
{
    const Helper helper = current();
    if (helper.hotkeyMode == m_targetMode)
        return true;
    if (m_callbacks.switchMode)
        return m_callbacks.switchMode(m_targetMode);
    // propose() returns a problem on refusal, so no value means the switch was accepted.
    return !propose(withoutShortcuts(helper, m_targetMode));
}

void HelperHotkeyRecorderField::clearHotkey()
{
    Helper copy = current();
    if (m_targetMode == Helper::HotkeyMode::hold) {
        copy.holdKey.reset();
    } else {
        copy.pressKey.reset();
        copy.pressModifiers.clear();
    }
    // Compared before hotkeyMode is overwritten below. With its slot emptied, a press field would
    // fall back to the legacy pair and go on showing the old shortcut, so that pair goes too when
    // the helper is already in this mode.
    if (copy.hotkeyMode == m_targetMode) {
        copy.key.reset();
        copy.modifiers.clear();
    }
    copy.hotkeyMode = m_targetMode;
    propose(copy);
}

std::optional<HelperSaveProblem> HelperHotkeyRecorderField::propose(const Helper &copy, bool reportsRefusal)
{
    // Without a host callback a copy counts as accepted.
    const auto answer = m_callbacks.onChange ? m_callbacks.onChange(copy) : std::nullopt;
    if (answer) {
        if (reportsRefusal)
            report(answer->title());
        return answer;
    }
    // The helper is replaced before changed() is emitted, because the properties read it afresh
    // through current().
    if (m_callbacks.setHelper)
        m_callbacks.setHelper(copy);
    report(std::nullopt);
    emit changed();
    return std::nullopt;
}

void HelperHotkeyRecorderField::report(const std::optional<QString> &message)
{
    if (m_callbacks.onIssue)
        m_callbacks.onIssue(message);
}

} // namespace quillmot
