// The frame sampler on virtual time: the reports and log lines it writes for frame sequences
// as the window draws them, rests between movements included.
#include "windows/Settings/SettingsDiagnostics.h"

#include "core/DebugLogger.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// An empty tag: the test tells it from the other steps by its type alone and calls startSampler
// for it.
struct Start { };
struct Stop { };
// `count` frames, each `afterMs` after the one before.
struct Frames {
    // The clock moves before each tick, so the first frame also comes `afterMs` after whatever
    // preceded it, be it a start, a stop or another group of frames.
    int count;
    int afterMs;
};
// The 60 Hz cadence a millisecond clock shows: 17, 17, 16 ms.
struct Steady60 {
    int count;
};
using Step = std::variant<Start, Stop, Frames, Steady60>;

// One run of a fresh sampler: the steps in order and the exact log lines they must leave, with
// none missing or extra.
struct Case {
    const char *name;
    std::vector<Step> steps;
    QStringList lines; // after "settings: "
};

QString report(const char *rest)
{
    return QStringLiteral("sampler report reason=") + QLatin1String(rest);
}

const QString start = QStringLiteral("sampler start");
const QString stop = QStringLiteral("sampler stop reason=windowWillClose");

// The expected numbers follow from the steps. Sixty frames at 17, 17, 16 ms make 1000 ms and bring
// the interval report; the 30 left over make 500 ms, again 60.0 fps. In the jank case 22 frames
// take 20 * 16 + 70 + 120 = 510 ms, so 43.1 fps and 23.2 ms on average, and the 120 ms frame
// counts in both jank figures.
std::vector<Case> cases()
{
    // In the rest case 31 + 32 frames of 16 ms make 1008 ms without the 2000 ms pause, so the last
    // frame brings the interval report (63 / 1.008 = 62.5) and the one on close has nothing left
    // to cover. In the last case the new run measures its single frame from its own start: 30 ms,
    // not the 78 ms since the close.
    return {
        { "steady 60 fps: a report per second of drawing, then the last one on close",
            { Start {}, Steady60 { 90 }, Stop {} },
            { start, report("interval fps=60.0 avgFrameMs=16.7 maxFrameMs=17.0 jank50ms=0 jank100ms=0"),
                report("windowWillClose fps=60.0 avgFrameMs=16.7 maxFrameMs=17.0 jank50ms=0 jank100ms=0"), stop } },
        { "a 70 ms frame is jank, a 120 ms one severe jank as well",
            { Start {}, Frames { 10, 16 }, Frames { 1, 70 }, Frames { 10, 16 }, Frames { 1, 120 }, Stop {} },
            { start, report("windowWillClose fps=43.1 avgFrameMs=23.2 maxFrameMs=120.0 jank50ms=2 jank100ms=1"),
                stop } },
        { "a pause of a quarter second or more is rest; just under it is a stall",
            { Start {}, Frames { 1, 249 }, Frames { 1, 250 }, Stop {} },
            { start, report("windowWillClose fps=4.0 avgFrameMs=249.0 maxFrameMs=249.0 jank50ms=1 jank100ms=1"),
                stop } },
        { "a rest of 2 s is neither jank nor counted in the second the report covers",
            { Start {}, Frames { 31, 16 }, Frames { 1, 2000 }, Frames { 32, 16 }, Stop {} },
            { start, report("interval fps=62.5 avgFrameMs=16.0 maxFrameMs=16.0 jank50ms=0 jank100ms=0"),
                report("windowWillClose fps=0.0 avgFrameMs=0.0 maxFrameMs=0.0 jank50ms=0 jank100ms=0"), stop } },
        { "a second start while sampling changes nothing; the first frame counts from the start",
            { Start {}, Frames { 10, 20 }, Start {}, Frames { 10, 20 }, Stop {} },
            { start, report("windowWillClose fps=50.0 avgFrameMs=20.0 maxFrameMs=20.0 jank50ms=0 jank100ms=0"),
                stop } },
        { "without a start, frames and a stop write nothing", { Frames { 5, 16 }, Stop {} }, {} },
        { "frames after the close are ignored and the next run begins afresh",
            { Start {}, Frames { 2, 40 }, Stop {}, Frames { 3, 16 }, Stop {}, Start {}, Frames { 1, 30 }, Stop {} },
            { start, report("windowWillClose fps=25.0 avgFrameMs=40.0 maxFrameMs=40.0 jank50ms=0 jank100ms=0"), stop,
                start, report("windowWillClose fps=33.3 avgFrameMs=30.0 maxFrameMs=30.0 jank50ms=0 jank100ms=0"),
                stop } },
    };
}

class SettingsDiagnosticsTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path()); }
    void TearDown() override { DebugLogger::flush(); }

    // The sampler's lines in the log so far, without the prefix.
    QStringList samplerLines() const
    {
        // The lines must be in the file before it is read, or the newest ones could be absent.
        DebugLogger::flush();
        const QString prefix = QStringLiteral("settings: sampler ");
        QStringList lines;
        for (const QString &line :
            QString::fromUtf8(readFile(home.file(QStringLiteral("logs/quillmot.log")))).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(prefix);
            // Ten is the length of "settings: ", so what is kept begins with "sampler", as the
            // expected lines do. Whatever the logger puts before the prefix is dropped too.
            if (at >= 0)
                lines << line.mid(at + 10);
        }
        return lines;
    }
};

} // namespace

TEST_F(SettingsDiagnosticsTest, FrameSequencesGiveTheirReportsAndLines)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // The cases share one log file, so the lines already there are counted first and skipped
        // in the comparison.
        const qsizetype before = samplerLines().size();
        VirtualClock clock;
        SettingsDiagnostics sampler(clock);
        // Counts on across the Steady60 steps of a case, so that a second such step would continue
        // the 17, 17, 16 pattern instead of restarting it.
        int cadence = 0;
        for (const Step &step : c.steps) {
            if (std::holds_alternative<Start>(step)) {
                sampler.startSampler();
            } else if (std::holds_alternative<Stop>(step)) {
                sampler.stopSampler(QStringLiteral("windowWillClose"));
            } else if (const auto *frames = std::get_if<Frames>(&step)) {
                for (int i = 0; i < frames->count; ++i) {
                    clock.advance(std::chrono::milliseconds(frames->afterMs));
                    sampler.recordFrameTick();
                }
            } else {
                for (int i = 0; i < std::get<Steady60>(step).count; ++i) {
                    clock.advance(cadence++ % 3 == 2 ? 16ms : 17ms);
                    sampler.recordFrameTick();
                }
            }
        }
        // Compared as one std::string, which GoogleTest prints as readable text when the lines
        // differ.
        EXPECT_EQ(samplerLines().mid(before).join(QLatin1Char('\n')).toStdString(),
            c.lines.join(QLatin1Char('\n')).toStdString());
        // A sampler keeps no timer: an open, idle window costs no wake-up.
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}
