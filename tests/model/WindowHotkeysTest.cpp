/*
 * Checks how window hotkeys and the settings of the ask and capture windows are read from JSON,
 * compared with their defaults and written back. Hotkeys are decoded target by target, so a bad
 * entry costs only that target its value, while a number in place of the whole object gives
 * nothing. Encoding leaves out a target that equals its default, and decoding has to put that
 * default back. The window settings are stricter at the top, where both parts must be present, but
 * forgiving inside the ask part, where an unusable value falls back by itself.
 */
#include "model/WindowHotkeys.h"
#include "model/AppConfig.h"
#include "model/WindowActionSettings.h"

#include "JsonTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::jsonObject;

namespace {

using Mod = HotkeyModifier;
using Target = WindowHotkeyTarget;

// A failed decode is recorded together with its JSON but does not end the test. The default
// hotkeys are returned instead, so the comparisons that follow never open an empty optional.
WindowHotkeys decodeHotkeys(const char *json)
{
    const auto hotkeys = WindowHotkeys::fromJson(jsonObject(json));
    EXPECT_TRUE(hotkeys.has_value()) << json;
    return hotkeys.value_or(WindowHotkeys());
}

} // namespace

TEST(WindowHotkeysTest, TargetsAndTheRegistrableList)
{
    EXPECT_EQ(allWindowHotkeyTargets.size(), 7u);
    // Of the seven targets only helperSpotlight is missing here. The arrays are compared element
    // by element, so a changed order fails as well.
    const std::array expected = { Target::ask, Target::capture, Target::helpersPanel, Target::promptSandbox,
        Target::generatePrompt, Target::activityLog };
    EXPECT_EQ(registrableWindowHotkeyTargets, expected);

    const std::pair<Target, const char *> labels[] = {
        { Target::helperSpotlight, "Helper Spotlight" },
        { Target::ask, "Ask AI" },
        { Target::capture, "Screenshot" },
        { Target::helpersPanel, "Helpers Panel" },
        { Target::promptSandbox, "Prompt Sandbox" },
        { Target::generatePrompt, "Generate Prompt" },
        { Target::activityLog, "Activity Log" },
    };
    for (const auto &[target, label] : labels) {
        EXPECT_EQ(displayName(target), QString(label));
        // The text form has to survive the round trip, or a stored target could not be found
        // again.
        EXPECT_EQ(fromString<Target>(toString(target)), target);
    }
}

TEST(WindowHotkeysTest, ConstructionNormalisesTheKeyButDecodingKeepsIt)
{
    // The constructor trims and lower-cases, which turns "  K\n" into "k"; a text of nothing but
    // blanks becomes no key at all.
    EXPECT_EQ(WindowHotkey("  K\n", { Mod::command }, true).key, QString("k"));
    EXPECT_EQ(WindowHotkey("   ", {}, true).key, std::nullopt);
    EXPECT_EQ(WindowHotkeys().helpersPanel, WindowHotkey("h", { Mod::command, Mod::shift }, true));

    // A stored capital K comes back as a capital K, and binding hands it out unchanged. Code that
    // compares a decoded key with a constructed one has to allow for that.
    const WindowHotkeys hotkeys = decodeHotkeys(R"({"ask": {"key": "K", "modifiers": ["command"], "enabled": true}})");
    EXPECT_EQ(hotkeys.ask.key, QString("K"));
    EXPECT_EQ(hotkeys.binding(Target::ask), hotkeys.ask);
}

TEST(WindowHotkeysTest, EmptyObjectIsTheDefaultAndTheDefaultWritesNothing)
{
    EXPECT_EQ(decodeHotkeys("{}"), WindowHotkeys());
    EXPECT_TRUE(WindowHotkeys().toJson().isEmpty());
    // A value that is not an object is refused as a whole, unlike the empty object, which is read
    // as the defaults.
    EXPECT_EQ(WindowHotkeys::fromJson(QJsonValue(3)), std::nullopt);
}

TEST(WindowHotkeysTest, OneBadTargetFallsBackAlone)
{
    // Four entries are unusable: ask lacks "enabled", activityLog names the unknown modifier
    // "hyper", promptSandbox has a number as its key, and helpersPanel is null. One unknown
    // modifier voids its whole entry; it is not dropped to leave a plain option hotkey.
    const WindowHotkeys hotkeys = decodeHotkeys(R"({
        "ask": {"key": "k", "modifiers": ["option"]},
        "activityLog": {"key": "l", "modifiers": ["option", "hyper"], "enabled": true},
        "promptSandbox": {"key": 5, "modifiers": ["option"], "enabled": true},
        "generatePrompt": {"modifiers": ["option", "shift"], "enabled": true},
        "helpersPanel": null,
        "capture": {"key": "c", "modifiers": ["option"], "enabled": true}})");
    EXPECT_EQ(hotkeys.ask, WindowHotkey());
    EXPECT_EQ(hotkeys.activityLog, WindowHotkey());
    EXPECT_EQ(hotkeys.promptSandbox, WindowHotkey());
    EXPECT_EQ(hotkeys.generatePrompt.key, std::nullopt); // a missing key is allowed
    EXPECT_TRUE(hotkeys.generatePrompt.enabled);
    // The fallback is the default of the target itself, which for the helpers panel is a working
    // hotkey and not an empty one.
    EXPECT_EQ(hotkeys.helpersPanel, WindowHotkeys::defaultHelpersPanel());
    EXPECT_EQ(hotkeys.capture, WindowHotkey("c", { Mod::option }, true));
}

