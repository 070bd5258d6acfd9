// From the call that opens a result viewer to the first frame of its answer (the page's first
// height report reaching the window), for a 20 KB answer: the first viewer starts the viewer
// process and the web engine, the second opens in the running process, in the window its page
// was loaded in ahead (right after the previous viewer, or a second later, as after another
// run). Also reports the memory of the viewer processes while open and of this process after
// they ended.
//
// And the same path on the real binary, as a person meets it: a `popupWindow` helper run from its
// shortcut on a selection in a GTK entry, the model a fake server in this process answering after
// 1.5 s; measured from the reply written to the page's first height reaching the window (the
// binary's "perf: result viewer shown" line, stamped on the same clock). Goal: 300 ms.
//
// Needs a display: scripts/with-test-desktop build/test/bench/bench_ResultViewerBench
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "core/AppRuntimeMetadata.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "platform/UserDefaults.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace quillmot;

// Resident memory of one process, taken from the VmRSS line of its status file in KiB. A process
// that has ended, or one whose status has no such line, gives 0, so callers can add the result up
// without a check.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   51200 kB", mid(6) drops the label, trimming leaves "51200 kB", and the
        // part before the space gives 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A process and all it started.
qint64 treeResidentKiB(qint64 root)
{
    // Child to parent, filled in one pass over /proc before any sum is made. Processes may end
    // during the pass; one whose status no longer opens is left out.
    QMap<qint64, qint64> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        // /proc also holds entries such as "self" and "sys"; only names that are numbers are
        // processes.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parentOf.insert(pid, line.mid(5).trimmed().toLongLong());
        }
    }
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Climbs from each process towards the root. With 100 starting 101 and 101 starting 102,
        // process 102 passes 101 and reaches 100, so it counts; 100 itself matches at the first
        // step. A parent missing from the map reads as 0 and ends the climb, as does pid 1.
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == root) {
                // Read again here, so a process that ended since the pass adds 0. Pages shared
                // between processes are counted once for each process that holds them.
                total += residentKiB(it.key());
                break;
            }
        }
    }
    return total;
}

// Looks at direct children only and stops at the first one found. A child that has ended still
// counts until its parent has collected it, because its status entry stays until then.
bool hasChildren(qint64 parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == parent)
                return true;
        }
    }
    return false;
}

// The same Markdown at every call, mixing headings, bold text, code, lists and links, so that the
// page has varied elements to render.
QString twentyKilobyteAnswer()
{
    QString markdown = QStringLiteral("> **Quillmot output** · Ask\n> Question: Summarise the meeting notes\n\n");
    // The size is checked in UTF-8 bytes before each section is added, so the text ends at 20480
    // bytes or more, by less than one section. The section number replaces each %1, in the
    // heading, the first point and the link.
    for (int section = 1; markdown.toUtf8().size() < 20 * 1024; ++section) {
        markdown += QStringLiteral("## Section %1\n\nThe team reviewed the **quarterly** numbers and agreed on the "
                                   "next steps, with `owners` and dates for each item.\n\n- First point of section %1\n"
                                   "- Second point with a [link](https://example.org/%1)\n- Third point\n\n"
                                   "```\nlet total = items.reduce(0, +)\n```\n\n")
                        .arg(section);
    }
    return markdown;
}

