// A helper run on the real binary, as a person starts it: Super+Shift+G pressed through XTest
// (modifiers first, the letter 20 ms later, let go letter first), the selection in a program we
// did not write, the model a fake server in this process that answers after 400 ms (the work a
// request leaves behind ends meanwhile, as it would while a real model thinks). Two spans per
// run, both on this process's clock, neither holding the model's time:
//   press to request: from the letter's press to the whole request received by the server;
//   reply to paste: from the reply written to the paste key stroke seen on the keyboard
//   (XInput2 raw events, as any program can watch them).
// Paths: the accessibility read (a GTK entry) and the synthetic copy (a Qt field that has no
// accessibility, while another program holds the primary selection and a GTK program holds a
// 3840 x 2160 image on the clipboard). Goals: 60 ms (accessibility) and 350 ms (copy) to the
// request, 125 ms from the reply to the paste (the paste's own 120 ms wait plus 5 ms).
//
// The manual time is the press-to-request span; the counters give both spans' median, lowest and
// highest. The first run of each path warms the binary up (its status panel, its connection to
// the server) and is left out.
//
// It needs real X clients: run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_HelperRunBench
// Without a display every benchmark reports that it was skipped.
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "platform/KeyEventMonitor.h"
#include "platform/x11/X11Platform.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

enum class Path { accessibility, copy };

constexpr quint16 virtualKeyV = 9;
// The model's time: long enough for the work the request leaves behind to end, as it would while
// a real model thinks; it is not part of either span.
constexpr int modelMs = 400;

struct Spans {
    std::vector<double> toRequest;
    std::vector<double> toPaste;
};

// Presses and lets go of keys through XTest, on a connection of its own.
class Keys {
public:
    Keys()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Keys()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    unsigned int code(KeySym symbol) const { return m_display ? XKeysymToKeycode(m_display, symbol) : 0; }

private:
    Display *m_display;
};

