// The Ask panel's controller on a window without a display: its two layouts and their remembered
// positions, the keys it acts on, submitting and dictating, and where the keyboard goes when it
// closes.
#include "panels/Ask/AskPanelController.h"
#include "core/DebugLogger.h"
#include "platform/UserDefaults.h"
#include "support/FakePanelWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "support/platform/FakeWorkspace.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

using Mode = AskCaptureInstructionMode;
using Input = RuntimeInputMode;

// Key codes as they are put into KeyEvent::keyCode. Zero is a real key here, A, so it cannot stand
// for "no key".
constexpr quint16 askTestReturn = 36, askTestEnter = 76, askTestK = 40, askTestM = 46, askTestA = 0;
const ModifierFlags askNoModifier;
// The flags carry other names than the keys in the tests below: control is Ctrl, option is Alt and
// command is Super.
const ModifierFlags askShift = ModifierFlag::shift;
const ModifierFlags askCtrl = ModifierFlag::control;
const ModifierFlags askAlt = ModifierFlag::option;
const ModifierFlags askSuper = ModifierFlag::command;

// A first press; isRepeat keeps its default, and the test for a held key sets it on its own copy.
KeyEvent askKey(quint16 keyCode, ModifierFlags modifiers = {})
{
    KeyEvent event;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    return event;
}

// Runs a real controller on fakes for the window, clock, key monitor and workspace. What the
// controller asks of the application is written to `calls` as text, so a test can compare what was
// asked, how often and in which order. Time moves only when a test advances the clock.
class AskPanelControllerTest : public TempHomeTest {
protected:
    // `home` belongs to the base class and is therefore ready when the defaults file is named. The
    // other members are initialised before the body runs, so make() can use the window record and
    // the fakes.
    AskPanelControllerTest()
        : defaults(home.file(QStringLiteral("defaults.conf")))
    {
        DebugLogger::configure(home.path());
        window->area = QRect(0, 0, 1280, 800);
        make();
    }

    // Builds the controller, and builds it again when a test wants to act out a new launch: the
    // window record, the defaults and the other fakes stay, while the controller's own state is
    // lost.
    void make()
    {
        AskPanelController::Callbacks callbacks;
        callbacks.onSubmit = [this](Mode mode, const QString &instruction) {
            calls << QStringLiteral("submit %1 %2")
                         .arg(QString::fromLatin1(mode == Mode::ask ? "ask" : "capture"), instruction);
        };
        callbacks.onAddCapture = [this](const QString &instruction) { calls << "capture " + instruction; };
        callbacks.onLoadImage = [this](const QString &instruction) { calls << "image " + instruction; };
        callbacks.onEditHelper = [this] { calls << QStringLiteral("edit"); };
        callbacks.onStartVoice = [this] { calls << QStringLiteral("start voice"); };
        // The flag prints as a digit, so "stop voice 1" is a stop that is to be submitted.
        // `stopping` runs inside the callback, while the controller is still in the middle of its
        // submit.
        callbacks.onStopVoice = [this](bool autoSubmit) {
            calls << QStringLiteral("stop voice %1").arg(autoSubmit);
            if (stopping)
                stopping();
        };
        callbacks.onCancelVoice = [this] { calls << QStringLiteral("cancel voice"); };
        callbacks.onInputModeChanged = [this](Input mode) { calls << "input " + toString(mode); };
        callbacks.onCompactViewChanged = [this](bool compact) { calls << QStringLiteral("compact %1").arg(compact); };
        callbacks.onClose = [this] { calls << QStringLiteral("close"); };
        callbacks.beep = [this] { calls << QStringLiteral("beep"); };
        // Counted apart from `calls`, so that hiding the panel does not add an entry to the lists
        // the tests compare.
        callbacks.onHidden = [this] { ++hiddens; };
        AskPanelController::Environment environment;
        environment.clock = &clock;
        environment.keyEventMonitor = &keys;
        environment.workspace = &workspace;
        environment.defaults = &defaults;
        // Destroys the old controller first. The assignment alone would construct the new one
        // while the old one still held the same key monitor and window record.
        controller.reset();
        controller = std::make_unique<AskPanelController>(
            callbacks, environment, std::make_unique<FakePanelWindow>(window, FakePanelWindow::Kind::keyCapable));
    }

