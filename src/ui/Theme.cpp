/*
 * Turns the appearance preference into a single dark flag and answers colour lookups by name for
 * QML. The preference goes through resolvesDark() into setDark(), which stores m_dark and emits
 * the one signal that the appearance-dependent properties share. While the preference is system, a
 * watcher feeds desktop changes into the same setDark(). The name lookups fall back to a default
 * colour for names they don't know, and several read m_dark to pick the light or dark variant.
 */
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
    // Every engine is handed the same object, so an engine that owned it could delete it under the
    // others on shutdown.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

Theme::Theme() = default;

// Defined here, where SystemColorSchemeWatcher is a complete type; the header only
// forward-declares it, and unique_ptr's deleter needs the full definition.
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
        // Destroying the watcher also drops its connection, so desktop changes no longer reach
        // setDark().
        m_schemeWatcher.reset();
    }
    // The desktop is asked only when followed: dark gives resolvesDark(dark, false), which is true
    // without a query.
    setDark(resolvesDark(preference, follows && SystemColorScheme::prefersDark()));
}

void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    // m_dark is set first because bindings re-read the getters while the signal is delivered.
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
    // QML does not track m_dark through a method call: a binding re-runs after a scheme change
    // only if it also reads a property that notifies, such as `dark`.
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
    // "secondary" has no branch of its own and lands here with unknown names.
    return activityLogSecondaryText();
}

QColor Theme::createWizardTypeFill(const QString &type) const
{
    struct Tint {
        const char *type;
        QColor light;
        QColor dark;
    };
    static const Tint tints[] = {
        { "transform", QColor::fromRgbF(0.95f, 0.975f, 1.0f), QColor::fromRgbF(0.13f, 0.16f, 0.21f) },
        { "dictate", QColor::fromRgbF(1.0f, 0.965f, 0.91f), QColor::fromRgbF(0.19f, 0.16f, 0.12f) },
        { "universal", QColor::fromRgbF(0.94f, 0.98f, 0.95f), QColor::fromRgbF(0.13f, 0.19f, 0.15f) },
        { "assistant", QColor::fromRgbF(0.965f, 0.95f, 1.0f), QColor::fromRgbF(0.16f, 0.14f, 0.21f) },
    };
    for (const Tint &tint : tints) {
        if (type == QLatin1String(tint.type))
            return m_dark ? tint.dark : tint.light;
    }
    return textBackground();
}

QColor Theme::createWizardTypeWatermark(const QString &type) const
{
    struct Tint {
        const char *type;
        QColor light;
        QColor dark;
    };
    // The fourth number is the alpha: a "dictate" mark is 0.18 opaque in light and 0.32 in dark.
    static const Tint tints[] = {
        { "transform", QColor::fromRgbF(0.30f, 0.48f, 0.78f, 0.16f), QColor::fromRgbF(0.38f, 0.58f, 0.88f, 0.28f) },
        { "dictate", QColor::fromRgbF(0.70f, 0.52f, 0.26f, 0.18f), QColor::fromRgbF(0.82f, 0.62f, 0.34f, 0.32f) },
        { "universal", QColor::fromRgbF(0.32f, 0.58f, 0.42f, 0.18f), QColor::fromRgbF(0.44f, 0.70f, 0.52f, 0.30f) },
        { "assistant", QColor::fromRgbF(0.55f, 0.42f, 0.78f, 0.16f), QColor::fromRgbF(0.68f, 0.52f, 0.88f, 0.28f) },
    };
    for (const Tint &tint : tints) {
        if (type == QLatin1String(tint.type))
            return m_dark ? tint.dark : tint.light;
    }
    return alpha(muted(), 0.2);
}

} // namespace quillmot
