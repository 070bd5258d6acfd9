// Loading the Activity Log file happens at every configuration reload; the store's append reads,
// rewrites and replaces the whole file. The controller's append is what a finished run waits
// for on the main thread: the live list changes at once and the file follows on a worker.
#include "QtBenchmarkMain.h"
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "platform/UserDefaults.h"
#include "storage/LogHistoryStore.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace quillmot;

const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

QString text(const QString &seed, int length)
{
    QString result;
    while (result.size() < length)
        result += seed + QStringLiteral(" ");
    result.truncate(length);
    return result;
}

// A run of the size users produce: a paragraph in, a rewritten paragraph out, a helper prompt,
// and the output file's path.
RunHistoryEntry typicalEntry(int index)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = now.addSecs(-600 * index);
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Rewrite formally");
    entry.sourceLabel = index % 3 == 0 ? QStringLiteral("Voice") : QStringLiteral("Selected Text");
    entry.inputText = text(QStringLiteral("The quick brown fox jumps over the lazy dog, \"quoted\"\nand"), 600);
    entry.prompt = text(QStringLiteral("Rewrite the text in a formal register; keep the meaning."), 300);
    entry.outputText = text(QStringLiteral("A swift auburn fox leaps above an idle hound – ünïcödé"), 700);
    entry.outputFilePath = QStringLiteral("/home/user/Documents/quillmot/outputs/2026-03-05_14-07-09_rewrite_%1.md")
                               .arg(index, 8, 16, QLatin1Char('0'));
    entry.artifactFilePaths = QStringList { *entry.outputFilePath };
    if (index % 3 == 0) {
        entry.transcript = entry.outputText;
        entry.audioDurationSeconds = 12.5;
    }
    return entry;
}

struct HistoryFixture {
    QTemporaryDir folder;
    LogHistoryStore store { folder.path() + QStringLiteral("/Quillmot"), folder.path() + QStringLiteral("/outputs") };

    HistoryFixture()
    {
        QList<RunHistoryEntry> entries;
        for (int i = 0; i < LogHistoryStore::maximumEntries; ++i)
            entries.append(typicalEntry(i + 1));
        store.save(entries);
    }
    qint64 fileSize() const { return QFileInfo(store.filePath()).size(); }
};

void BM_LoadFullHistory(benchmark::State &state)
{
    HistoryFixture fixture;
    for (auto _ : state) {
        const QList<RunHistoryEntry> entries = fixture.store.load();
        benchmark::DoNotOptimize(entries.size());
    }
    state.counters["fileBytes"] = static_cast<double>(fixture.fileSize());
    state.SetBytesProcessed(state.iterations() * fixture.fileSize());
}
BENCHMARK(BM_LoadFullHistory)->Unit(benchmark::kMillisecond);

void BM_DecodeFullHistory(benchmark::State &state)
{
    HistoryFixture fixture;
    QFile file(fixture.store.filePath());
    file.open(QIODevice::ReadOnly);
    const QByteArray content = file.readAll();
    for (auto _ : state) {
        const QList<RunHistoryEntry> entries = LogHistoryStore::decode(content, QStringLiteral("bench"));
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_DecodeFullHistory)->Unit(benchmark::kMillisecond);

void BM_AppendToFullHistory(benchmark::State &state)
{
    HistoryFixture fixture;
    int index = 0;
    for (auto _ : state) {
        RunHistoryEntry entry = typicalEntry(0);
        entry.createdAt = now.addSecs(++index);
        const QList<RunHistoryEntry> entries = fixture.store.append(entry, 365, now.addSecs(index));
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_AppendToFullHistory)->Unit(benchmark::kMillisecond);

// A controller whose configuration folder holds a full history, as after a reload.
struct ControllerFixture {
    HistoryFixture history;
    test::FakeStatusItem tray;
    test::FakeActivation activation;
    test::VirtualClock clock { now };
    UserDefaults defaults { history.folder.path() + QStringLiteral("/defaults.conf") };
    std::unique_ptr<AppDelegate> delegate;

    ControllerFixture()
    {
        // Nothing here may reach the real home.
        qputenv("HOME", history.folder.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (history.folder.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", (history.folder.path() + QStringLiteral("/Documents")).toUtf8());
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &defaults;
        services.configDirectoryOverride = history.store.directoryPath();
        delegate = std::make_unique<AppDelegate>(services);
        delegate->shell.logsDirectoryURL = history.store.directoryPath();
        delegate->history.replaceEntries(history.store.load());
        delegate->syncUsageStatisticsIndex(delegate->history.entries(), std::nullopt);
    }
    ~ControllerFixture() { delegate->flushRunHistoryWrites(); }
};

// One finished run recorded while the file is at rest: the time the main thread is held.
void BM_ControllerAppendToFullHistory(benchmark::State &state)
{
    ControllerFixture fixture;
    int index = 0;
    for (auto _ : state) {
        RunHistoryEntry entry = typicalEntry(0);
        entry.createdAt = now.addSecs(++index);
        fixture.delegate->appendRunHistoryEntry(entry, true);
        state.PauseTiming();
        fixture.delegate->flushRunHistoryWrites();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(fixture.delegate->history.entries().size());
}
BENCHMARK(BM_ControllerAppendToFullHistory)->Unit(benchmark::kMillisecond);

// A burst of appends: the main thread does not wait for the file, which takes them together.
void BM_ControllerAppendBurstToFullHistory(benchmark::State &state)
{
    ControllerFixture fixture;
    int index = 0;
    for (auto _ : state) {
        RunHistoryEntry entry = typicalEntry(0);
        entry.createdAt = now.addSecs(++index);
        fixture.delegate->appendRunHistoryEntry(entry, true);
    }
    QElapsedTimer drain;
    drain.start();
    fixture.delegate->flushRunHistoryWrites();
    state.counters["drainMs"] = static_cast<double>(drain.nsecsElapsed()) / 1e6;
}
BENCHMARK(BM_ControllerAppendBurstToFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
