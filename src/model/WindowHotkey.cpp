/*
 * Builds a window shortcut and converts it to and from JSON. The constructor normalises the key,
 * while fromJson deliberately goes around that step, so stored text survives a read and a write
 * unchanged.
 */
#include "model/WindowHotkey.h"

#include "model/Helper.h"
#include "model/JsonCoding.h"

namespace quillmot {

WindowHotkey::WindowHotkey(const std::optional<QString> &key, QList<HotkeyModifier> modifiers, bool enabled)
    : key(normalizedKeyName(key))
    , modifiers(std::move(modifiers))
    , enabled(enabled)
{
}

std::optional<WindowHotkey> WindowHotkey::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    std::optional<QString> key;
    const QJsonValue keyValue = object.value(QLatin1String("key"));
    // A missing or null key is a valid shortcut without a key; a key of another type makes the
    // whole shortcut unreadable.
    if (!keyValue.isUndefined() && !keyValue.isNull()) {
        if (!keyValue.isString())
            return std::nullopt;
        key = keyValue.toString();
    }
    const auto modifiers = json::decode<QList<HotkeyModifier>>(object.value(QLatin1String("modifiers")));
    const auto enabled = json::decode<bool>(object.value(QLatin1String("enabled")));
    if (!modifiers || !enabled)
        return std::nullopt;

    // The key is assigned after construction to bypass normalizedKeyName: a stored "H" stays "H",
    // where the constructor would make it "h".
    WindowHotkey hotkey(std::nullopt, *modifiers, *enabled);
    hotkey.key = key;
    return hotkey;
}

QJsonObject WindowHotkey::toJson() const
{
    QJsonObject object;
    if (key)
        object.insert(QLatin1String("key"), *key);
    object.insert(QLatin1String("modifiers"), json::encode(modifiers));
    object.insert(QLatin1String("enabled"), enabled);
    return object;
}

} // namespace quillmot
