#pragma once

#include "model/HotkeyModifier.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One window-action shortcut. Stored as {"key": "h", "modifiers": ["command", "shift"],
// "enabled": true}, "key" only when present.
struct WindowHotkey {
    // The disabled shortcut: no key, no modifiers, not enabled.
    WindowHotkey() = default;
    // Normalises the key: trimmed, lower-cased, absent when blank.
    explicit WindowHotkey(
        const std::optional<QString> &key, QList<HotkeyModifier> modifiers = {}, bool enabled = false);

    std::optional<QString> key; // as the recorders store it; registration looks it up lower-cased
    QList<HotkeyModifier> modifiers; // in the order chosen
    bool enabled = false;

    friend bool operator==(const WindowHotkey &, const WindowHotkey &) = default;

    // Reads the stored form as it is (the key is not normalised). Nothing when "modifiers" or
    // "enabled" is missing or malformed, or "key" is not a string.
    static std::optional<WindowHotkey> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
