// A voice recording played through Qt Multimedia into the test desktop's PulseAudio: what the
// null sink "speakers" plays is recorded from its monitor and checked for the recording's length.
#include "DesktopSupport.h"
#include "platform/QtAudioFilePlayer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class AudioFilePlayerE2E : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        QProcess::execute(QStringLiteral("pactl"),
            { QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("100%") });
        ASSERT_TRUE(recording.waitUntilRecording()) << "parec records nothing";
    }

    // The audible span from `from` once it has been quiet for a while after the sound.
    std::optional<std::pair<double, double>> heardWhole(qsizetype from, int timeoutMs)
    {
        std::optional<std::pair<double, double>> span;
        waitUntil(
            [&] {
                span = recording.audibleSpan(from);
                return span && double(recording.mark() - from) / SpeakerRecording::rate - span->second > 0.4;
            },
            timeoutMs);
        return span;
    }

    SpeakerRecording recording;
};

} // namespace

// The whole recording is heard, start to end; playing it again starts it over; a stop cuts it.
TEST_F(AudioFilePlayerE2E, ARecordingIsHeardWholeAndAStopCutsItShort)
{
    const QString path = home.file(QStringLiteral("voicerecoiver/take.ogg"));
    writeToneFile(path, 1.5);
    QtAudioFilePlayer player;
    ASSERT_EQ(player.open(path), std::nullopt);
    EXPECT_NEAR(player.durationSeconds(), 1.5, 0.01);

    qsizetype from = recording.mark();
    ASSERT_EQ(player.play(1.0), std::nullopt);
    EXPECT_TRUE(player.isPlaying());
    auto heard = heardWhole(from, 6000);
    ASSERT_TRUE(heard) << "nothing audible reached the speakers";
    double length = heard->second - heard->first;
    std::printf("[measure] 1.5 s recording: audible after %.0f ms for %.0f ms\n", heard->first * 1000, length * 1000);
    EXPECT_NEAR(length, 1.5, 0.06);
    EXPECT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 3000)) << "the output stayed open after the end";

    // Once more from the start, stopped 400 ms in.
    from = recording.mark();
    ASSERT_EQ(player.play(1.0), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return recording.audibleSpan(from).has_value(); }, 5000));
    pump(400);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    heard = heardWhole(from, 4000);
    ASSERT_TRUE(heard);
    length = heard->second - heard->first;
    std::printf("[measure] stopped after 400 ms: audible for %.0f ms\n", length * 1000);
    EXPECT_LT(length, 0.9);
}

// Five recordings one after another from the same player, each to its end: every one is heard
// (one output reused for each went silent after a few on this backend).
TEST_F(AudioFilePlayerE2E, RecordingsPlayedOneAfterAnotherAreAllHeard)
{
    const QString path = home.file(QStringLiteral("short.ogg"));
    writeToneFile(path, 0.3, 660);
    QtAudioFilePlayer player;
    ASSERT_EQ(player.open(path), std::nullopt);
    int heard = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype from = recording.mark();
        ASSERT_EQ(player.play(1.0), std::nullopt);
        if (heardWhole(from, 3000))
            ++heard;
        else
            ADD_FAILURE() << "recording " << i + 1 << " was not heard";
    }
    EXPECT_EQ(heard, 5);
}
