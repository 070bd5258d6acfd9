// What a keyboard hold keeps of the keys that reach it: the keys a person types for the window on
// its way, by the X server's own times, and nothing of the shortcut that took the hold.
#include "platform/KeyboardHold.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace quillmot;

namespace {

constexpr quint32 keyH = 43, key1 = 10, keyA = 38, keyReturn = 36, keyShift = 50, keyCtrl = 37;
constexpr quint64 pressedAt = 100000;

struct Event {
    bool press;
    quint32 keycode;
    qint64 msAfterPress;
    bool typing = true;
};

Event down(quint32 keycode, qint64 ms, bool typing = true)
{
    return { true, keycode, ms, typing };
}
Event up(quint32 keycode, qint64 ms, bool typing = true)
{
    return { false, keycode, ms, typing };
}

// The kept keys as "+10" (a press of key code 10) and "-10" (its release).
QString kept(const std::vector<Event> &events, quint64 pressTime = pressedAt)
{
    HeldKeys keys(keyH, pressTime);
    for (const Event &event : events) {
        HeldKey key;
        key.press = event.press;
        key.nativeKeyCode = event.keycode;
        key.timestamp = quint64(quint32(qint64(pressTime) + event.msAfterPress));
        keys.add(key, event.typing);
    }
    QStringList text;
    for (const HeldKey &key : keys.take())
        text << (key.press ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(key.nativeKeyCode);
    return text.join(u' ');
}

TEST(HeldKeysTest, KeepsWhatIsTypedWithinTheLimitAndNothingOfTheShortcut)
{
    const struct {
        const char *name;
        std::vector<Event> events;
        const char *kept;
    } cases[] = {
        { "a digit and Return typed while the shortcut's key is down",
            { down(key1, 20), up(key1, 60), up(keyH, 80), down(keyReturn, 120), up(keyReturn, 160) },
            "+10 -10 +36 -36" },
        // The shortcut's key held on after its modifiers went up repeats as a plain letter.
        { "the shortcut's own key repeating",
            { up(keyShift, 100, false), down(keyH, 660), down(keyH, 700), up(keyH, 720) }, "" },
        { "another key's repeat", { down(keyA, 10), down(keyA, 670), down(keyA, 700), up(keyA, 710) }, "+38 -38" },
        { "the shortcut's key pressed again after it went up", { up(keyH, 50), down(keyH, 300), up(keyH, 350) },
            "+43 -43" },
        { "a release whose press came before the hold", { up(key1, 30) }, "" },
        { "a modifier and a key typed with Ctrl",
            { down(keyCtrl, 10, false), down(keyA, 20, false), up(keyA, 30), up(keyCtrl, 40, false) }, "" },
        // A person who sees no window and goes on typing after the limit types for the desktop.
        { "keys typed after the limit", { down(key1, 1400), down(keyA, 1501), up(key1, 1600), up(keyA, 1650) }, "+10" },
        { "a key typed just at the limit", { down(key1, 1500), up(key1, 1500) }, "+10 -10" },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kept(row.events).toStdString(), row.kept);
    }
}

// The server's clock is 32 bits of milliseconds; it wraps after some 49 days of uptime.
TEST(HeldKeysTest, JudgesTimeAcrossTheServerClocksWrap)
{
    const quint64 justBeforeWrap = 0xffffffffull - 100;
    EXPECT_EQ(kept({ down(key1, 50), up(key1, 250), down(keyA, 1600) }, justBeforeWrap).toStdString(), "+10 -10");
    HeldKeys keys(keyH, justBeforeWrap);
    EXPECT_FALSE(keys.inTime(justBeforeWrap - 1)) << "a key typed before the press is not the hold's";
}

// How long ago a press was made, by the server's clock as the keeper reads it: that clock may be
// read a few milliseconds behind the times the events carry, and it wraps.
TEST(HeldKeysTest, APressIsAsOldAsTheSignedDifferenceOfTheServersTimesSays)
{
    const struct {
        const char *name;
        quint64 clock;
        quint64 pressed;
        qint64 agoMs;
    } cases[] = {
        { "pressed just now", 100000, 100000, 0 },
        { "pressed 200 ms before the reading", 100000, 99800, 200 },
        { "stamped 5 ms after the reading", 100000, 100005, 0 },
        { "pressed 20 ms before the clock wrapped", 4, 0xffffffffull - 15, 20 },
        { "stamped 5 ms after a reading just before the wrap", 0xffffffffull - 2, 2, 0 },
        { "pressed 10 s before the reading", 100000, 90000, 10000 },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pressedAgo(row.clock, row.pressed).count(), row.agoMs);
    }
    EXPECT_LE(pressedAgo(100000, 100005), keyboardHoldLimit) << "a press of now is within its hold";
}

} // namespace