    // Opens the panel and lets the next turn of the loop happen, which is when a dictation asked
    // for by `autoStart` begins. Tests that look at the time before that turn call
    // controller->show themselves. The title has blanks around it to show that it is trimmed.
    void show(Input input = Input::keyboard, bool compact = false, bool autoStart = false)
    {
        AskPanelOpening opening;
        opening.inputMode = input;
        opening.isCompactView = compact;
        opening.displayTitle = QStringLiteral("  Ask AI \n");
        controller->show(opening, autoStart, std::nullopt);
        clock.advance(0ms);
    }

    // The user drags the panel to `topLeft`.
    void drag(const QPoint &topLeft) { controller->window().setFrame(QRect(topLeft, window->frame.size())); }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    FakeWorkspace workspace;
    UserDefaults defaults;
    // Shared with the FakePanelWindow that the controller owns, so the tests can read and change
    // the window's state from outside.
    std::shared_ptr<FakePanelWindow::Record> window = std::make_shared<FakePanelWindow::Record>();
    // Declared after the clock, key monitor, workspace and defaults it holds pointers to, so it is
    // destroyed before them.
    std::unique_ptr<AskPanelController> controller;
    QStringList calls;
    int hiddens = 0; // times the panel told it left the screen
    // What the application does when the panel stops its dictation to send it.
    std::function<void()> stopping;
};

TEST_F(AskPanelControllerTest, OpensInTheLayoutOfItsInputModeCentredBelowTheTopOfTheScreen)
{
    struct Case {
        Input input;
        bool compact;
        QSize size;
        bool compactAfter;
    };
    // On the 1280 x 800 area the bar opens at x = 640 - 162 = 478 and the full panel at x = 640 -
    // 270 = 370, both at y = 144.
    const Case cases[] = {
        { Input::voice, true, QSize(324, 36), true }, { Input::voice, false, QSize(540, 248), false },
        { Input::keyboard, true, QSize(540, 248), false }, // typing never gets the bar
    };
    for (const Case &c : cases) {
        show(c.input, c.compact);
        SCOPED_TRACE(toString(c.input).toStdString() + (c.compact ? " compact" : ""));
        EXPECT_EQ(window->frame.size(), c.size);
        EXPECT_EQ(window->minimumSize, c.size);
        EXPECT_EQ(controller->model().isCompactView(), c.compactAfter);
        // Centred; the top 18 % of the height (144 of 800) below the top of the usable area.
        EXPECT_EQ(window->frame.topLeft(), QPoint(640 - c.size.width() / 2, 144));
        EXPECT_TRUE(window->visible && window->key && window->textFieldFocused);
        EXPECT_EQ(controller->model().displayTitle(), QStringLiteral("Ask AI"));
        controller->hide();
    }
    // Opening without autoStart and hiding again ask nothing of the application; in particular,
    // hide() does not report a close.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
}

