/*
 * Chooses between the light and dark variant of a colour for the appearance it is drawn in. An
 * Appearance carries its own name and the names it can stand for; resolve offers it the known dark
 * and light names through bestMatch, and the group of the matched name decides the variant.
 * forPreference maps the user's setting to one of two ready-made appearances.
 */
#include "app/AdaptiveColor.h"

#include "platform/SystemColorScheme.h"

namespace quillmot {
namespace {

const QStringList &darkNames()
{
    static const QStringList names = {
        QStringLiteral("NSAppearanceNameDarkAqua"),
        QStringLiteral("NSAppearanceNameVibrantDark"),
        QStringLiteral("NSAppearanceNameAccessibilityHighContrastDarkAqua"),
        QStringLiteral("NSAppearanceNameAccessibilityHighContrastVibrantDark"),
    };
    return names;
}

const QStringList &lightNames()
{
    static const QStringList names = {
        QStringLiteral("NSAppearanceNameAqua"),
        QStringLiteral("NSAppearanceNameVibrantLight"),
        QStringLiteral("NSAppearanceNameAccessibilityHighContrastAqua"),
        QStringLiteral("NSAppearanceNameAccessibilityHighContrastVibrantLight"),
    };
    return names;
}

} // namespace

std::optional<QString> Appearance::bestMatch(const QStringList &candidates) const
{
    // The order of the candidates decides, not the order of matchingNames.
    for (const QString &candidate : candidates) {
        if (matchingNames.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

Appearance Appearance::light()
{
    return { QStringLiteral("NSAppearanceNameAqua"), { QStringLiteral("NSAppearanceNameAqua") } };
}

Appearance Appearance::dark()
{
    return { QStringLiteral("NSAppearanceNameDarkAqua"), { QStringLiteral("NSAppearanceNameDarkAqua") } };
}

Appearance Appearance::forPreference(AppAppearancePreference preference)
{
    switch (preference) {
    case AppAppearancePreference::light:
        return light();
    case AppAppearancePreference::dark:
        return dark();
    case AppAppearancePreference::system:
        // Leaves the switch so that the desktop is asked below.
        break;
    }
    return SystemColorScheme::prefersDark() ? dark() : light();
}

AdaptiveColor::AdaptiveColor(QColor light, QColor dark)
    : m_light(std::move(light))
    , m_dark(std::move(dark))
{
}

QColor AdaptiveColor::resolve(const Appearance &appearance) const
{
    // Dark names come first, so an appearance that can stand for both kinds resolves to dark.
    const QStringList candidates = darkNames() + lightNames();
    if (const auto match = appearance.bestMatch(candidates))
        return darkNames().contains(*match) ? m_dark : m_light;
    // Without a known name the appearance's own name is searched: "MyDarkTheme" gives dark, an
    // empty name gives light.
    return appearance.name.contains(QStringLiteral("dark"), Qt::CaseInsensitive) ? m_dark : m_light;
}

} // namespace quillmot
