// The helper shortcut controls: the recorder field on synthetic key events, the hotkey editor's
// modes, hold menu and messages, and the controls drawn offscreen in light and dark without a QML
// warning. QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each mode.
#include "windows/HelperAuthoring/AskWindowHotkeyRecorderField.h"
#include "windows/HelperAuthoring/HelperHotkeyEditorModel.h"
#include "windows/HelperAuthoring/HelperHotkeyEditorRules.h"
#include "windows/HelperAuthoring/HelperHotkeyRecorderField.h"

#include "support/QmlWarnings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "system/HotkeyCaptureShield.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Feeds synthetic key events through a fake monitor and moves time on a virtual clock, so
// recordings and message timeouts run without a real keyboard or real waiting. A changed helper or
// window shortcut goes to a host callback, whose answer accepts the copy or refuses it with a
// problem that becomes the message shown. The capture shield is one instance shared by the whole
// process, so a recording has to be ended before the next test starts, and its depth is checked
// for that. The last fixture puts the same models behind QML controls, and for that the QML types
// declared here must be registered before the component is compiled.
void qml_register_types_Quillmot_Windows();

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// The recorder is expected to turn this code into the stored key "k" and the cap "K".
constexpr quint16 keyK = 40;
// Sent during a recording, this code ends it without storing a shortcut.
constexpr quint16 escape = 53;
// List comparison depends on order, so this also fixes the order in which a stored shortcut must
// list its modifiers: command, shown as Super, before shift.
const QList<HotkeyModifier> superShift { HotkeyModifier::command, HotkeyModifier::shift };

// Sets the code and the modifiers and leaves the rest of the event at its defaults. Without a
// second argument the event is the key pressed alone, which is the case the modifier rule turns
// on.
KeyEvent keyDown(quint16 code, ModifierFlags modifiers = {})
{
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    return event;
}

// The id, name and prompt are constants, so two calls with the same arguments give equal helpers.
// The tests rely on that when they compare the editor's helper with a freshly built one to show
// that nothing changed.
Helper helperWith(Helper::Source source, Helper::HotkeyMode mode, std::optional<QString> key = std::nullopt,
    QList<HotkeyModifier> modifiers = {})
{
    Helper::Fields fields;
    fields.id = QUuid(QStringLiteral("{6f1c2b7e-3a45-4d0e-9b1a-2c8e5f7d9a10}"));
    fields.name = QStringLiteral("Fix Grammar");
    fields.prompt = QStringLiteral("Fix the grammar.");
    fields.source = source;
    fields.hotkeyMode = mode;
    // The key goes into the slot of the helper's own mode and the other slot stays empty. A hold
    // helper therefore starts with no press shortcut, which is why its press field reads "No
    // hotkey".
    if (mode == Helper::HotkeyMode::hold) {
        fields.holdKey = key;
    } else {
        fields.pressKey = key;
        fields.pressModifiers = modifiers;
    }
    // The older key and modifiers pair mirrors the slot, as it does in a helper the editor has
    // stored. Left out, a recorded shortcut would not compare equal to one built here.
    fields.key = key;
    fields.modifiers = modifiers;
    return Helper(fields);
}

// A helper's mode and shortcuts, to read in a failure.
std::string shortcutsOf(const Helper &helper)
{
    using Mode = Helper::HotkeyMode;
    // The press part goes through the field's own display rule, while the hold part is the raw
    // stored key. A hold helper on Right Alt therefore reads "press none, hold right_option".
    return QStringLiteral("%1 (press %2, hold %3)")
        .arg(toString(helper.hotkeyMode),
            HelperHotkeyRecorderField::hotkeyDisplay(helper, Mode::press).value_or(QStringLiteral("none")),
            helper.holdKey.value_or(QStringLiteral("none")))
        .toStdString();
}

// The hotkey editor as a helper editor hosts it: the host keeps the helper, answers every changed
// copy (or refuses it) and counts the beeps and recordings that end.
class HelperHotkeyEditorTest : public ::testing::Test {
protected:
    // The shield outlives each test, so a depth other than zero here means that an earlier test
    // left a recording open. Stopping at once keeps that from showing up as a puzzling failure
    // further on.
    void SetUp() override { ASSERT_EQ(HotkeyCaptureShield::instance().depth(), 0); }
    void TearDown() override
    {
        // The editor goes first because destroying it must also end a recording still running. The
        // depth check after it would otherwise only test whether the test body had cleaned up.
        editor.reset();
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    }

    // Can be called again within a test to start over with another helper; the earlier editor is
    // destroyed once the new one is assigned. The answer, the proposals and the counters carry
    // over, so a test that loops over cases clears the ones it checks.
    void make(const Helper &helper)
    {
        HelperHotkeyEditorModel::Callbacks callbacks;
        // Returning no problem accepts the copy. The copy is recorded before the answer is worked
        // out, so the list holds refused proposals too. The answer and the filter are read at each
        // call, so a test can change them after the editor is made.
        callbacks.onChange = [this](const Helper &copy) {
            proposals << copy;
            return answer && (!refuses || refuses(copy)) ? std::optional(HelperSaveProblem::shortcut(*answer))
                                                         : std::nullopt;
        };
        callbacks.onRecorderExit = [this] { ++exits; };
        callbacks.beep = [this] { ++beeps; };
        editor = std::make_unique<HelperHotkeyEditorModel>(keys, clock, helper, callbacks);
    }
    // Valid only after make(), since it goes through the current editor. The reference must not be
    // kept across another make(), which replaces that editor.
    HelperHotkeyRecorderField &field() { return *editor->recorder(); }