TEST_F(AskPanelControllerTest, EachLayoutKeepsItsOwnPositionAndOneOffEveryScreenIsForgotten)
{
    // Only the bar is moved at first. The full panel then still opens at its default place, which
    // shows that the two positions are stored under separate keys.
    show(Input::voice, true);
    drag(QPoint(100, 700));
    controller->hide();
    show(Input::keyboard);
    EXPECT_EQ(window->frame.topLeft(), QPoint(370, 144)) << "the full panel was never moved";
    drag(QPoint(600, 50));
    controller->hide();

    // A new controller (a new launch) reads both back.
    make();
    show(Input::voice, true);
    EXPECT_EQ(window->frame, QRect(100, 700, 324, 36));
    controller->hide();
    show(Input::keyboard);
    EXPECT_EQ(window->frame, QRect(600, 50, 540, 248));
    controller->hide();

    // The screen the full panel sat on is gone: its position is forgotten, the bar's kept.
    window->areas = QList<QRect> { QRect(0, 0, 1000, 600) };
    // On the smaller screen the saved full panel would reach from x = 600 to 1140, past the width
    // of 1000, so it opens at the default place instead: (1000 - 540) / 2 = 230 across and 18 % of
    // 600 = 108 down. The key of the bar is not touched by an opening in the other layout.
    window->area = QRect(0, 0, 1000, 600);
    show(Input::keyboard);
    EXPECT_EQ(window->frame, QRect(230, 108, 540, 248));
    EXPECT_FALSE(defaults.contains(AskPanelController::originKey(false)));
    EXPECT_TRUE(defaults.contains(AskPanelController::originKey(true)));
    controller->hide();

    // A stored text that is no point reads as the zero point, which is on the screen.
    defaults.setString(AskPanelController::originKey(false), QStringLiteral("garbage"));
    show(Input::keyboard);
    EXPECT_EQ(window->frame.topLeft(), QPoint(0, 0));
}

TEST_F(AskPanelControllerTest, TogglingTheBarKeepsTheBottomEdgeAndReportsOnlyTheUsersToggle)
{
    show(Input::voice);
    calls.clear();
    // QRect::bottom() is top + height - 1, here 144 + 248 - 1 = 391. To keep it, the bar of height
    // 36 has to move its top down to 356.
    const int bottom = window->frame.bottom();
    controller->toggleCompactView();
    EXPECT_EQ(window->frame.size(), QSize(324, 36));
    EXPECT_EQ(window->frame.bottom(), bottom);
    // Unlike the toggle, this is a change made by the program. It resizes the panel but adds no
    // "compact 0" to the calls.
    controller->setCompactView(false);
    EXPECT_EQ(window->frame.size(), QSize(540, 248));
    EXPECT_EQ(calls, QStringList { "compact 1" });
    EXPECT_FALSE(defaults.contains(AskPanelController::originKey(true))) << "our own moves are not remembered";

    // Switching to typing leaves the bar.
    controller->toggleCompactView();
    controller->switchInputMode(Input::keyboard);
    EXPECT_FALSE(controller->model().isCompactView());
    EXPECT_EQ(window->frame.size(), QSize(540, 248));
}