void BM_HelperRun(benchmark::State &state, Path path)
{
    if (needsDesktop(state))
        return;
    QElapsedTimer clock;
    clock.start();
    const auto nowMs = [&] { return double(clock.nsecsElapsed()) / 1e6; };

    FakeOpenAIServer server;
    double requestAt = -1;
    QObject::connect(&server, &FakeOpenAIServer::requestReceived, [&](const RecordedRequest &request) {
        if (request.path == QStringLiteral("/v1/responses"))
            requestAt = nowMs();
    });
    double replyAt = -1;
    QObject::connect(&server, &FakeOpenAIServer::replySent, [&] {
        if (requestAt >= 0 && replyAt < 0)
            replyAt = nowMs();
    });
    double pasteAt = -1;
    const auto monitor = x11::createKeyEventMonitor();
    monitor->addGlobalMonitor([&](const KeyEvent &event) {
        if (event.type == KeyEvent::Type::keyDown && event.keyCode == virtualKeyV
            && event.modifiers.testFlag(ModifierFlag::control) && pasteAt < 0)
            pasteAt = nowMs();
    });

    std::unique_ptr<ClipboardOwner> image;
    if (path == Path::copy) {
        image = ClipboardOwner::gtkImage(3840, 2160);
        if (!image->waitUntilOwning()) {
            state.SkipWithError("the image owner did not start");
            return;
        }
    }
    const TempHome home;
    ApplicationUnderTest app(home.documents(), QStringLiteral("auto"));
    app.start(server.url());
    if (!app.waitUntilReady()) {
        std::fprintf(stderr, "%s", qPrintable(app.log()));
        state.SkipWithError("the application did not start");
        return;
    }
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, path == Path::accessibility,
        path == Path::copy ? TargetApplication::Kind::qtLineEdit : TargetApplication::Kind::gtkEntry });
    if (!target.waitUntilReady()) {
        state.SkipWithError("the target did not start");
        return;
    }
    std::unique_ptr<QProcess> otherPrimary;
    const auto takePrimaryElsewhere = [&] {
        if (otherPrimary)
            otherPrimary->kill();
        otherPrimary = std::make_unique<QProcess>();
        otherPrimary->start(QStringLiteral("xclip"), { "-selection", "primary", "-loops", "1000" });
        otherPrimary->write("selected elsewhere");
        otherPrimary->closeWriteChannel();
        return spinUntil(
            [] {
                return xclipRead(QStringLiteral("primary"), QStringLiteral("UTF8_STRING"))
                    == QByteArray("selected elsewhere");
            },
            3000);
    };

    const Keys keys;
    const unsigned int super = keys.code(XK_Super_L), shift = keys.code(XK_Shift_L), g = keys.code(XK_g),
                       control = keys.code(XK_Control_L), a = keys.code(XK_a);
    Spans spans;
    int runs = 0;
    QString expected = QStringLiteral("hello");
    // One run; false when it did not go through.
    const auto runOnce = [&](bool counted) {
        const QString answer = QStringLiteral("word%1").arg(++runs);
        if (runs > 1) {
            // Select the whole field, the last answer.
            fakeKeycode(control, true);
            fakeKeycode(a, true);
            fakeKeycode(a, false);
            fakeKeycode(control, false);
            spin(100);
        }
        if (path == Path::copy && !takePrimaryElsewhere()) {
            state.SkipWithError("xclip did not take the primary selection");
            return false;
        }
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer).withDelay(modelMs));
        requestAt = -1;
        replyAt = -1;
        pasteAt = -1;
        fakeKeycode(super, true);
        spin(20);
        fakeKeycode(shift, true);
        spin(20);
        const double pressAt = nowMs();
        fakeKeycode(g, true);
        spin(60);
        fakeKeycode(g, false);
        spin(30);
        fakeKeycode(shift, false);
        fakeKeycode(super, false);
        if (!spinUntil([&] { return pasteAt >= 0 && target.text().startsWith(answer); }, 10000)) {
            std::fprintf(stderr, "request at %.1f, paste at %.1f, field \"%s\"\n", requestAt - pressAt,
                pasteAt - pressAt, qPrintable(target.text()));
            state.SkipWithError("the answer was not pasted");
            return false;
        }
        const QList<RecordedRequest> requests = server.requests();
        if (requests.isEmpty() || !requests.last().body.contains(expected.toUtf8())) {
            state.SkipWithError("the request did not carry the selection");
            return false;
        }
        expected = target.text(); // the next run selects the whole field
        if (counted) {
            spans.toRequest.push_back(requestAt - pressAt);
            spans.toPaste.push_back(pasteAt - replyAt);
        } else {
            std::fprintf(stderr, "warm-up run: %.1f ms to the request, %.1f ms from the reply to the paste\n",
                requestAt - pressAt, pasteAt - replyAt);
        }
        // The run ends 350 ms after the paste; the same shortcut counts again after 0.9 s.
        spin(900);
        if (path == Path::copy && !image->retake()) {
            state.SkipWithError("the image owner did not take the clipboard back");
            return false;
        }
        return true;
    };

    if (!runOnce(false))
        return;
    const QString logBefore = app.log();
    int counted = 0;
    for (auto _ : state) {
        if (!runOnce(true))
            break;
        ++counted;
        state.SetIterationTime(spans.toRequest.back() / 1000.0);
    }
    const QString log = app.log().mid(logBefore.size());
    const QString success = path == Path::accessibility
        ? QStringLiteral("succeeded via accessibility: trigger=helperPress")
        : QStringLiteral("succeeded via copy fallback: trigger=helperPress");
    if (log.count(success) != counted) {
        std::fprintf(stderr, "%s", qPrintable(log));
        state.SkipWithError("the selection came another way than the one measured");
        return;
    }
    if (spans.toRequest.empty())
        return;
    const auto [lowRequest, highRequest] = std::minmax_element(spans.toRequest.cbegin(), spans.toRequest.cend());
    const auto [lowPaste, highPaste] = std::minmax_element(spans.toPaste.cbegin(), spans.toPaste.cend());
    state.counters["request_median_ms"] = median(spans.toRequest);
    state.counters["request_min_ms"] = *lowRequest;
    state.counters["request_max_ms"] = *highRequest;
    state.counters["request_goal_ms"] = path == Path::copy ? 350 : 60;
    state.counters["paste_median_ms"] = median(spans.toPaste);
    state.counters["paste_min_ms"] = *lowPaste;
    state.counters["paste_max_ms"] = *highPaste;
    state.counters["paste_goal_ms"] = 125;
}

BENCHMARK_CAPTURE(BM_HelperRun, accessibility, Path::accessibility)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);
BENCHMARK_CAPTURE(BM_HelperRun, syntheticCopy, Path::copy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