    // The monitor and the clock are handed to the editor and are declared before it, so members
    // destroyed in reverse order leave them alive until the editor is gone.
    FakeKeyEventMonitor keys;
    VirtualClock clock;
    std::unique_ptr<HelperHotkeyEditorModel> editor;
    // Unset means that the host accepts whatever it is offered.
    std::optional<ShortcutRecordingIssue> answer;
    // Which copies `answer` refuses: all when unset.
    std::function<bool(const Helper &)> refuses;
    // The copies offered to the host, in order. An empty list after an action shows that the
    // editor settled it without asking.
    QList<Helper> proposals;
    int exits = 0;
    int beeps = 0;
};

TEST_F(HelperHotkeyEditorTest, ARecordedPressIsStoredInTheFixedOrderAndShownAsWordCaps)
{
    make(helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press));
    EXPECT_EQ(field().placeholder(), QStringLiteral("No hotkey"));
    field().beginRecording();
    // Recording raises the shield by one, and the placeholder changes from the idle text to the
    // prompt at the same time.
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 1);
    EXPECT_EQ(field().placeholder(), QStringLiteral("Press shortcut..."));

    // Shift went down before Super; the helper still lists Super first.
    keys.sendLocal(keyDown(keyK, ModifierFlags(ModifierFlag::shift) | ModifierFlag::command));
    // An allowed combination ends the recording by itself, with no separate confirmation, and
    // reports the exit to the host once.
    EXPECT_FALSE(field().isRecording());
    EXPECT_EQ(exits, 1);
    const Helper &stored = editor->helper();
    // The press slot and the older key and modifiers pair must both be written. If only one were,
    // the helper would read differently depending on which pair is looked at.
    EXPECT_EQ(stored.pressKey, QStringLiteral("k"));
    EXPECT_EQ(stored.pressModifiers, superShift);
    EXPECT_EQ(stored.key, QStringLiteral("k"));
    EXPECT_EQ(stored.modifiers, superShift);
    EXPECT_EQ(
        field().keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("K") }));
    EXPECT_TRUE(field().hasHotkey());
    // A recorded shortcut is the one a helper file with the same key and modifiers gives.
    EXPECT_EQ(stored.hotkeyValidationSignature(),
        helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("k"), superShift)
            .hotkeyValidationSignature());
    EXPECT_EQ(beeps, 0);
}

// Runs the rules that the field applies by itself, before the host is involved. A press they turn
// down leaves the recording open so that another key can be tried, unlike a refusal from the host,
// which ends it.
TEST_F(HelperHotkeyEditorTest, TheKeyRulesAnswerPerSourceAndARefusedPressKeepsRecording)
{
    struct Case {
        const char *name;
        Helper::Source source;
        KeyEvent press;
        QString message; // empty: accepted
        QStringList caps;
    };
    // K without a modifier separates the sources: a voice helper may use it, while selected-text
    // and assistant helpers need a modifier. Super as the only modifier is turned down even for
    // the voice helper, so that rule does not share the exemption.
    const QList<Case> cases {
        { "K alone, selected text", Helper::Source::selectedText, keyDown(keyK),
            QStringLiteral("Add Super, Alt, Ctrl, or Shift"), {} },
        { "K alone, assistant", Helper::Source::assistant, keyDown(keyK),
            QStringLiteral("Add Super, Alt, Ctrl, or Shift"), {} },
        { "K alone, voice", Helper::Source::voice, keyDown(keyK), QString(), { QStringLiteral("K") } },
        { "Super+K", Helper::Source::voice, keyDown(keyK, ModifierFlag::command),
            QStringLiteral("Super-only shortcuts are not allowed"), {} },
        { "Space, an arrow, any key outside the table", Helper::Source::selectedText,
            keyDown(KeyEvent::unknownKeyCode, ModifierFlag::shift), QStringLiteral("This key is not supported yet"),
            {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(helperWith(c.source, Helper::HotkeyMode::press));
        // The counter and the proposals belong to the fixture and outlive the previous case, so
        // they start again here. Otherwise the check for exactly one beep would fail from the
        // second refused case on.
        beeps = 0;
        proposals.clear();
        field().beginRecording();
        keys.sendLocal(c.press);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(field().isRecording());
            EXPECT_EQ(field().keyCaps(), c.caps);
            EXPECT_FALSE(editor->isErrorStatus());
            // The accepted case has nothing more to check, and its recording has already ended.
            // The next make() replaces its editor.
            continue;
        }
        EXPECT_TRUE(field().isRecording());
        EXPECT_EQ(editor->statusMessage(), c.message);
        EXPECT_TRUE(editor->isErrorStatus());
        // The editor beeps for the field, once per message.
        EXPECT_EQ(beeps, 1);
        // The combination broke a key rule, so the host was never offered a copy. The message
        // comes from the field alone.
        EXPECT_TRUE(proposals.isEmpty());
        // Escape ends the recording; the message stays and the helper is unchanged.
        keys.sendLocal(keyDown(escape));
        EXPECT_FALSE(field().isRecording());
        EXPECT_EQ(editor->statusMessage(), c.message);
        EXPECT_EQ(editor->helper(), helperWith(c.source, Helper::HotkeyMode::press));
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
        editor.reset();
    }
}

// Covers two ways a recording can end without a new shortcut: the host refuses the copy, or the
// shield reports that the keys already belong to a registered shortcut. In both, the helper must
// equal the one it started with.
TEST_F(HelperHotkeyEditorTest, ARefusedOrCollidingCombinationEndsTheRecordingAndLeavesTheHelper)
{
    // The helper starts with a shortcut of its own, so an unwanted overwrite or clearing would
    // show. With an empty slot, a wrongly cleared helper would look the same as an untouched one.
    const Helper before = helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("g"),
        { HotkeyModifier::command, HotkeyModifier::option });
    make(before);
    answer = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+K"), QStringLiteral("Translate"));
    field().beginRecording();
    // Sent by the monitor's global route instead of the local one used elsewhere, so a recording
    // has to listen on both.
    keys.sendGlobal(keyDown(keyK, ModifierFlags(ModifierFlag::command) | ModifierFlag::shift));
    EXPECT_FALSE(field().isRecording());
    EXPECT_EQ(editor->helper(), before);
    EXPECT_EQ(editor->statusMessage(), QStringLiteral("Super+Shift+K is already used by Translate"));

    // The dispatcher's notice of a registered shortcut pressed while recording.
    field().beginRecording();
    EXPECT_FALSE(editor->isErrorStatus()); // a recording begins with no message
    // The first value names the owner of the shortcut. With none given, the message falls back to
    // "another helper".
    HotkeyCaptureShield::instance().postCollision({ std::nullopt, QStringLiteral("Alt+Super+G") });
    EXPECT_FALSE(field().isRecording());
    EXPECT_EQ(editor->statusMessage(), QStringLiteral("Alt+Super+G is already used by another helper"));
    EXPECT_EQ(editor->helper(), before);
    // One exit for the combination the host refused and one for the collision, so both endings are
    // reported in the same way as a successful recording.
    EXPECT_EQ(exits, 2);

    // A field that is not recording ignores the notice.
    HotkeyCaptureShield::instance().postCollision({ QStringLiteral("Ask AI"), QStringLiteral("Super+Shift+A") });
    EXPECT_EQ(editor->statusMessage(), QStringLiteral("Alt+Super+G is already used by another helper"));
}

