// Recording on the test desktop's PulseAudio, whose microphone is a FIFO fed here with speech:
// the file's format, size and length, what a killed recorder leaves behind, ducking of the
// default sink and the device snapshot.
#include "platform/OggOpusReader.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioDiagnostics.h"
#include "voice/VoiceAudioServices.h"
#include "voice/VoiceRecoveryStore.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace quillmot {
namespace {

using namespace std::chrono;
using test::readFile;

// 16,000 samples a second for 0.02 s is 320 samples, at two bytes each 640 bytes. The pacing in
// start() and the sum in secondsFed() both rely on a chunk being 20 ms.
constexpr int bytesPerChunk = 640; // 20 ms of 16 kHz mono 16-bit

// Speech from espeak-ng at 16 kHz, looped into the test microphone in 20 ms chunks every 20 ms.
class TestMicrophone {
public:
    // Speaks the text into a WAV file, then has sox turn that into headerless 16 kHz mono samples.
    // QProcess::execute returns a negative number when a program cannot start, so a missing tool
    // leaves the microphone not ready instead of throwing.
    explicit TestMicrophone(const QString &folder)
    {
        const QString wav = folder + QStringLiteral("/speech.wav");
        const QString raw = folder + QStringLiteral("/speech.raw");
        const QString text = QStringLiteral(
            "Please send the quarterly report to the whole team before Friday, and remind everyone that the "
            "meeting moves to the large room on the second floor.");
        m_ready = QProcess::execute(QStringLiteral("espeak-ng"), { QStringLiteral("-w"), wav, text }) == 0
            && QProcess::execute(QStringLiteral("sox"),
                   { wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                       QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                       QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw })
                == 0;
        if (m_ready)
            m_speech = readFile(raw);
        // An empty file must not pass: start() takes an offset modulo the size, which would divide
        // by zero.
        m_ready = m_ready && m_speech.size() > bytesPerChunk;
    }

    // Destroying a std::thread that is still joinable ends the whole process, so the feeder is
    // joined first.
    ~TestMicrophone() { stop(); }

    bool isReady() const { return m_ready; }

    // Feeds `chunks` chunks (all of them, however long it takes) on a thread of its own.
    void start(int chunks)
    {
        // The previous feeder has to be joined before the flag and the count are reset, or it
        // would carry on with them. Assigning to a joinable std::thread would also terminate the
        // program.
        stop();
        m_stop = false;
        m_fed = 0;
        m_thread = std::thread([this, chunks] {
            // Opening a FIFO for writing blocks until something has it open for reading. If it
            // fails, nothing is fed and secondsFed() stays 0.
            const int fd = ::open(qgetenv("QUILLMOT_TEST_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            const auto begin = steady_clock::now();
            for (int i = 0; i < chunks && !m_stop; ++i) {
                // The offset wraps round the speech. With 1000 bytes, chunk 1 starts at 640 and
                // finds only 360, so the next line adds 280 zero bytes of silence; chunk 2 starts
                // at 1280 % 1000 = 280.
                QByteArray chunk = m_speech.mid((qsizetype(i) * bytesPerChunk) % m_speech.size(), bytesPerChunk);
                chunk.append(QByteArray(bytesPerChunk - chunk.size(), '\0'));
                if (::write(fd, chunk.constData(), size_t(chunk.size())) != chunk.size())
                    break;
                ++m_fed;
                // Each wake-up is counted from the common start, so small delays don't add up:
                // chunk 0 waits until 20 ms, chunk 1499 until 30,000 ms.
                std::this_thread::sleep_until(begin + milliseconds(20 * (i + 1)));
            }
            ::close(fd);
        });
    }

    void stop()
    {
        // The feeder looks at the flag between chunks, so the join normally takes about one
        // chunk's time.
        m_stop = true;
        finish();
    }

    // Waits until every chunk asked for went in.
    void finish()
    {
        // Joining a thread that was never started or is already joined throws; the check lets
        // stop() and finish() be called repeatedly and in either order.
        if (m_thread.joinable())
            m_thread.join();
    }

    double secondsFed() const { return m_fed * 0.02; }

private:
    QByteArray m_speech;
    bool m_ready = false;
    std::thread m_thread;
    // Atomic because the feeder and the test thread both use these two while feeding goes on.
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_fed { 0 };
};

// Runs the recorder as a separate process, so that a test can kill it. The two talk in lines: the
// probe prints "started", an id and a path, and after reading "stop" a line beginning with
// "stopped".
class VoiceRecordingE2ETest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    }

