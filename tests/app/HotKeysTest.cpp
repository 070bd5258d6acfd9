// Registering the press shortcuts, and the signatures that decide when to register again.
#include "app/ControllerFixture.h"

#include "panels/HelpersPanelController.h"
#include "support/FakePanelWindow.h"
#include "support/platform/FakeKeyboardHold.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// The order defaults to 0, so helpers built without one tie and the tests rely on their place in
// the list. The id isn't set here: a test that checks ids must compare with the very object it
// registered, as a second call with the same arguments makes a different helper.
Helper pressHelper(const QString &name, const QString &key, QList<HotkeyModifier> modifiers, qint64 order = 0)
{
    return Helper({ .name = name,
        .prompt = QStringLiteral("Do it."),
        .pressKey = key,
        .pressModifiers = modifiers,
        .order = order });
}

// Most tests here skip the launch and drive registerHotkeys() directly through registerWith(),
// then read the outcome from three places: the combinations the fake still holds, the delegate's
// map from registration id to target, and the log.
class HotKeysTest : public ControllerFixture {
protected:
    // make() has to come first, since registerWith() and the test bodies use the delegate straight
    // away.
    HotKeysTest()
    {
        make();
        DebugLogger::configure(configFolder()); // no launch here to point the log at it
    }

    // Pairs of key code and modifier mask, in the order the fake lists them. Comparing the whole
    // list therefore checks the registration order as well, and that nothing extra is held.
    QList<std::pair<quint32, quint32>> activeCombinations() const
    {
        QList<std::pair<quint32, quint32>> result;
        for (const auto &entry : hotKeys.activeEntries())
            result.append({ entry->keyCode, entry->modifiers });
        return result;
    }

    // Replaces the whole helper list and runs one registration pass. The window shortcuts come
    // from the configuration, so a test changes those before calling this. A HotKeyError from the
    // pass goes through to the caller.
    void registerWith(const QList<Helper> &helpers)
    {
        delegate->shell.helpers = helpers;
        delegate->registerHotkeys();
    }
};

} // namespace

TEST_F(HotKeysTest, DefaultSettingsRegisterOnlyTheHelpersPanel)
{
    registerWith({});
    ASSERT_EQ(activeCombinations(), (QList<std::pair<quint32, quint32>> { { 4, superShift } })); // h
    // Ids count from 1, and with no helpers the panel takes the first.
    EXPECT_EQ(delegate->triggers.registeredHotKeyByRegistrationID.value(1),
        RegisteredHotKey { WindowHotkeyTarget::helpersPanel });
    EXPECT_TRUE(log().contains(
        QStringLiteral("hotkey registration complete: count=1, registrations=window:helpersPanel=Super+Shift+H\n")));
}