// Member order matters: defaults and resultPath build their paths from folder while they are
// initialised, so folder must come first. The manager is handed a pointer to defaults and, being
// declared later, is destroyed before it.
struct Fixture {
    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath(QStringLiteral("defaults.conf")) };
    QString resultPath = folder.filePath(QStringLiteral("2026-03-05_14-07-09_ask_1a2b3c4d.md"));
    std::unique_ptr<FloatingPanelManager> manager;
    // Keyed by viewer id. The time comes from the manager's own signal, so delays in the polling
    // of open() do not enter it.
    QMap<int, qint64> shownAfterMs;
    QList<int> closed;

    Fixture()
    {
        QFile file(resultPath);
        file.open(QIODevice::WriteOnly);
        file.write(twentyKilobyteAnswer().toUtf8());
        // Closing writes out what is still buffered, so the whole answer is on disk before a
        // viewer is asked to show it.
        file.close();
        FloatingPanelManager::Services services;
        services.defaults = &defaults;
        // Together with the light appearance below, this keeps the desktop's theme from changing
        // what is measured.
        services.systemPrefersDark = [] { return false; };
        manager = std::make_unique<FloatingPanelManager>([](const QString &) {},
            [] { return AppAppearancePreference::light; },
            [](const QString &, std::function<void(bool)> done) { done(true); },
            [](const QString &, const QString &) {}, services);
        QObject::connect(manager.get(), &FloatingPanelManager::viewerShown,
            [this](int id, qint64 elapsedMs) { shownAfterMs.insert(id, elapsedMs); });
        QObject::connect(manager.get(), &FloatingPanelManager::viewerClosed, [this](int id) { closed << id; });
    }

    // Opens a viewer and returns its id and the milliseconds to its first frame.
    std::pair<int, qint64> open()
    {
        manager->showResultFile(QUrl::fromLocalFile(resultPath));
        // Relies on the new viewer being the last controller as soon as showResultFile returns.
        // Its id must be new as well: one already in shownAfterMs would end the wait at once with
        // the old time.
        const int id = manager->controllers().last().id;
        // A viewer not shown within 30 s gives -1 as its time, which callers test for before they
        // use it.
        if (!test::waitUntil([&] { return shownAfterMs.contains(id); }, 30000))
            return { id, -1 };
        return { id, shownAfterMs.value(id) };
    }

    void close(int id)
    {
        // Waits for the manager to report the close, for 10 s at most. The viewer process may
        // outlive its window, hence the separate wait below.
        manager->closeViewer(id);
        test::waitUntil([&] { return closed.contains(id); }, 10000);
    }

    void waitForNoViewerProcess()
    {
        test::waitUntil([&] { return manager->viewerProcessIdentifiers().isEmpty(); }, 10000);
    }
};

