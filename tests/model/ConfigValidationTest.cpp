/*
 * Checks which hotkeys a configuration may hold and what a person is told when one is refused. A
 * shortcut is first reduced to a signature, a text that is equal for equal shortcuts, and
 * validation compares these signatures across helpers and window shortcuts and stops at the first
 * problem by throwing. The small builders below make configurations with just the shortcuts under
 * test, and validationMessage turns the exception into text, so accepted and refused
 * configurations can be compared in the same way.
 */
#include "model/ConfigValidation.h"
#include "model/AppConfig.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

using Mod = HotkeyModifier;
using Mode = Helper::HotkeyMode;

// Key and modifiers are passed on as written, in their case and order, so that bringing them to
// one form is left to the code under test.
Helper press(const char *name, const char *key, QList<Mod> modifiers)
{
    return Helper({ .name = name, .pressKey = key, .pressModifiers = std::move(modifiers) });
}

// The key goes to holdKey, with no modifiers. An empty key stands for a hold helper that has no
// shortcut yet.
Helper hold(const char *name, const char *key)
{
    return Helper({ .name = name, .hotkeyMode = Mode::hold, .holdKey = key });
}

// Leaving out the hotkeys gives the default window shortcuts, not none: the helpers panel then
// sits on Super+Shift+H and clashes with a helper that uses it. Keys chosen for a new case must
// keep clear of the defaults unless the clash is wanted.
AppConfig configWith(QList<Helper> helpers, WindowHotkeys hotkeys = {})
{
    AppConfig config;
    config.helpers = std::move(helpers);
    config.windowHotkeys = std::move(hotkeys);
    return config;
}

// The message validation throws, or "" when the document is valid.
QString validationMessage(const AppConfig &config, const std::optional<QUuid> &savingHelperID = std::nullopt)
{
    // Only HelperValidationError is turned into text. An exception of another type leaves this
    // function and fails the test that called it.
    try {
        config.validate(savingHelperID);
    } catch (const HelperValidationError &error) {
        return error.message();
    }
    // Qt compares a null string equal to an empty one, so this matches the "" that the tables use
    // for a valid configuration.
    return QString();
}

} // namespace

