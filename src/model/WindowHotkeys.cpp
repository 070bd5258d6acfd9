/*
 * Holds one shortcut per window action and gives access to them by target. The private member
 * function maps a target to its field, and get and set go through it, as do binding and the JSON
 * functions in turn. Reading and writing share defaultFor: a shortcut left out on writing is
 * filled in with the same default on reading.
 */
#include "model/WindowHotkeys.h"

#include "model/JsonCoding.h"

namespace quillmot {

WindowHotkey WindowHotkeys::defaultHelpersPanel()
{
    return WindowHotkey(QStringLiteral("h"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
}

WindowHotkey WindowHotkeys::defaultFor(WindowHotkeyTarget target)
{
    return target == WindowHotkeyTarget::helpersPanel ? defaultHelpersPanel() : WindowHotkey();
}

// Returns a pointer to the field, not its value, so that one switch serves both reading and
// writing. It is tied to no object until get or set applies it to this.
WindowHotkey WindowHotkeys::*WindowHotkeys::member(WindowHotkeyTarget target)
{
    switch (target) {
    case WindowHotkeyTarget::helperSpotlight:
        return &WindowHotkeys::helperSpotlight;
    case WindowHotkeyTarget::ask:
        return &WindowHotkeys::ask;
    case WindowHotkeyTarget::capture:
        return &WindowHotkeys::capture;
    case WindowHotkeyTarget::helpersPanel:
        return &WindowHotkeys::helpersPanel;
    case WindowHotkeyTarget::promptSandbox:
        return &WindowHotkeys::promptSandbox;
    case WindowHotkeyTarget::generatePrompt:
        return &WindowHotkeys::generatePrompt;
    case WindowHotkeyTarget::activityLog:
        return &WindowHotkeys::activityLog;
    }
    Q_UNREACHABLE();
    return &WindowHotkeys::ask;
}

const WindowHotkey &WindowHotkeys::get(WindowHotkeyTarget target) const
{
    // The reference points into this object, so a later set for the same target shows through it.
    return this->*member(target);
}

void WindowHotkeys::set(WindowHotkeyTarget target, const WindowHotkey &value)
{
    this->*member(target) = value;
}

std::optional<WindowHotkey> WindowHotkeys::binding(WindowHotkeyTarget target) const
{
    const WindowHotkey &hotkey = get(target);
    // All three parts are needed: an enabled "h" without modifiers gives nothing, and so does a
    // full combination that is switched off.
    if (!hotkey.enabled || !hotkey.key || hotkey.modifiers.isEmpty())
        return std::nullopt;
    return hotkey;
}

std::optional<WindowHotkeys> WindowHotkeys::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    WindowHotkeys hotkeys;
    for (const WindowHotkeyTarget target : allWindowHotkeyTargets) {
        // A missing helpersPanel therefore comes back as the enabled default, not as a disabled
        // shortcut.
        hotkeys.set(target, json::decodeLossy(object, toString(target), defaultFor(target)));
    }
    return hotkeys;
}

// A switched-off helpers panel differs from its default and is written; if it were left out, the
// next read would switch it on again.
QJsonObject WindowHotkeys::toJson() const
{
    QJsonObject object;
    for (const WindowHotkeyTarget target : allWindowHotkeyTargets) {
        const WindowHotkey &hotkey = get(target);
        // The defaults are compared field by field, so a helpers panel with the same modifiers
        // in another order is written (it is not the default value, although the same keys).
        if (hotkey != defaultFor(target))
            object.insert(toString(target), hotkey.toJson());
    }
    return object;
}

} // namespace quillmot
