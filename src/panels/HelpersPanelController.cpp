#include "panels/HelpersPanelController.h"

#include <algorithm>

namespace quillmot {

void HelpersPanelController::update(const QList<Helper> &helpers, bool isBusy,
    const AskWindowActionSettings &askSettings, const std::optional<QString> &askHotkeyDisplay,
    bool showsSystemAskFallback, const std::optional<QString> &savedTimeMenuTitle)
{
    m_content.helpers = helpers;
    std::stable_sort(m_content.helpers.begin(), m_content.helpers.end(),
        [](const Helper &a, const Helper &b) { return a.order < b.order; });
    m_content.isBusy = isBusy;
    m_content.askSettings = askSettings;
    m_content.askHotkeyDisplay = askHotkeyDisplay;
    m_content.showsSystemAskFallback = showsSystemAskFallback;
    m_content.savedTimeMenuTitle = savedTimeMenuTitle;
}

void HelpersPanelController::show()
{
    m_visible = true;
}

void HelpersPanelController::hide()
{
    m_visible = false;
}

} // namespace quillmot