    QString root() const { return home.path() + QStringLiteral("/recovery/voicerecoiver"); }

    // Starts the probe and waits until it records; returns the audio file's path.
    QString startProbe()
    {
        probe.setProgram(test::voiceProbeExecutable());
        probe.setArguments({ root() });
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start();
        const QString line = readLine(20000);
        const QStringList words = line.split(QLatin1Char(' '));
        // The path must hold no space, since a fourth word is refused here. ADD_FAILURE does not
        // end the test, so callers must check for the empty path returned.
        if (words.size() != 3 || words.first() != QLatin1String("started")) {
            ADD_FAILURE() << "probe said: " << line.toStdString();
            return {};
        }
        entryID = QUuid::fromString(words[1]);
        return words[2];
    }

    QString readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        // The wait is at least 1 ms. When time runs out the result is whatever has arrived,
        // possibly an empty string, which the callers' checks reject.
        while (!probe.canReadLine() && !deadline.hasExpired())
            probe.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(probe.readLine()).trimmed();
    }

    // The log lies beside the recovery folder, in recovery/logs, because root() is one level below
    // recovery.
    QString probeLog() const { return QString::fromUtf8(readFile(root() + QStringLiteral("/../logs/quillmot.log"))); }

    TestMicrophone microphone { home.path() };
    QProcess probe;
    QUuid entryID;
};

