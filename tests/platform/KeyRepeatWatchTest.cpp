// The watch's own judgement, on key events as the X11 backend hands them over: the key's X keycode
// as native scan code, its keysym as native virtual key, and the server's time in milliseconds.
// The server repeats a held key as a release and a press of that key stamped with one time; Qt
// marks the pair only when it finds both queued together.
#include "platform/KeyRepeatWatch.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QString>

#include <X11/keysym.h>

#include <vector>

using namespace quillmot;

namespace {

struct Key {
    Qt::Key qt;
    quint32 keycode; // 0: made up inside the application, no native code
    quint32 keysym;
    const char *text;
};

constexpr Key returnKey { Qt::Key_Return, 36, XK_Return, "\r" };
constexpr Key letterA { Qt::Key_A, 38, XK_a, "a" };
constexpr Key space { Qt::Key_Space, 65, XK_space, " " };
// The same Return, sent by QTest or another part of the application.
constexpr Key madeUpReturn { Qt::Key_Return, 0, 0, "\r" };

struct Step {
    bool press;
    Key key;
    quint64 time;
    bool qtSaysRepeat;
    bool repeat; // the watch's answer
};

Step press(Key key, quint64 time, bool repeat, bool qtSaysRepeat = false)
{
    return { true, key, time, qtSaysRepeat, repeat };
}

Step release(Key key, quint64 time, bool repeat = false, bool qtSaysRepeat = false)
{
    return { false, key, time, qtSaysRepeat, repeat };
}

// What the watch answers for the event of `step`.
bool judge(KeyRepeatWatch &watch, const Step &step)
{
    QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, step.key.qt, Qt::NoModifier, step.key.keycode,
        step.key.keysym, 0, QString::fromLatin1(step.key.text), step.qtSaysRepeat);
    event.setTimestamp(step.time);
    return watch.isRepeat(event);
}

TEST(KeyRepeatWatchTest, ARepeatIsAReleaseAndAPressOfOneKeyAtOneInstant)
{
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "a held key's release and press at one instant continue it, however long it is held",
            { press(returnKey, 1000, false), release(returnKey, 1500), press(returnKey, 1500, true),
                release(returnKey, 1533), press(returnKey, 1533, true) } },
        { "a release and a press 50 ms later are a second press",
            { press(returnKey, 1000, false), release(returnKey, 1100), press(returnKey, 1150, false) } },
        { "a press 1 ms after the release is a second press",
            { press(space, 1000, false), release(space, 1100), press(space, 1101, false) } },
        { "after a repeat run, the key let go and pressed again is a fresh press",
            { press(letterA, 1000, false), release(letterA, 1500), press(letterA, 1500, true), release(letterA, 1520),
                press(letterA, 1800, false) } },
        { "one key let go as another goes down at the same instant: two keys, no repeat",
            { press(letterA, 1000, false), release(letterA, 1100), press(returnKey, 1100, false) } },
        { "another key pressed between stops the first one's repeat (the server repeats the last key)",
            { press(letterA, 1000, false), release(letterA, 1100), press(returnKey, 1100, false),
                press(letterA, 1100, false) } },
        { "a repeat Qt found itself is one, press and release",
            { press(returnKey, 1000, false), release(returnKey, 1500, true, true),
                press(returnKey, 1500, true, true) } },
        { "Qt's word is kept even where the times differ",
            { press(space, 1000, false), release(space, 1100, true, true), press(space, 1200, true, true) } },
        { "without a time from the server, one instant proves nothing",
            { press(returnKey, 0, false), release(returnKey, 0), press(returnKey, 0, false) } },
        { "a key without a native code carries Qt's word alone",
            { press(madeUpReturn, 1000, false), release(madeUpReturn, 1100), press(madeUpReturn, 1100, false),
                press(madeUpReturn, 1200, true, true) } },
    };
    for (const Case &row : cases) {
        KeyRepeatWatch watch;
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const Step &step = row.steps[i];
            EXPECT_EQ(judge(watch, step), step.repeat)
                << row.name << ": step " << i + 1 << " (" << (step.press ? "press" : "release") << " at " << step.time
                << ")";
        }
    }
}

} // namespace
