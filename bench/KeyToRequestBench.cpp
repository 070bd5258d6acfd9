// From the shortcut's key to the request at the model, on the real binary, per application the
// selection is read from: a GTK entry, a Qt field, xterm, Chromium, Firefox ESR and Kate. Each run
// selects a word the way a person does, presses Super+Shift+G through XTest (the letter 20 ms
// after the modifiers, let go letter first) and waits for the answer to land before the next.
// The counters give the median and the worst of the runs (10 unless --benchmark_min_time says
// otherwise); the first run of each application warms up and is left out.
//
// It needs real X clients: run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_KeyToRequestBench
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

enum class Target { gtkEntry, qtField, xterm, chromium, firefox, kate };

unsigned int keycode(KeySym symbol)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const unsigned int code = XKeysymToKeycode(display, symbol);
    XCloseDisplay(display);
    return code;
}

// One of the programs, with a word to select before each run and a way to see the answer land.
class Subject {
public:
    explicit Subject(Target target)
    {
        switch (target) {
        case Target::gtkEntry:
        case Target::qtField:
            m_field = std::make_unique<TargetApplication>(TargetApplication::Options { QStringLiteral("WORD tail"), 0,
                4, true,
                target == Target::gtkEntry ? TargetApplication::Kind::gtkEntry : TargetApplication::Kind::qtLineEdit });
            break;
        case Target::xterm:
            m_terminal = std::make_unique<XtermTarget>();
            break;
        case Target::chromium:
        case Target::firefox:
        case Target::kate:
            m_editor = std::make_unique<ForeignEditor>(target == Target::chromium ? ForeignEditor::Kind::chromium
                    : target == Target::firefox                                   ? ForeignEditor::Kind::firefox
                                                                                  : ForeignEditor::Kind::kate,
                QStringLiteral("WORD tail"));
            break;
        }
    }

    bool waitUntilReady()
    {
        if (m_field)
            return m_field->waitUntilReady();
        if (m_terminal)
            return m_terminal->waitUntilReady();
        return m_editor->waitUntilReady();
    }

    // Highlights the word the next run works on.
    bool select(int run)
    {
        if (m_terminal)
            return m_terminal->selectHello();
        if (m_field)
            return run == 0 || keys({ "key", "ctrl+a" }); // after the first run the field is the last answer
        return m_editor->resetFirstField(QStringLiteral("WORD tail")) && m_editor->selectFirstCharacters(4);
    }

    bool waitForAnswer(const QString &answer)
    {
        if (m_field)
            return waitUntil([&] { return m_field->text().startsWith(answer); }, 10000);
        if (m_terminal)
            return m_terminal->waitForReceived(answer.toUtf8(), 10000);
        return m_editor->waitForFirstField(answer + QStringLiteral(" tail"), 10000);
    }

private:
    std::unique_ptr<TargetApplication> m_field;
    std::unique_ptr<XtermTarget> m_terminal;
    std::unique_ptr<ForeignEditor> m_editor;
};

void BM_KeyToRequest(benchmark::State &state, Target target, const char *program)
{
    if (needsDesktop(state))
        return;
    if (program && !installed(QString::fromLatin1(program))) {
        state.SkipWithError("not installed");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    FakeOpenAIServer server;
    double requestAt = -1;
    QObject::connect(&server, &FakeOpenAIServer::requestReceived, [&](const RecordedRequest &request) {
        if (request.path == QStringLiteral("/v1/responses"))
            requestAt = double(clock.nsecsElapsed()) / 1e6;
    });
    const TempHome home;
    ApplicationUnderTest app(home.documents());
    app.start(server.url());
    if (!app.waitUntilReady()) {
        state.SkipWithError("the application did not start");
        return;
    }
    Subject subject(target);
    if (!subject.waitUntilReady()) {
        state.SkipWithError("the program did not start");
        return;
    }
    const unsigned int super = keycode(XK_Super_L), shift = keycode(XK_Shift_L), g = keycode(XK_g);
    std::vector<double> spans;
    int runs = 0;
    const auto runOnce = [&]() -> std::optional<double> {
        const QString answer = QStringLiteral("ANSWER%1").arg(runs);
        if (!subject.select(runs++))
            return std::nullopt;
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        requestAt = -1;
        fakeKeycode(super, true);
        pump(20);
        fakeKeycode(shift, true);
        pump(20);
        const double pressAt = double(clock.nsecsElapsed()) / 1e6;
        fakeKeycode(g, true);
        pump(40);
        fakeKeycode(g, false);
        pump(20);
        fakeKeycode(shift, false);
        fakeKeycode(super, false);
        if (!subject.waitForAnswer(answer) || requestAt < 0)
            return std::nullopt;
        pump(1000); // the run ends and the shortcut counts again
        return requestAt - pressAt;
    };
    if (!runOnce()) {
        std::fprintf(stderr, "%s", qPrintable(app.log().right(4000)));
        state.SkipWithError("the warm-up run did not go through");
        return;
    }
    for (auto _ : state) {
        const auto span = runOnce();
        if (!span) {
            state.SkipWithError("a run did not go through");
            break;
        }
        spans.push_back(*span);
        state.SetIterationTime(*span / 1000.0);
    }
    if (spans.empty())
        return;
    state.counters["median_ms"] = median(spans);
    state.counters["worst_ms"] = *std::max_element(spans.cbegin(), spans.cend());
}

#define QUILLMOT_KEY_TO_REQUEST(name, target, program)                                                                 \
    BENCHMARK_CAPTURE(BM_KeyToRequest, name, target, program)                                                          \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(10)
QUILLMOT_KEY_TO_REQUEST(gtkEntry, Target::gtkEntry, nullptr);
QUILLMOT_KEY_TO_REQUEST(qtField, Target::qtField, nullptr);
QUILLMOT_KEY_TO_REQUEST(xterm, Target::xterm, "xterm");
QUILLMOT_KEY_TO_REQUEST(chromium, Target::chromium, "chromium");
QUILLMOT_KEY_TO_REQUEST(firefox, Target::firefox, "firefox-esr");
QUILLMOT_KEY_TO_REQUEST(kate, Target::kate, "kate");

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
