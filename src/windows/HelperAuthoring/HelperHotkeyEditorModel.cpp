/*
 * Keeps a working copy of the helper that changes only through setHelper, after the host accepted
 * a proposed copy or supplied its own. Mode switches and hold-key choices pass through offer,
 * while the recorder reaches the host and the helper through callbacks set up in the constructor.
 * Results end in showIssue, which replaces the message, restarts its timer and copies it to the
 * host's slot.
 */
#include "HelperHotkeyEditorModel.h"

namespace quillmot {

HelperHotkeyEditorModel::HelperHotkeyEditorModel(
    KeyEventMonitor &monitor, Clock &clock, Helper helper, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_helper(std::move(helper))
    , m_callbacks(std::move(callbacks))
{
    HelperHotkeyRecorderField::Callbacks field;
    field.helper = [this] { return m_helper; };
    field.setHelper = [this](const Helper &accepted) { setHelper(accepted); };
    // With no host callback, each copy counts as accepted; offer follows the same rule.
    field.onChange
        = [this](const Helper &copy) { return m_callbacks.onChange ? m_callbacks.onChange(copy) : std::nullopt; };
    field.onIssue = [this](const std::optional<QString> &message) { showIssue(message); };
    field.switchMode = [this](Helper::HotkeyMode mode) { return switchHotkeyMode(mode); };
    field.onRecorderExit = [this] {
        if (m_callbacks.onRecorderExit)
            m_callbacks.onRecorderExit();
    };
    m_recorder = new HelperHotkeyRecorderField(monitor, Helper::HotkeyMode::press, std::move(field), this);
}

HelperHotkeyEditorModel::~HelperHotkeyEditorModel()
{
    // The timer's callback captures this model, so a pending one must not outlive it.
    cancelDismissal();
}

void HelperHotkeyEditorModel::setHelper(const Helper &helper)
{
    // Stops the echo when the host sends back the copy it has just accepted.
    if (helper == m_helper)
        return;
    // Must run before the assignment: follow compares the old mode with the new one, and
    // afterwards both would be the same.
    m_modes.follow(m_helper, helper);
    m_helper = helper;
    emit changed();
    // The recorder reads the helper through a callback and would not notice the change without its
    // own signal.
    emit m_recorder->changed();
}

void HelperHotkeyEditorModel::setHoldKeysAvailable(bool available)
{
    if (available == m_holdKeysAvailable)
        return;
    m_holdKeysAvailable = available;
    emit changed();
}

QString HelperHotkeyEditorModel::pressTitle() const
{
    return helperHotkeyUsesTalkLabels(m_helper) ? QStringLiteral("Press to talk") : QStringLiteral("Press");
}

QString HelperHotkeyEditorModel::holdTitle() const
{
    return helperHotkeyUsesTalkLabels(m_helper) ? QStringLiteral("Hold to talk") : QStringLiteral("Hold");
}

QStringList HelperHotkeyEditorModel::holdMenuTitles() const
{
    QStringList titles;
    for (const HelperHoldHotkeyOption &option : helperHoldMenuOptions(m_helper))
        titles << option.title;
    return titles;
}

HelperHotkeyStatus HelperHotkeyEditorModel::status() const
{
    std::optional<QString> shown = m_issueText;
    if (!shown && m_callbacks.issueBinding)
        shown = m_callbacks.issueBinding();
    return helperHotkeyStatus(m_helper, m_holdKeysAvailable, shown);
}

bool HelperHotkeyEditorModel::switchHotkeyMode(Helper::HotkeyMode mode)
{
    if (m_helper.hotkeyMode == mode)
        return true;
    // Two candidates: the target mode without shortcuts, and the same mode with the shortcut it
    // had when last left. The fuller one is offered first.
    const Helper bare = HelperHotkeyRecorderField::withoutShortcuts(m_helper, mode);
    const Helper returning = m_modes.switched(m_helper, mode);
    const std::optional<HelperSaveProblem> refused = offer(returning);
    // When both candidates are equal, a second offer would only repeat the refused one.
    if (!refused || returning == bare) {
        showIssue(refused ? std::optional(refused->title()) : std::nullopt);
        return !refused;
    }
    // The shortcut kept for that mode may have been taken meanwhile: the mode still changes, and
    // the message says why the shortcut did not come back.
    const std::optional<HelperSaveProblem> bareRefused = offer(bare);
    showIssue(bareRefused ? bareRefused->title() : refused->title());
    // True can come with a message on show: the mode changed, but its old shortcut was refused.
    return !bareRefused;
}

void HelperHotkeyEditorModel::openHoldMenu()
{
    switchHotkeyMode(Helper::HotkeyMode::hold);
}

void HelperHotkeyEditorModel::chooseHoldOption(int index)
{
    // The index counts in the list for the helper's present state. In hold mode with right_option
    // current, index 1 is right_command; outside hold mode it is right_option.
    const QList<HelperHoldHotkeyOption> options = helperHoldMenuOptions(m_helper);
    if (index < 0 || index >= options.size())
        return;
    propose(helperChoosingHoldOption(m_helper, options[index]));
}

std::optional<HelperSaveProblem> HelperHotkeyEditorModel::offer(const Helper &copy)
{
    std::optional<HelperSaveProblem> answer = m_callbacks.onChange ? m_callbacks.onChange(copy) : std::nullopt;
    if (!answer)
        setHelper(copy);
    return answer;
}

void HelperHotkeyEditorModel::propose(const Helper &copy)
{
    const std::optional<HelperSaveProblem> answer = offer(copy);
    showIssue(answer ? std::optional(answer->title()) : std::nullopt);
}

void HelperHotkeyEditorModel::cancelDismissal()
{
    if (m_dismissal)
        m_clock.cancel(m_dismissal);
    m_dismissal = 0;
}

void HelperHotkeyEditorModel::showIssue(const std::optional<QString> &message)
{
    // The old timer goes first, so a repeated message gets its full time: shown at 0 and again at
    // 2000 ms, it clears at 5000.
    cancelDismissal();
    const bool wasShown = m_issueText.has_value();
    m_issueText = message;
    if (m_callbacks.setIssueBinding)
        m_callbacks.setIssueBinding(message);
    if (message) {
        if (m_callbacks.beep)
            m_callbacks.beep();
        m_dismissal = m_clock.schedule(issueDisplayTime, [this, shown = *message] {
            m_dismissal = 0;
            // Only the message this timer was started for; a newer one keeps its own time.
            if (m_issueText == shown)
                showIssue(std::nullopt);
        });
    }
    // With a shared slot, clearing signals even if no own message was shown, since status also
    // reads the host's message and that was just overwritten.
    if (message || wasShown || m_callbacks.setIssueBinding)
        emit changed();
}

} // namespace quillmot
