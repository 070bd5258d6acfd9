// From the start of the process to its icon shown in the tray: the real binary against CopyQ,
// another tray program built on the same toolkit, started one after the other in the same test
// desktop so both meet the same load. An icon counts as shown once the tray host has docked it,
// it is on the screen and something is painted in it (not a blank square).
// Run it inside the test desktop (XEmbed tray): scripts/with-test-desktop build/test/bench/bench_LaunchToIconBench
// QUILLMOT_BENCH_ROUNDS sets the rounds (10; each starts both programs once); QUILLMOT_BENCH_BINARY
// names another build of the binary to measure; QUILLMOT_BENCH_OTHER another program than
// `copyq` to compare with; QUILLMOT_BENCH_VERBOSE prints when each icon was docked, placed and painted.
#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace quillmot;
using namespace quillmot::bench;

constexpr double goalRatio = 0.75;
constexpr int iconTimeoutMs = 15000;

// Windows that vanish while they are looked at give errors that are not ours to report.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

std::optional<QByteArray> instanceName(Display *display, Window window)
{
    XClassHint hint {};
    if (!XGetClassHint(display, window, &hint))
        return std::nullopt;
    const QByteArray instance = hint.res_name ? QByteArray(hint.res_name) : QByteArray();
    const QByteArray windowClass = hint.res_class ? QByteArray(hint.res_class) : QByteArray();
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return instance + '/' + windowClass;
}

std::vector<Window> children(Display *display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window *list = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &list, &count))
        return {};
    std::vector<Window> result(list, list + count);
    if (list)
        XFree(list);
    return result;
}

// The first window under `top` (itself included) whose WM_CLASS is `instance/class` or starts
// with `instance/`.
std::optional<Window> findWindow(Display *display, Window top, const QByteArray &name)
{
    if (const std::optional<QByteArray> own = instanceName(display, top);
        own && (*own == name || (name.endsWith('/') && own->startsWith(name))))
        return top;
    for (const Window child : children(display, top)) {
        if (const std::optional<Window> found = findWindow(display, child, name))
            return found;
    }
    return std::nullopt;
}

// The tray icon of the program `instance` as the XEmbed tray shows it: docked in the tray's panel,
// mapped, on the screen, and painted (the tray's plain background alone is not an icon).
class TrayIconWatch {
public:
    explicit TrayIconWatch(Display *display)
        : m_display(display)
    {
    }

    bool findTray()
    {
        m_tray = findWindow(m_display, DefaultRootWindow(m_display), QByteArrayLiteral("panel/trayer"));
        return m_tray.has_value();
    }

    // How far the icon has come: 0 not docked, 1 docked, 2 on the screen, 3 painted.
    int stage(const QByteArray &instance) const
    {
        const std::optional<Window> icon = findWindow(m_display, *m_tray, instance + '/');
        if (!icon)
            return 0;
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, *icon, &attributes) || attributes.map_state != IsViewable
            || attributes.width < 4 || attributes.height < 4)
            return 1;
        int x = 0;
        int y = 0;
        Window child = 0;
        const Window root = DefaultRootWindow(m_display);
        if (!XTranslateCoordinates(m_display, *icon, root, 0, 0, &x, &y, &child) || x < 0 || y < 0)
            return 1;
        // Read from the screen: what the tray shows there, whoever painted it.
        XImage *image = XGetImage(
            m_display, root, x, y, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return 2;
        const unsigned long background = XGetPixel(image, 0, 0);
        int painted = 0;
        for (int row = 0; row < attributes.height; ++row) {
            for (int column = 0; column < attributes.width; ++column)
                painted += XGetPixel(image, column, row) != background ? 1 : 0;
        }
        XDestroyImage(image);
        return painted > 20 ? 3 : 2;
    }

private:
    Display *m_display;
    std::optional<Window> m_tray;
};

struct Program {
    QString label;
    QString executable;
    QByteArray instance; // WM_CLASS instance of its windows
    QTemporaryDir home;
    QString readyLog; // the log and the line that says the launch is over; none: a fixed wait
    QString readyLine;
};

// A user who finished the onboarding and stored a key: the launch ends on "Ready to Help".
void prepareQuillmotHome(Program &program)
{
    program.readyLog = finishOnboarding(program.home.path()) + QStringLiteral("/logs/quillmot.log");
    program.readyLine = QStringLiteral("title=Ready to Help");
}

