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
    field.onChange
        = [this](const Helper &copy) { return m_callbacks.onChange ? m_callbacks.onChange(copy) : std::nullopt; };
    field.onIssue = [this](const std::optional<QString> &message) { showIssue(message); };
    field.onRecorderExit = [this] {
        if (m_callbacks.onRecorderExit)
            m_callbacks.onRecorderExit();
    };
    m_recorder = new HelperHotkeyRecorderField(monitor, Helper::HotkeyMode::press, std::move(field), this);
}

HelperHotkeyEditorModel::~HelperHotkeyEditorModel()
{
    cancelDismissal();
}

void HelperHotkeyEditorModel::setHelper(const Helper &helper)
{
    if (helper == m_helper)
        return;
    m_helper = helper;
    emit changed();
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

void HelperHotkeyEditorModel::switchHotkeyMode(Helper::HotkeyMode mode)
{
    if (m_helper.hotkeyMode == mode)
        return;
    propose(HelperHotkeyRecorderField::withoutShortcuts(m_helper, mode));
}

void HelperHotkeyEditorModel::openHoldMenu()
{
    if (isHoldMode())
        return;
    propose(HelperHotkeyRecorderField::withoutShortcuts(m_helper, Helper::HotkeyMode::hold));
}

void HelperHotkeyEditorModel::chooseHoldOption(int index)
{
    const QList<HelperHoldHotkeyOption> options = helperHoldMenuOptions(m_helper);
    if (index < 0 || index >= options.size())
        return;
    propose(helperChoosingHoldOption(m_helper, options[index]));
}

void HelperHotkeyEditorModel::propose(const Helper &copy)
{
    const auto answer = m_callbacks.onChange ? m_callbacks.onChange(copy) : std::nullopt;
    if (answer) {
        showIssue(answer->title());
        return;
    }
    setHelper(copy);
    showIssue(std::nullopt);
}

void HelperHotkeyEditorModel::cancelDismissal()
{
    if (m_dismissal)
        m_clock.cancel(m_dismissal);
    m_dismissal = 0;
}

void HelperHotkeyEditorModel::showIssue(const std::optional<QString> &message)
{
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
    if (message || wasShown || m_callbacks.setIssueBinding)
        emit changed();
}

} // namespace quillmot