// A press shortcut cannot be recorded while the helper is in hold mode, so starting a recording
// first proposes the mode switch to the host. The recording begins only if that switch is
// accepted.
TEST_F(HelperHotkeyEditorTest, ThePressFieldOfAHoldHelperSwitchesItToPressBeforeRecording)
{
    const Helper hold = helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("right_option"));
    make(hold);
    EXPECT_EQ(field().placeholder(), QStringLiteral("No hotkey"));
    EXPECT_FALSE(field().hasHotkey());

    // With the switch refused, no recording may start, and the helper keeps both its hold mode and
    // its key. The reason still has to appear, or the click would seem to do nothing.
    answer = ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected);
    field().beginRecording();
    EXPECT_FALSE(field().isRecording());
    EXPECT_EQ(editor->helper(), hold);
    EXPECT_EQ(editor->statusMessage(), answer->title());

    answer.reset();
    field().beginRecording();
    EXPECT_TRUE(field().isRecording());
    // The switch is stored as soon as recording begins, not when a key arrives. Stopping without a
    // press therefore leaves a press helper with no shortcut, no longer the hold helper.
    EXPECT_EQ(editor->helper(), HelperHotkeyRecorderField::withoutShortcuts(hold, Helper::HotkeyMode::press));
    EXPECT_FALSE(editor->helper().holdKey);
    field().stopRecording();
}

// Clearing is a change like any other: the host is asked first, and a refusal leaves the shortcut
// in place. The first call shows the refusal, the second the accepted clear.
TEST_F(HelperHotkeyEditorTest, TheClearButtonEmptiesTheSlotThroughTheHost)
{
    make(helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("k"), superShift));
    answer = ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected);
    field().clearHotkey();
    EXPECT_TRUE(field().hasHotkey());
    answer.reset();
    field().clearHotkey();
    EXPECT_FALSE(field().hasHotkey());
    EXPECT_FALSE(editor->helper().pressKey);
    // The older pair must be emptied with the press slot. An empty slot is filled from that pair
    // when it is displayed, so a key left there would make the cleared shortcut appear again.
    EXPECT_FALSE(editor->helper().key);
    EXPECT_TRUE(editor->helper().modifiers.isEmpty());
    EXPECT_EQ(field().placeholder(), QStringLiteral("No hotkey"));
}

// Checks the static display rule on helpers alone, without an editor or a recording. The same rule
// decides whether there is a shortcut at all, so the text and the yes-or-no answer are tested
// together.
TEST(HelperHotkeyRecorderFieldTest, TheSlotReadsBackAsTheFieldShowsIt)
{
    using Mode = Helper::HotkeyMode;
    // Built without a key, so the press slot is empty, and then given only the older pair. It must
    // still display, as Alt+Ctrl+J here.
    Helper legacy = helperWith(Helper::Source::selectedText, Mode::press);
    legacy.key = QStringLiteral("j");
    legacy.modifiers = { HotkeyModifier::option, HotkeyModifier::control };
    struct Case {
        const char *name;
        Helper helper;
        Mode target;
        // No value means that the field shows no shortcut, and hasHotkey must then be false.
        std::optional<QString> display;
    };
    // A stored key does not always count as a shortcut. K alone displays as "K" for a voice helper
    // but as nothing for a selected-text helper, matching the rule that recording applies. A hold
    // key that the table does not know is shown in upper case, so "q" gives "Q" instead of
    // disappearing.
    const QList<Case> cases {
        { "press", helperWith(Helper::Source::selectedText, Mode::press, QStringLiteral("k"), superShift), Mode::press,
            QStringLiteral("Super+Shift+K") },
        { "the legacy pair fills an empty slot", legacy, Mode::press, QStringLiteral("Alt+Ctrl+J") },
        { "a voice helper's key alone", helperWith(Helper::Source::voice, Mode::press, QStringLiteral("k")),
            Mode::press, QStringLiteral("K") },
        { "a selected-text helper's key alone is no shortcut",
            helperWith(Helper::Source::selectedText, Mode::press, QStringLiteral("k")), Mode::press, std::nullopt },
        { "a press field of a hold helper",
            helperWith(Helper::Source::voice, Mode::hold, QStringLiteral("right_option")), Mode::press, std::nullopt },
        { "a hold field", helperWith(Helper::Source::voice, Mode::hold, QStringLiteral("right_option")), Mode::hold,
            QStringLiteral("Right Alt") },
        { "a hold key outside the table", helperWith(Helper::Source::voice, Mode::hold, QStringLiteral("q")),
            Mode::hold, QStringLiteral("Q") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelperHotkeyRecorderField::hotkeyDisplay(c.helper, c.target), c.display);
        EXPECT_EQ(HelperHotkeyRecorderField::hasHotkey(c.helper, c.target), c.display.has_value());
    }
}

