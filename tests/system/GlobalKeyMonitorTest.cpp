/*
 * Sends made-up key events to the monitor and records its callbacks as text such as "press:k", so
 * a test compares whole sequences. Events from other programs' windows go in as global ones and
 * are handled on the next turn of the event loop; events of our own windows go in as local ones
 * and are answered at once, with true when the key is swallowed. Time comes from a virtual clock
 * that the tests advance, which lets holds and gaps fall exactly on a limit. The monitor has to be
 * started with its bindings before any event counts.
 */
#include "system/GlobalKeyMonitor.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "triggers/HotKeyError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace quillmot;
using namespace std::chrono_literals;
using quillmot::test::FakeKeyEventMonitor;
using quillmot::test::VirtualClock;

namespace {

constexpr quint16 keyCodeK = 40, leftOption = 58, rightOption = 61, rightControl = 62;

class GlobalKeyMonitorTest : public ::testing::Test {
protected:
    FakeKeyEventMonitor events;
    VirtualClock clock;
    // Built from the two fakes above, so it must be declared after them; it is also destroyed
    // before them.
    GlobalKeyMonitor monitor { events, clock };
    QStringList log;

    // Starts the monitor with callbacks that write to log, and is also used to start it anew while
    // it runs. With doublePress false an empty callback is passed, which turns the detection of
    // double presses off.
    void startWith(const QList<GlobalKeyMonitor::Binding> &bindings, bool doublePress = true)
    {
        auto tag = [this](const char *what) {
            return [this, what](const GlobalKeyMonitor::Binding &b) {
                log << QString::fromLatin1(what) + QLatin1Char(':') + b.identifier();
            };
        };
        monitor.start(bindings, tag("press"), tag("release"),
            doublePress ? GlobalKeyMonitor::Callback(tag("double")) : GlobalKeyMonitor::Callback());
    }

    // A modifier key changing, as another application's window sees it; global events are
    // handled on the next turn of the loop.
    void modifier(quint16 code, ModifierFlags after)
    {
        // flagsChanged is sent for both press and release; the flags that remain set afterwards
        // are what tells them apart.
        events.sendGlobal({ KeyEvent::Type::flagsChanged, code, after, false });
        QCoreApplication::processEvents();
    }
    // One press and release. The flag has to be the one that belongs to the key, or the press
    // would not look like one.
    void tap(quint16 code, ModifierFlag flag, std::chrono::milliseconds held)
    {
        modifier(code, flag);
        clock.advance(held);
        modifier(code, {});
    }
};

TEST_F(GlobalKeyMonitorTest, DoublePressTimings)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds firstHeld, gap;
        QStringList expected;
    };
    // The first hold and the gap are measured separately, each up to and including 350 ms; in the
    // second case the presses are 700 ms apart and still make a pair. A hold of 400 ms spoils the
    // pair even though the gap is just 100 ms. A double press takes the place of the second press,
    // while its release is reported as usual.
    const QList<Case> cases = {
        { "quick taps", 100ms, 200ms,
            { "press:right_option", "release:right_option", "double:right_option", "release:right_option" } },
        { "both at the 0.35 s limit", 350ms, 350ms,
            { "press:right_option", "release:right_option", "double:right_option", "release:right_option" } },
        { "first tap held 0.4 s", 400ms, 100ms,
            { "press:right_option", "release:right_option", "press:right_option", "release:right_option" } },
        { "gap of 0.4 s", 100ms, 400ms,
            { "press:right_option", "release:right_option", "press:right_option", "release:right_option" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        startWith({ { QStringLiteral("right_option"), {} } });
        tap(rightOption, ModifierFlag::option, c.firstHeld);
        clock.advance(c.gap);
        tap(rightOption, ModifierFlag::option, 2s); // the second press may be held as long as wanted
        EXPECT_EQ(log, c.expected);
        // Far beyond the 0.35 s limit, so the last tap of one case cannot pair with the first of
        // the next.
        clock.advance(5s);
    }
}

TEST_F(GlobalKeyMonitorTest, EveryQuickTapAfterTheFirstIsADoublePressAndWithoutCallbackAllArePresses)
{
    startWith({ { QStringLiteral("right_option"), {} } });
    for (int i = 0; i < 3; ++i) {
        tap(rightOption, ModifierFlag::option, 50ms);
        clock.advance(50ms);
    }
    // Three taps give one press and two doubles: a tap that was itself a double press can still
    // open the next pair.
    EXPECT_EQ(log.filter(QStringLiteral("double")).size(), 2);

    log.clear();
    clock.advance(2s);
    startWith({ { QStringLiteral("right_option"), {} } }, false);
    tap(rightOption, ModifierFlag::option, 50ms);
    clock.advance(50ms);
    tap(rightOption, ModifierFlag::option, 50ms);
    EXPECT_EQ(log.filter(QStringLiteral("press:")).size(), 2);
    EXPECT_TRUE(log.filter(QStringLiteral("double")).isEmpty());
}

TEST_F(GlobalKeyMonitorTest, LeftAndRightModifiersAreToldApartByTheirKey)
{
    startWith({ { QStringLiteral("right_option"), {} }, { QStringLiteral("option"), {} } });
    modifier(leftOption, ModifierFlag::option);
    EXPECT_EQ(log, QStringList { "press:option" });
    modifier(rightOption, ModifierFlag::option);
    EXPECT_EQ(log.last(), QStringLiteral("press:right_option"));
    // Right released while the left is still down: the option flag stays set, so no release.
    modifier(rightOption, ModifierFlag::option);
    // The two entries are the presses of option and right_option. The event just sent is identical
    // to the one that pressed the right key, so it must be taken neither for a release nor for a
    // second press.
    EXPECT_EQ(log.size(), 2);
    modifier(leftOption, {});
    EXPECT_EQ(log.last(), QStringLiteral("release:option"));
    // With the option flag clear, an event of the right key releases its binding at last; the left
    // key's release did not do it.
    modifier(rightOption, {});
    EXPECT_EQ(log.last(), QStringLiteral("release:right_option"));
}

TEST_F(GlobalKeyMonitorTest, LetterHoldKeyInOurOwnWindowIsSwallowedAndRepeatsChangeNothing)
{
    startWith({ { QStringLiteral("k"), {} } });
    EXPECT_TRUE(events.sendLocal({ KeyEvent::Type::keyDown, keyCodeK, {}, false }));
    // The last field marks a key repeat. Repeats are swallowed like the first press, so the window
    // does not see them, but they add nothing to the log.
    EXPECT_TRUE(events.sendLocal({ KeyEvent::Type::keyDown, keyCodeK, {}, true }));
    EXPECT_TRUE(events.sendLocal({ KeyEvent::Type::keyDown, keyCodeK, {}, true }));
    EXPECT_TRUE(events.sendLocal({ KeyEvent::Type::keyUp, keyCodeK, {}, false }));
    EXPECT_EQ(log, (QStringList { "press:k", "release:k" }));
}

TEST_F(GlobalKeyMonitorTest, ExtraModifierIsNotAPressButItsKeyUpStillReleases)
{
    startWith({ { QStringLiteral("k"), {} } });
    // Shift+K is not the plain k that was bound, so it is passed on to the window.
    EXPECT_FALSE(events.sendLocal({ KeyEvent::Type::keyDown, keyCodeK, ModifierFlag::shift, false }));
    EXPECT_TRUE(log.isEmpty());

    events.sendLocal({ KeyEvent::Type::keyDown, keyCodeK, {}, false });
    // The user presses Shift, then lets go of K: the binding must not stay held.
    EXPECT_FALSE(events.sendLocal({ KeyEvent::Type::keyUp, keyCodeK, ModifierFlag::shift, false }));
    // The release is reported although the key up itself was not swallowed: matching modifiers are
    // needed to press, not to let go.
    EXPECT_EQ(log, (QStringList { "press:k", "release:k" }));
}

TEST_F(GlobalKeyMonitorTest, BindingWithModifiersAndIdentifierOrder)
{
    const GlobalKeyMonitor::Binding binding { QStringLiteral("K"),
        { QStringLiteral("shift"), QStringLiteral("command") } };
    // The identifier puts the modifiers in a fixed order and the key in lower case, whatever the
    // order and case they were given in.
    EXPECT_EQ(binding.identifier(), QStringLiteral("command+shift+k"));
    startWith({ binding });
    events.sendGlobal(
        { KeyEvent::Type::keyDown, keyCodeK, ModifierFlags(ModifierFlag::shift) | ModifierFlag::command, false });
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList { "press:command+shift+k" });
}

