/*
 * Holds the limits, rounding and segment order behind the System section as plain functions with
 * no state that changes. The shown status duration ends in the same clamp as the stored one, so
 * both keep to one range.
 */
#include "windows/Settings/SettingsSystemRules.h"

#include <algorithm>
#include <cmath>

namespace quillmot {

int clampedRetentionDays(qint64 days)
{
    // Clamped while still 64 bits wide, so narrowing to int cannot lose anything.
    return int(std::clamp<qint64>(days, minimumRetentionDays, maximumRetentionDays));
}

int clampedHideStatusSeconds(qint64 seconds)
{
    return int(std::clamp<qint64>(seconds, minimumHideStatusSeconds, maximumHideStatusSeconds));
}

int shownHideStatusSeconds(double seconds)
{
    // Infinity shows 10; minus infinity and NaN show 1, since NaN > 0 is false. NaN would pass
    // through std::clamp, and converting it to an integer is undefined.
    if (!std::isfinite(seconds))
        return seconds > 0 ? maximumHideStatusSeconds : minimumHideStatusSeconds;
    // std::round rounds halves away from zero; the clamp comes first so no value overflows.
    const double clamped
        = std::clamp(seconds, double(minimumHideStatusSeconds) - 1, double(maximumHideStatusSeconds) + 1);
    return clampedHideStatusSeconds(qint64(std::round(clamped)));
}

const QList<AppAppearancePreference> &appearanceSegments()
{
    static const QList<AppAppearancePreference> segments
        = { AppAppearancePreference::system, AppAppearancePreference::light, AppAppearancePreference::dark };
    return segments;
}

QString appearanceTitle(AppAppearancePreference preference)
{
    switch (preference) {
    case AppAppearancePreference::light:
        return QStringLiteral("Light");
    case AppAppearancePreference::dark:
        return QStringLiteral("Dark");
    case AppAppearancePreference::system:
        // Leaves the switch for the shared return, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("Auto");
}

} // namespace quillmot
