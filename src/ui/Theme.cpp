#include "ui/Theme.h"

#include "model/Helper.h"
#include "platform/SystemColorScheme.h"

#include <QQmlEngine>

namespace quillmot {

Theme *Theme::instance()
{
    // Lives as long as the process: views of every engine bind to it.
    static Theme *theme = new Theme;
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

Theme::Theme() = default;

Theme::~Theme() = default;

bool Theme::resolvesDark(AppAppearancePreference preference, bool desktopPrefersDark)
{
    switch (preference) {
    case AppAppearancePreference::light:
        return false;
    case AppAppearancePreference::dark:
        return true;
    case AppAppearancePreference::system:
        break;
    }
    return desktopPrefersDark;
}

void Theme::setAppearancePreference(AppAppearancePreference preference)
{
    // Every save hands the setting over again; asking the desktop each time would cost a D-Bus
    // round trip, and the watcher already keeps "system" current.
    if (preference == AppAppearancePreference::system && m_preference == preference && m_schemeWatcher)
        return;
    m_preference = preference;
    const bool follows = preference == AppAppearancePreference::system;
    if (follows && !m_schemeWatcher) {
        // The portal's signal and the palette event wake it; nothing is polled.
        m_schemeWatcher = std::make_unique<SystemColorSchemeWatcher>();
        connect(m_schemeWatcher.get(), &SystemColorSchemeWatcher::changed, this, [this] {
            if (m_preference == AppAppearancePreference::system)
                setDark(SystemColorScheme::prefersDark());
        });
    } else if (!follows) {
        m_schemeWatcher.reset();
    }
    setDark(resolvesDark(preference, follows && SystemColorScheme::prefersDark()));
}

void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT appearanceChanged();
}

QColor Theme::alpha(const QColor &color, double opacity) const
{
    return withOpacity(color, opacity);
}

QColor Theme::accent(const QString &name) const
{
    return accentColor(fromString<Helper::Accent>(name).value_or(Helper::Accent::blue));
}

QColor Theme::helperAccentColor(const QString &name) const
{
    return HelperControlPalette::color(fromString<Helper::Accent>(name).value_or(Helper::Accent::blue));
}

QColor Theme::accentTitle(const QString &name) const
{
    return accentTitleColor(fromString<Helper::Accent>(name).value_or(Helper::Accent::blue), m_dark);
}

QColor Theme::activityLogTone(const QString &tone) const
{
    if (tone == QLatin1String("success"))
        return activityLogGreen();
    if (tone == QLatin1String("error"))
        return activityLogError();
    if (tone == QLatin1String("progress"))
        return activityLogBlue();
    return activityLogSecondaryText();
}

} // namespace quillmot
