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

} // namespace quillmot