TEST_F(HelperHotkeyEditorTest, AModeSwitchWipesEveryShortcutAndTheSameModeCallsNothing)
{
    struct Case {
        const char *name;
        Helper helper;
        Helper::HotkeyMode to;
    };
    const QList<Case> cases {
        { "press to hold",
            helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("k"), superShift),
            Helper::HotkeyMode::hold },
        { "hold to press", helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("right_option")),
            Helper::HotkeyMode::press },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proposals.clear();
        make(c.helper);
        // Choosing the mode the helper is already in must not reach the host. A wipe at this point
        // would lose the shortcut through a click that changes nothing.
        editor->switchHotkeyMode(c.helper.hotkeyMode);
        EXPECT_TRUE(proposals.isEmpty());

        editor->switchHotkeyMode(c.to);
        // The new mode has never had a shortcut in this editor, so one bare copy is offered. Where
        // a shortcut was kept for the mode, the copy offered first carries it.
        ASSERT_EQ(proposals.size(), 1);
        const Helper &after = editor->helper();
        EXPECT_EQ(after.hotkeyMode, c.to);
        // The slots of both modes and the older pair are all emptied, so nothing from the old mode
        // can be read back as a shortcut of the new one.
        EXPECT_FALSE(after.pressKey || after.holdKey || after.key);
        EXPECT_TRUE(after.pressModifiers.isEmpty() && after.modifiers.isEmpty());
        EXPECT_EQ(field().placeholder(), QStringLiteral("No hotkey"));
        EXPECT_EQ(editor->holdSelectedTitle(), QStringLiteral("No Hotkey"));
        EXPECT_FALSE(editor->holdLabelIsSet());
    }
    // A refused switch leaves the helper as it was and says why.
    const Helper before = editor->helper();
    // The last case ended in press mode, so the switch to hold below is a real one. With no filter
    // set, the host turns down every copy it is offered.
    answer = ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected);
    editor->switchToHold();
    EXPECT_EQ(editor->helper(), before);
    EXPECT_EQ(editor->statusMessage(), answer->title());
}

// A mode chosen again gets back the shortcut it had when the helper left it, so moving the choice
// there and back (the arrows over the radios, the hold menu opened, a click on the press field)
// leaves the helper as it was; what was chosen in the other mode meanwhile stays with that mode.
TEST_F(HelperHotkeyEditorTest, AModeChosenAgainGetsItsShortcutBack)
{
    using Mode = Helper::HotkeyMode;
    // The ways a person can move between the modes. The hold menu and the press field change the
    // mode as a side effect, so they must keep and restore shortcuts just as the two direct
    // switches do.
    enum class Step { press, hold, holdMenu, pressField, rightSuper };
    const Helper pressed = helperWith(Helper::Source::selectedText, Mode::press, QStringLiteral("g"), superShift);
    const Helper held = helperWith(Helper::Source::voice, Mode::hold, QStringLiteral("right_option"));
    // Builds the expected helper for "Right Super chosen in hold mode": hold mode, other shortcuts
    // wiped, right_command assigned. It starts from the case's own helper so that the source, id
    // and texts still match.
    const auto onRightSuper = [](const Helper &helper) {
        Helper copy = HelperHotkeyRecorderField::withoutShortcuts(helper, Mode::hold);
        copy.assignHoldHotkey(QStringLiteral("right_command"));
        return copy;
    };
    struct Case {
        const char *name;
        Helper start;
        QList<Step> steps;
        Helper end;
    };
    // Each mode has its own memory. In "and comes back with hold", the helper leaves press with
    // Super+Shift+G, gets right_command in hold, returns to press with Super+Shift+G, and then
    // finds right_command again in hold. The case before it stops one step earlier, to show that
    // the hold key does not leak into press.
    const QList<Case> cases {
        { "press, hold, press", pressed, { Step::hold, Step::press }, pressed },
        { "hold, press, hold", held, { Step::press, Step::hold }, held },
        { "there and back twice", pressed, { Step::hold, Step::press, Step::hold, Step::press }, pressed },
        { "the hold menu opened, then press", pressed, { Step::holdMenu, Step::press }, pressed },
        { "hold, a click on the press field, hold", held, { Step::pressField, Step::hold }, held },
        { "press, hold, a click on the press field", pressed, { Step::hold, Step::pressField }, pressed },
        { "a hold key chosen meanwhile stays with hold", pressed, { Step::hold, Step::rightSuper, Step::press },
            pressed },
        { "and comes back with hold", pressed, { Step::hold, Step::rightSuper, Step::press, Step::hold },
            onRightSuper(pressed) },
        { "a hold key changed after a return", held,
            { Step::press, Step::hold, Step::rightSuper, Step::press, Step::hold }, onRightSuper(held) },
        // A switch kept leaves no shortcut, as ever.
        { "press, hold kept", pressed, { Step::hold },
            HelperHotkeyRecorderField::withoutShortcuts(pressed, Mode::hold) },
        { "hold, press kept", held, { Step::press }, HelperHotkeyRecorderField::withoutShortcuts(held, Mode::press) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case also means an empty memory, so no shortcut kept by the
        // previous case can come back in this one.
        make(c.start);
        for (const Step step : c.steps) {
            switch (step) {
            case Step::press:
                editor->switchToPress();
                break;
            case Step::hold:
                editor->switchToHold();
                break;
            case Step::holdMenu:
                editor->openHoldMenu();
                break;
            case Step::pressField:
                // Starting the recording is what changes the mode. Stopping it without a key must
                // leave the shortcut that came back with the switch.
                field().beginRecording();
                field().stopRecording();
                break;
            case Step::rightSuper:
                // The position is looked up by title because the menu leaves out the current
                // choice, so the index of an entry shifts with the helper's state.
                editor->chooseHoldOption(int(editor->holdMenuTitles().indexOf(QStringLiteral("Right Super"))));
                break;
            }
        }
        EXPECT_EQ(editor->helper(), c.end) << shortcutsOf(editor->helper()) << " where " << shortcutsOf(c.end);
        // The host accepts everything here, so no step may produce a message. The counter is not
        // reset between cases, so it covers all the steps so far.
        EXPECT_EQ(beeps, 0);
    }
    // The recorder shows the shortcut that came back.
    make(pressed);
    editor->switchToHold();
    EXPECT_EQ(field().placeholder(), QStringLiteral("No hotkey"));
    editor->switchToPress();
    EXPECT_EQ(
        field().keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("G") }));
}

