/*
 * Supplies the wizard's pages with the finish page's shortcut text and artwork address, and opens
 * the key page through the function given at construction, logging when that fails.
 */
#include "windows/Onboarding/OnboardingViewContext.h"

#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"

#include <QDir>
#include <QFileInfo>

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
    // An empty std::function throws when called, so it is tested first; having no opener is logged
    // just like a refused link.
    if (!m_openURL || !m_openURL(apiKeyPageURL()))
        DebugLogger::log(
            QStringLiteral("onboarding: no application could open the API key page ") + apiKeyPageURL().toString());
}

QUrl OnboardingViewContext::finishArtworkURL() const
{
    return finishArtworkURL(ResourceLocator::resourceRoot());
}

QString OnboardingViewContext::finishHotkeyDisplay(const QString &display)
{
    QString shown = display.trimmed();
    shown.replace(QLatin1Char(' '), QChar(0x00A0));
    return shown;
}

QUrl OnboardingViewContext::finishArtworkURL(const QString &resourceRoot)
{
    // With an empty root the path below would start at "/default-data", a folder at the top of the
    // file system, so an empty URL is returned instead.
    if (resourceRoot.isEmpty())
        return {};
    const QDir folder(resourceRoot + QStringLiteral("/default-data/onboarding-assets"));
    const QString png = folder.filePath(QStringLiteral("onboarding-finish-mascot.png"));
    if (QFileInfo::exists(png))
        return QUrl::fromLocalFile(png);
    return QUrl::fromLocalFile(folder.filePath(QStringLiteral("onboarding-finish-mascot.jpg")));
}

} // namespace quillmot
