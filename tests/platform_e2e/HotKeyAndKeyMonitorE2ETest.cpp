// Global shortcuts and the key monitor against the real X server, driven by xdotool and XTest.
#include "DesktopSupport.h"
#include "e2e/support/AccessibleTexts.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyEventMonitor.h"
#include "platform/KeyboardHold.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"
#include "system/GlobalKeyMonitor.h"
#include "system/HotKeyManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

// Xlib's event-type macros would shadow QEvent's names below.
#undef KeyPress
#undef KeyRelease

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr quint32 keyH = 4, keyJ = 38;
constexpr quint32 superShift = CarbonModifier::command | CarbonModifier::shift;
constexpr unsigned int rightAltKeycode = 108;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    }
};

using HotKeyE2E = DesktopTest;
using KeyMonitorE2E = DesktopTest;

TEST_F(HotKeyE2E, ShortcutFiresOncePerPressEvenWhileHeldAndStopsWithTheManager)
{
    auto center = x11::createHotKeyCenter();
    QList<QPair<quint32, HotKeyEventKind>> events;
    {
        HotKeyManager manager(*center);
        manager.registerHotKeys({ { keyH, superShift } }, [&](quint32 id, HotKeyEventKind kind) {
            events.append({ id, kind });
        });

        ASSERT_TRUE(xdotool({ "keydown", "super+shift+h" }));
        pump(800); // long enough for the keyboard's auto-repeat to start
        ASSERT_TRUE(xdotool({ "keyup", "super+shift+h" }));
        ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, 3000));
        pump(200);
        EXPECT_EQ(events,
            (QList<QPair<quint32, HotKeyEventKind>> {
                { 1, HotKeyEventKind::pressed }, { 1, HotKeyEventKind::released } }));

        ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
        ASSERT_TRUE(waitUntil([&] { return events.size() >= 4; }, 3000));
        EXPECT_EQ(events.at(2), qMakePair(quint32(1), HotKeyEventKind::pressed));
    }
    // The manager is gone: the combination is free again and nothing reaches us.
    events.clear();
    ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
    pump(300);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(HotKeyE2E, ThePressGivesTheKeyboardBackAtOnceAndTheReleaseIsStillSeen)
{
    auto center = x11::createHotKeyCenter();
    HotKeyManager manager(*center);
    QList<HotKeyEventKind> events;
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    int grabWhilePressed = -1;
    manager.registerHotKeys({ { keyH, superShift } }, [&](quint32, HotKeyEventKind kind) {
        events.append(kind);
        if (kind == HotKeyEventKind::pressed) {
            // While a client holds the keyboard nobody else can take it; the application in
            // front would have lost its focus meanwhile.
            grabWhilePressed
                = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
            XUngrabKeyboard(other, CurrentTime);
            XSync(other, False);
        }
    });

    const auto keys = startXdotool({ "keydown", "super", "keydown", "shift", "keydown", "h", "sleep", "0.4", "keyup",
        "shift", "keyup", "super", "sleep", "0.05", "keyup", "h" });
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, 3000));
    EXPECT_EQ(grabWhilePressed, GrabSuccess) << "the keyboard was free again while the keys were down";
    EXPECT_EQ(events, (QList<HotKeyEventKind> { HotKeyEventKind::pressed, HotKeyEventKind::released }));
    waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 3000);
    XCloseDisplay(other);
}