TEST_F(AskPanelControllerTest, KeyTable)
{
    // `consumed` is what the key monitor gets back: true means the panel used the key up, false
    // lets it go on to the text field or the focused button.
    struct Case {
        const char *name;
        Input input;
        quint16 key;
        ModifierFlags modifiers;
        bool consumed;
        QStringList calls;
        bool onButton = false; // Tab has put the keyboard on one of the panel's buttons
    };
    // A switch of input mode first cancels the dictation, even though no case here has a recording
    // running, then reports the new mode, and starts a dictation only when the new mode is voice.
    // Ctrl+K goes either way depending on the current mode. Shift may be added to it, but Alt may
    // not, and Super does not replace Ctrl.
    const Case cases[] = {
        { "Return submits typed text", Input::keyboard, askTestReturn, askNoModifier, true,
            { "submit ask Summarize" } },
        { "keypad Enter too", Input::keyboard, askTestEnter, askNoModifier, true, { "submit ask Summarize" } },
        { "Ctrl+Return too", Input::keyboard, askTestReturn, askCtrl, true, { "submit ask Summarize" } },
        { "Shift+Return is a new line", Input::keyboard, askTestReturn, askShift, false, {} },
        { "Alt+Return goes to the field", Input::keyboard, askTestReturn, askAlt, false, {} },
        { "Return in voice input starts a dictation", Input::voice, askTestReturn, askNoModifier, true,
            { "start voice" } },
        { "Ctrl+K switches to voice", Input::keyboard, askTestK, askCtrl, true,
            { "cancel voice", "input voice", "start voice" } },
        { "Ctrl+Shift+K as well", Input::keyboard, askTestK, askCtrl | askShift, true,
            { "cancel voice", "input voice", "start voice" } },
        { "Ctrl+K switches to typing", Input::voice, askTestK, askCtrl, true, { "cancel voice", "input keyboard" } },
        { "Super+K is not ours", Input::keyboard, askTestK, askSuper, false, {} },
        { "Ctrl+Alt+K is not ours", Input::keyboard, askTestK, askCtrl | askAlt, false, {} },
        { "plain K types", Input::keyboard, askTestK, askNoModifier, false, {} },
        { "Ctrl+M picks voice", Input::keyboard, askTestM, askCtrl, true,
            { "cancel voice", "input voice", "start voice" } },
        { "Ctrl+A goes to the field", Input::keyboard, askTestA, askCtrl, false, {} },
        { "Return on a focused button presses it", Input::voice, askTestReturn, askNoModifier, false, {}, true },
        { "so does keypad Enter", Input::keyboard, askTestEnter, askNoModifier, false, {}, true },
        { "Ctrl+K is still the panel's there", Input::voice, askTestK, askCtrl, true,
            { "cancel voice", "input keyboard" }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.input);
        // Set after the opening, and with blanks around it, so that "submit ask Summarize" also
        // shows the trimming. Clearing the calls below leaves just what the key itself causes.
        controller->model().setInstruction(QStringLiteral(" Summarize\n"));
        window->buttonFocused = c.onButton;
        calls.clear();
        // The calls are compared without advancing the clock, so what a key starts, a dictation
        // included, has to happen before its handler returns.
        EXPECT_EQ(keys.sendLocal(askKey(c.key, c.modifiers)), c.consumed);
        EXPECT_EQ(calls, c.calls);
        // Closing and reopening also ends the running state a submit leaves behind. Otherwise the
        // second case could not submit again.
        controller->hide();
    }
    window->buttonFocused = false;
    // With no monitor installed nobody consumes a key, so the Return below comes back as false.
    EXPECT_EQ(keys.localMonitorCount(), 0) << "the monitor lives only while the panel shows";
    EXPECT_FALSE(keys.sendLocal(askKey(askTestReturn)));

    // Another of the application's windows over the panel ("Add Image") holds the keyboard: its
    // Return and Ctrl+K are its own, and the panel's instruction stays unsent.
    show();
    controller->model().setInstruction(QStringLiteral(" Summarize\n"));
    // The panel stays visible and its monitor installed; it has merely lost the keyboard. The
    // controller therefore has to check for that itself before it acts on a key.
    window->key = false;
    calls.clear();
    EXPECT_FALSE(keys.sendLocal(askKey(askTestReturn)));
    EXPECT_FALSE(keys.sendLocal(askKey(askTestK, askCtrl)));
    EXPECT_EQ(calls, QStringList {});
    controller->hide();
}