// Five helpers go in and two come out. Grab and Copy have a single blocked modifier, and Dictate
// has only a hold key, which this pass doesn't register. A skipped helper uses up no id, so Fix
// gets 1, Sum gets 2 although it is fourth in the list, and the panel follows the helpers with 3.
TEST_F(HotKeysTest, HelpersTakeTheFirstIdsInHelperOrderAndRestrictedOnesAreSkipped)
{
    const Helper fix
        = pressHelper(QStringLiteral("Fix"), QStringLiteral("g"), { HotkeyModifier::command, HotkeyModifier::shift });
    const Helper superOnly = pressHelper(QStringLiteral("Grab"), QStringLiteral("k"), { HotkeyModifier::command });
    const Helper ctrlOnly = pressHelper(QStringLiteral("Copy"), QStringLiteral("c"), { HotkeyModifier::control });
    const Helper sum
        = pressHelper(QStringLiteral("Sum"), QStringLiteral("s"), { HotkeyModifier::option, HotkeyModifier::control });
    const Helper dictate = holdHelper(QStringLiteral("Dictate"), QStringLiteral("right_control"));
    registerWith({ fix, superOnly, ctrlOnly, sum, dictate });

    // Fix's g is key code 5, Sum's s is 1 and the panel's h is 4.
    EXPECT_EQ(activeCombinations(),
        (QList<std::pair<quint32, quint32>> {
            { 5, superShift }, { 1, CarbonModifier::option | CarbonModifier::control }, { 4, superShift } }));
    EXPECT_EQ(delegate->triggers.registeredHotKeyByRegistrationID.value(1), RegisteredHotKey { fix.id });
    EXPECT_EQ(delegate->triggers.registeredHotKeyByRegistrationID.value(2), RegisteredHotKey { sum.id });
    EXPECT_EQ(delegate->triggers.registeredHotKeyByRegistrationID.value(3),
        RegisteredHotKey { WindowHotkeyTarget::helpersPanel });
    const QString text = log();
    EXPECT_TRUE(text.contains(
        QStringLiteral("Skipped restricted hotkey for helper=Grab: Super+K (Super-only shortcuts are blocked)")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Skipped restricted hotkey for helper=Copy: Ctrl+C (Ctrl-only shortcuts are blocked)")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "registrations=helper:Fix=Super+Shift+G; helper:Sum=Alt+Ctrl+S; window:helpersPanel=Super+Shift+H")));
}

TEST_F(HotKeysTest, AHelperKeyOutsideTheTableFailsThePassAndNothingStaysRegistered)
{
    // A first pass that works gives the failing one something to lose: without it, the empty list
    // at the end would not show that the earlier registration goes too.
    registerWith({});
    ASSERT_EQ(activeCombinations().size(), 1);
    const Helper space = pressHelper(QStringLiteral("Space"), QStringLiteral("space"), { HotkeyModifier::option });
    // Caught by hand instead of with EXPECT_THROW because the kind and the message are checked as
    // well.
    try {
        registerWith({ space });
        FAIL() << "expected HotKeyError";
    } catch (const HotKeyError &error) {
        EXPECT_EQ(error.kind(), HotKeyError::Kind::unsupportedKey);
        EXPECT_EQ(error.message().toStdString(), "Unsupported hotkey key: space");
    }
    // The panel's combination from the first pass is gone as well, although its own key is valid.
    // One bad helper key leaves no shortcut at all, no manager and no stale ids that a later event
    // could be matched to.
    EXPECT_TRUE(activeCombinations().isEmpty());
    EXPECT_FALSE(delegate->triggers.hotKeyManager);
    EXPECT_TRUE(delegate->triggers.registeredHotKeyByRegistrationID.isEmpty());
}

// Unlike a helper's key, which throws and ends the pass, a window's bad key is only logged. The
// assignments below are not in registration order: the activity log is set before the capture
// shortcut but is registered last.
TEST_F(HotKeysTest, AWindowKeyOutsideTheTableIsLeftOutAndTheRestWork)
{
    delegate->shell.config.windowHotkeys.ask = WindowHotkey(QStringLiteral("space"), { HotkeyModifier::option }, true);
    delegate->shell.config.windowHotkeys.activityLog
        = WindowHotkey(QStringLiteral("l"), { HotkeyModifier::command }, true);
    // The Screenshot shortcut is registered like Ask's; the old spotlight one never is.
    delegate->shell.config.windowHotkeys.capture = WindowHotkey(QStringLiteral("x"), { HotkeyModifier::option }, true);
    delegate->shell.config.windowHotkeys.helperSpotlight
        = WindowHotkey(QStringLiteral("y"), { HotkeyModifier::option }, true);
    registerWith({});
    // Super alone is fine for a window shortcut.
    EXPECT_EQ(activeCombinations(),
        (QList<std::pair<quint32, quint32>> {
            { 7, CarbonModifier::option }, { 4, superShift }, { 37, CarbonModifier::command } }));
    // Ask comes before capture but failed, and it used up no id: capture has 1, the helpers panel
    // 2 and the activity log 3.
    EXPECT_EQ(
        delegate->triggers.registeredHotKeyByRegistrationID.value(1), RegisteredHotKey { WindowHotkeyTarget::capture });
    EXPECT_EQ(delegate->triggers.registeredHotKeyByRegistrationID.value(3),
        RegisteredHotKey { WindowHotkeyTarget::activityLog });
    EXPECT_TRUE(
        log().contains(QStringLiteral("Window hotkey registration failed target=ask: Unsupported hotkey key: space")));
}

TEST_F(HotKeysTest, ACombinationHeldElsewhereFailsThePassAndReleasesTheOthers)
{
    // This is the helpers panel's combination. Windows register after helpers, so the refusal
    // comes when Fix is already held, which is the case that needs undoing.
    hotKeys.refused = std::pair<quint32, quint32>(4, superShift);
    const Helper fix
        = pressHelper(QStringLiteral("Fix"), QStringLiteral("g"), { HotkeyModifier::command, HotkeyModifier::shift });
    EXPECT_THROW(registerWith({ fix }), HotKeyError);
    EXPECT_TRUE(activeCombinations().isEmpty()); // Fix was taken first and given back
    EXPECT_FALSE(delegate->triggers.hotKeyManager);

    // The same call works once the combination is free, so the failed pass left nothing behind
    // that blocks a retry. The two are Fix and the helpers panel.
    hotKeys.refused.reset();
    registerWith({ fix });
    EXPECT_EQ(activeCombinations().size(), 2);
}

TEST_F(HotKeysTest, TheHelpersPanelShortcutTogglesThePanel)
{
    registerWith({});
    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::pressed));
    // It shows once the selection in front has been read, a turn later.
    EXPECT_TRUE(waitUntil(
        [&] { return delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible(); },
        1000));
    EXPECT_TRUE(log().contains(QStringLiteral("window hotkey pressed: registrationID=1, target=helpersPanel\n")));
    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::released));
    // Events are processed before the check, so that a toggle wrongly queued by the release would
    // show up here.
    processEvents();
    EXPECT_TRUE(delegate->panels.helpersPanelController->isVisible());
    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::pressed));
    processEvents();
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
}