// Milliseconds from the start of the process to its icon shown; none when it never shows.
std::optional<double> launchToIcon(Program &program, const TrayIconWatch &tray)
{
    // Counted per launch: the previous launch's lines are not this one's.
    if (!program.readyLog.isEmpty())
        QFile::remove(program.readyLog);
    QProcess process;
    process.setProcessEnvironment(homeEnvironment(program.home.path()));
    process.setProgram(program.executable);
    QElapsedTimer sinceStart;
    sinceStart.start();
    process.start();
    std::optional<double> shownAfter;
    int reached = 0;
    if (process.waitForStarted(10000)) {
        while (sinceStart.elapsed() < iconTimeoutMs && process.state() == QProcess::Running) {
            const int stage = tray.stage(program.instance);
            if (stage > reached) {
                reached = stage;
                if (qEnvironmentVariableIsSet("QUILLMOT_BENCH_VERBOSE"))
                    std::fprintf(stderr, "%s: stage %d after %.0f ms\n", qPrintable(program.label), stage,
                        double(sinceStart.nsecsElapsed()) / 1e6);
            }
            if (stage == 3) {
                shownAfter = double(sinceStart.nsecsElapsed()) / 1e6;
                break;
            }
            QThread::usleep(1000);
        }
    }
    // The launch runs to its end before the next one starts, so neither meets the other's work.
    QElapsedTimer settle;
    settle.start();
    if (!program.readyLog.isEmpty()) {
        while (settle.elapsed() < 20000 && !QString::fromUtf8(readAll(program.readyLog)).contains(program.readyLine))
            QThread::msleep(20);
    }
    QThread::msleep(700);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!shownAfter)
        std::fprintf(stderr, "%s: no icon in the tray; stderr: %s\n", qPrintable(program.label),
            process.readAllStandardError().right(2000).constData());
    QThread::msleep(300);
    return shownAfter;
}

QString list(const std::vector<double> &values)
{
    QStringList text;
    for (const double value : values)
        text << QString::number(value, 'f', 0);
    return text.join(QLatin1Char(' '));
}

void BM_LaunchToTrayIconAgainstCopyQ(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier")) {
        state.SkipWithError("reads the icon from an XEmbed tray: run it with the default tray host");
        return;
    }
    const QString otherName = qEnvironmentVariableIsEmpty("QUILLMOT_BENCH_OTHER")
        ? QStringLiteral("copyq")
        : qEnvironmentVariable("QUILLMOT_BENCH_OTHER");
    const QString other = QStandardPaths::findExecutable(otherName);
    if (other.isEmpty()) {
        state.SkipWithError("CopyQ is not installed (apt-get install copyq)");
        return;
    }
    const int rounds = std::max(qEnvironmentVariableIntValue("QUILLMOT_BENCH_ROUNDS"), 0) > 0
        ? qEnvironmentVariableIntValue("QUILLMOT_BENCH_ROUNDS")
        : 10;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    XSetErrorHandler(ignoreErrors);
    TrayIconWatch tray(display);
    if (!tray.findTray()) {
        XCloseDisplay(display);
        state.SkipWithError("no XEmbed tray (trayer) on the display");
        return;
    }
    for (auto _ : state) {
        Program ours;
        ours.label = QStringLiteral("Quillmot");
        ours.executable = binaryUnderTest();
        ours.instance = QFileInfo(ours.executable).fileName().toUtf8();
        prepareQuillmotHome(ours);
        Program theirs;
        theirs.label = QStringLiteral("CopyQ");
        theirs.executable = other;
        theirs.instance = QFileInfo(other).fileName().toUtf8();

        // The first start of each makes its files; the later ones find them, as every start of a
        // user's day does. Which program goes first alternates from round to round.
        std::vector<double> oursTimes;
        std::vector<double> theirsTimes;
        std::optional<double> oursFirst;
        std::optional<double> theirsFirst;
        bool failed = false;
        for (int round = 0; round <= rounds && !failed; ++round) {
            const bool oursFirstThisRound = round % 2 == 0;
            for (int turn = 0; turn < 2 && !failed; ++turn) {
                const bool isOurs = (turn == 0) == oursFirstThisRound;
                Program &program = isOurs ? ours : theirs;
                const std::optional<double> ms = launchToIcon(program, tray);
                if (!ms) {
                    failed = true;
                    break;
                }
                if (round == 0)
                    (isOurs ? oursFirst : theirsFirst) = *ms;
                else
                    (isOurs ? oursTimes : theirsTimes).push_back(*ms);
            }
        }
        if (failed) {
            state.SkipWithError("an icon never showed in the tray");
            break;
        }
        const double oursMedian = median(oursTimes);
        const double theirsMedian = median(theirsTimes);
        const double ratio = oursMedian / theirsMedian;
        const double firstRatio = *oursFirst / *theirsFirst;
        state.counters["quillmot_ms"] = oursMedian;
        state.counters["copyq_ms"] = theirsMedian;
        state.counters["ratio"] = ratio;
        state.counters["first_start_ratio"] = firstRatio;
        printMeasure(QString::asprintf("process start -> icon shown in the tray, median of %d alternating starts: "
                                       "Quillmot %.0f ms, CopyQ %.0f ms: %.2f x (goal <= %.2f x)",
            rounds, oursMedian, theirsMedian, ratio, goalRatio));
        std::printf("[measure]   Quillmot: %s ms\n[measure]   CopyQ:    %s ms\n", qPrintable(list(oursTimes)),
            qPrintable(list(theirsTimes)));
        printMeasure(QString::asprintf(
            "first start (no files of its own yet): Quillmot %.0f ms, CopyQ %.0f ms: %.2f x (goal <= %.2f x)",
            *oursFirst, *theirsFirst, firstRatio, goalRatio));
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_LaunchToTrayIconAgainstCopyQ)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