// Return held in the field: the desktop repeats it while it stays down. The first press sends (or
// starts the dictation); the repeats do nothing more, and type no lines into the field either.
TEST_F(AskPanelControllerTest, AHeldReturnSendsOnceAndItsRepeatsDoNothing)
{
    // In voice input the same Return starts a dictation and leaves the typed text unsent, so both
    // meanings of the key are held down here.
    const struct {
        const char *name;
        Input input;
        QStringList calls;
    } cases[] = {
        { "typing", Input::keyboard, { "submit ask Summarize" } },
        { "voice", Input::voice, { "start voice" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.input);
        controller->model().setInstruction(QStringLiteral("Summarize"));
        calls.clear();
        EXPECT_TRUE(keys.sendLocal(askKey(askTestReturn)));
        KeyEvent repeat = askKey(askTestReturn);
        repeat.isRepeat = true;
        // Each repeat must be consumed and not merely ignored: one that came back as false would
        // go on to the field and type a new line.
        for (int times = 0; times < 8; ++times)
            EXPECT_TRUE(keys.sendLocal(repeat)) << "a repeat reached the field";
        EXPECT_EQ(calls, c.calls) << calls.join(u", ").toStdString();
        EXPECT_EQ(controller->model().instruction(), QStringLiteral("Summarize"));
        controller->hide();
    }
}

TEST_F(AskPanelControllerTest, SubmitsTheTrimmedInstructionOnceAndBeepsAtABlankOne)
{
    show();
    // Blank after trimming, so it counts as empty. The panel beeps and does not enter the running
    // state, which leaves the next submit possible.
    controller->model().setInstruction(QStringLiteral(" \n\t"));
    controller->submit();
    EXPECT_EQ(calls, QStringList { "beep" });
    EXPECT_FALSE(controller->isRunning());

    calls.clear();
    controller->model().setInstruction(QStringLiteral("  Summarize \n"));
    controller->submit();
    // The first submit set the panel running, and until that ends both the button's and the
    // shortcut's submit do nothing.
    controller->submit();
    controller->submitFromHotkey();
    EXPECT_EQ(calls, QStringList { "submit ask Summarize" });
    EXPECT_EQ(controller->model().instruction(), QStringLiteral("  Summarize \n")) << "the field keeps its text";

    // A dictation running: the submit shortcut stops it and submits the transcript.
    show(Input::voice);
    // Tells the controller that a dictation is running. With that, submit stops the recording and
    // leaves the sending to the application, so no "submit" entry appears, and the repeated
    // shortcut does not stop it a second time.
    controller->setRecording(true);
    calls.clear();
    controller->submit();
    controller->submitFromHotkey();
    controller->submitFromHotkey();
    EXPECT_EQ(calls, QStringList { "stop voice 1" });
}

// Send on a dictation hands the recording to the application; however that stop ends, the panel
// is not left "Running". A panel the stop left open in voice input listens again.
TEST_F(AskPanelControllerTest, EveryEndOfASpokenSendTakesThePanelOutOfRunning)
{
    // `stop` plays the application's part during the stop callback, and `visible` is whether the
    // panel is on screen once the send has returned.
    struct Case {
        const char *name;
        std::function<void()> stop;
        bool visible;
        QStringList calls;
    };
    // The first case hides the panel and leaves it so. The second does nothing, so the panel is
    // still open in voice input and starts to listen again. In the third, appending text to the
    // hidden panel reopens it for typing, so no dictation follows.
    const Case cases[] = {
        { "the recording goes on to be sent: the panel closes", [&] { controller->hide(); }, false,
            { "stop voice 1" } },
        { "the recording never reached the disk: the panel stays", [] {}, true, { "stop voice 1", "start voice" } },
        { "nothing was said: the typed text comes back",
            [&] {
                controller->hide();
                controller->appendInstruction(QStringLiteral("Summarize"));
            },
            true, { "stop voice 1" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(Input::voice);
        controller->setRecording(true);
        // Runs from within the Return sent below. It refers to the current case, so it is taken
        // away again before the loop moves on.
        stopping = [&] {
            EXPECT_TRUE(controller->isRunning()) << "a second Send meanwhile does nothing";
            c.stop();
        };
        calls.clear();
        keys.sendLocal(askKey(askTestReturn));
        stopping = nullptr;
        // Checked before the clock moves: the running state has to be over as soon as the send
        // returns, not a turn later.
        EXPECT_FALSE(controller->isRunning());
        EXPECT_NE(controller->model().submitLabel(), QStringLiteral("Running"));
        EXPECT_EQ(window->visible, c.visible);
        // Listening again is put off to the next turn, so "start voice" shows up in the calls only
        // after this.
        clock.advance(0ms);
        EXPECT_EQ(calls, c.calls);
        controller->hide();
    }
}

TEST_F(AskPanelControllerTest, VoiceStartsOnceOnTheNextTurnAndNotWhenThePanelIsGone)
{
    // The helper advances the clock, so the put-off start has already happened here and is no
    // longer pending.
    show(Input::voice, false, true);
    EXPECT_EQ(calls, QStringList { "start voice" });
    EXPECT_FALSE(controller->model().isVoiceStartPending());

    // Two opens in one turn start one dictation; Return meanwhile starts none.
    calls.clear();
    AskPanelOpening opening;
    opening.inputMode = Input::voice;
    // Leaves the start pending. Return in voice input would normally start a dictation at once,
    // and the second opening asks for one too, yet the turn that follows must bring a single
    // "start voice".
    controller->show(opening, true, std::nullopt);
    keys.sendLocal(askKey(askTestReturn));
    controller->show(opening, true, std::nullopt);
    clock.advance(0ms);
    EXPECT_EQ(calls, QStringList { "start voice" });

    // Closed before the turn came: nothing starts.
    calls.clear();
    controller->show(opening, true, std::nullopt);
    // Hiding has to withdraw the pending start; otherwise the next turn would begin a recording
    // with no panel on screen.
    controller->hide();
    clock.advance(0ms);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AskPanelControllerTest, DictatedTextJoinsAfterABlankLineAndReopensAClosedPanelForTyping)
{
    show(Input::voice);
    // Text that is blank after trimming adds nothing, not even the blank line between two pieces.
    controller->appendInstruction(QStringLiteral(" \n "));
    EXPECT_EQ(controller->model().instruction(), QString());
    // The old text loses its trailing blanks and the new text those on both sides before they are
    // joined by two line breaks, giving "Summarize\n\nin French".
    controller->model().setInstruction(QStringLiteral("Summarize  \n"));
    controller->appendInstruction(QStringLiteral("  in French "));
    EXPECT_EQ(controller->model().instruction(), QStringLiteral("Summarize\n\nin French"));

    controller->hide();
    controller->appendInstruction(QStringLiteral("shorter"));
    clock.advance(0ms);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(controller->model().instruction(), QStringLiteral("shorter")) << "the hide cleared the earlier text";
    EXPECT_EQ(controller->model().inputMode(), Input::keyboard);
    // The title a panel gets when appended text opens it, since no opening with a title of its own
    // was passed.
    EXPECT_EQ(controller->model().displayTitle(), QStringLiteral("Assistant"));
    EXPECT_EQ(window->frame.size(), QSize(540, 248));
    EXPECT_TRUE(calls.isEmpty()) << "no dictation starts: " << calls.join(", ").toStdString();
    // One monitor after a close and a reopening: the old one was removed and not added to.
    EXPECT_EQ(keys.localMonitorCount(), 1);
}

TEST_F(AskPanelControllerTest, ActionsThatDoNotApplyAreIgnored)
{
    // Opened directly because the helper leaves the mode at its default, and this part needs
    // capture mode.
    AskPanelOpening opening;
    opening.mode = Mode::capture;
    opening.inputMode = Input::keyboard;
    controller->show(opening, false, std::nullopt);
    controller->model().setInstruction(QStringLiteral("x"));
    controller->addCapture();
    controller->loadImage();
    controller->editHelper();
    // Ignored because of the keyboard input, which has no bar layout.
    controller->toggleCompactView();
    // Long enough to let put-off work run, so that an image dialog that was merely delayed would
    // not pass as ignored.
    clock.advance(1s);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_EQ(controller->model().displaySymbolName(), QStringLiteral("camera.viewfinder"));

    // In Ask mode a running dictation is cancelled first; the image dialog comes a moment later.
    show(Input::voice);
    controller->model().setInstruction(QStringLiteral(" y "));
    controller->setRecording(true);
    controller->loadImage();
    // The dictation is cancelled at once, while the image request waits for imageDialogDelay. Its
    // text arrives trimmed, as "y".
    EXPECT_EQ(calls, QStringList { "cancel voice" });
    clock.advance(AskPanelController::imageDialogDelay);
    EXPECT_EQ(calls, (QStringList { "cancel voice", "image y" }));

    // Choosing typing while typing still clears the text and cancels a dictation.
    calls.clear();
    show(Input::keyboard);
    controller->model().setInstruction(QStringLiteral("draft"));
    // Choosing the current mode again is not skipped: it goes through the whole switch, without a
    // "start voice" because the mode is typing.
    controller->switchInputMode(Input::keyboard);
    EXPECT_EQ(controller->model().instruction(), QString());
    EXPECT_EQ(calls, (QStringList { "cancel voice", "input keyboard" }));
}

TEST_F(AskPanelControllerTest, EscapeClosesTheFullPanelOnlyAndTheKeyboardGoesBackToTheWindowInFront)
{
    // This window is in front when the panel opens, so it is the one the keyboard has to return
    // to.
    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    show(Input::voice, true);
    // Called directly, as the window would on Escape. In the bar layout neither this nor a request
    // to close the window has any effect.
    controller->window().escapeHandler();
    EXPECT_FALSE(controller->windowShouldClose());
    EXPECT_TRUE(calls.isEmpty()) << "the bar's Escape is the global cancel's";
    controller->setCompactView(false);
    controller->window().escapeHandler();
    // Escape reports the wish to close and nothing more; hiding the panel is left to the owner,
    // whose part the test plays next.
    EXPECT_EQ(calls, QStringList { "close" });

    controller->hide();
    EXPECT_EQ(workspace.activated, QList<quint32> { 0x2a00007 });
    EXPECT_FALSE(window->visible);

    // Another window took the keyboard while the panel showed: it keeps it.
    show();
    // The panel no longer holds the keyboard when it closes, so it must not activate any window.
    // The list still has its one entry from the first close.
    window->key = false;
    workspace.bringToFront(200, QStringLiteral("Firefox"), 0x3c00001);
    controller->hide();
    EXPECT_EQ(workspace.activated.size(), 1);
}

} // namespace

namespace {

// Stepping aside for a screen capture keeps what the user put in the panel; coming back shows it
// as it was, holding the keyboard, and a spoken panel listens again. Both this and the close tell
// the owner the panel left the screen (what was opened over it goes too).
TEST_F(AskPanelControllerTest, APanelThatStepsAsideComesBackAsItWas)
{
    // Both input modes run through the same steps, since they differ only in whether a dictation
    // starts on the return.
    for (const Input input : { Input::keyboard, Input::voice }) {
        SCOPED_TRACE(toString(input).toStdString());
        show(input);
        controller->model().setInstruction(QStringLiteral("Kept question"));
        calls.clear();
        hiddens = 0;

        // Takes the panel off the screen like hide() and reports that to the owner, but keeps the
        // instruction, the input mode and the panel's mode.
        controller->stepAside();
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(hiddens, 1);
        EXPECT_FALSE(keys.sendLocal(askKey(askTestReturn))) << "keys still reach a panel off screen";

        // Drops what stepping aside may have caused, so a "start voice" found below belongs to the
        // return.
        calls.clear();
        controller->comeBack();
        clock.advance(0ms);
        EXPECT_TRUE(window->visible);
        EXPECT_TRUE(window->key) << "back without the keyboard";
        EXPECT_EQ(controller->model().instruction(), QStringLiteral("Kept question"));
        EXPECT_EQ(controller->model().inputMode(), input);
        EXPECT_EQ(controller->mode(), Mode::ask);
        // Holds in both directions: a spoken panel must start listening again, and a typed one
        // must not.
        EXPECT_EQ(calls.contains(QStringLiteral("start voice")), input == Input::voice)
            << calls.join(", ").toStdString();

        controller->hide();
        // One for stepping aside and one for this close; coming back adds none. Unlike stepping
        // aside, the close also clears the instruction.
        EXPECT_EQ(hiddens, 2);
        EXPECT_EQ(controller->model().instruction(), QString()) << "a close keeps what belongs to one use";
    }
}

} // namespace
