/*
 * Translates between enumeration values and their stored names by walking one small table in
 * either direction, so both directions agree as long as no value or name occurs twice.
 */
#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>
#include <utility>

namespace quillmot::detail {

// A fixed table of (value, stored name) pairs behind toString/fromString of one enumeration.
template <typename E, std::size_t N> using EnumNames = std::pair<E, const char *>[N];

// A value missing from the table gives an empty string, not an error.
template <typename E, std::size_t N> QString enumName(const EnumNames<E, N> &names, E value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// The comparison is exact, letter case included.
template <typename E, std::size_t N> std::optional<E> enumValue(const EnumNames<E, N> &names, const QString &text)
{
    for (const auto &[candidate, name] : names) {
        if (text == QLatin1String(name))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillmot::detail