// A shortcut kept for a mode that the host no longer takes (another helper has it by now): the mode
// still changes, without a shortcut, and the message says why; a host that refuses the bare switch
// too keeps the helper where it was.
TEST_F(HelperHotkeyEditorTest, AShortcutThatCannotComeBackLeavesTheModeChangedAndSaysWhy)
{
    const Helper pressed
        = helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("g"), superShift);
    make(pressed);
    // Leaving press mode is what stores Super+Shift+G for a later return. Without this switch
    // there would be nothing to restore.
    editor->switchToHold();
    answer = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+G"), QStringLiteral("Translate"));
    // Refuses only copies that carry a press key. The restored shortcut is turned down while the
    // bare mode change still passes, which separates the two proposals.
    refuses = [](const Helper &copy) { return copy.pressKey.has_value(); };
    proposals.clear();
    // The result tells whether the mode changed, not whether the shortcut came back, so it is true
    // even though a message is shown.
    EXPECT_TRUE(editor->switchHotkeyMode(Helper::HotkeyMode::press));
    // First the helper with its kept shortcut, which is refused, then the same mode without a
    // shortcut, which is accepted. The problem from the first is what the message reports,
    // although the second went through.
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_EQ(proposals[0], pressed);
    const Helper bare = HelperHotkeyRecorderField::withoutShortcuts(pressed, Helper::HotkeyMode::press);
    EXPECT_EQ(editor->helper(), bare);
    EXPECT_EQ(editor->statusMessage(), QStringLiteral("Super+Shift+G is already used by Translate"));
    EXPECT_EQ(beeps, 1);

    // An empty filter makes the answer apply to every copy, so even the bare switch fails. The
    // call then returns false, and the helper stays in press mode with no shortcut.
    refuses = nullptr;
    EXPECT_FALSE(editor->switchHotkeyMode(Helper::HotkeyMode::hold));
    EXPECT_EQ(editor->helper(), bare);
    EXPECT_EQ(beeps, 2);
}

TEST_F(HelperHotkeyEditorTest, TheHoldMenuListsTheKeysBesidesTheCurrentOne)
{
    // The menu's full list in its expected order. Each case below compares whole lists, so a moved
    // entry fails as well as a missing one.
    const QStringList allKeys { QStringLiteral("Right Alt"), QStringLiteral("Right Super"),
        QStringLiteral("Right Shift"), QStringLiteral("Left Alt"), QStringLiteral("Left Ctrl"),
        QStringLiteral("Left Shift"), QStringLiteral("Left Super"), QStringLiteral("Right Ctrl") };
    const QString none = QStringLiteral("No Hotkey");
    QStringList withoutRightAlt = allKeys;
    withoutRightAlt.removeFirst();
    struct Case {
        const char *name;
        Helper helper;
        QStringList menu;
        QString title;
        // Tells whether a hold key is stored, not whether the title names one: the key "alt" has
        // no title of its own and shows "No Hotkey", yet the label counts as set.
        bool labelIsSet;
    };
    // The menu leaves out what is already chosen. On Right Alt that entry is missing and "No
    // Hotkey" is offered; in hold mode without a key it is "No Hotkey" that is missing. In press
    // mode nothing is chosen for hold, so all nine entries appear.
    const QList<Case> cases {
        { "press mode", helperWith(Helper::Source::voice, Helper::HotkeyMode::press), QStringList { none } + allKeys,
            none, false },
        { "hold mode on Right Alt",
            helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("right_option")),
            QStringList { none } + withoutRightAlt, QStringLiteral("Right Alt"), true },
        { "hold mode without a key", helperWith(Helper::Source::voice, Helper::HotkeyMode::hold), allKeys, none,
            false },
        { "a key outside the menu", helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("alt")),
            QStringList { none } + allKeys, none, true },
        // No X11 key sends Fn, so the menu never offers it; one kept from a file still shows.
        { "Fn from a file", helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("fn")),
            QStringList { none } + allKeys, QStringLiteral("Fn"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.helper);
        EXPECT_EQ(editor->holdMenuTitles(), c.menu);
        EXPECT_EQ(editor->holdSelectedTitle(), c.title);
        EXPECT_EQ(editor->holdLabelIsSet(), c.labelIsSet);
    }
}

