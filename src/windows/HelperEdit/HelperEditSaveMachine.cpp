#include "HelperEditSaveMachine.h"

namespace quillmot {

HelperEditSaveMachine::HelperEditSaveMachine(
    const HelperEditTarget &target, bool usesDeferredPanelSave, Clock &clock, Callbacks callbacks)
    : m_kind(target.kind())
    , m_usesDeferredPanelSave(usesDeferredPanelSave)
    , m_clock(clock)
    , m_callbacks(std::move(callbacks))
{
}

HelperEditSaveMachine::~HelperEditSaveMachine()
{
    if (m_pendingSave)
        m_clock.cancel(m_pendingSave);
}

void HelperEditSaveMachine::helperChanged(const Helper &, const Helper &newValue)
{
    m_helper = newValue;
}
void HelperEditSaveMachine::askSettingsChanged(const AskWindowActionSettings &settings)
{
    m_askSettings = settings;
}
void HelperEditSaveMachine::captureSettingsChanged(const CaptureWindowActionSettings &settings)
{
    m_captureSettings = settings;
}
void HelperEditSaveMachine::reverted(const Helper &draft)
{
    m_helper = m_lastSavedHelper = draft;
}
void HelperEditSaveMachine::flushPendingSaves(const QString &)
{
}
std::optional<HelperSaveProblem> HelperEditSaveMachine::commitHelperHotkeyChange(const Helper &)
{
    return std::nullopt;
}
void HelperEditSaveMachine::setHotkeyIssueText(const std::optional<QString> &text)
{
    m_hotkeyIssueText = text;
}
bool HelperEditSaveMachine::hasUnsavedChanges() const
{
    return m_pendingSave != 0 || m_refusedSaveOutstanding;
}

} // namespace quillmot