TEST_F(GlobalKeyMonitorTest, UnknownKeyStopsTheMonitorAndNamesTheKeyAsWritten)
{
    // A successful start comes first, so the failed one below has to take down monitors that are
    // already in place.
    startWith({ { QStringLiteral("right_option"), {} } });
    try {
        startWith({ { QStringLiteral("right_option"), {} }, { QStringLiteral("Space"), {} } });
        FAIL() << "expected unsupportedKey";
    } catch (const HotKeyError &error) {
        // The message keeps the capital S, unlike an identifier, which would be in lower case.
        EXPECT_EQ(error.message(), QStringLiteral("Unsupported hotkey key: Space"));
    }
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(events.globalMonitorCount() + events.localMonitorCount(), 0);
    // Not even the valid binding of the failed list works: the start is all or nothing.
    modifier(rightOption, ModifierFlag::option);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GlobalKeyMonitorTest, ResetKeepsAHeldModifierHeldButItCannotOpenADoublePress)
{
    startWith({ { QStringLiteral("right_control"), {} } });
    modifier(rightControl, ModifierFlag::control);
    // Without the reset, a hold of 50 ms and a gap of 50 ms would make the next press a double
    // one. The reset drops that first press as an opener but keeps the key as held, so its release
    // is still reported.
    monitor.resetInteractionState(); // the user cancelled while still holding the key
    EXPECT_TRUE(monitor.pressedBindingIDs().contains(QStringLiteral("right_control")));
    clock.advance(50ms);
    modifier(rightControl, {});
    clock.advance(50ms);
    modifier(rightControl, ModifierFlag::control);
    EXPECT_EQ(log, (QStringList { "press:right_control", "release:right_control", "press:right_control" }));
}

TEST_F(GlobalKeyMonitorTest, DuplicateIdentifiersReportOnceAndStopRemovesTheMonitors)
{
    // The identifiers match once in lower case, so the two count as one binding.
    startWith({ { QStringLiteral("right_option"), {} }, { QStringLiteral("RIGHT_OPTION"), {} } });
    modifier(rightOption, ModifierFlag::option);
    EXPECT_EQ(log, QStringList { "press:right_option" });
    monitor.stop();
    EXPECT_EQ(events.globalMonitorCount() + events.localMonitorCount(), 0);
    // The key is still down and no release was sent; stopping forgets it all the same.
    EXPECT_TRUE(monitor.pressedBindingIDs().isEmpty());
}

} // namespace