void BM_FirstViewer(benchmark::State &state)
{
    Fixture fixture;
    // Taken with the manager built but no viewer opened yet, as the base for the figure after
    // closing.
    const qint64 before = residentKiB(QCoreApplication::applicationPid());
    qint64 openKiB = 0;
    for (auto _ : state) {
        const auto [id, elapsedMs] = fixture.open();
        if (elapsedMs < 0) {
            // SkipWithError does not leave the loop by itself, so a break has to follow.
            state.SkipWithError("the viewer did not show");
            break;
        }
        // Google Benchmark takes seconds here: 250 ms is passed as 0.25. With UseManualTime this
        // is the time reported, so measuring memory and closing below cost nothing in the result.
        state.SetIterationTime(double(elapsedMs) / 1000.0);
        const QList<qint64> hosts = fixture.manager->viewerProcessIdentifiers();
        // Must be read while the viewer is open. The counter keeps the value of the last
        // iteration.
        if (!hosts.isEmpty())
            openKiB = treeResidentKiB(hosts.first());
        fixture.close(id);
        // Without this wait the next iteration could open in the process still running and would
        // no longer measure a first viewer.
        fixture.waitForNoViewerProcess();
    }
    state.counters["viewerProcessesOpenMiB"] = double(openKiB) / 1024.0;
    state.counters["thisProcessBeforeMiB"] = double(before) / 1024.0;
    state.counters["thisProcessAfterCloseMiB"] = double(residentKiB(QCoreApplication::applicationPid())) / 1024.0;
}
BENCHMARK(BM_FirstViewer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The application starts the viewer process when a run that will show its answer begins; the
// viewer opens when the answer arrives.
void BM_FirstViewerPrepared(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        // Needed in each iteration, since the previous one ended by waiting until no viewer
        // process was left.
        fixture.manager->prepare();
        state.PauseTiming();
        // The condition never holds, so this is a plain wait of 3 s.
        test::waitUntil([] { return false; }, 3000); // the model answers meanwhile
        state.ResumeTiming();
        const auto [id, elapsedMs] = fixture.open();
        if (elapsedMs < 0) {
            state.SkipWithError("the viewer did not show");
            break;
        }
        state.SetIterationTime(double(elapsedMs) / 1000.0);
        fixture.close(id);
        fixture.waitForNoViewerProcess();
    }
}
BENCHMARK(BM_FirstViewerPrepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first viewer stays open through the whole loop, so its process is there for each measured
// opening. An iteration closes only the viewer it opened itself.
void BM_SecondViewer(benchmark::State &state)
{
    Fixture fixture;
    const auto [firstID, firstMs] = fixture.open();
    if (firstMs < 0) {
        state.SkipWithError("the first viewer did not show");
        return;
    }
    qint64 openKiB = 0;
    for (auto _ : state) {
        // Argument 0 opens straight after the previous viewer; 1000 leaves a second in between. In
        // the first iteration the previous viewer is the one opened above the loop.
        if (state.range(0) > 0)
            test::waitUntil([] { return false; }, int(state.range(0)));
        const auto [id, elapsedMs] = fixture.open();
        if (elapsedMs < 0) {
            state.SkipWithError("the viewer did not show");
            break;
        }
        state.SetIterationTime(double(elapsedMs) / 1000.0);
        // With no viewer process value(0) is 0, which the climb in treeResidentKiB never matches,
        // so the sum is 0.
        openKiB = treeResidentKiB(fixture.manager->viewerProcessIdentifiers().value(0));
        fixture.close(id);
    }
    // The first viewer goes last, and its process must end before the memory of this process is
    // read for the counter below.
    fixture.close(firstID);
    fixture.waitForNoViewerProcess();
    state.counters["viewerProcessesTwoOpenMiB"] = double(openKiB) / 1024.0;
    state.counters["thisProcessAfterCloseMiB"] = double(residentKiB(QCoreApplication::applicationPid())) / 1024.0;
}
// The argument: milliseconds between the previous viewer and this one.
BENCHMARK(BM_SecondViewer)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The binary in a home of its own, with one `popupWindow` helper on Super+Shift+G.
class Application {
public:
    // Settings, helper, key and defaults are all written before the process starts, so that it
    // finds them at launch.
    explicit Application(const QUrl &server)
    {
        const QString config = configFolder();
        test::writeFile(config + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        test::writeFile(config + QStringLiteral("/helpers/explain.md"),
            "---\nname: Explain\nsource: selectedText\nworkflow: transform\nkind: custom\nhotkeyMode: press\n"
            "order: 0\nsymbolName: sparkles\naccent: blue\noutputMode: popupWindow\n"
            "pressHotkey: command + shift + g\n---\nExplain the text.\n");
        OpenAIAPIKeyStore(config).saveAPIKey(QStringLiteral("sk-bench-key"));
        UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf"));
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        // Writes the value out now, as another process is going to read the file.
        defaults.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.toString());
        // Sends the update check to the fake server too, so a run does not depend on the network.
        environment.insert(QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.toString() + QStringLiteral("/feed"));
        m_process.setProcessEnvironment(environment);
        m_process.start(test::quillmotExecutable(), {});
    }
    ~Application()
    {
        // Asks the process to end and kills it only if it is still there after 5 s.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    bool waitUntilReady()
    {
        // The log is read anew at each poll until the ready line turns up.
        return m_process.waitForStarted(10000)
            && test::waitUntil([&] { return log().contains(QStringLiteral("title=Ready to Help")); }, 20000);
    }
    QString configFolder() const
    {
        return m_home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString log() const
    {
        QFile file(configFolder() + QStringLiteral("/logs/quillmot.log"));
        // A log that cannot be opened, for instance because it does not exist yet, reads as empty,
        // so the polls simply go on.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    qint64 processIdentifier() const { return m_process.processId(); }

private:
    // Declared before the process so that it is destroyed after it.
    test::TempHome m_home;
    QProcess m_process;
};

// The time stamped on the `n`th log line holding `text` (1-based), as milliseconds since the epoch.
std::optional<qint64> loggedAt(const QString &log, const QString &text, int n)
{
    static const QRegularExpression stamp(QStringLiteral(R"(^\[([^\]]+)\] )"));
    int seen = 0;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        // Only lines holding the text raise the count. With n = 2 the first such line makes it 1
        // and is passed over, and the second is used.
        if (!line.contains(text) || ++seen < n)
            continue;
        // A line without a leading bracketed stamp captures nothing, which makes the date invalid
        // and the result empty.
        const QDateTime at = QDateTime::fromString(stamp.match(line).captured(1), Qt::ISODateWithMs);
        return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
    }
    return std::nullopt;
}

QStringList visibleWindowsNamed(const QString &pattern)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern });
    test::waitUntil([&] { return search.state() == QProcess::NotRunning; }, 5000);
    // xdotool prints one window id a line; dropping empty parts makes an empty list mean that no
    // window matched.
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void BM_PopupWindowRunOnTheBinary(benchmark::State &state)
{
    if (!test::haveDesktop()) {
        state.SkipWithError("needs the test desktop (scripts/with-test-desktop)");
        return;
    }
    test::FakeOpenAIServer server;
    qint64 replyAt = -1;
    QObject::connect(&server, &test::FakeOpenAIServer::replySent, [&] {
        // Keeps the first reply after each reset. It is wall-clock time because it is compared
        // with stamps another process writes to its log.
        if (replyAt < 0)
            replyAt = QDateTime::currentMSecsSinceEpoch();
    });
    Application app(server.url());
    if (!app.waitUntilReady()) {
        std::fprintf(stderr, "%s", qPrintable(app.log()));
        state.SkipWithError("the application did not start");
        return;
    }
    const QString answer = twentyKilobyteAnswer();
    const QString shown = QStringLiteral("perf: result viewer shown durationMs=");
    std::vector<double> spans;
    // The log grows across iterations, so this is also the number of the occurrence to look for:
    // run 3 waits for the third "shown" line and reads the third stamp.
    int runs = 0;
    for (auto _ : state) {
        test::TargetApplication field(
            { QStringLiteral("teh answer"), 0, 3, true, test::TargetApplication::Kind::gtkEntry });
        if (!field.waitUntilReady()) {
            state.SkipWithError("the target did not start");
            break;
        }
        // Queued before the shortcut is pressed, so the answer is waiting when the request comes.
        server.enqueue(QStringLiteral("/v1/responses"), test::FakeReply::responsesText(answer).withDelay(1500));
        // Cleared for each run; otherwise the guard in the handler would keep the time of the
        // first run.
        replyAt = -1;
        // The "g" must match the pressHotkey in the helper file that Application writes.
        const auto keys = test::startXdotool(test::superShiftHArguments(test::ReleaseOrder::letterFirst, "g"));
        ++runs;
        if (!test::waitUntil([&] { return app.log().count(shown) >= runs; }, 30000)) {
            std::fprintf(stderr, "%s", qPrintable(app.log()));
            state.SkipWithError("the viewer did not show");
            break;
        }
        keys->waitForFinished(5000);
        const std::optional<qint64> shownAt = loggedAt(app.log(), shown, runs);
        if (!shownAt || replyAt < 0) {
            state.SkipWithError("no time for the reply or the viewer");
            break;
        }
        // A reply at 1000 and a stamp at 1240 give 240 ms.
        spans.push_back(double(*shownAt - replyAt));
        // Where the time went: the viewer's own steps, since the manager asked it to open.
        const QString steps = app.log().section(QStringLiteral("perf: result viewer steps id="), runs, runs);
        // The text cut out above starts after the marker of this run and goes on to the next
        // marker, or to the end of the log, so only its first line is printed.
        std::fprintf(stderr, "run %d: %.0f ms from the reply; viewer steps id=%s\n", runs, spans.back(),
            qPrintable(steps.section(QLatin1Char('\n'), 0, 0)));
        state.SetIterationTime(spans.back() / 1000.0);
        // Escape closes the viewer; its process ends, so the next run meets a first viewer again.
        const QString window = visibleWindowsNamed(QStringLiteral("^Quillmot Result - ")).value(0);
        // With --sync xdotool waits until the window is active before it sends the key, so Escape
        // does not go to the target field.
        test::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
            QStringLiteral("Escape") });
        test::waitUntil([&] { return visibleWindowsNamed(QStringLiteral("^Quillmot Result - ")).isEmpty(); }, 10000);
        // The window can vanish before its process does; starting the next run earlier could
        // measure a viewer opened in a running process.
        test::waitUntil([&] { return !hasChildren(app.processIdentifier()); }, 10000);
    }
    // Nothing was measured if the first run failed, and the median below needs at least one value.
    if (spans.empty())
        return;
    // The median, minimum and maximum are read by position and depend on this order; with 5 runs
    // the median is the one at index 2.
    std::sort(spans.begin(), spans.end());
    state.counters["median_ms"] = spans[spans.size() / 2];
    state.counters["min_ms"] = spans.front();
    state.counters["max_ms"] = spans.back();
    // Reported beside the results for comparison; no run fails for exceeding it.
    state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_PopupWindowRunOnTheBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // By default Qt quits when the last window closes, which could end the event loop between
    // viewers. The setting is static, so it can be made before the application object exists.
    QApplication::setQuitOnLastWindowClosed(false);
    return quillmot::bench::runBenchmarks<QApplication>(argc, argv);
}
