// The completion sounds through Qt Multimedia into the test desktop's PulseAudio: what the null
// sink "speakers" plays is recorded from its monitor and checked for sound.
#include "DesktopSupport.h"
#include "platform/QtSoundPlayer.h"
#include "support/VirtualClock.h"
#include "system/CompletionSound.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>

#include <cstdlib>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr int rate = 44100;
constexpr int audible = 200; // of 32767: the idle monitor records exact zeros

// Records what the speakers play, as 16-bit mono samples at 44.1 kHz.
class SpeakerRecording {
public:
    SpeakerRecording()
    {
        m_process.start(QStringLiteral("parec"),
            { QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10") });
    }
    ~SpeakerRecording()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    // Waits until the monitor delivers, so that nothing played afterwards is missed.
    bool waitUntilRecording()
    {
        return waitUntil(
            [&] {
                read();
                return m_samples.size() > rate / 10;
            },
            5000);
    }
    qsizetype mark()
    {
        read();
        return m_samples.size();
    }
    // From `from` on: the first and last audible sample, in seconds after `from`; none when silent.
    std::optional<std::pair<double, double>> audibleSpan(qsizetype from)
    {
        read();
        qsizetype first = -1, last = -1;
        for (qsizetype i = from; i < m_samples.size(); ++i) {
            if (std::abs(m_samples.at(i)) > audible) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            return std::nullopt;
        return std::pair { double(first - from) / rate, double(last - from) / rate };
    }

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        const qsizetype whole = m_pending.size() / 2 * 2;
        for (qsizetype i = 0; i < whole; i += 2)
            m_samples << qFromLittleEndian<qint16>(m_pending.constData() + i);
        m_pending.remove(0, whole);
    }

    QProcess m_process;
    QByteArray m_pending;
    QList<qint16> m_samples;
};

class CompletionSoundE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(recording.waitUntilRecording()) << "parec records nothing";
    }

    SpeakerRecording recording;
    QtSoundPlayer channel;
    CompletionSoundPlayer player { &channel };
};

} // namespace

TEST_F(CompletionSoundE2E, ASoundPlaysIntoTheSpeakersAndTheNextOneCutsItOff)
{
    qsizetype from = recording.mark();
    player.play(CompletionSoundID::softGlassPing);
    pump(1500);
    const auto whole = recording.audibleSpan(from);
    ASSERT_TRUE(whole) << "nothing audible reached the speakers";
    const double length = whole->second - whole->first;
    std::printf("[measure] soft glass ping: audible after %.0f ms for %.0f ms\n", whole->first * 1000, length * 1000);
    EXPECT_GT(length, 0.3);

    // "No Sound" chosen 100 ms into the same sound stops it.
    from = recording.mark();
    player.play(CompletionSoundID::softGlassPing);
    pump(100);
    player.play(CompletionSoundID::none);
    pump(1500);
    const auto cut = recording.audibleSpan(from);
    ASSERT_TRUE(cut);
    const double cutLength = cut->second - cut->first;
    std::printf("[measure] cut after 100 ms: audible for %.0f ms\n", cutLength * 1000);
    EXPECT_LT(cutLength, length - 0.15);
}