// A holding shortcut keeps the keyboard from its press, even when this process is busy as the
// shortcut's keys come up: what is typed meanwhile (before the letter comes up, or after it) is
// kept for us, in order (the shortcut's own releases left out), and never reaches the window in
// front, which keeps its focus: a screen reader hears no change, and its selection can still be
// read from the bus. Once let go, or when the press's handler does not take the hold, the keyboard
// is the desktop's again. A hold nobody lets go (this thread stands still) ends at its limit by
// itself; what it kept within the limit is still handed over when this thread took up the press
// in time, and the press is dropped when this thread took it up only after the limit.
TEST_F(HotKeyE2E, AHoldingShortcutKeepsWhatIsTypedFromItsPressUntilItIsLetGoOrItsLimit)
{
    TargetApplication target({ QStringLiteral("word"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    auto center = x11::createHotKeyCenter();
    HotKeyManager manager(*center);
    std::unique_ptr<KeyboardHold> hold;
    bool takesHold = true;
    int presses = 0;
    manager.registerHotKeys({ { keyH, superShift, true } }, [&](quint32, HotKeyEventKind kind) {
        if (kind != HotKeyEventKind::pressed)
            return;
        ++presses;
        if (takesHold)
            hold = center->takeKeyboardHold();
    });

    // Our event loop stands still while the keys are sent, as when it is busy.
    ASSERT_TRUE(xdotool({ "keydown", "super", "keydown", "shift", "keydown", "h", "keyup", "shift", "keyup", "super",
        "key", "1", "keyup", "h", "sleep", "0.03", "key", "Return" }));
    ASSERT_TRUE(waitUntil([&] { return hold != nullptr; }, 3000));
    pump(300);
    EXPECT_EQ(target.text().toStdString(), "word") << "a key typed under the hold reached the field";
    EXPECT_TRUE(accessibleFocusedName(target.pid(), QStringLiteral("Quillmot GTK Target")).has_value())
        << "the field in front lost its focus on the accessibility bus";
    ASSERT_TRUE(hold->isHeld());
    QStringList kept;
    for (const HeldKey &key : hold->letGo()) {
        kept << (key.press ? QStringLiteral("+") : QStringLiteral("-"))
                + (key.qtKey == Qt::Key_Return ? QStringLiteral("Return") : key.text);
    }
    EXPECT_EQ(kept.join(u' ').toStdString(), "+1 -1 +Return -Return");
    EXPECT_FALSE(hold->isHeld());
    ASSERT_TRUE(xdotool({ "key", "End", "x" }));
    EXPECT_TRUE(target.waitForText(QStringLiteral("wordx"))) << target.text().toStdString();

    // Taken up, never let go, this thread standing still past the limit (a slow first show):
    // what was typed within the limit waits for us while the person waits too. Once they type on
    // after the limit (into the field, which has the keyboard again), or go to another window,
    // they went on without the window on its way: what was kept is dropped.
    enum class After { waits, typesOn, goesElsewhere };
    for (const After after : { After::waits, After::typesOn, After::goesElsewhere }) {
        SCOPED_TRACE(int(after));
        hold.reset();
        const QString before = target.text();
        ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
        ASSERT_TRUE(waitUntil([&] { return hold != nullptr; }, 3000));
        ASSERT_TRUE(xdotool({ "key", "a", "sleep", "1.6" }));
        std::unique_ptr<TargetApplication> elsewhere;
        if (after == After::typesOn) {
            ASSERT_TRUE(xdotool({ "key", "b" }));
            EXPECT_TRUE(target.waitForText(before + QStringLiteral("b"))) << target.text().toStdString();
            EXPECT_TRUE(waitUntil([&] { return hold->personWentOn(); }, 3000)) << "the key pressed went unseen";
        } else if (after == After::goesElsewhere) {
            elsewhere = std::make_unique<TargetApplication>(
                TargetApplication::Options { QStringLiteral("other"), 0, 0, true, TargetApplication::Kind::gtkEntry });
            ASSERT_TRUE(elsewhere->waitUntilReady()) << elsewhere->output().toStdString();
            EXPECT_TRUE(waitUntil([&] { return hold->personWentOn(); }, 3000))
                << "the focus went to another window unseen";
        } else {
            pump(300);
            EXPECT_FALSE(hold->personWentOn());
        }
        EXPECT_FALSE(hold->isHeld());
        kept.clear();
        for (const HeldKey &key : hold->letGo())
            kept << (key.press ? QStringLiteral("+") : QStringLiteral("-")) + key.text;
        EXPECT_EQ(kept.join(u' ').toStdString(), after == After::waits ? "+a -a" : "")
            << "what was typed for a window slow to come was lost, or kept past the person going on";
        EXPECT_TRUE(hold->letGo().isEmpty()) << "handed over twice";
        if (elsewhere) {
            elsewhere.reset();
            ASSERT_TRUE(xdotool({ "windowactivate", "--sync", QString::number(target.window()) }));
        }
    }
    EXPECT_EQ(target.text(), QStringLiteral("wordxb"));

    // Pressed while this thread stands still past the limit (a stall): the press is taken up
    // late, and dropped; what was typed went to the field.
    hold.reset();
    ASSERT_TRUE(xdotool({ "key", "super+shift+h", "key", "c", "sleep", "1.6", "key", "d" }));
    pump(300);
    EXPECT_EQ(presses, 4) << "a press taken up after its limit was told";
    EXPECT_EQ(hold, nullptr);
    EXPECT_TRUE(target.waitForText(QStringLiteral("wordxbd"))) << target.text().toStdString();

    // A hold the handler leaves is let go as soon as it returns.
    takesHold = false;
    hold.reset();
    ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
    ASSERT_TRUE(waitUntil([&] { return presses == 5; }, 3000));
    ASSERT_TRUE(xdotool({ "key", "y" }));
    EXPECT_TRUE(target.waitForText(QStringLiteral("wordxbdy"))) << target.text().toStdString();
}

// The shortcut pressed again before its hold is let go (to close what it opens, as fast as a
// practised hand does) is a press of the shortcut, not typing kept for the window on its way; the
// earlier hold ends there, and the keyboard is free once the last one is let go.
TEST_F(HotKeyE2E, AShortcutPressedAgainUnderItsHoldIsAPressAndEndsTheEarlierHold)
{
    TargetApplication target({ QStringLiteral("word"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    auto center = x11::createHotKeyCenter();
    HotKeyManager manager(*center);
    std::vector<std::unique_ptr<KeyboardHold>> holds;
    manager.registerHotKeys({ { keyH, superShift, true } }, [&](quint32, HotKeyEventKind kind) {
        if (kind == HotKeyEventKind::pressed)
            holds.push_back(center->takeKeyboardHold());
    });

    ASSERT_TRUE(xdotool({ "key", "--delay", "0", "super+shift+h", "super+shift+h" }));
    ASSERT_TRUE(waitUntil([&] { return holds.size() == 2; }, 3000))
        << "presses seen: " << holds.size() << " (the second was kept as typing)";
    ASSERT_TRUE(holds[0] && holds[1]);
    EXPECT_FALSE(holds[0]->isHeld()) << "the first hold outlived the second press";
    EXPECT_TRUE(holds[0]->letGo().isEmpty());
    EXPECT_TRUE(holds[1]->isHeld());
    holds[1]->letGo();
    ASSERT_TRUE(xdotool({ "key", "End", "x" }));
    EXPECT_TRUE(target.waitForText(QStringLiteral("wordx"))) << target.text().toStdString();
}

TEST_F(HotKeyE2E, AHeldShortcutsKeyNeverRepeatsIntoTheWindowInFrontUntilItsRelease)
{
    TargetApplication target({ QStringLiteral("word"), 0, 4, false, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    auto center = x11::createHotKeyCenter();
    HotKeyManager manager(*center);
    QList<HotKeyEventKind> events;
    manager.registerHotKeys({ { keyH, superShift } }, [&](quint32, HotKeyEventKind kind) { events.append(kind); });

    // The modifiers go up first and the letter stays down long enough to repeat many times; the
    // shortcuts are registered again meanwhile, as a reload does.
    const auto keys = startXdotool(
        { "keydown", "super", "keydown", "shift", "keydown", "h", "sleep", "0.2", "keyup", "shift", "keyup", "super" });
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 3000));
    manager.registerHotKeys({ { keyH, superShift } }, [&](quint32, HotKeyEventKind kind) { events.append(kind); });
    pump(1500);
    EXPECT_EQ(target.text(), QStringLiteral("word")) << "the held letter repeated into the field";
    ASSERT_TRUE(xdotool({ "keyup", "h" }));
    pump(200); // the release reaches us
    // One press (the registration that saw it is gone: its release goes unreported).
    EXPECT_EQ(events, QList<HotKeyEventKind> { HotKeyEventKind::pressed });

    // Released, the letter types again, and the shortcut still fires.
    ASSERT_TRUE(xdotool({ "key", "h" }));
    EXPECT_TRUE(target.waitForText(QStringLiteral("h"))) << target.text().toStdString();
    ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
    EXPECT_TRUE(waitUntil([&] { return events.size() >= 2; }, 3000));
    waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 3000);
}

TEST_F(HotKeyE2E, CombinationHeldByAnotherClientIsARegistrationFailureAndWeCarryOn)
{
    // Another program takes Super+Shift+J first.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode j = XKeysymToKeycode(other, XK_j);
    XGrabKey(other, j, ShiftMask | Mod4Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto center = x11::createHotKeyCenter();
    HotKeyManager manager(*center);
    try {
        manager.registerHotKeys({ { keyJ, superShift } }, {});
        ADD_FAILURE() << "the grab should have been refused";
    } catch (const HotKeyError &error) {
        EXPECT_EQ(error.kind(), HotKeyError::Kind::registrationFailed);
        EXPECT_EQ(error.status(), BadAccess);
        EXPECT_EQ(error.message(), QStringLiteral("Failed to register hotkey Super+Shift+J, X error: 10"));
    }
    EXPECT_EQ(manager.lastFailedShortcut(), QStringLiteral("Super+Shift+J"));

    // Two of our own shortcuts on one free combination: the X server is never asked twice, and
    // the message says what happened.
    try {
        manager.registerHotKeys({ { keyH, superShift }, { keyH, superShift } }, {});
        ADD_FAILURE() << "the second registration should have been refused";
    } catch (const HotKeyError &error) {
        EXPECT_EQ(error.status(), HotKeyCenter::statusAlreadyRegistered);
        EXPECT_EQ(error.message(),
            QStringLiteral(
                "Failed to register hotkey Super+Shift+H: two of Quillmot's shortcuts use this combination"));
    }

    // Still alive, and a free combination still works.
    QList<quint32> pressed;
    manager.registerHotKeys({ { keyH, superShift } }, [&](quint32 id, HotKeyEventKind kind) {
        if (kind == HotKeyEventKind::pressed)
            pressed << id;
    });
    ASSERT_TRUE(xdotool({ "key", "super+shift+h" }));
    EXPECT_TRUE(waitUntil([&] { return pressed == QList<quint32> { 1 }; }, 3000));
    XCloseDisplay(other);
}

TEST_F(KeyMonitorE2E, RightAltHoldAndDoublePressReachTheMonitor)
{
    auto events = x11::createKeyEventMonitor();
    GlobalKeyMonitor monitor(*events);
    QStringList log;
    auto tag = [&](const char *what) {
        return [&log, what](const GlobalKeyMonitor::Binding &binding) {
            log << QString::fromLatin1(what) + QLatin1Char(':') + binding.identifier();
        };
    };
    monitor.start({ { QStringLiteral("right_option"), {} }, { QStringLiteral("option"), {} } }, tag("press"),
        tag("release"), tag("double"));
    pump(100);

    fakeKeycode(rightAltKeycode, true);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }, 2000));
    pump(600);
    fakeKeycode(rightAltKeycode, false);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }, 2000));
    EXPECT_EQ(log, (QStringList { "press:right_option", "release:right_option" }))
        << "the left Alt binding never sees the right key";

    pump(500);
    log.clear();
    fakeKeycode(rightAltKeycode, true);
    pump(60);
    fakeKeycode(rightAltKeycode, false);
    pump(100);
    fakeKeycode(rightAltKeycode, true);
    pump(60);
    fakeKeycode(rightAltKeycode, false);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }, 2000));
    EXPECT_EQ(log,
        (QStringList { "press:right_option", "release:right_option", "double:right_option", "release:right_option" }));
    monitor.stop();
}