TEST(WindowHotkeysTest, BindingNeedsEnabledKeyAndModifier)
{
    struct Case {
        const char *label;
        WindowHotkey hotkey;
        bool bound;
    };
    // The constructor turns a blank text into no key, so the field has to be assigned afterwards
    // to get a key that is present but empty.
    WindowHotkey emptyKey({}, { Mod::option }, true);
    emptyKey.key = QString(); // set as it is: an empty text still counts as a key
    const Case cases[] = {
        { "in force", WindowHotkey("j", { Mod::option }, true), true },
        { "disabled", WindowHotkey("j", { Mod::option }, false), false },
        { "no modifier", WindowHotkey("j", {}, true), false },
        { "no key", WindowHotkey({}, { Mod::option }, true), false },
        { "empty key", emptyKey, true },
    };
    for (const Case &c : cases) {
        WindowHotkeys hotkeys;
        hotkeys.set(Target::promptSandbox, c.hotkey);
        // get returns the stored hotkey even when it is not in force; binding is the call that
        // filters.
        EXPECT_EQ(hotkeys.get(Target::promptSandbox), c.hotkey) << c.label;
        EXPECT_EQ(hotkeys.binding(Target::promptSandbox).has_value(), c.bound) << c.label;
    }
}

TEST(WindowHotkeysTest, OnlyTargetsThatDifferFromTheirDefaultAreWritten)
{
    WindowHotkeys hotkeys;
    // Each of the three differs from its default in another way: the helpers panel only by being
    // switched off, capture by its enabled flag without key or modifiers, generatePrompt by its
    // modifiers alone. An absent key leaves out "key", while an empty modifier list is still
    // written as [].
    hotkeys.helpersPanel = WindowHotkey("h", { Mod::command, Mod::shift }, false);
    hotkeys.capture = WindowHotkey({}, {}, true);
    hotkeys.generatePrompt = WindowHotkey({}, { Mod::shift }, false);
    const QJsonObject encoded = hotkeys.toJson();
    EXPECT_EQ(encoded, jsonObject(R"({
        "helpersPanel": {"key": "h", "modifiers": ["command", "shift"], "enabled": false},
        "capture": {"modifiers": [], "enabled": true},
        "generatePrompt": {"modifiers": ["shift"], "enabled": false}})"));
    // The targets left out must return as defaults, and the switched-off helpers panel must not
    // return as its enabled default.
    const WindowHotkeys decoded = decodeHotkeys(QJsonDocument(encoded).toJson().constData());
    EXPECT_EQ(decoded, hotkeys);
    EXPECT_EQ(decoded.binding(Target::helpersPanel), std::nullopt);

    // The same keys in another order are not the default value, so they are written.
    WindowHotkeys reordered;
    reordered.helpersPanel = WindowHotkey("h", { Mod::shift, Mod::command }, true);
    EXPECT_TRUE(reordered.toJson().contains("helpersPanel"));
}

TEST(WindowActionSettingsTest, DefaultsAndTheirStoredForm)
{
    const WindowActionSettings defaults;
    EXPECT_EQ(defaults.ask.toJson(), jsonObject(R"({"accent": "amber", "baselinePrompt": "", "lastCompactView": false,
        "lastInputMode": "voice", "name": "Ask AI", "symbolName": "sparkles"})"));
    EXPECT_EQ(defaults.capture.toJson(), jsonObject(R"({"includeCursor": false, "defaultInputMode": "voice"})"));
    // A blank name or symbol falls back to "Ask AI" or "sparkles", and the prompt loses its outer
    // blanks.
    EXPECT_EQ(AskWindowActionSettings("  ", "\n", Helper::Accent::sage, "  Be brief. "),
        AskWindowActionSettings("Ask AI", "sparkles", Helper::Accent::sage, "Be brief."));
}

TEST(WindowActionSettingsTest, AskIsReadKeyByKeyButBothPartsAreRequired)
{
    // Valid values are kept beside bad ones: "bolt" and the keyboard mode stay, while the blank
    // name, the accent "purple" and the input mode "typing" give way to "Ask AI", amber and voice.
    const auto settings = WindowActionSettings::fromJson(jsonObject(R"({
        "ask": {"name": " ", "symbolName": "bolt", "accent": "purple", "baselinePrompt": "  Reply in French. ",
                "lastInputMode": "keyboard", "lastCompactView": true},
        "capture": {"includeCursor": true, "defaultInputMode": "typing"}})"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->ask,
        AskWindowActionSettings(
            "Ask AI", "bolt", Helper::Accent::amber, "Reply in French.", RuntimeInputMode::keyboard, true));
    EXPECT_EQ(settings->capture,
        (CaptureWindowActionSettings { .includeCursor = true, .defaultInputMode = RuntimeInputMode::voice }));

    // Without "capture" the whole value is refused. AppConfig then takes its default window
    // actions, so the valid name "Mine" is lost too.
    EXPECT_EQ(WindowActionSettings::fromJson(jsonObject(R"({"ask": {"name": "Mine"}})")), std::nullopt);
    EXPECT_EQ(AppConfig::fromJson(jsonObject(R"({"singletons": {"ask": {"name": "Mine"}}})")).windowActions,
        AppConfig::defaultWindowActions());
    EXPECT_EQ(WindowActionSettings::fromJson(jsonObject(R"({"ask": [], "capture": {}})")), std::nullopt);
}
