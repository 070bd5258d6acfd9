// Lowering the output while recording, and putting it back only when that is safe.
#include "voice/OutputVolumeDucker.h"

#include "VoiceTestSupport.h"
#include "platform/UserDefaults.h"
#include "support/platform/FakeAudio.h"

namespace quillmot {
namespace {

// The output is declared before the ducker because members are built in that order and the ducker
// is given it. Both hold the same object, so a test can set the volume as a user would while the
// duck is in force.
class OutputVolumeDuckerTest : public test::VoiceTest {
protected:
    std::shared_ptr<test::FakeOutputVolume> output = std::make_shared<test::FakeOutputVolume>();
    OutputVolumeDucker ducker { output };
};

// With a target of 0.18, a volume of 0.20 is left alone and 0.21 is lowered: being just above the
// target is not enough.
TEST_F(OutputVolumeDuckerTest, BeginDucksOnlyAVolumeClearlyAboveTheTarget)
{
    const struct {
        // Empty stands for an output whose volume cannot be read.
        std::optional<float> current;
        bool settable;
        const char *logged;
    } cases[] = {
        { 0.20f, true, "voice ducking skipped: current volume already low" },
        { 0.21f, true, "voice ducking began: 0.21 -> 0.18" },
        { std::nullopt, true, "voice ducking skipped: output volume unavailable" },
        { 0.8f, false, "voice ducking skipped: failed to set output volume" },
    };
    for (const auto &c : cases) {
        output->volume = c.current;
        output->settable = c.settable;
        OutputVolumeDucker fresh(output);
        fresh.begin(0.18);
        // The expected state is taken from the log text: only the line with "began" means a duck
        // is in force.
        const bool ducked = std::string(c.logged).find("began") != std::string::npos;
        EXPECT_EQ(fresh.isDucking(), ducked) << c.logged;
        if (ducked)
            EXPECT_FLOAT_EQ(*output->volume, 0.18f);
        // The log may still hold lines of earlier cases, but the four texts differ, so none can
        // pass for another.
        EXPECT_TRUE(log().contains(QLatin1String(c.logged))) << c.logged;
        fresh.end();
    }
}

// The range is 0.02 to 0.6 and the step is 0.01: 0.184 goes down to 0.18, 0.186 up to 0.19.
TEST_F(OutputVolumeDuckerTest, TargetsAreClampedAndRounded)
{
    const struct {
        double asked;
        float used;
    } cases[] = { { 0.005, 0.02f }, { -1, 0.02f }, { 0.9, 0.6f }, { 0.184, 0.18f }, { 0.186, 0.19f }, { 0.5, 0.5f } };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(OutputVolumeDucker::effectiveTarget(c.asked), c.used) << c.asked;
}

TEST_F(OutputVolumeDuckerTest, EndRestoresUnlessTheUserMovedTheVolume)
{
    output->volume = 0.7f;
    ducker.begin(0.18);
    // If it did count, 0.18 would be saved as the volume to go back to, and end() could not return
    // to 0.7.
    ducker.begin(0.3); // a second begin changes nothing
    EXPECT_FLOAT_EQ(*output->volume, 0.18f);
    output->volume = 0.21f; // within 0.04 of the ducked level: still ours
    ducker.end();
    EXPECT_FLOAT_EQ(*output->volume, 0.7f);
    EXPECT_TRUE(log().contains(QStringLiteral("voice ducking restored: 0.70")));

    ducker.begin(0.18);
    output->volume = 0.5f; // the user turned it up meanwhile
    // The volume is 0.32 away from the ducked level, so it stays, but the duck is over all the
    // same.
    ducker.end();
    EXPECT_FLOAT_EQ(*output->volume, 0.5f);
    EXPECT_FALSE(ducker.isDucking());
    EXPECT_TRUE(log().contains(QStringLiteral("voice ducking restore skipped: user changed volume to 0.50")));

    // Counting the calls also catches a write of the value already set, which the volume alone
    // would not show.
    const qsizetype calls = output->setCalls.size();
    ducker.end(); // nothing in force
    EXPECT_EQ(output->setCalls.size(), calls);
}

TEST_F(OutputVolumeDuckerTest, ADuckLeftByACrashIsUndoneAtTheNextLaunchWhenTheVolumeIsStillDucked)
{
    const struct {
        const char *what;
        std::optional<float> atLaunch; // the output when the next process starts
        float after;
    } cases[] = {
        { "still ducked", 0.18f, 0.7f },
        { "near the ducked level", 0.21f, 0.7f },
        { "moved by the user since", 0.5f, 0.5f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own file, so a record left by one cannot be undone in the next.
        UserDefaults memory(
            home.path() + QStringLiteral("/defaults-") + QLatin1String(c.what) + QStringLiteral(".conf"));
        output->volume = 0.7f;
        {
            // Ends without end(), as a killed process does.
            OutputVolumeDucker crashed(output, &memory);
            // Has to save the 0.7 to the file at once, since nothing runs later to do it. The
            // destructor must leave that record in place.
            crashed.begin(0.18);
            ASSERT_TRUE(crashed.isDucking());
        }
        output->volume = c.atLaunch;
        // A second object on the same path, as a new process would have: it sees only what reached
        // the file.
        UserDefaults reread(memory.filePath());
        OutputVolumeDucker next(output, &reread);
        next.restoreUnfinishedDuck();
        EXPECT_FLOAT_EQ(*output->volume, c.after);
        // The record goes even when the volume was moved and nothing is restored; otherwise a
        // later launch could act on it.
        EXPECT_FALSE(UserDefaults(memory.filePath()).contains(QStringLiteral("Quillmot.Voice.DuckOriginalVolume")));
        // Once undone, a second launch changes nothing.
        output->volume = 0.18f;
        // At 0.18 the output looks ducked again, so a record still there would lift it to 0.7.
        OutputVolumeDucker(output, &reread).restoreUnfinishedDuck();
        EXPECT_FLOAT_EQ(*output->volume, 0.18f);
    }

    // A duck that ended as it should leaves nothing to undo.
    UserDefaults memory(home.path() + QStringLiteral("/defaults-clean.conf"));
    output->volume = 0.7f;
    OutputVolumeDucker clean(output, &memory);
    clean.begin(0.18);
    clean.end();
    // Set back to the ducked level by hand, where a leftover record would show.
    output->volume = 0.18f;
    OutputVolumeDucker(output, &memory).restoreUnfinishedDuck();
    EXPECT_FLOAT_EQ(*output->volume, 0.18f);
}

} // namespace
} // namespace quillmot