TEST_F(KeyMonitorE2E, HoldKeyTypedIntoOurOwnWindowIsSwallowed)
{
    auto events = x11::createKeyEventMonitor();
    GlobalKeyMonitor monitor(*events);
    QStringList log;
    monitor.start(
        { { QStringLiteral("k"), {} } }, [&](const GlobalKeyMonitor::Binding &b) { log << "press:" + b.identifier(); },
        [&](const GlobalKeyMonitor::Binding &b) { log << "release:" + b.identifier(); });

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned int k = XKeysymToKeycode(display, XK_k);
    const unsigned int l = XKeysymToKeycode(display, XK_l);
    XCloseDisplay(display);

    struct RecordingWindow : QWindow {
        QList<int> received;
        void keyPressEvent(QKeyEvent *event) override { received << event->key(); }
        void keyReleaseEvent(QKeyEvent *event) override { received << -event->key(); }
    } window;
    auto send = [&](QEvent::Type type, Qt::Key key, unsigned int keycode) {
        QKeyEvent event(type, key, Qt::NoModifier, keycode, 0, 0);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::KeyPress, Qt::Key_K, k);
    send(QEvent::KeyRelease, Qt::Key_K, k);
    send(QEvent::KeyPress, Qt::Key_L, l);
    EXPECT_EQ(window.received, QList<int> { Qt::Key_L }) << "the hold key never reaches our own window; others do";
    EXPECT_EQ(log, (QStringList { "press:k", "release:k" }));
}

} // namespace
