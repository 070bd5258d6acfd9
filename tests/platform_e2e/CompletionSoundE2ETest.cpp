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

constexpr int rate = SpeakerRecording::rate;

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
