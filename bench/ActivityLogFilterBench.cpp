// A keystroke in the Activity Log's search field re-filters the whole history in memory and
// rebuilds the visible rows; with the largest history the file keeps (2,000 entries) that has to
// fit in one frame (16 ms). Handing the history to the model (the window opening, or a run
// finishing) is measured too, and the first keystroke after it, which makes the search texts.
// The keystroke is measured once more on the real page, up to the list drawn: run it offscreen
// (QT_QPA_PLATFORM=offscreen) or in the test desktop.
#include "QtBenchmarkMain.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/ActivityLog/ActivityLogModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

void qml_register_types_Quillmot_Windows();

namespace {

using namespace quillmot;

const QDateTime activityLogBenchNow = QDateTime::currentDateTime();

QString activityLogBenchText(const QString &seed, int length)
{
    QString result;
    while (result.size() < length)
        result += seed + QStringLiteral(" ");
    result.truncate(length);
    return result;
}

// Runs of the sizes users produce, ten minutes apart (so two weeks of history), across eight
// helpers, three sources and every kind; one in a hundred carries a long answer.
QList<RunHistoryEntry> activityLogBenchHistory(int count)
{
    static const QStringList helpers { "Rewrite formally", "Fix grammar", "Summarise", "Translate to German",
        "Explain code", "Reply politely", "Dictate", "Ask" };
    static const QStringList sources { "Selected Text", "Voice", "Clipboard" };
    QList<RunHistoryEntry> entries;
    entries.reserve(count);
    for (int index = 0; index < count; ++index) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = activityLogBenchNow.addSecs(-600 * index);
        entry.kind = index % 17 == 0 ? RunHistoryEntry::EntryKind::error
            : index % 11 == 0        ? RunHistoryEntry::EntryKind::cancelled
                                     : RunHistoryEntry::EntryKind::workflow;
        if (index % 5 == 0)
            entry.pipelineState = allPipelineStates()[index % allPipelineStates().size()];
        entry.helperName = helpers[index % helpers.size()];
        entry.sourceLabel = sources[index % sources.size()];
        entry.inputText = activityLogBenchText(
            QStringLiteral("The quick brown fox jumps over the lazy dog, \"quoted\"\nand %1").arg(index), 600);
        entry.prompt
            = activityLogBenchText(QStringLiteral("Rewrite the text in a formal register; keep the meaning."), 300);
        entry.outputText = activityLogBenchText(
            QStringLiteral("A swift auburn fox leaps above an idle hound – ünïcödé"), index % 100 == 0 ? 20'000 : 700);
        if (entry.sourceLabel == QLatin1String("Voice")) {
            entry.transcript = entry.inputText;
            entry.audioDurationSeconds = 12.5;
        }
        entries << entry;
    }
    return entries;
}

void printMedianMs(const char *what, std::vector<double> &ms)
{
    bench::printMeasure(QStringLiteral("%1: median %2 ms over %3")
                            .arg(QLatin1String(what))
                            .arg(bench::median(ms), 0, 'f', 2)
                            .arg(ms.size()));
}

// One keystroke: "fox" becomes "foxe" (matching none) and back, each a full re-filter and a new
// set of visible rows.
void BM_ActivityLogSearchKeystroke(benchmark::State &state)
{
    ActivityLogModel model({});
    model.setEntries(activityLogBenchHistory(int(state.range(0))));
    model.setSearchText(QStringLiteral("fox"));
    std::vector<double> ms;
    int step = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        model.setSearchText(++step % 2 ? QStringLiteral("foxe") : QStringLiteral("fox"));
        ms.push_back(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(model.filteredEntryCount());
    }
    printMedianMs("search keystroke over 2000 entries", ms);
}
BENCHMARK(BM_ActivityLogSearchKeystroke)->Arg(2000)->Iterations(300)->Unit(benchmark::kMillisecond);

// The first letter of a search: almost every entry matches, so the most rows to rebuild.
void BM_ActivityLogSearchFirstLetter(benchmark::State &state)
{
    ActivityLogModel model({});
    model.setEntries(activityLogBenchHistory(int(state.range(0))));
    std::vector<double> ms;
    int step = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        model.setSearchText(++step % 2 ? QStringLiteral("a") : QString());
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMedianMs("first search letter over 2000 entries", ms);
}
BENCHMARK(BM_ActivityLogSearchFirstLetter)->Arg(2000)->Iterations(300)->Unit(benchmark::kMillisecond);

// The history handed over whole: sorting, search keys, picker lists and the first page.
void BM_ActivityLogSetEntries(benchmark::State &state)
{
    const QList<RunHistoryEntry> history = activityLogBenchHistory(int(state.range(0)));
    ActivityLogModel model({});
    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        model.setEntries(history);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMedianMs("history of 2000 entries handed to the model", ms);
}
BENCHMARK(BM_ActivityLogSetEntries)->Arg(2000)->Iterations(40)->Unit(benchmark::kMillisecond);

// The first keystroke after the history arrived also makes the search text of every entry.
void BM_ActivityLogFirstSearchAfterNewHistory(benchmark::State &state)
{
    const QList<RunHistoryEntry> history = activityLogBenchHistory(int(state.range(0)));
    ActivityLogModel model({});
    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        model.setSearchText(QString());
        model.setEntries(history);
        state.ResumeTiming();
        timer.start();
        model.setSearchText(QStringLiteral("f"));
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMedianMs("first search letter after a new history of 2000 entries", ms);
    // What the model then keeps beside the history.
    qsizetype characters = 0;
    for (const RunHistoryEntry &entry : history)
        characters += ActivityLogRules::searchKey(entry).size();
    bench::printMeasure(
        QStringLiteral("search texts of 2000 entries: %1 MiB").arg(characters * 2 / 1048576.0, 0, 'f', 1));
}
BENCHMARK(BM_ActivityLogFirstSearchAfterNewHistory)->Arg(2000)->Iterations(40)->Unit(benchmark::kMillisecond);

// The keystroke on the page itself, from a search matching nothing to one matching every entry and
// back: the model re-filters, the list drops or makes its rows, and the window makes its next
// frame (grabbing it polishes, syncs and draws; a grab with nothing changed is printed beside).
void BM_ActivityLogSearchKeystrokeOnThePage(benchmark::State &state)
{
    ActivityLogModel model({});
    model.setEntries(activityLogBenchHistory(int(state.range(0))));
    model.setSearchText(QStringLiteral("fox"));
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("ActivityLogRootView.qml"));
    options.title = QStringLiteral("Quillmot Activity Log");
    options.contentSize = QSize(1240, 860);
    QuickAppWindow window(std::move(options), &model);
    window.show();
    if (!window.hasContent() || !QTest::qWaitForWindowExposed(window.quickWindow())) {
        state.SkipWithError("the Activity Log page did not show");
        return;
    }
    QTest::qWait(50);
    std::vector<double> frameOnly;
    QElapsedTimer timer;
    for (int index = 0; index < 30; ++index) {
        timer.start();
        benchmark::DoNotOptimize(window.quickWindow()->grabWindow());
        frameOnly.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        timer.start();
        model.setSearchText(++step % 2 ? QStringLiteral("foxe") : QStringLiteral("fox"));
        benchmark::DoNotOptimize(window.quickWindow()->grabWindow());
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMedianMs("search keystroke over 2000 entries, up to the page drawn", ms);
    printMedianMs("  of which the drawing of the window alone", frameOnly);
}
BENCHMARK(BM_ActivityLogSearchKeystrokeOnThePage)->Arg(2000)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QGuiApplication)
