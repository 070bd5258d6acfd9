#include "windows/Onboarding/OnboardingViewContext.h"

#include "core/DebugLogger.h"

namespace quillmot {

OnboardingViewContext::OnboardingViewContext(
    QString helpersPanelHotkeyDisplay, std::function<bool(const QUrl &)> openURL, QObject *parent)
    : QObject(parent)
    , m_helpersPanelHotkeyDisplay(std::move(helpersPanelHotkeyDisplay))
    , m_openURL(std::move(openURL))
{
}

void OnboardingViewContext::openAPIKeyPage()
{
    if (!m_openURL || !m_openURL(apiKeyPageURL()))
        DebugLogger::log(
            QStringLiteral("onboarding: no application could open the API key page ") + apiKeyPageURL().toString());
}

} // namespace quillmot