TEST(ConfigValidationTest, RestrictedShortcutReasons)
{
    struct Case {
        QList<Mod> modifiers;
        // No value means that the combination is allowed.
        std::optional<QString> reason;
    };
    // Super or Ctrl is refused when it is the only kind of modifier, so listing it twice changes
    // nothing, while adding Shift or Option lifts the restriction. The key is given as "k" and
    // shown as "K" in the reason.
    const Case cases[] = {
        { { Mod::command }, "Super+K (Super-only shortcuts are blocked)" },
        { { Mod::command, Mod::command }, "Super+K (Super-only shortcuts are blocked)" },
        { { Mod::control }, "Ctrl+K (Ctrl-only shortcuts are blocked)" },
        { { Mod::control, Mod::control }, "Ctrl+K (Ctrl-only shortcuts are blocked)" },
        { { Mod::command, Mod::shift }, std::nullopt },
        { { Mod::control, Mod::option }, std::nullopt },
        { { Mod::option }, std::nullopt },
        { { Mod::shift }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppConfig::restrictedHotkeyReason("k", c.modifiers), c.reason)
            << c.reason.value_or("none").toStdString();
}

TEST(ConfigValidationTest, Signatures)
{
    // The key is lower-cased and the modifiers take a fixed order, whatever order they came in: K
    // with shift, command becomes k+command+shift. Without this, the same shortcut written in two
    // ways would not be seen as a clash.
    EXPECT_EQ(pressHotkeySignature("K", { Mod::shift, Mod::command }), QString("k+command+shift"));
    EXPECT_EQ(pressHotkeySignature("k", { Mod::shift, Mod::option, Mod::control, Mod::command }),
        QString("k+command+control+option+shift"));
    // Repeated modifiers are kept, so this signature differs from k+shift.
    EXPECT_EQ(pressHotkeySignature("k", { Mod::shift, Mod::shift }), QString("k+shift+shift"));

    EXPECT_EQ(press("A", "K", { Mod::option }).hotkeyValidationSignature(), QString("k+option"));
    // Here the modifiers come from the general list and not from pressModifiers, and still reach
    // the signature.
    EXPECT_EQ(
        Helper({ .modifiers = { Mod::option }, .pressKey = "j" }).hotkeyValidationSignature(), QString("j+option"));
    // A press key without modifiers has no signature, which is why validation passes over such
    // helpers.
    EXPECT_EQ(press("A", "k", {}).hotkeyValidationSignature(), std::nullopt);
    // A hold key's signature is the lower-cased key alone, with nothing added for modifiers.
    EXPECT_EQ(hold("A", "Right_Option").hotkeyValidationSignature(), QString("right_option"));
    EXPECT_EQ(Helper({ .hotkeyMode = Mode::hold }).hotkeyValidationSignature(), std::nullopt);
}

TEST(ConfigValidationTest, Messages)
{
    struct Case {
        const char *label;
        AppConfig config;
        // The whole text is compared, so the order of the two names in it counts as well; "" means
        // valid.
        const char *message;
    };
    // Only the shortcut set here changes; the other window shortcuts keep their defaults. The last
    // argument of WindowHotkey tells whether the shortcut is enabled.
    WindowHotkeys askOnSpace;
    askOnSpace.ask = WindowHotkey("space", { Mod::option }, true);
    // The two differ in key case and modifier order, so they clash only if window shortcuts go
    // through the same signature as helpers.
    WindowHotkeys panelAndLogAlike;
    panelAndLogAlike.helpersPanel = WindowHotkey("l", { Mod::control, Mod::shift }, true);
    panelAndLogAlike.activityLog = WindowHotkey("L", { Mod::shift, Mod::control }, true);
    WindowHotkeys askOnSuperJ;
    askOnSuperJ.ask = WindowHotkey("j", { Mod::command }, true);
    WindowHotkeys panelOnCtrlL;
    panelOnCtrlL.helpersPanel = WindowHotkey("l", { Mod::control }, true);
    // Both shortcuts equal the helper's Option+K in the case that uses them: one is enabled but
    // belongs to the spotlight, the other is disabled. Neither may be reported.
    WindowHotkeys spotlightAndDisabled;
    spotlightAndDisabled.helperSpotlight = WindowHotkey("k", { Mod::option }, true);
    spotlightAndDisabled.activityLog = WindowHotkey("k", { Mod::option }, false);
    WindowHotkeys screenshotOnOptionK;
    screenshotOnOptionK.capture = WindowHotkey("k", { Mod::option }, true);

    // The order of checks shows where a configuration has two faults. With A and B both on
    // Super+K, A's restriction is reported and not the clash. With A and B both on Option+J and
    // Ask on Super+J, the helpers' clash is reported first, so restrictions go before duplicates
    // only within the helpers, not across the whole document.
    const Case cases[] = {
        { "Super only", configWith({ press("Fix", "k", { Mod::command }) }),
            R"m(Helpers "Fix" uses restricted shortcut "Super+K (Super-only shortcuts are blocked)". Choose a safer combination.)m" },
        { "Ctrl only", configWith({ press("Fix", "k", { Mod::control }) }),
            R"m(Helpers "Fix" uses restricted shortcut "Ctrl+K (Ctrl-only shortcuts are blocked)". Choose a safer combination.)m" },
        { "Super and Shift pass", configWith({ press("Fix", "k", { Mod::command, Mod::shift }) }), "" },
        { "modifier order and key case do not matter",
            configWith(
                { press("A", "K", { Mod::shift, Mod::command }), press("B", "k", { Mod::command, Mod::shift }) }),
            R"(Helpers "A" and "B" use the same hotkey.)" },
        { "no modifiers, no hold key: not examined",
            configWith({ press("A", "k", {}), press("B", "k", {}), hold("C", ""), hold("D", "") }), "" },
        { "helper against a window shortcut", configWith({ press("H", "space", { Mod::option }) }, askOnSpace),
            R"(Helpers "H" and "Ask AI" use the same hotkey.)" },
        { "helper against the default helpers panel", configWith({ press("H", "h", { Mod::shift, Mod::command }) }),
            R"(Helpers "H" and "Helpers Panel" use the same hotkey.)" },
        { "two window shortcuts", configWith({}, panelAndLogAlike),
            R"(Helpers "Helpers Panel" and "Activity Log" use the same hotkey.)" },
        { "restricted window shortcut", configWith({}, askOnSuperJ),
            R"m(Helpers "Ask AI" uses restricted shortcut "Super+J (Super-only shortcuts are blocked)". Choose a safer combination.)m" },
        { "restricted window shortcut (Ctrl)", configWith({}, panelOnCtrlL),
            R"m(Helpers "Helpers Panel" uses restricted shortcut "Ctrl+L (Ctrl-only shortcuts are blocked)". Choose a safer combination.)m" },
        { "the old spotlight and disabled shortcuts are not examined",
            configWith({ press("H", "k", { Mod::option }) }, spotlightAndDisabled), "" },
        { "the Screenshot shortcut is examined like Ask's",
            configWith({ press("H", "k", { Mod::option }) }, screenshotOnOptionK),
            R"(Helpers "H" and "Screenshot" use the same hotkey.)" },
        { "hold keys clash whatever their case", configWith({ hold("A", "Fn"), hold("B", "fn") }),
            R"(Helpers "A" and "B" use the same hotkey.)" },
        { "a hold key never clashes with a press shortcut",
            configWith({ hold("A", "k"), press("B", "k", { Mod::option }) }), "" },
        { "a hold key is never restricted", configWith({ hold("A", "command") }), "" },
        { "restricted comes before duplicate",
            configWith({ press("A", "k", { Mod::command }), press("B", "k", { Mod::command }) }),
            R"m(Helpers "A" uses restricted shortcut "Super+K (Super-only shortcuts are blocked)". Choose a safer combination.)m" },
        { "helper problems come before window problems",
            configWith({ press("A", "j", { Mod::option }), press("B", "j", { Mod::option }) }, askOnSuperJ),
            R"(Helpers "A" and "B" use the same hotkey.)" },
    };
    // EXPECT lets the loop go on after a failure, and the label tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(validationMessage(c.config), QString(c.message)) << c.label;
}

TEST(ConfigValidationTest, TheHelperBeingSavedIsNamedLast)
{
    // Both helpers have the signature k+option but ids of their own, so the order of the names is
    // the only thing that can vary below.
    const Helper a = press("A", "k", { Mod::option });
    const Helper b = press("B", "k", { Mod::option });
    const AppConfig config = configWith({ a, b });
    EXPECT_EQ(validationMessage(config, b.id), QString(R"(Helpers "A" and "B" use the same hotkey.)"));
    // This is the call that shows the rule: A stands first in the list, yet is named last because
    // it is being saved. Saving B gives the same text as list order would.
    EXPECT_EQ(validationMessage(config, a.id), QString(R"(Helpers "B" and "A" use the same hotkey.)"));
    EXPECT_EQ(validationMessage(config), QString(R"(Helpers "A" and "B" use the same hotkey.)"));
    // An id that belongs to no helper changes nothing, and the names follow list order.
    EXPECT_EQ(validationMessage(config, QUuid::createUuid()), QString(R"(Helpers "A" and "B" use the same hotkey.)"));

    // Two entries of one helper are no clash.
    EXPECT_EQ(validationMessage(configWith({ a, a })), QString());
}

TEST(ConfigValidationTest, ErrorCarriesItsParts)
{
    try {
        configWith({ press("A", "k", { Mod::option }), press("B", "K", { Mod::option }) }).validate();
        // Reached only if validate returns without throwing, which would otherwise let the test
        // pass unnoticed.
        FAIL() << "expected a duplicate";
    } catch (const HelperValidationError &error) {
        // Errors compare by value, so a caller can check for one without taking its message apart.
        EXPECT_EQ(error, HelperValidationError::duplicateHotkey("A", "B"));
        EXPECT_EQ(error.kind(), HelperValidationError::Kind::duplicateHotkey);
        EXPECT_EQ(error.first(), QString("A"));
        EXPECT_EQ(error.second(), QString("B"));
    }
    // A name holding "%2" is not taken for a placeholder.
    EXPECT_EQ(HelperValidationError::duplicateHotkey("50%2", "B").message(),
        QString(R"(Helpers "50%2" and "B" use the same hotkey.)"));
}