TEST_F(VoiceRecordingE2ETest, AThirtySecondRecordingIsSmallOggOpusOfThirtySeconds)
{
    const QString audio = startProbe();
    ASSERT_FALSE(audio.isEmpty());
    microphone.start(1500); // exactly 30 s
    microphone.finish(); // 30 s later
    // This extra second must not lengthen the recording: 31 s would miss the tolerance of 0.1 s
    // below.
    std::this_thread::sleep_for(milliseconds(1000)); // the last chunks reach the recorder
    probe.write("stop\n");
    const QString stopped = readLine(20000);
    ASSERT_TRUE(stopped.startsWith(QLatin1String("stopped "))) << stopped.toStdString();
    ASSERT_TRUE(probe.waitForFinished(10000));
    std::printf("[ probe    ] %s; fed %.2f s\n", qPrintable(stopped), microphone.secondsFed());

    const OggOpusReader reader(audio); // throws unless it is Ogg/Opus
    const double seconds = double(reader.totalFrames()) / OggOpusReader::sampleRate;
    std::printf("[ file     ] %.3f s, %lld bytes\n", seconds, qlonglong(QFileInfo(audio).size()));
    EXPECT_NEAR(seconds, 30.0, 0.1) << probeLog().toStdString();
    // 125,000 bytes over 30 s is about 33 kbit/s; the raw samples would take 960,000 bytes.
    EXPECT_LE(QFileInfo(audio).size(), 125'000);
    EXPECT_EQ(readFile(audio).left(4), "OggS");
    EXPECT_EQ(VoiceRecoveryStore(root()).loadEntry(entryID).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_TRUE(probeLog().contains(QStringLiteral("Voice audio diagnostics [session-init]: permission=authorized")));
}

TEST_F(VoiceRecordingE2ETest, AKilledRecorderLeavesAManifestAndAudioThatDecodes)
{
    const QString audio = startProbe();
    ASSERT_FALSE(audio.isEmpty());
    // 3000 chunks last 60 s, so speech is still flowing when the recorder is killed after 10 s.
    microphone.start(3000);
    std::this_thread::sleep_for(seconds(10));
    probe.kill(); // SIGKILL: nothing of the recorder runs any more
    ASSERT_TRUE(probe.waitForFinished(5000));
    // Calling finish() here would wait for the remaining 50 s or so of speech.
    microphone.stop();

    const VoiceRecoveryStore store(root());
    const VoiceRecoveryEntry entry = store.loadEntry(entryID);
    EXPECT_EQ(entry.status, VoiceRecoveryStatus::recording);
    EXPECT_EQ(entry.audioFilePath(), audio);
    EXPECT_GE(entry.recordingEndedAt.toSecsSinceEpoch() - entry.createdAt.toSecsSinceEpoch(), 5); // a checkpoint
    const auto frames = OggOpusReader::frameCount(audio);
    ASSERT_TRUE(frames);
    std::printf("[ killed   ] after 10 s the file decodes to %.2f s\n", double(*frames) / OggOpusReader::sampleRate);
    // Up to 2 s of the 10 may be lost with the kill.
    EXPECT_GE(double(*frames) / OggOpusReader::sampleRate, 8.0);

    // The next launch offers it for a retry.
    const auto items = store.activeItems(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(items.size(), 1);
    // The manifest still said recording above; activeItems() is what presents the interrupted
    // entry as pendingRetry.
    EXPECT_EQ(items.first().entry.status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_EQ(store.bestRecoveryAudioURL(items.first().entry), audio);
}

class PulseDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    }

    // Takes the first percentage pactl prints, so one channel stands for the sink. Without a match
    // it returns -1, which equals no expected volume.
    static int sinkPercent()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@") });
        pactl.waitForFinished(5000);
        const auto match = QRegularExpression(QStringLiteral("(\\d+)%")).match(QString::fromUtf8(pactl.readAll()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    static void setSinkPercent(int percent)
    {
        QProcess::execute(QStringLiteral("pactl"),
            { QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                QString::number(percent) + QLatin1Char('%') });
    }
};

TEST_F(PulseDesktopTest, DuckingLowersAndRestoresTheDefaultSink)
{
    setSinkPercent(60);
    OutputVolumeDucker ducker;
    ducker.begin(0.18);
    EXPECT_TRUE(ducker.isDucking());
    // The level is a share of full volume, not of the current one: 0.18 gives 18, where 0.18 of 60
    // would be about 11.
    EXPECT_EQ(sinkPercent(), 18);
    ducker.end();
    EXPECT_EQ(sinkPercent(), 60);

    ducker.begin(0.18);
    setSinkPercent(45); // the user turns it up during the recording
    ducker.end();
    // end() must leave a volume changed since begin() alone: 45 stays, and the earlier 60 does not
    // come back.
    EXPECT_EQ(sinkPercent(), 45);
}

TEST_F(PulseDesktopTest, TheSnapshotListsTheMicrophoneAndNoMonitor)
{
    AudioDevices &devices = *VoiceAudioServices::system().devices;
    EXPECT_EQ(MicrophonePermissionService::authorizationStatus(devices), MicrophoneAuthorizationStatus::authorized);
    const QString line = VoiceAudioDiagnostics::snapshotLine(devices, QStringLiteral("e2e"), QStringLiteral("testmic"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Voice audio diagnostics [e2e]: permission=authorized, qtDefault=")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" uid=testmic transport=virtual inputChannels=1 nominalRate=16000")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("pulseDefault=id="))) << line.toStdString();
    // PulseAudio gives each sink a monitor source that records what is played; it must not be
    // listed as a microphone.
    EXPECT_FALSE(line.contains(QStringLiteral("speakers.monitor"))) << line.toStdString();
}

} // namespace
} // namespace quillmot
