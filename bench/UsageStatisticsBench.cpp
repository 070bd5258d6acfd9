// The Usage Statistics window recomputes its figures from the whole history on the main thread
// whenever it is opened, a range is picked or a run finishes while it is shown: a full history
// (2000 runs of ordinary size) must not hold up the window. The count's curve is evaluated for
// every figure on every frame while it moves.
#include "QtBenchmarkMain.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillmot;

const QDateTime usageBenchNow = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

QString usageBenchText(const QString &seed, int length)
{
    QString result;
    while (result.size() < length)
        result += seed + QStringLiteral(" ");
    result.truncate(length);
    return result;
}

QList<RunHistoryEntry> usageBenchHistory()
{
    QList<RunHistoryEntry> entries;
    for (int index = 0; index < 2000; ++index) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        // Spread over about two months, so that every range has work to filter.
        entry.createdAt = usageBenchNow.addSecs(-2700 * index);
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Helper %1").arg(index % 12);
        entry.sourceLabel = index % 3 == 0 ? QStringLiteral("Voice")
            : index % 7 == 0               ? QStringLiteral("Ask")
                                           : QStringLiteral("Selected Text");
        entry.inputText = usageBenchText(QStringLiteral("The quick brown fox jumps over the lazy dog\nand"), 600);
        entry.outputText = usageBenchText(QStringLiteral("A swift auburn fox leaps above an idle hound ünïcödé"), 700);
        if (index % 3 == 0 && index % 2 == 0)
            entry.audioDurationSeconds = 12.5;
        entries << entry;
    }
    return entries;
}

QList<Helper> usageBenchHelpers()
{
    QList<Helper> helpers;
    for (int index = 0; index < 12; ++index)
        helpers << Helper({ .name = QStringLiteral("Helper %1").arg(index),
            .source = index % 4 == 0 ? Helper::Source::assistant : Helper::Source::selectedText });
    return helpers;
}

void BM_UsageSummaryOfFullHistory(benchmark::State &state)
{
    const QList<RunHistoryEntry> entries = usageBenchHistory();
    const QList<Helper> helpers = usageBenchHelpers();
    const auto range = static_cast<UsageStatisticsRange>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            UsageStatisticsModel::summary(entries, helpers, range, usageBenchNow, QTimeZone::utc()));
}
BENCHMARK(BM_UsageSummaryOfFullHistory)
    ->Arg(static_cast<int>(UsageStatisticsRange::last7))
    ->Arg(static_cast<int>(UsageStatisticsRange::allTime))
    ->Unit(benchmark::kMillisecond);

// What the view waits for: the figures and every list it is shown.
void BM_UsageModelRefreshOfFullHistory(benchmark::State &state)
{
    UsageStatisticsModel::Setup setup;
    setup.entries = usageBenchHistory();
    setup.helpers = usageBenchHelpers();
    setup.selectedRange = UsageStatisticsRange::allTime;
    setup.timeZone = QTimeZone::utc();
    UsageStatisticsModel model(std::move(setup));
    for (auto _ : state)
        model.refreshSummaryImmediately(usageBenchNow);
}
BENCHMARK(BM_UsageModelRefreshOfFullHistory)->Unit(benchmark::kMillisecond);

void BM_UsageCountFrame(benchmark::State &state)
{
    double elapsed = 0;
    for (auto _ : state) {
        elapsed = elapsed > 0.9 ? 0 : elapsed + 1.0 / 60;
        benchmark::DoNotOptimize(UsageStatisticsFormatting::savedDurationText(
            UsageStatisticsFormatting::animatedValue(0, 5400, elapsed, 0.9, false)));
    }
}
BENCHMARK(BM_UsageCountFrame);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
