#pragma once

#include "model/AppAppearancePreference.h"

#include <QList>
#include <QString>

namespace quillmot {

// How long the Activity Log keeps entries, as the System section's stepper sets it.
inline constexpr int minimumRetentionDays = 1;
inline constexpr int maximumRetentionDays = 365;
// How long a success status stays up, in whole seconds.
inline constexpr int minimumHideStatusSeconds = 1;
inline constexpr int maximumHideStatusSeconds = 10;

int clampedRetentionDays(qint64 days);
int clampedHideStatusSeconds(qint64 seconds);
// A stored duration as the stepper shows it (2.5 shows 3, 30 shows 10): rounded half away from
// zero, then clamped. The stored value itself is left alone until the user steps.
int shownHideStatusSeconds(double seconds);

// The appearance segments in the order they are shown, which is not the enumeration's.
const QList<AppAppearancePreference> &appearanceSegments();
// "Auto", "Light", "Dark".
QString appearanceTitle(AppAppearancePreference preference);

} // namespace quillmot
