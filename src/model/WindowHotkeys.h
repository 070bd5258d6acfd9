#pragma once

#include "model/WindowHotkey.h"
#include "model/WindowHotkeyTarget.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quillmot {

// One shortcut per window action, stored under "windowHotkeys" of the settings file with one
// member per target that differs from its default. Default: the helpers panel on
// Super+Shift+H (key "h", modifiers command then shift, enabled), every other target disabled.
struct WindowHotkeys {
    WindowHotkey helperSpotlight;
    WindowHotkey ask;
    WindowHotkey capture;
    WindowHotkey helpersPanel = defaultHelpersPanel();
    WindowHotkey promptSandbox;
    WindowHotkey generatePrompt;
    WindowHotkey activityLog;

    friend bool operator==(const WindowHotkeys &, const WindowHotkeys &) = default;

    static WindowHotkey defaultHelpersPanel();
    // The default shortcut of one target.
    static WindowHotkey defaultFor(WindowHotkeyTarget target);

    const WindowHotkey &get(WindowHotkeyTarget target) const;
    // Replaces one target's shortcut as given: no normalisation, no validation.
    void set(WindowHotkeyTarget target, const WindowHotkey &value);

    // The target's shortcut when it is in force: enabled, with a key (an empty text still
    // counts) and at least one modifier; otherwise nothing. Registration, validation and the
    // carry-over of the old helper-spotlight shortcut all go by this test.
    std::optional<WindowHotkey> binding(WindowHotkeyTarget target) const;

    // Nothing when the value is not an object; otherwise each target is read on its own, and a
    // missing or unreadable one takes its default.
    static std::optional<WindowHotkeys> fromJson(const QJsonValue &value);
    // Only the targets that differ from their defaults.
    QJsonObject toJson() const;

private:
    static WindowHotkey WindowHotkeys::*member(WindowHotkeyTarget target);
};

} // namespace quillmot
