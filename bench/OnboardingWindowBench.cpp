// The setup wizard on the real binary in the test desktop, as a new user meets it.
//   launch -> wizard mapped: from the start of a process whose setup was never finished to the
//     wizard viewable on the display (asked of the X server in-process, every 0.5 ms); goal 1.5 s.
//   resident memory: with the wizard open, and 5 s after "Finish setup" (clicked, the wizard
//     standing on its last step), compared with a process idle after a start without the wizard;
//     goal: back within 10 MiB of the idle start. The part of the growth that is the process's own
//     (anonymous pages) is shown beside it: the rest is pages of Qt's libraries and fonts, clean
//     and shared with every other Qt application of the desktop, which stay mapped once loaded.
// Run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_OnboardingWindowBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare before/after).
#include "QtBenchmarkMain.h"
#include "core/AppRuntimeMetadata.h"
#include "core/ProcessMemory.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

// X11 last: its macros would clash with the Qt headers above.
#include "WindowBenchDesktop.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr double mappedGoalMs = 1500;
constexpr double finishedGoalMiB = 10;
const QString wizardTitle = QStringLiteral("Quillmot Setup Wizard");
// The footer's primary button, in the wizard's 760 x 620.
const QPoint finishButton(690, 590);

QString wizardBenchDefaultsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf");
}

ProcessMemory::Resident resident(ApplicationUnderTest &app)
{
    return ProcessMemory::resident(app.process().processId()).value_or(ProcessMemory::Resident {});
}

void BM_OnboardingWizardFromLaunch(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    WindowBenchDesktop desktop;
    if (!desktop.isOpen()) {
        state.SkipWithError("no display");
        return;
    }
    FakeOpenAIServer server;
    std::vector<double> mapped, idle, open, finished, growth, ownGrowth;
    double idleOwn = 0;
    for (auto _ : state) {
        // The idle start to compare with: key stored and setup finished.
        {
            TempHome home;
            ApplicationUnderTest app(home.documents());
            app.start(server.url(), binaryUnderTest());
            if (!app.waitUntilReady(30000)) {
                state.SkipWithError("the application did not start");
                return;
            }
            spin(3000);
            idle.push_back(resident(app).totalMiB);
            idleOwn = resident(app).anonymousMiB;
        }

        // The key stored, setup never finished, and the wizard saved on its last step: it opens
        // there, with "Finish setup" at the footer's right end.
        TempHome home;
        ApplicationUnderTest app(home.documents());
        UserDefaults defaults(wizardBenchDefaultsFile());
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), false);
        defaults.setInteger(QStringLiteral("Quillmot.Onboarding.CurrentStep"), 5);
        defaults.sync();
        QElapsedTimer sinceStart;
        sinceStart.start();
        app.start(server.url(), binaryUnderTest());
        while (!desktop.windowViewable(wizardTitle)) {
            if (sinceStart.elapsed() > 30000) {
                state.SkipWithError("the wizard did not show");
                return;
            }
            QThread::usleep(500);
        }
        mapped.push_back(double(sinceStart.nsecsElapsed()) / 1e6);
        spin(3000);
        open.push_back(resident(app).totalMiB);

        const QString window
            = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QLatin1Char('^') + wizardTitle + QLatin1Char('$') })
                  .section(QLatin1Char('\n'), 0, 0);
        keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(finishButton.x()),
            QString::number(finishButton.y()), QStringLiteral("click"), QStringLiteral("1") });
        if (!spinUntil([&] { return !desktop.windowViewable(wizardTitle); }, 5000)) {
            state.SkipWithError("the click did not finish the setup");
            return;
        }
        spin(5000);
        const ProcessMemory::Resident after = resident(app);
        finished.push_back(after.totalMiB);
        growth.push_back(finished.back() - idle.back());
        ownGrowth.push_back(after.anonymousMiB - idleOwn);
    }
    printMeasure(QString::asprintf("launch -> wizard mapped, median of %zu: %.1f ms (goal <= %.0f ms)", mapped.size(),
        median(mapped), mappedGoalMs));
    printMeasure(QString::asprintf("resident idle after a start without the wizard, median: %.1f MiB", median(idle)));
    printMeasure(QString::asprintf("resident with the wizard open, median: %.1f MiB", median(open)));
    printMeasure(QString::asprintf("resident 5 s after Finish, median: %.1f MiB, over the idle start %.1f MiB "
                                   "(goal <= %.0f MiB)",
        median(finished), median(growth), finishedGoalMiB));
    printMeasure(
        QString::asprintf("of which the process's own (anonymous) pages, median: %.1f MiB", median(ownGrowth)));
    state.counters["mapped_ms"] = median(mapped);
    state.counters["open_MiB"] = median(open);
    state.counters["finished_over_idle_MiB"] = median(growth);
    state.counters["finished_own_over_idle_MiB"] = median(ownGrowth);
}
BENCHMARK(BM_OnboardingWizardFromLaunch)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
