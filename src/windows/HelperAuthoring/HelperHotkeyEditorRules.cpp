/*
 * Computes the hold menu, the picker's text and the status column from a given helper, and makes
 * changed copies for the editor to offer to the host. One fixed option list feeds both the menu
 * and the title lookup, with helperCurrentHoldKey deciding which key is current.
 * HelperHotkeyModeMemory is the stateful part: follow stores the shortcut fields of a mode being
 * left, and switched puts them into a copy when that mode is chosen again.
 */
#include "HelperHotkeyEditorRules.h"

namespace quillmot {

const QList<HelperHoldHotkeyOption> &helperHoldHotkeyOptions()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers.
    static const QList<HelperHoldHotkeyOption> options = [] {
        QList<HelperHoldHotkeyOption> list { { QStringLiteral("none"), QStringLiteral("No Hotkey"), std::nullopt } };
        for (const char *name : { "right_option", "right_command", "right_shift", "option", "control", "shift",
                 "command", "right_control" }) {
            const QString key = QString::fromLatin1(name);
            // The title is dereferenced unchecked: a name added to the list above needs one in
            // Helper::holdKeyTitle.
            list.append({ key, *Helper::holdKeyTitle(key), key });
        }
        return list;
    }();
    return options;
}

std::optional<QString> helperCurrentHoldKey(const Helper &helper)
{
    // A holdKey that is present but empty still hides the legacy key, and the result is none.
    const std::optional<QString> &key = helper.holdKey ? helper.holdKey : helper.key;
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

QList<HelperHoldHotkeyOption> helperHoldMenuOptions(const Helper &helper)
{
    if (helper.hotkeyMode != Helper::HotkeyMode::hold)
        return helperHoldHotkeyOptions();
    const std::optional<QString> current = helperCurrentHoldKey(helper);
    QList<HelperHoldHotkeyOption> options;
    for (const HelperHoldHotkeyOption &option : helperHoldHotkeyOptions()) {
        // Of the 9 options, a current "shift" leaves 8, with "No Hotkey" among them. No current
        // key also leaves 8, the keys alone. A current "fn" matches no entry, so all 9 stay.
        if (option.value ? option.value != current : current.has_value())
            options.append(option);
    }
    return options;
}

QString helperHoldSelectedTitle(const Helper &helper)
{
    const QString none = helperHoldHotkeyOptions().constFirst().title;
    if (helper.hotkeyMode != Helper::HotkeyMode::hold)
        return none;
    const std::optional<QString> current = helperCurrentHoldKey(helper);
    for (const HelperHoldHotkeyOption &option : helperHoldHotkeyOptions()) {
        if (option.value && option.value == current)
            return option.title;
    }
    // Fn is kept from a file though the menu no longer offers it.
    if (current && current->toLower() == QLatin1String("fn"))
        return *Helper::holdKeyTitle(*current);
    return none;
}

bool helperHoldLabelIsSet(const Helper &helper)
{
    return helper.hotkeyMode == Helper::HotkeyMode::hold && helperCurrentHoldKey(helper).has_value();
}

Helper helperChoosingHoldOption(Helper helper, const HelperHoldHotkeyOption &option)
{
    if (option.value) {
        helper.assignHoldHotkey(*option.value);
        return helper;
    }
    helper.holdKey.reset();
    // In hold mode the legacy key can stand in for holdKey, so leaving it would bring a hold key
    // back after "No Hotkey". In the other mode key and modifiers are left untouched.
    if (helper.hotkeyMode == Helper::HotkeyMode::hold) {
        helper.key.reset();
        helper.modifiers.clear();
    }
    return helper;
}

bool helperHotkeyUsesTalkLabels(const Helper &helper)
{
    return helper.source == Helper::Source::voice || helper.source == Helper::Source::assistant;
}

HelperHotkeyStatus helperHotkeyStatus(
    const Helper &helper, bool holdKeysAvailable, const std::optional<QString> &displayedIssue)
{
    // The order sets the priority: a pending message hides the session and Fn warnings, and these
    // hide the plain description of the mode.
    if (displayedIssue)
        return { *displayedIssue, true };
    const bool hold = helper.hotkeyMode == Helper::HotkeyMode::hold;
    if (hold && helper.holdKey && !helper.holdKey->isEmpty() && !holdKeysAvailable)
        return { QStringLiteral("Hold shortcuts require an X11 session"), true };
    if (hold && helper.holdKey && helper.holdKey->toLower() == QLatin1String("fn"))
        return { QStringLiteral("No key on this keyboard sends Fn. Choose another hold key."), true };
    if (!hold)
        return { QStringLiteral(
                     "Works globally in any app. Some apps may use the same keys, so conflicts are possible."),
            false };
    return { QStringLiteral("Global hold shortcut. Hold to start, release to stop. You can also double-click to "
                            "toggle without holding."),
        false };
}

Helper HelperHotkeyModeMemory::switched(const Helper &helper, Helper::HotkeyMode mode) const
{
    if (helper.hotkeyMode == mode)
        return helper;
    const std::optional<Shortcuts> &kept = mode == Helper::HotkeyMode::hold ? m_hold : m_press;
    // A mode not left yet yields empty fields. The first switch from press to hold clears all
    // five; switching back restores what press had.
    const Shortcuts shortcuts = kept.value_or(Shortcuts());
    Helper copy = helper;
    copy.hotkeyMode = mode;
    copy.pressKey = shortcuts.pressKey;
    copy.pressModifiers = shortcuts.pressModifiers;
    copy.holdKey = shortcuts.holdKey;
    copy.key = shortcuts.key;
    copy.modifiers = shortcuts.modifiers;
    return copy;
}

void HelperHotkeyModeMemory::follow(const Helper &before, const Helper &after)
{
    // Edits within one mode need no storing, because `before` already carries the latest fields
    // when the mode is left.
    if (before.hotkeyMode == after.hotkeyMode)
        return;
    std::optional<Shortcuts> &kept = before.hotkeyMode == Helper::HotkeyMode::hold ? m_hold : m_press;
    // The order follows the members of Shortcuts. A shortcut field added there must also be copied
    // in switched, or it would not come back.
    kept = Shortcuts { before.pressKey, before.pressModifiers, before.holdKey, before.key, before.modifiers };
}

} // namespace quillmot
