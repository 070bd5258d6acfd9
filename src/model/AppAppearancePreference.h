#pragma once

#include "model/EnumStrings.h"

#include <QString>

#include <array>

namespace quillmot {

// Light, dark, or following the desktop. Stored as "light", "dark", "system".
enum class AppAppearancePreference {
    light,
    dark,
    system,
};

inline constexpr std::array allAppAppearancePreferences = {
    AppAppearancePreference::light,
    AppAppearancePreference::dark,
    AppAppearancePreference::system,
};

QString toString(AppAppearancePreference preference);
template <> std::optional<AppAppearancePreference> fromString<AppAppearancePreference>(const QString &text);

} // namespace quillmot
