// Recording runs for as long as the user speaks, so its CPU cost per second of audio matters on
// a laptop battery (goal: at most 5 % of one core). Merging the two pieces of a resumed
// recording blocks the main thread; two five-minute pieces (the longest there are) should join
// within 2 s.
//
// The recording benchmark needs the test desktop's PulseAudio and its FIFO microphone:
//   scripts/with-test-desktop build/test/bench/bench_VoiceAudioBench
#include "QtBenchmarkMain.h"
#include "platform/OggOpusReader.h"
#include "platform/OggOpusWriter.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace quillmot;

double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A few seconds of speech at 16 kHz from espeak-ng; a voice-like synthetic signal without it.
QByteArray speech(const QString &folder)
{
    const QString wav = folder + QStringLiteral("/speech.wav");
    const QString raw = folder + QStringLiteral("/speech.raw");
    if (QProcess::execute(QStringLiteral("espeak-ng"),
            { QStringLiteral("-w"), wav,
                QStringLiteral("Please send the quarterly report to the whole team before Friday.") })
            == 0
        && QProcess::execute(QStringLiteral("sox"),
               { wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                   QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                   QStringLiteral("-t"), QStringLiteral("raw"), raw })
            == 0) {
        QFile file(raw);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    QByteArray samples(16000 * 2 * 4, '\0');
    auto *s = reinterpret_cast<qint16 *>(samples.data());
    for (int i = 0; i < 16000 * 4; ++i) {
        const double t = i / 16000.0;
        const double syllables = std::max(0.0, std::sin(2 * M_PI * 3 * t));
        s[i] = qint16(6000 * syllables * (std::sin(2 * M_PI * 140 * t) + 0.5 * std::sin(2 * M_PI * 420 * t)));
    }
    return samples;
}

void writeSpeechFile(const QString &path, const QByteArray &pcm, int seconds)
{
    OggOpusWriter writer;
    writer.open(path, {});
    const int frames = int(pcm.size() / 2);
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    for (int written = 0; written < seconds * 16000;) {
        const int n = std::min(frames, seconds * 16000 - written);
        writer.write(samples, n);
        written += n;
    }
    writer.finish();
}

void BM_MergeTwoFiveMinutePieces(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray pcm = speech(folder.path());
    const QString first = folder.filePath(QStringLiteral("first.ogg"));
    const QString second = folder.filePath(QStringLiteral("second.ogg"));
    writeSpeechFile(first, pcm, 300);
    writeSpeechFile(second, pcm, 300);
    const QString destination = folder.filePath(QStringLiteral("joined.ogg"));
    for (auto _ : state)
        VoiceAudioMergeService::mergeAudioFiles({ first, second }, destination);
    state.counters["mergedSeconds"]
        = double(OggOpusReader::frameCount(destination).value_or(0)) / OggOpusReader::sampleRate;
}
BENCHMARK(BM_MergeTwoFiveMinutePieces)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Records from the test microphone, fed at speaking pace, polled like the application's level
// loop; reports the process's CPU time per second of recording, the feeder's own time left out.
void BM_RecordingCpuPerSecond(benchmark::State &state)
{
    const QByteArray fifo = qgetenv("QUILLMOT_TEST_MIC_FIFO");
    if (fifo.isEmpty()) {
        state.SkipWithError("needs the test desktop's PulseAudio (scripts/with-test-desktop)");
        return;
    }
    QTemporaryDir folder;
    const QByteArray pcm = speech(folder.path());
    const int seconds = int(state.range(0));
    double cpuPerSecond = 0;
    for (auto _ : state) {
        std::atomic<bool> stop { false };
        std::atomic<double> feederCpu { 0 };
        std::thread feeder([&] {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; fd >= 0 && !stop; ++i) {
                QByteArray chunk = pcm.mid((qsizetype(i) * 640) % pcm.size(), 640);
                chunk.append(QByteArray(640 - chunk.size(), '\0'));
                if (::write(fd, chunk.constData(), 640) != 640)
                    break;
                std::this_thread::sleep_until(begin + std::chrono::milliseconds(20 * (i + 1)));
            }
            if (fd >= 0)
                ::close(fd);
            feederCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        });
        VoiceRecordingSession session(VoiceRecoveryStore(folder.filePath(QStringLiteral("voicerecoiver"))),
            std::nullopt, std::nullopt, true, true);
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer levels;
        QObject::connect(&levels, &QTimer::timeout, [&] {
            session.sampleLevel();
            session.checkpointIfNeeded(elapsed.elapsed() / 1000.0);
        });
        levels.start(45);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        levels.stop();
        const double cpuAfter = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall = elapsed.elapsed() / 1000.0;
        stop = true;
        feeder.join();
        session.discard();
        cpuPerSecond = (cpuAfter - cpuBefore - feederCpu) / wall;
    }
    state.counters["cpuPercentOfOneCore"] = cpuPerSecond * 100;
}
BENCHMARK(BM_RecordingCpuPerSecond)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN();
