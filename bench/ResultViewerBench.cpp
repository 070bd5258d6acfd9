// From the call that opens a result viewer to the first frame of its answer (the page's first
// height report reaching the window), for a 20 KB answer: the first viewer starts the viewer
// process and the web engine, the second opens in the running process, in the window its page
// was loaded in ahead (right after the previous viewer, or a second later, as after another
// run). Also reports the memory of the viewer processes while open and of this process after
// they ended.
//
// Needs a display: scripts/with-test-desktop build/test/bench/bench_ResultViewerBench
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "platform/UserDefaults.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace quillmot;

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A process and all it started.
qint64 treeResidentKiB(qint64 root)
{
    QMap<qint64, qint64> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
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
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == root) {
                total += residentKiB(it.key());
                break;
            }
        }
    }
    return total;
}

QString twentyKilobyteAnswer()
{
    QString markdown = QStringLiteral("> **Quillmot output** · Ask\n> Question: Summarise the meeting notes\n\n");
    for (int section = 1; markdown.toUtf8().size() < 20 * 1024; ++section) {
        markdown += QStringLiteral("## Section %1\n\nThe team reviewed the **quarterly** numbers and agreed on the "
                                   "next steps, with `owners` and dates for each item.\n\n- First point of section %1\n"
                                   "- Second point with a [link](https://example.org/%1)\n- Third point\n\n"
                                   "```\nlet total = items.reduce(0, +)\n```\n\n")
                        .arg(section);
    }
    return markdown;
}

struct Fixture {
    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath(QStringLiteral("defaults.conf")) };
    QString resultPath = folder.filePath(QStringLiteral("2026-03-05_14-07-09_ask_1a2b3c4d.md"));
    std::unique_ptr<FloatingPanelManager> manager;
    QMap<int, qint64> shownAfterMs;
    QList<int> closed;

    Fixture()
    {
        QFile file(resultPath);
        file.open(QIODevice::WriteOnly);
        file.write(twentyKilobyteAnswer().toUtf8());
        file.close();
        FloatingPanelManager::Services services;
        services.defaults = &defaults;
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
        const int id = manager->controllers().last().id;
        if (!test::waitUntil([&] { return shownAfterMs.contains(id); }, 30000))
            return { id, -1 };
        return { id, shownAfterMs.value(id) };
    }

    void close(int id)
    {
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
    const qint64 before = residentKiB(QCoreApplication::applicationPid());
    qint64 openKiB = 0;
    for (auto _ : state) {
        const auto [id, elapsedMs] = fixture.open();
        if (elapsedMs < 0) {
            state.SkipWithError("the viewer did not show");
            break;
        }
        state.SetIterationTime(double(elapsedMs) / 1000.0);
        const QList<qint64> hosts = fixture.manager->viewerProcessIdentifiers();
        if (!hosts.isEmpty())
            openKiB = treeResidentKiB(hosts.first());
        fixture.close(id);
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
        fixture.manager->prepare();
        state.PauseTiming();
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
        if (state.range(0) > 0)
            test::waitUntil([] { return false; }, int(state.range(0)));
        const auto [id, elapsedMs] = fixture.open();
        if (elapsedMs < 0) {
            state.SkipWithError("the viewer did not show");
            break;
        }
        state.SetIterationTime(double(elapsedMs) / 1000.0);
        openKiB = treeResidentKiB(fixture.manager->viewerProcessIdentifiers().value(0));
        fixture.close(id);
    }
    fixture.close(firstID);
    fixture.waitForNoViewerProcess();
    state.counters["viewerProcessesTwoOpenMiB"] = double(openKiB) / 1024.0;
    state.counters["thisProcessAfterCloseMiB"] = double(residentKiB(QCoreApplication::applicationPid())) / 1024.0;
}
// The argument: milliseconds between the previous viewer and this one.
BENCHMARK(BM_SecondViewer)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