TEST_F(HelperHotkeyEditorTest, OpeningTheMenuMovesToHoldAndAChoiceStoresTheKey)
{
    make(helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press, QStringLiteral("k"), superShift));
    editor->openHoldMenu();
    EXPECT_TRUE(editor->isHoldMode());
    // Opening the menu already costs the helper its press shortcut, before any key is chosen. The
    // mode and the empty slots are stored at that moment.
    EXPECT_FALSE(editor->helper().pressKey);
    EXPECT_FALSE(editor->helper().holdKey);
    editor->openHoldMenu(); // already in hold mode: nothing more
    EXPECT_EQ(proposals.size(), 1);

    // The title shown and the key stored differ: "Right Super" is kept as right_command, in the
    // hold slot and in the older key as well.
    editor->chooseHoldOption(int(editor->holdMenuTitles().indexOf(QStringLiteral("Right Super"))));
    EXPECT_EQ(editor->helper().holdKey, QStringLiteral("right_command"));
    EXPECT_EQ(editor->helper().key, QStringLiteral("right_command"));
    EXPECT_EQ(editor->holdSelectedTitle(), QStringLiteral("Right Super"));

    // This entry is in the menu only because a key was chosen just before. Choosing it empties the
    // key but stays in hold mode; it is not a way back to press.
    editor->chooseHoldOption(int(editor->holdMenuTitles().indexOf(QStringLiteral("No Hotkey"))));
    EXPECT_TRUE(editor->isHoldMode());
    EXPECT_FALSE(editor->helper().holdKey);
    EXPECT_FALSE(editor->helper().key);
    EXPECT_EQ(editor->holdSelectedTitle(), QStringLiteral("No Hotkey"));
    // An index the menu does not have changes nothing.
    const int asked = int(proposals.size());
    editor->chooseHoldOption(99);
    EXPECT_EQ(proposals.size(), asked);
}

// Each message gets its own three seconds, counted from when it was shown. Showing another one
// must replace the pending timer, or the older one would remove the newer text early.
TEST_F(HelperHotkeyEditorTest, AMessageClearsAfterThreeSecondsAndAnOlderTimerNeverClearsANewerOne)
{
    make(helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press));
    const QString first = QStringLiteral("Add Super, Alt, Ctrl, or Shift");
    const QString second = QStringLiteral("Super-only shortcuts are not allowed");
    editor->showIssue(first);
    EXPECT_EQ(beeps, 1);
    // The first message appears at 0 s and would be cleared at 3 s. The second appears at 2 s and
    // so is due at 5 s.
    clock.advance(2s);
    editor->showIssue(second);
    EXPECT_EQ(beeps, 2);
    // The first message's time is up; the second stays its full three seconds.
    clock.advance(1500ms);
    EXPECT_EQ(editor->statusMessage(), second);
    // The clock stood at 3.5 s, so this brings it to 4.999 s, the last moment at which the second
    // message must still show. One more millisecond reaches 5 s and clears it.
    clock.advance(1499ms);
    EXPECT_EQ(editor->statusMessage(), second);
    clock.advance(1ms);
    EXPECT_FALSE(editor->isErrorStatus());
    EXPECT_EQ(beeps, 2); // clearing makes no sound
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A clear cancels the pending timer; leaving the screen does too.
    editor->showIssue(first);
    editor->showIssue(std::nullopt);
    EXPECT_EQ(clock.pendingTimers(), 0);
    editor->showIssue(first);
    // A timer left behind by a destroyed editor would fire into an object that no longer exists,
    // so none may be pending afterwards.
    editor.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(HelperHotkeyEditorRulesTest, TheStatusColumnExplainsTheModeOrShowsTheProblem)
{
    const Helper press = helperWith(Helper::Source::selectedText, Helper::HotkeyMode::press);
    const Helper held = helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("right_option"));
    const Helper holdWithoutKey = helperWith(Helper::Source::voice, Helper::HotkeyMode::hold);
    const QString pressText
        = QStringLiteral("Works globally in any app. Some apps may use the same keys, so conflicts are possible.");
    const QString holdText = QStringLiteral(
        "Global hold shortcut. Hold to start, release to stop. You can also double-click to toggle without holding.");
    const QString noSession = QStringLiteral("Hold shortcuts require an X11 session");
    struct Case {
        const char *name;
        Helper helper;
        // Whether this session can deliver hold keys. It matters only for a hold helper that has a
        // key: the press case and the hold case without a key pass false and still get the
        // ordinary explanation.
        bool available;
        std::optional<QString> issue;
        HelperHotkeyStatus status;
    };
    // The order of precedence: a current message wins over everything, then the problems of a
    // stored hold key, then the text explaining the mode. The second value of each status marks it
    // as an error. Fn is an error even when hold keys are available, since no key can send it.
    const QList<Case> cases {
        { "press", press, false, std::nullopt, { pressText, false } },
        { "hold", held, true, std::nullopt, { holdText, false } },
        { "hold without a key, no session", holdWithoutKey, false, std::nullopt, { holdText, false } },
        { "hold key, no session", held, false, std::nullopt, { noSession, true } },
        { "a message first", held, false, QStringLiteral("This key is not supported yet"),
            { QStringLiteral("This key is not supported yet"), true } },
        { "Fn from a file", helperWith(Helper::Source::voice, Helper::HotkeyMode::hold, QStringLiteral("fn")), true,
            std::nullopt, { QStringLiteral("No key on this keyboard sends Fn. Choose another hold key."), true } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(helperHotkeyStatus(c.helper, c.available, c.issue), c.status);
    }
    // Walks all sources, so a new one fails here if it uses the talk labels without being added to
    // the condition.
    for (const Helper::Source source : Helper::allSources) {
        const bool talks = source == Helper::Source::voice || source == Helper::Source::assistant;
        EXPECT_EQ(helperHotkeyUsesTalkLabels(helperWith(source, Helper::HotkeyMode::press)), talks) << int(source);
    }
}

// When the host supplies a message slot, the editor reads and writes its message there instead of
// keeping a private copy. A text the host put there before the editor existed is therefore shown
// at once.
TEST_F(HelperHotkeyEditorTest, TheHostsMessageSlotShowsUntilTheEditorHasItsOwn)
{
    // Captured by reference in both callbacks and declared before the editor, so it is still alive
    // when the editor is destroyed.
    std::optional<QString> slot = QStringLiteral("Saved elsewhere failed");
    HelperHotkeyEditorModel::Callbacks callbacks;
    callbacks.issueBinding = [&slot] { return slot; };
    callbacks.setIssueBinding = [&slot](const std::optional<QString> &message) { slot = message; };
    HelperHotkeyEditorModel shared(
        keys, clock, helperWith(Helper::Source::voice, Helper::HotkeyMode::press), callbacks);
    EXPECT_EQ(shared.statusMessage(), QStringLiteral("Saved elsewhere failed"));
    shared.showIssue(QStringLiteral("This key is not supported yet"));
    EXPECT_EQ(slot, QStringLiteral("This key is not supported yet"));
    // The timeout clears the host's slot too, so the earlier text does not come back once the
    // editor's own message has expired.
    clock.advance(3s);
    EXPECT_FALSE(slot);
    EXPECT_FALSE(shared.isErrorStatus());
}

