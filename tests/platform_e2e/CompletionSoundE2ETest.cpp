// The completion sounds through Qt Multimedia into the test desktop's PulseAudio: what the null
// sink "speakers" plays is recorded from its monitor and checked for sound.
#include "DesktopSupport.h"
#include "core/ResourceLocator.h"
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

constexpr int rate = SpeakerRecording::rate;

class CompletionSoundE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        // Another test may have left the speakers turned down; these spans assume full volume.
        QProcess::execute(QStringLiteral("pactl"),
            { QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("100%") });
        ASSERT_TRUE(recording.waitUntilRecording()) << "parec records nothing";
    }

    SpeakerRecording recording;
    QtSoundPlayer channel;
    CompletionSoundPlayer player { &channel };
};

// From the first to the last sample that is audible once played at the player's volume, in
// seconds; none when the file holds nothing audible.
std::optional<double> audibleLength(const QString &path, double volume)
{
    const std::optional<WaveSound> sound = readWaveFile(path);
    if (!sound || sound->format.sampleFormat() != QAudioFormat::Int16 || sound->format.channelCount() != 1)
        return std::nullopt;
    const auto *samples = reinterpret_cast<const qint16 *>(sound->samples.constData());
    const qsizetype count = sound->samples.size() / 2;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(qFromLittleEndian(samples[i])) * volume > SpeakerRecording::audible) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    return double(last - first) / sound->format.sampleRate();
}

} // namespace

// Each sound from a channel that never played before, as the first completion of a launch is:
// the shortest clicks are whole, and no sound loses its tail when the channel stops.
TEST_F(CompletionSoundE2E, EverySoundIsHeardWholeFromAFreshChannel)
{
    for (const CompletionSoundOption &option : CompletionSoundLibrary::options()) {
        if (!option.fileName)
            continue;
        SCOPED_TRACE(option.title.toStdString());
        const std::optional<QString> path = CompletionSoundLibrary::path(option.id);
        ASSERT_TRUE(path);
        const std::optional<double> expected = audibleLength(*path, 0.8);
        ASSERT_TRUE(expected) << "the file holds nothing audible";
        QtSoundPlayer fresh;
        CompletionSoundPlayer player { &fresh };
        const qsizetype from = recording.mark();
        player.play(option.id);
        std::optional<std::pair<double, double>> heard;
        // Until the sound has had time to end, however late it started.
        ASSERT_TRUE(waitUntil([&] { return (heard = recording.audibleSpan(from)).has_value(); }, 5000))
            << "nothing audible reached the speakers";
        pump(int(*expected * 1000) + 500);
        heard = recording.audibleSpan(from);
        const double length = heard->second - heard->first;
        std::printf("[measure] %s: audible after %.0f ms for %.0f ms of %.0f ms\n", qPrintable(option.title),
            heard->first * 1000, length * 1000, *expected * 1000);
        EXPECT_GE(length, *expected - 0.005);
        pump(300); // the next sound starts on quiet speakers
    }
}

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

// The application's two channels, the completion sound's and the beep's, each playing one sound
// after another as runs finish and actions are refused: every sound reaches the speakers. (One
// output stopped and started again for every sound went silent after about five.)
TEST_F(CompletionSoundE2E, TwentySoundsInARowAreAllHeard)
{
    QtSoundPlayer alert;
    ASSERT_TRUE(alert.load(ResourceLocator::path(QStringLiteral("sounds/alert/beep.wav"))));
    int heard = 0;
    for (int i = 0; i < 20; ++i) {
        const bool beep = i % 2 == 1;
        const qsizetype from = recording.mark();
        if (beep)
            alert.play(CompletionSoundPlayer::volume);
        else
            player.play(CompletionSoundID::clickZero);
        // Heard, and over: a quarter of a second of silence recorded after it.
        const bool whole = waitUntil(
            [&] {
                const auto span = recording.audibleSpan(from);
                return span && double(recording.mark() - from) / rate - span->second > 0.25;
            },
            3000);
        if (whole)
            ++heard;
        else
            ADD_FAILURE() << "sound " << i + 1 << (beep ? " (beep)" : " (completion)") << " was not heard";
    }
    std::printf("[measure] %d of 20 sounds heard\n", heard);
    EXPECT_EQ(heard, 20);
}