// The helpers panel's shortcut holds the keyboard from its press (a helper's shortcut never does):
// the keys typed meanwhile reach the panel once it has the keyboard; a press that closes the panel
// lets go at once.
TEST_F(HotKeysTest, TheHelpersPanelShortcutHoldsTheKeyboardUntilThePanelHasItAndNoLonger)
{
    const Helper fix
        = pressHelper(QStringLiteral("Fix"), QStringLiteral("g"), { HotkeyModifier::command, HotkeyModifier::shift });
    registerWith({ fix });
    // Key code 4 is the panel's h and Fix has 5, so exactly one of the two entries may hold the
    // keyboard.
    for (const auto &entry : hotKeys.activeEntries())
        EXPECT_EQ(entry->holdsKeyboard, entry->keyCode == 4) << "key code " << entry->keyCode;

    const HeldKey digit { true, 10, 0, '1', 7, Qt::Key_1, 0, QStringLiteral("1") };
    // Set before the press, because the press is what creates the hold.
    hotKeys.nextHeldKeys = { digit };
    helpersWindow->keyWhenTold = true;
    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::pressed));
    // Kept in its own pointer, since the second press puts another hold in lastHold.
    const std::shared_ptr<FakeKeyboardHold::State> opening = hotKeys.lastHold;
    ASSERT_TRUE(opening);
    ASSERT_TRUE(waitUntil(
        [&] { return delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible(); },
        1000));
    processEvents();
    // Being visible is not enough. If the hold ended here, keys typed before the panel has the
    // keyboard would go to the window in front.
    EXPECT_TRUE(opening->held) << "let go before the panel has the keyboard";
    static_cast<FakePanelWindow &>(delegate->panels.helpersPanelController->window()).becomeKey();
    EXPECT_FALSE(opening->held);
    EXPECT_EQ(helpersWindow->deliveredKeys.size(), 1);

    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::released));
    ASSERT_TRUE(hotKeys.send(4, superShift, HotKeyEventKind::pressed));
    const std::shared_ptr<FakeKeyboardHold::State> closing = hotKeys.lastHold;
    // Without this check the last ones could pass by looking at the first hold, which has already
    // been let go.
    ASSERT_NE(closing, opening);
    processEvents();
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
    EXPECT_FALSE(closing->held) << "the press that closed the panel still holds the keyboard";
    // Still the one digit from the opening press: closing hands the panel no further keys.
    EXPECT_EQ(helpersWindow->deliveredKeys.size(), 1);
}

// A signature is compared before and after a save to decide whether shortcuts register again. One
// that is too broad causes needless passes, and one that is too narrow leaves an old shortcut
// active.
TEST(ShortcutSignaturesTest, EachSignatureChangesOnlyWithWhatItStandsFor)
{
    const Helper fix = pressHelper(
        QStringLiteral("Fix"), QStringLiteral("g"), { HotkeyModifier::shift, HotkeyModifier::command }, 1);
    const Helper dictate = holdHelper(QStringLiteral("Dictate"), QStringLiteral("right_control"));
    const QString fixID = fix.id.toString(QUuid::WithoutBraces).toUpper();
    const QString dictateID = dictate.id.toString(QUuid::WithoutBraces).toUpper();
    const QList<Helper> base = { fix, dictate };

    // Modifiers are written in a fixed order: Fix was given shift, command and reads
    // command,shift. A helper appears only in the signature of the kind of key it has, so each
    // list has one entry.
    EXPECT_EQ(AppDelegate::pressHotkeySignature(base), QStringList { fixID + QStringLiteral("|g|command,shift") });
    EXPECT_EQ(AppDelegate::holdHotkeySignature(base), QStringList { dictateID + QStringLiteral("|right_control|") });

    struct Change {
        const char *name;
        std::function<void(QList<Helper> &)> apply;
        // Whether each signature is expected to differ from the one for the unchanged list.
        bool press, hold, presentation;
    };
    // The pairs that look alike matter most. Swapping the order values changes the presentation,
    // while swapping places in the list does not, so the signature follows the order field. A
    // rename leaves the press signature alone because that is keyed by id.
    const Change changes[] = {
        { "rename", [](QList<Helper> &h) { h[0].name = QStringLiteral("Fix It"); }, false, false, true },
        { "prompt only", [](QList<Helper> &h) { h[0].prompt = QStringLiteral("Other."); }, false, false, false },
        { "modifier order",
            [](QList<Helper> &h) {
                h[0].pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift };
            },
            false, false, false },
        { "press key", [](QList<Helper> &h) { h[0].pressKey = QStringLiteral("j"); }, true, false, true },
        { "hold key", [](QList<Helper> &h) { h[1].holdKey = QStringLiteral("right_shift"); }, false, true, true },
        { "reorder", [](QList<Helper> &h) { std::swap(h[0].order, h[1].order); }, false, false, true },
        { "list order", [](QList<Helper> &h) { h.swapItemsAt(0, 1); }, false, false, false },
        { "accent", [](QList<Helper> &h) { h[0].accent = Helper::Accent::sage; }, false, false, true },
        { "output mode", [](QList<Helper> &h) { h[0].outputMode = Helper::OutputMode::popupWindow; }, false, false,
            false },
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        // The copy keeps the helpers' ids, so a difference can come only from the change applied.
        QList<Helper> changed = base;
        change.apply(changed);
        EXPECT_EQ(AppDelegate::pressHotkeySignature(changed) != AppDelegate::pressHotkeySignature(base), change.press);
        EXPECT_EQ(AppDelegate::holdHotkeySignature(changed) != AppDelegate::holdHotkeySignature(base), change.hold);
        EXPECT_EQ(AppDelegate::helpersPresentationSignature(changed) != AppDelegate::helpersPresentationSignature(base),
            change.presentation);
    }
}