// This field works without an editor around it: the shortcut lives with the host and is reached
// through callbacks, and the field holds its own message. It shares the key rules and the shield
// with the helper field but reacts differently to a collision.
TEST(AskWindowHotkeyRecorderFieldTest, KeepsItsOwnMessageBeepsAndIgnoresTheCollisionNotice)
{
    FakeKeyEventMonitor keys;
    WindowHotkey hotkey;
    std::optional<ShortcutRecordingIssue> answer;
    int beeps = 0;
    AskWindowHotkeyRecorderField::Callbacks callbacks;
    callbacks.hotkey = [&hotkey] { return hotkey; };
    callbacks.setHotkey = [&hotkey](const WindowHotkey &value) { hotkey = value; };
    // Asked whether the new shortcut is acceptable. While an answer is set the stored value must
    // stay as it was, which the check on the default shortcut confirms below.
    callbacks.onChange = [&answer](const WindowHotkey &) {
        return answer ? std::optional(HelperSaveProblem::shortcut(*answer)) : std::nullopt;
    };
    callbacks.beep = [&beeps] { ++beeps; };
    AskWindowHotkeyRecorderField field(keys, callbacks);

    field.beginRecording();
    keys.sendLocal(keyDown(keyK)); // no voice exemption here
    EXPECT_EQ(field.issueText(), QStringLiteral("Add Super, Alt, Ctrl, or Shift"));
    HotkeyCaptureShield::instance().postCollision({ QStringLiteral("Translate"), QStringLiteral("Super+Shift+K") });
    // The same notice would end a recording in the helper field. Here it must not, so the key
    // press that follows still reaches a running recording.
    EXPECT_TRUE(field.isRecording());
    answer = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+K"), QStringLiteral("Translate"));
    keys.sendLocal(keyDown(keyK, ModifierFlags(ModifierFlag::command) | ModifierFlag::shift));
    EXPECT_FALSE(field.isRecording());
    EXPECT_EQ(field.issueText(), QStringLiteral("Super+Shift+K is already used by Translate"));
    // One beep for the missing modifier and one for the duplicate. The ignored collision adds
    // none.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(hotkey, WindowHotkey());

    answer.reset();
    field.beginRecording();
    // Starting again removes the previous message, so an old refusal is not mistaken for an answer
    // to the new attempt.
    EXPECT_FALSE(field.hasIssue());
    keys.sendLocal(keyDown(keyK, ModifierFlags(ModifierFlag::command) | ModifierFlag::shift));
    EXPECT_EQ(hotkey, WindowHotkey(QStringLiteral("k"), superShift, true));
    EXPECT_EQ(field.keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("K") }));
    // Clearing sets the host's value back to a default shortcut, the same state the test began
    // with.
    field.clearHotkey();
    EXPECT_EQ(hotkey, WindowHotkey());
    EXPECT_EQ(field.placeholder(), QStringLiteral("No hotkey"));
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
}

} // namespace

namespace {

// The item named `name` among the items drawn under `item`.
QQuickItem *drawnItem(QQuickItem *item, const QString &name)
{
    // Tests the item itself before its children, depth first, so the first match in drawing-tree
    // order is returned. The item must not be null.
    if (item->objectName() == name)
        return item;
    // Follows the visual children, not the QObject ones, because a QML item can be drawn under a
    // parent that does not own it.
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = drawnItem(child, name))
            return found;
    }
    // A missing name gives null all the way up, which the callers check before using the item.
    return nullptr;
}

// Every state of the shortcut controls side by side in one window, as a person meets them.
class HelperHotkeyGalleryTest : public ::testing::Test {
protected:
    // The model belongs to the fixture's owner object, not to the window that shows it. It
    // therefore survives the window being closed and can be shown in the next one. Its callbacks
    // are left empty, so nothing refuses a change.
    HelperHotkeyEditorModel *editor(const Helper &helper, bool holdKeysAvailable = true)
    {
        auto *made = new HelperHotkeyEditorModel(keys, clock, helper, {}, &owner);
        made->setHoldKeysAvailable(holdKeysAvailable);
        return made;
    }
    // The shortcut is captured by value and no setter is given, so the field keeps showing the one
    // it was made with.
    AskWindowHotkeyRecorderField *askField(const WindowHotkey &hotkey)
    {
        AskWindowHotkeyRecorderField::Callbacks callbacks;
        callbacks.hotkey = [hotkey] { return hotkey; };
        return new AskWindowHotkeyRecorderField(keys, callbacks, &owner);
    }
    void picture(QQuickWindow *window, const QString &name, bool dark) const
    {
        const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
        // Without the variable, or if the folder cannot be made, no picture is taken and the test
        // goes on. Drawing without warnings is what it checks; pictures are an extra.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        EXPECT_TRUE(
            window->grabWindow().save(QStringLiteral("%1/helper-hotkey-%2-%3@%4x.png")
                                          .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                          .arg(window->devicePixelRatio())));
    }

    FakeKeyEventMonitor keys;
    VirtualClock clock;
    TempHome home;
    // Declared after the monitor and the clock, so it is destroyed before them and takes the
    // models along while the objects they were given still exist.
    QObject owner;
    QmlWarnings warnings;
};

