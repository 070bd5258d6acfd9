#pragma once

#include "model/Helper.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One entry of the hold-key menu: its identity, its text, and the hold key it stores (none for
// "No Hotkey").
struct HelperHoldHotkeyOption {
    QString id;
    QString title;
    std::optional<QString> value;
    friend bool operator==(const HelperHoldHotkeyOption &, const HelperHoldHotkeyOption &) = default;
};

// The hold keys the editor offers, in menu order, "No Hotkey" first. Fn is not among them: no
// X11 keyboard sends it, though a helper file may still name it.
const QList<HelperHoldHotkeyOption> &helperHoldHotkeyOptions();

// The hold key the helper has in hold mode: holdKey, else the legacy key.
std::optional<QString> helperCurrentHoldKey(const Helper &helper);

// The menu's entries: every option outside hold mode; in hold mode every key but the current one,
// and "No Hotkey" only when there is a current key.
QList<HelperHoldHotkeyOption> helperHoldMenuOptions(const Helper &helper);
// The picker's text: "No Hotkey" outside hold mode or without a known key; a stored key outside
// the menu (Fn) by its own title.
QString helperHoldSelectedTitle(const Helper &helper);
// Whether the picker's text reads as a chosen key (text colour) rather than a placeholder.
bool helperHoldLabelIsSet(const Helper &helper);
// The helper after choosing `option` in the menu.
Helper helperChoosingHoldOption(Helper helper, const HelperHoldHotkeyOption &option);

// A voice or assistant helper talks: its rows read "Press to talk" and "Hold to talk".
bool helperHotkeyUsesTalkLabels(const Helper &helper);

struct HelperHotkeyStatus {
    QString text;
    bool isError = false;
    friend bool operator==(const HelperHotkeyStatus &, const HelperHotkeyStatus &) = default;
};

// The status column: the pending message, else what the chosen mode does (and what stands in the
// way of a hold key).
HelperHotkeyStatus helperHotkeyStatus(
    const Helper &helper, bool holdKeysAvailable, const std::optional<QString> &displayedIssue);

// What an open helper editor keeps of the modes the helper left: every shortcut field as it was
// when the helper last left each mode. A switch still leaves the helper without a shortcut, but a
// mode chosen again gets its own back, so a choice moved (with the arrows, say, to hear the other
// one) and moved back leaves the helper exactly as it was.
class HelperHotkeyModeMemory {
public:
    // `helper` moved to `mode`: as it is when already there; else with the shortcut fields it had
    // when it last left `mode`, none when it has not left it yet.
    Helper switched(const Helper &helper, Helper::HotkeyMode mode) const;
    // The editor's helper went from `before` to `after`: a mode left is kept as `before` had it.
    void follow(const Helper &before, const Helper &after);

private:
    struct Shortcuts {
        std::optional<QString> pressKey;
        QList<HotkeyModifier> pressModifiers;
        std::optional<QString> holdKey;
        std::optional<QString> key;
        QList<HotkeyModifier> modifiers;
    };
    std::optional<Shortcuts> m_press;
    std::optional<Shortcuts> m_hold;
};

} // namespace quillmot
