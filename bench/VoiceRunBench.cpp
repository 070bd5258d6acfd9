// The wait a dictation puts between the release of the hold key and the upload of its audio:
// stopping the recorder, finishing and checking the file, the Activity Log entry, the status and
// the transcription request up to its first byte on the wire (goal: at most 150 ms for a 30 s
// recording). Also the size of that upload (goal: at most 125 KB for 30 s).
//
// The controller runs on a fake desktop (with the real status panel when a display is there:
//   scripts/with-test-desktop build/test/bench/bench_VoiceRunBench)
// and a recorder that hands over 30 s of espeak-ng speech
// already encoded as the real recorder encodes it (16 kHz mono Opus at 32 kbit/s): the encoding
// happens while the user speaks, not after the release. The server is a bare socket on
// 127.0.0.1 that notes when the first byte of the request arrives.
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "openai/OpenAIClient.h"
#include "platform/AudioRecorder.h"
#include "platform/OggOpusReader.h"
#include "platform/OggOpusWriter.h"
#include "support/FakePanelWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "voice/VoiceRecordingSession.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

namespace {

using namespace quillmot;
using namespace std::chrono_literals;

constexpr int recordingSeconds = 30;

// Speech at 16 kHz from espeak-ng; a voice-like synthetic signal without it.
QByteArray speechPCM(const QString &folder)
{
    const QString wav = folder + QStringLiteral("/speech.wav");
    const QString raw = folder + QStringLiteral("/speech.raw");
    if (QProcess::execute(QStringLiteral("espeak-ng"),
            { QStringLiteral("-w"), wav,
                QStringLiteral("Please send the quarterly report to the whole team before Friday, and remind "
                               "everyone that the meeting moves to the large room on the second floor.") })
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

// 30 s of speech encoded with the recorder's settings.
void writeRecording(const QString &path, const QByteArray &pcm)
{
    OggOpusWriter writer;
    writer.open(path, {});
    const int frames = int(pcm.size() / 2);
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    for (int written = 0; written < recordingSeconds * 16000;) {
        const int n = std::min(frames, recordingSeconds * 16000 - written);
        writer.write(samples, n);
        written += n;
    }
    writer.finish();
}

// A recorder whose file holds the prepared speech once it records.
class PreparedRecorder final : public AudioRecorder {
public:
    explicit PreparedRecorder(QString source)
        : m_source(std::move(source))
    {
    }
    void open(const QString &path, const AudioRecorderSettings &, const std::optional<QString> &) override
    {
        m_path = path;
    }
    bool prepareToRecord() override { return true; }
    bool record() override
    {
        QFile::remove(m_path);
        m_recording = QFile::copy(m_source, m_path);
        return m_recording;
    }
    bool isRecording() const override { return m_recording; }
    void stop() override { m_recording = false; }
    qint64 updateMeters() override { return 720; }
    double averagePower() const override { return -20; }
    void syncToDisk() override { }
    std::optional<QString> captureFailure() const override { return std::nullopt; }

private:
    QString m_source;
    QString m_path;
    bool m_recording = false;
};

// Notes when the first byte of a request arrives, reads the rest, answers with a transcript.
class FirstByteServer : public QObject {
public:
    FirstByteServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    void arm(const QElapsedTimer *since)
    {
        m_since = since;
        m_firstByteMs = -1;
        m_buffer.clear();
        m_bodyBytes = -1;
    }
    double firstByteMs() const { return m_firstByteMs; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    void read(QTcpSocket *socket)
    {
        if (m_firstByteMs < 0 && m_since)
            m_firstByteMs = double(m_since->nsecsElapsed()) / 1e6;
        m_buffer += socket->readAll();
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray headers = m_buffer.left(headerEnd).toLower();
        const qsizetype at = headers.indexOf("content-length:");
        const qint64 length
            = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (m_buffer.size() - headerEnd - 4 < length)
            return;
        m_bodyBytes = length;
        const QByteArray body = R"({"text":"Please send the report."})";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        m_buffer.clear();
    }

    QTcpServer m_server;
    const QElapsedTimer *m_since = nullptr;
    double m_firstByteMs = -1;
    QByteArray m_buffer;
    qint64 m_bodyBytes = -1;
};

void runEvents(test::VirtualClock &clock, const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) {
        clock.advance(10ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_ReleaseToFirstUploadByteOfAThirtySecondRecording(benchmark::State &state)
{
    test::TempHome home;
    QTemporaryDir folder;
    const QString prepared = folder.filePath(QStringLiteral("speech.ogg"));
    writeRecording(prepared, speechPCM(folder.path()));

    test::VirtualClock clock(QDateTime::currentDateTimeUtc());
    test::FakeStatusItem tray;
    test::FakeActivation activation;
    auto microphones = std::make_shared<test::FakeAudioDevices>();
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Bench Microphone"));
    AppDelegate::Services services;
    services.statusItem = &tray;
    services.activation = &activation;
    services.clock = &clock;
    services.voiceAudio = VoiceAudioServices { microphones,
        [prepared] { return std::make_unique<PreparedRecorder>(prepared); }, &clock };
    services.outputVolume = std::make_shared<test::FakeOutputVolume>();
    AppDelegate delegate(services);
    // On a desktop the real status panel shows the run, as it does in the application.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        delegate.panels.makeStatusPanelWindow = [] { return std::make_unique<test::FakePanelWindow>(); };
    FirstByteServer server;
    OpenAIClientOptions options;
    options.baseURL = server.url();
    delegate.openAI.client = std::make_shared<OpenAIClient>(QStringLiteral("sk-bench"), QStringLiteral("gpt-4o-mini"),
        QStringLiteral("gpt-4o-transcribe"), nullptr, options);
    const Helper helper({ .name = QStringLiteral("Dictate"),
        .source = Helper::Source::voice,
        .hotkeyMode = Helper::HotkeyMode::hold,
        .holdKey = QStringLiteral("right_control") });

    qint64 uploadBytes = 0;
    qint64 audioBytes = 0;
    double audioSeconds = 0;
    for (auto _ : state) {
        // The key is down and the recording runs for 30 s (not timed).
        delegate.triggers.activeHoldHelperID = helper.id;
        delegate.triggers.shouldStopHeldVoiceRecordingOnRelease = true;
        delegate.startVoiceRecording(helper, VoiceTrigger::hold, std::nullopt);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!delegate.voiceRuns().recording()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        const QString audio = delegate.voiceRuns().recording()->fileURL;
        audioBytes = QFile(audio).size();
        audioSeconds = double(OggOpusReader::frameCount(audio).value_or(0)) / OggOpusReader::sampleRate;
        clock.advance(std::chrono::seconds(recordingSeconds));
        RecordingLevelStatistics &levels = delegate.voiceRuns().levels();
        levels.frameCount = 600;
        levels.speechFrames = 400;
        levels.peakSignal = 0.7;

        QElapsedTimer sinceRelease;
        server.arm(&sinceRelease);
        sinceRelease.start();
        delegate.handleHoldHelperReleased(helper);
        while (server.firstByteMs() < 0 && sinceRelease.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (server.firstByteMs() < 0) {
            state.SkipWithError("no upload arrived");
            return;
        }
        state.SetIterationTime(server.firstByteMs() / 1000.0);

        // The run ends before the next one starts (not timed).
        runEvents(clock, [&] { return !delegate.workflows().processingTask().current() && server.bodyBytes() >= 0; });
        uploadBytes = server.bodyBytes();
        clock.advance(10s);
    }
    state.counters["upload_bytes"] = double(uploadBytes);
    state.counters["audio_bytes"] = double(audioBytes);
    state.counters["audio_s"] = audioSeconds;
}
BENCHMARK(BM_ReleaseToFirstUploadByteOfAThirtySecondRecording)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