// All six targets have an entry even when disabled, in a fixed order, so a test can pick one by
// position.
TEST(ShortcutSignaturesTest, WindowSignatureHasSixTargetsAndIgnoresTheUnregisteredOne)
{
    WindowHotkeys hotkeys;
    EXPECT_EQ(AppDelegate::windowHotkeySignature(hotkeys),
        (QStringList { QStringLiteral("ask|false||"), QStringLiteral("capture|false||"),
            QStringLiteral("helpersPanel|true|h|command,shift"), QStringLiteral("promptSandbox|false||"),
            QStringLiteral("generatePrompt|false||"), QStringLiteral("activityLog|false||") }));
    WindowHotkeys other = hotkeys;
    other.helperSpotlight = WindowHotkey(QStringLiteral("y"), { HotkeyModifier::option }, true);
    EXPECT_EQ(AppDelegate::windowHotkeySignature(other), AppDelegate::windowHotkeySignature(hotkeys));
    other.capture = WindowHotkey(QStringLiteral("x"), { HotkeyModifier::option }, true);
    EXPECT_EQ(AppDelegate::windowHotkeySignature(other).at(1), QStringLiteral("capture|true|x|option"));
    // A disabled shortcut is written without its key and modifiers, the same as one never set.
    // Editing it while it is off therefore changes nothing, and turning it on brings the key in.
    other.ask = WindowHotkey(QStringLiteral("a"), { HotkeyModifier::option }, false);
    EXPECT_EQ(AppDelegate::windowHotkeySignature(other).first(), QStringLiteral("ask|false||"));
    other.ask.enabled = true;
    EXPECT_EQ(AppDelegate::windowHotkeySignature(other).first(), QStringLiteral("ask|true|a|option"));
}

TEST_F(HotKeysTest, ASavedWindowShortcutChangeRegistersAgainAndAPromptChangeDoesNot)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    launch();
    // entries() keeps combinations that were given back, so it grows with every pass and shows
    // whether one ran. activeEntries() would look the same after registering the same shortcuts
    // again.
    const int registrations = hotKeys.entries().size();

    AppConfig promptOnly = delegate->shell.config;
    promptOnly.helpers = { pressHelper(QStringLiteral("Fix"), QStringLiteral("g"), { HotkeyModifier::option }) };
    delegate->saveConfiguration(promptOnly);
    const int afterHelper = hotKeys.entries().size();
    EXPECT_EQ(afterHelper, registrations + 2); // a new pass: Fix and the helpers panel
    // Taken afresh from the delegate, so that the prompt is the only difference from what was
    // saved.
    promptOnly = delegate->shell.config;
    promptOnly.helpers[0].prompt = QStringLiteral("Do it differently.");
    delegate->saveConfiguration(promptOnly);
    EXPECT_EQ(hotKeys.entries().size(), afterHelper);

    AppConfig windowOnly = delegate->shell.config;
    windowOnly.windowHotkeys.activityLog = WindowHotkey(QStringLiteral("l"), { HotkeyModifier::option }, true);
    delegate->saveConfiguration(windowOnly);
    EXPECT_TRUE(
        log().contains(QStringLiteral("pressHotkeysChanged=false holdHotkeysChanged=false helpersChanged=false")));
    // Fix, the helpers panel and the activity log. The earlier passes' registrations are no longer
    // active.
    EXPECT_EQ(hotKeys.activeEntries().size(), 3);
}
