#pragma once

#include "model/EnumStrings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>
#include <type_traits>

// Reading and writing settings values one key at a time. A value that is missing, null or of
// the wrong shape never spoils its neighbours: decodeLossy() gives the fallback for that key
// alone, and says nothing.
//
// decode<T>() knows bool, double, qint64 (whole numbers only), QString, every enumeration with
// stored names (toString/fromString), QList<T> of those, and any type with
// `static std::optional<T> fromJson(const QJsonValue &)`. encode<T>() is the reverse, using
// `QJsonObject toJson() const` for the value types.
namespace quillmot::json {

template <typename T> struct IsList : std::false_type {
};
template <typename T> struct IsList<QList<T>> : std::true_type {
    using Element = T;
};

template <typename T> std::optional<T> decode(const QJsonValue &value)
{
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool())
            return std::nullopt;
        return value.toBool();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.isDouble())
            return std::nullopt;
        return value.toDouble();
    } else if constexpr (std::is_same_v<T, qint64>) {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e18)
            return std::nullopt;
        return value.toInteger(qint64(number));
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    } else if constexpr (std::is_enum_v<T>) {
        if (!value.isString())
            return std::nullopt;
        return fromString<T>(value.toString());
    } else if constexpr (IsList<T>::value) {
        using Element = typename IsList<T>::Element;
        if (!value.isArray())
            return std::nullopt;
        T list;
        for (const QJsonValue &item : value.toArray()) {
            std::optional<Element> decoded = decode<Element>(item);
            if (!decoded)
                return std::nullopt;
            list.append(std::move(*decoded));
        }
        return list;
    } else {
        return T::fromJson(value);
    }
}

template <typename T> QJsonValue encode(const T &value)
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, QString>) {
        return QJsonValue(value);
    } else if constexpr (std::is_same_v<T, qint64>) {
        return QJsonValue(value);
    } else if constexpr (std::is_enum_v<T>) {
        return QJsonValue(toString(value));
    } else if constexpr (IsList<T>::value) {
        QJsonArray array;
        for (const auto &item : value)
            array.append(encode(item));
        return array;
    } else {
        return value.toJson();
    }
}

// The value under `key`, or `fallback` when the key is missing, null or fails to decode.
template <typename T, typename Key> T decodeLossy(const QJsonObject &object, const Key &key, T fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    std::optional<T> decoded = decode<T>(value);
    return decoded ? std::move(*decoded) : std::move(fallback);
}

// The same for an optional value: missing, null and undecodable all give nothing.
template <typename T, typename Key> std::optional<T> decodeOptional(const QJsonObject &object, const Key &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return decode<T>(value);
}

} // namespace quillmot::json
