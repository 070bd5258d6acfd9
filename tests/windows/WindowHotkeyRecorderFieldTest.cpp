/*
 * Checks how a window shortcut is turned into text and how the recorder field changes one, using a
 * fake key monitor in place of real key presses. The table test calls the static text function
 * directly. The flow tests share a fixture that plays the host: the field reads the shortcut
 * through one callback and offers each new one through another, which either stores it or returns
 * an issue. Recording has to begin before a key is sent.
 */
#include "windows/Settings/WindowHotkeyRecorderField.h"

#include "support/platform/FakeKeyEventMonitor.h"
#include "system/HotkeyCaptureShield.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr quint16 keyA = 0;
constexpr quint16 keyH = 4;

KeyEvent keyDown(quint16 code, ModifierFlags modifiers)
{
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    return event;
}

TEST(WindowHotkeyRecorderFieldTest, ShowsOnlyACompleteEnabledShortcutInItsStoredOrder)
{
    const QList<HotkeyModifier> shiftSuper { HotkeyModifier::shift, HotkeyModifier::command };
    struct Case {
        const char *name;
        WindowHotkey hotkey;
        std::optional<QString> text;
    };
    // An incomplete or disabled shortcut gives no text at all, not an empty string or a partial
    // one such as "Shift+Super".
    const QList<Case> cases {
        { "stored order kept", WindowHotkey(QStringLiteral("h"), shiftSuper, true), QStringLiteral("Shift+Super+H") },
        { "not enabled", WindowHotkey(QStringLiteral("h"), shiftSuper, false), std::nullopt },
        { "no key", WindowHotkey(std::nullopt, shiftSuper, true), std::nullopt },
        { "no modifier", WindowHotkey(QStringLiteral("h"), {}, true), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowHotkeyRecorderField::displayText(c.hotkey), c.text);
    }
}

// The field as the window shortcuts section wires it: the document holds the shortcut, and the
// host either takes a new one or puts the old one back.
class WindowHotkeyRecorderFieldFlowTest : public ::testing::Test {
protected:
    WindowHotkeyRecorderFieldFlowTest()
    {
        WindowHotkeyRecorderField::Callbacks callbacks;
        callbacks.hotkey = [this] { return stored; };
        callbacks.onChange = [this](const WindowHotkey &hotkey) -> std::optional<ShortcutRecordingIssue> {
            // Noted before the refusal check, so refused shortcuts are listed too, while `stored`
            // changes only on acceptance.
            offered << hotkey;
            if (refuse)
                return refuse;
            stored = hotkey;
            return std::nullopt;
        };
        callbacks.onRecorderExit = [this] { ++exits; };
        field = std::make_unique<WindowHotkeyRecorderField>(keys, callbacks);
    }

    FakeKeyEventMonitor keys;
    WindowHotkey stored = WindowHotkey(QStringLiteral("h"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
    // Empty means the host accepts whatever is offered.
    std::optional<ShortcutRecordingIssue> refuse;
    QList<WindowHotkey> offered;
    int exits = 0;
    // Declared last and so destroyed first, while the members its callbacks reach through `this`
    // still exist.
    std::unique_ptr<WindowHotkeyRecorderField> field;
};

TEST_F(WindowHotkeyRecorderFieldFlowTest, RecordsAShortcutAndShowsItsCaps)
{
    EXPECT_EQ(
        field->keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("H") }));
    EXPECT_TRUE(field->showsClearButton());
    field->beginRecording();
    EXPECT_EQ(field->placeholder(), QStringLiteral("Press shortcut..."));
    // The caps give way to the prompt although `stored` still holds Super+Shift+H.
    EXPECT_TRUE(field->keyCaps().isEmpty());

    keys.sendLocal(keyDown(keyA, ModifierFlags(ModifierFlag::control) | ModifierFlag::option));
    // The flags carry no order of their own; the recorded list puts option before control, and the
    // caps below read Alt, Ctrl, A accordingly.
    const WindowHotkey expected(QStringLiteral("a"), { HotkeyModifier::option, HotkeyModifier::control }, true);
    EXPECT_EQ(offered, QList { expected });
    EXPECT_EQ(field->keyCaps(), (QStringList { QStringLiteral("Alt"), QStringLiteral("Ctrl"), QStringLiteral("A") }));
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(exits, 1);
    // The shield is one shared instance, so a depth left above 0 would outlast this field.
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
}

TEST_F(WindowHotkeyRecorderFieldFlowTest, ARefusalKeepsTheShortcutInForceAndClearingHandsOverNone)
{
    refuse = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("This shortcut"), QStringLiteral("Translate"));
    field->beginRecording();
    keys.sendLocal(keyDown(keyH, ModifierFlags(ModifierFlag::control) | ModifierFlag::option));
    EXPECT_TRUE(field->hasIssue());
    EXPECT_EQ(
        field->keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("H") }));

    // Clearing goes through the same change callback, so a refusal still set would keep the old
    // shortcut stored.
    refuse.reset();
    field->clearHotkey();
    // Clearing offers a default-built shortcut; `last()` skips the refused one, which is also in
    // the list.
    EXPECT_EQ(offered.last(), WindowHotkey());
    EXPECT_FALSE(field->hasIssue());
    EXPECT_EQ(field->placeholder(), QStringLiteral("No hotkey"));
    EXPECT_FALSE(field->showsClearButton());
}

} // namespace
