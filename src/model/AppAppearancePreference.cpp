/*
 * Turns the appearance preference into its stored word and back through one table, so both
 * directions agree; a value added to the enum needs a row here and a larger table size.
 */
#include "model/AppAppearancePreference.h"

#include "model/EnumTable.h"

namespace quillmot {

namespace {

constexpr detail::EnumNames<AppAppearancePreference, 3> preferenceNames = {
    { AppAppearancePreference::light, "light" },
    { AppAppearancePreference::dark, "dark" },
    { AppAppearancePreference::system, "system" },
};

} // namespace

QString toString(AppAppearancePreference preference)
{
    return detail::enumName(preferenceNames, preference);
}

template <> std::optional<AppAppearancePreference> fromString<AppAppearancePreference>(const QString &text)
{
    return detail::enumValue(preferenceNames, text);
}

} // namespace quillmot
