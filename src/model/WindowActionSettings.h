#pragma once

#include "model/AskWindowActionSettings.h"
#include "model/RuntimeInputMode.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quillmot {

// The capture (Screenshot) action; stored under "singletons" → "capture", both keys always.
struct CaptureWindowActionSettings {
    bool includeCursor = false; // whether captures show the mouse pointer
    RuntimeInputMode defaultInputMode = RuntimeInputMode::voice;

    friend bool operator==(const CaptureWindowActionSettings &, const CaptureWindowActionSettings &) = default;

    // Nothing when the value is not an object; otherwise each key with its default.
    static std::optional<CaptureWindowActionSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// The remembered settings of the two built-in window actions, stored under the settings key
// "singletons" as {"ask": {…}, "capture": {…}}.
struct WindowActionSettings {
    AskWindowActionSettings ask;
    CaptureWindowActionSettings capture;

    friend bool operator==(const WindowActionSettings &, const WindowActionSettings &) = default;

    // Both "ask" and "capture" must be objects; otherwise the whole value is unreadable (so a
    // missing "capture" also resets the Ask settings, by design of the stored form).
    static std::optional<WindowActionSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