TEST_F(HelperHotkeyGalleryTest, EveryModeDrawsInLightAndDarkWithoutAWarning)
{
    using Mode = Helper::HotkeyMode;
    using Source = Helper::Source;
    // These become the gallery's required properties, so each name must match a property in the
    // QML below. Without a value for one of them the window could not be created.
    QVariantMap properties {
        { QStringLiteral("pressEditor"),
            QVariant::fromValue(
                editor(helperWith(Source::selectedText, Mode::press, QStringLiteral("k"), superShift))) },
        { QStringLiteral("voiceEditor"),
            QVariant::fromValue(editor(helperWith(Source::voice, Mode::press, QStringLiteral("k")))) },
        { QStringLiteral("holdEditor"),
            QVariant::fromValue(editor(helperWith(Source::voice, Mode::hold, QStringLiteral("right_option")))) },
        { QStringLiteral("noSessionEditor"),
            QVariant::fromValue(
                editor(helperWith(Source::assistant, Mode::hold, QStringLiteral("right_command")), false)) },
    };
    // Kept in variables because these two are driven after the window is shown: one is left
    // recording, the other is given a message.
    HelperHotkeyEditorModel *recording = editor(helperWith(Source::selectedText, Mode::press));
    HelperHotkeyEditorModel *refused = editor(helperWith(Source::selectedText, Mode::press));
    properties.insert(QStringLiteral("recordingEditor"), QVariant::fromValue(recording));
    properties.insert(QStringLiteral("messageEditor"), QVariant::fromValue(refused));
    AskWindowHotkeyRecorderField *ask = askField(WindowHotkey(QStringLiteral("a"), superShift, true));
    AskWindowHotkeyRecorderField *askRefusing = askField(WindowHotkey());
    properties.insert(QStringLiteral("askField"), QVariant::fromValue(ask));
    properties.insert(QStringLiteral("askRefusing"), QVariant::fromValue(askRefusing));

    // Must come before the component gets its source, whose import of Quillmot.Windows and whose
    // property types depend on this registration.
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QQmlComponent component(UiEngine::engine());
    // Compiled once and created twice, once for each theme. Only the press and hold editors carry
    // an object name, and the hold one is looked up by it later.
    component.setData(R"(
        import QtQuick
        import Quillmot.Ui
        import Quillmot.Windows
        Window {
            id: gallery
            required property HelperHotkeyEditorModel pressEditor
            required property HelperHotkeyEditorModel voiceEditor
            required property HelperHotkeyEditorModel holdEditor
            required property HelperHotkeyEditorModel noSessionEditor
            required property HelperHotkeyEditorModel recordingEditor
            required property HelperHotkeyEditorModel messageEditor
            required property AskWindowHotkeyRecorderField askField
            required property AskWindowHotkeyRecorderField askRefusing
            width: 760
            height: rows.implicitHeight + 2 * Theme.spacingSection
            color: Theme.windowBackground
            Column {
                id: rows
                x: Theme.spacingSection
                y: Theme.spacingSection
                spacing: Theme.spacingSection
                HelperHotkeyEditor { objectName: "press"; editor: gallery.pressEditor; columnWidth: 330 }
                HelperHotkeyEditor { editor: gallery.voiceEditor; columnWidth: 330 }
                HelperHotkeyEditor { objectName: "hold"; editor: gallery.holdEditor; columnWidth: 330 }
                HelperHotkeyEditor { editor: gallery.noSessionEditor; columnWidth: 330 }
                HelperHotkeyEditor { editor: gallery.recordingEditor; columnWidth: 330 }
                HelperHotkeyEditor { editor: gallery.messageEditor; columnWidth: 330 }
                Row {
                    spacing: Theme.spacingSection
                    AskHotkeyRecorder { field: gallery.askField }
                    AskHotkeyRecorder { field: gallery.askRefusing }
                }
            }
        })",
        QUrl::fromLocalFile(home.file(QStringLiteral("HelperHotkeyGallery.qml"))));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    // Each pass builds a new window over the same models, so the second pass starts from the state
    // the first one left. The steps below set up their states again for that reason.
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        // A window that is not exposed may have drawn nothing, and the pictures and the warning
        // check would then prove little.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        refused->showIssue(QStringLiteral("Super+Shift+K is already used by Translate"));
        // A key without a modifier gives this field its message, and stopping the recording leaves
        // the message showing. This has to happen before the other recorder starts, so that the K
        // is not sent while that one is listening.
        askRefusing->beginRecording();
        keys.sendLocal(keyDown(keyK));
        askRefusing->stopRecording();
        recording->recorder()->beginRecording();
        // Runs the real event loop briefly so that the changed states are drawn. The virtual clock
        // does not move, so the message cannot expire before the picture.
        QTest::qWait(30);
        picture(window, QStringLiteral("editor"), dark);

        // The hold menu open over the rows below it.
        QQuickItem *hold = drawnItem(window->contentItem(), QStringLiteral("hold"));
        ASSERT_TRUE(hold);
        // Searched under the hold editor, not the whole window, because the five other editors are
        // the same component and the first match in the window could belong to one of them.
        QQuickItem *picker = drawnItem(hold, QStringLiteral("holdPicker"));
        ASSERT_TRUE(picker);
        // The mouse click takes window coordinates, so a point just inside the picker is mapped to
        // the scene first.
        QTest::mouseClick(window, Qt::LeftButton, {}, picker->mapToScene(QPointF(20, 10)).toPoint());
        QTest::qWait(30);
        picture(window, QStringLiteral("hold-menu"), dark);
        // Closing the window ends the recording it shows.
        ASSERT_TRUE(recording->recorder()->isRecording());
        // Destroys the window while the models live on with the owner. The recording has to end
        // because its control is gone, not because its model was deleted.
        root.reset();
        EXPECT_FALSE(recording->recorder()->isRecording());
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }
    // The theme is shared by the whole process, so it goes back to light for the tests that run
    // after this one.
    Theme::instance()->setDark(false);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
}

} // namespace
