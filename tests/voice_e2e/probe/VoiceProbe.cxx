// Records with a real VoiceRecordingSession (PulseAudio through Qt's audio input), polled like
// the application's level loop, for the end-to-end checks to drive from outside.
//
//   quillmot-voice-probe <recovery folder> [microphone id]
//
// Prints "started <entry id> <audio path>" once recording, then reads commands from stdin:
// "stop" stops for transcription and prints "stopped <seconds> cpu=<process CPU seconds>";
// "preserve" keeps the recording for recovery. The debug log goes to <folder>/../logs.
#include "core/DebugLogger.h"
#include "storage/StorageJson.h"
#include "voice/VoiceRecordingSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace quillmot;

namespace {

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s <recovery folder> [microphone id]\n", argv[0]);
        return 2;
    }
    const QString root = args.at(1);
    DebugLogger::configure(QDir(root).absoluteFilePath(QStringLiteral("..")));
    const std::optional<QString> microphone = args.size() > 2 ? std::optional(args.at(2)) : std::nullopt;

    std::unique_ptr<VoiceRecordingSession> session;
    try {
        session = std::make_unique<VoiceRecordingSession>(VoiceRecoveryStore(root), std::nullopt, microphone, true,
                                                          true);
    } catch (const std::exception &error) {
        say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
        DebugLogger::flush();
        return 1;
    }
    const double cpuAtStart = processCpuSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    say(QStringLiteral("started ") + storagejson::uuidString(session->recoveryEntryID) + QLatin1Char(' ')
        + session->fileURL);

    // The application's level loop polls every 45 ms.
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        session->sampleLevel();
        try {
            session->checkpointIfNeeded(double(elapsed.elapsed()) / 1000.0);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Voice recording checkpoint failed"));
        }
    });
    levels.start(45);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        const QString command = n > 0 ? QString::fromUtf8(buffer, int(n)).trimmed() : QStringLiteral("preserve");
        levels.stop();
        input.setEnabled(false);
        int status = 0;
        if (command == QLatin1String("stop")) {
            try {
                const VoiceRecoveryEntry entry = session->stopForTranscription();
                const double seconds = double(session->startedAt.msecsTo(entry.recordingEndedAt)) / 1000.0;
                say(QStringLiteral("stopped %1 cpu=%2").arg(seconds).arg(processCpuSeconds() - cpuAtStart));
            } catch (const std::exception &error) {
                say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
                status = 1;
            }
        } else {
            session->preserveForRecovery();
            say(QStringLiteral("preserved"));
        }
        DebugLogger::flush();
        app.exit(status);
    });
    return app.exec();
}
