// What a caller pays for `DebugLogger::log` while the sink is busy writing earlier lines.
#include "core/DebugLogger.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

namespace {

using quillmot::DebugLogger;

const QString message = QStringLiteral("perf: helper run finished helper=Proofread source=selection durationMs=412.5 "
                                       "Authorization: Bearer abcdef0123456789");

// Each line is a real append to a log file; the worker falls behind at once, so every call
// after the first few meets a busy sink. The backlog is drained outside the measured loop.
void logWithBusySink(benchmark::State &state)
{
    static QTemporaryDir folder;
    DebugLogger::configure(folder.path());
    DebugLogger::flush();
    for (auto _ : state)
        DebugLogger::log(message);
    DebugLogger::flush(); // after the loop: not measured
}
BENCHMARK(logWithBusySink)->Iterations(100000)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(logWithBusySink)->Iterations(50000)->Threads(4)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
