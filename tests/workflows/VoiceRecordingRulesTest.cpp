// The numbers of a voice run: the level gate, the rules that drop noise, the clock text, and the
// helper a kept recording is retried with.
#include "workflows/VoiceRecordingRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillmot;
using namespace quillmot::VoiceRecordingRules;

namespace {

// Fills the statistics by hand, so a case can state exact counts without feeding polls through
// add(). The fields not named here, such as the noise floor, keep their defaults.
RecordingLevelStatistics levels(qint64 frames, qint64 speech, double peak)
{
    RecordingLevelStatistics result;
    result.frameCount = frames;
    result.speechFrames = speech;
    result.peakSignal = peak;
    return result;
}

// Ratio `ratio` over 100 frames.
RecordingLevelStatistics withRatio(double peak, double ratio)
{
    // Rounding matters because a product such as 0.29 × 100 lands slightly below 29 in binary
    // floating point, and a plain cast would cut it to 28 speech frames. With 100 frames, two
    // decimals of the ratio are kept exactly.
    return levels(100, qint64(std::lround(ratio * 100)), peak);
}

Helper named(const QString &name, const QString &prompt = QString())
{
    return Helper({ .name = name, .source = Helper::Source::voice, .prompt = prompt });
}

} // namespace

TEST(VoiceLevelGate, ASteadyBackgroundIsNeverSpeechAndSpeechDoesNotLiftTheFloor)
{
    RecordingLevelStatistics gate;
    // The first poll sets the floor: a constant hum is silence from the start.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(gate.add(0.3).signal, 0.0) << i;
    // Mixing 0.3 with 0.3 gives 0.3 whatever the weights, so the tolerance only absorbs the
    // rounding of thirty updates.
    EXPECT_NEAR(gate.noiseFloor, 0.3, 1e-12);
    EXPECT_EQ(gate.speechFrames, 0);

    // Speech far above the floor counts, and leaves the floor where it was.
    const auto speech = gate.add(0.7);
    // The poll lies 0.4 above the floor. If such a jump were mixed in, a long sentence would raise
    // the floor until the speaker's own voice counted as background.
    EXPECT_NEAR(gate.noiseFloor, 0.3, 1e-12);
    const double margin = gateMargin(0.3); // 0.016
    EXPECT_EQ(speech.signal, 1.0); // (0.384 × 3.4)^0.82 is over 1
    // The display is scaled separately from the signal: 0.384 × 1.55 = 0.5952, still below 1,
    // while the signal of the same poll is already capped.
    EXPECT_NEAR(speech.display, (0.7 - 0.3 - margin) * 1.55, 1e-12);
    EXPECT_EQ(gate.speechFrames, 1);
    EXPECT_EQ(gate.frameCount, 31);

    // A little above the floor creeps it up slowly; a quieter level pulls it down fast.
    gate.add(0.35);
    // One poll at 0.35 moves the floor from 0.3 to 0.30225.
    EXPECT_NEAR(gate.noiseFloor, 0.955 * 0.3 + 0.045 * 0.35, 1e-12);
    const double before = gate.noiseFloor;
    gate.add(0.1);
    // The fall is much larger than the rise before it: 0.86 × 0.30225 + 0.14 × 0.1 = 0.273935.
    // This lets the gate recover soon after a loud background stops.
    EXPECT_NEAR(gate.noiseFloor, 0.86 * before + 0.14 * 0.1, 1e-12);
    // The peak never falls.
    EXPECT_NEAR(gate.peakSignal, speech.signal, 1e-12);
}

TEST(VoiceLevelGate, TheFirstFourteenPollsFollowTheLevelAndTinyValuesCountAsNothing)
{
    RecordingLevelStatistics gate;
    gate.add(0.0);
    // Half the scale above the floor would be left out as speech later in a run, but an early poll
    // still moves the floor.
    gate.add(0.5); // the second poll: 0.78 × 0 + 0.22 × 0.5
    EXPECT_NEAR(gate.noiseFloor, 0.11, 1e-12);

    // Just over floor + margin: a gated value under 0.012 and a display under 0.015 are zero.
    RecordingLevelStatistics quiet;
    quiet.add(0.0);
    // The poll is mixed into the floor before it is gated, so the sample is measured against 0.22
    // × 0.0392 = 0.008624 and not against the 0 of the first poll.
    const double floor = 0.22 * 0.0392;
    const auto sample = quiet.add(0.0392);
    // Makes sure the level really passes the gate. Otherwise the zeros below could come from the
    // margin and would prove nothing about the cut-off for tiny values.
    ASSERT_GT(0.0392 - floor - gateMargin(floor), 0.0);
    EXPECT_EQ(sample.signal, 0.0);
    EXPECT_EQ(sample.display, 0.0);
    EXPECT_EQ(quiet.speechFrames, 0);

    // The margin narrows as the floor rises and then stays level: a floor of 0.3 and one of 1.0
    // both give 0.016.
    EXPECT_DOUBLE_EQ(gateMargin(0.0), 0.03);
    EXPECT_DOUBLE_EQ(gateMargin(0.2), 0.02);
    EXPECT_DOUBLE_EQ(gateMargin(1.0), 0.016);
}

TEST(VoiceLevelGate, PollsWithoutNewAudioNeitherCountNorSeedTheFloorAndTheMeterFalls)
{
    // A 4 s hold over steady noise whose first polls come before the first audio block.
    RecordingLevelStatistics gate;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gate.addStale().display, 0.0);
    // With the count still 0, the next real poll is treated as the first one and seeds the floor
    // with its own level.
    EXPECT_EQ(gate.frameCount, 0);
    for (int i = 0; i < 88; ++i)
        gate.add(0.35);
    EXPECT_NEAR(gate.noiseFloor, 0.35, 1e-12);
    EXPECT_EQ(gate.speechFrames, 0);
    EXPECT_TRUE(isSilence(gate));

    // The same hold metered as before, the first poll read as 0: most of the noise is speech.
    RecordingLevelStatistics seededWithZero;
    // The zero takes the place of the first poll and puts the floor at 0. The next poll lifts it
    // only to 0.22 × 0.35 = 0.077, so the steady noise stands above the gate until the floor
    // catches up, and that is enough to escape isSilence.
    seededWithZero.add(0.0);
    for (int i = 0; i < 88; ++i)
        seededWithZero.add(0.35);
    EXPECT_FALSE(isSilence(seededWithZero));

    // Speech, then the input stops delivering: the level holds for a poll or two, then falls.
    const double shown = gate.add(0.9).display;
    // A shown level of 0 would make the comparisons of the held polls below pass without any hold.
    ASSERT_GT(shown, 0.0);
    const qint64 counted = gate.frameCount;
    EXPECT_EQ(gate.addStale().display, shown);
    EXPECT_EQ(gate.addStale().display, shown);
    // Two stale polls repeat the last display and the third drops it to 0, without touching the
    // count or the floor.
    EXPECT_EQ(gate.addStale().display, 0.0);
    EXPECT_EQ(gate.frameCount, counted);
    EXPECT_NEAR(gate.noiseFloor, 0.35, 1e-12);
}

TEST(VoiceRecordingRules, ShortQuietOrSilentRecordingsAreThrownAway)
{
    // Each row carries the expected answer of both rules, since they are independent:
    // isLikelyNoiseShortRecording also weighs the duration, isSilence looks at the levels alone.
    struct Case {
        double duration;
        RecordingLevelStatistics levels;
        bool noise;
        bool silence;
        const char *why;
    };
    // Neighbouring rows change one input to pin a limit: 1.5 s against 2.0 s with equal levels,
    // then a ratio of 0.20 against 0.30 at 2.5 s. The row with 3 speech frames and no frames has a
    // ratio of 3, which is too high for noise, yet having no frame makes it silent. Comparisons
    // with NaN are false, so no duration limit can match.
    const Case cases[] = {
        { 1.5, withRatio(0.20, 0.5), true, false, "short and quiet" },
        { 2.0, withRatio(0.20, 0.5), false, false, "2.0 s is not under 2.0, and the ratio is too high" },
        { 2.5, withRatio(0.25, 0.20), true, false, "little speech and not loud" },
        { 2.5, withRatio(0.25, 0.30), false, false, "enough speech" },
        { 0.8, withRatio(0.10, 0.5), true, true, "too short, quiet and silent" },
        { 10, withRatio(0.10, 0.5), false, true, "a long recording without a loud moment" },
        { 10, levels(0, 0, 0), false, true, "no frame at all" },
        { 10, withRatio(0.6, 0.07), false, true, "speech in under 8 % of the frames" },
        { 2.9, levels(0, 3, 0.25), false, true, "without frames the ratio is the speech count itself" },
        { std::numeric_limits<double>::quiet_NaN(), withRatio(0.15, 0.1), false, false, "NaN never matches" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isLikelyNoiseShortRecording(c.duration, c.levels), c.noise) << c.why;
        EXPECT_EQ(isSilence(c.levels), c.silence) << c.why;
    }
}

TEST(VoiceRecordingRules, TranscriptsOfNoiseAreRecognisedByTheirLengthWordsAndLevels)
{
    struct Case {
        QString transcript;
        double duration;
        RecordingLevelStatistics levels;
        bool spurious;
        const char *why;
    };
    // The rows fix which ends are inclusive: rule 1 stops before 4.5 s, rule 2 still holds at 6 s
    // and rule 3 at 8 s. A row that expects false has to miss all the rules, so its word count and
    // levels are picked to keep the others out as well.
    const Case cases[] = {
        { QStringLiteral("OK"), 2, withRatio(0.5, 0.2), true, "a greeting word (rule 4)" },
        { QStringLiteral("okay then"), 2, withRatio(0.5, 0.2), false, "two words pass rules 3 to 5" },
        { QStringLiteral("日本"), 8, withRatio(0.5, 0.17), true, "one word in another script (rule 3)" },
        { QStringLiteral("日本"), 8.01, withRatio(0.5, 0.17), false, "longer than 8 s" },
        { QStringLiteral("yes"), 4.5, withRatio(0.2, 0.2), true, "rule 1 fails at 4.5 s, rule 5 holds" },
        { QStringLiteral("maybe"), 4.5, withRatio(0.2, 0.2), false, "rule 1 needs d under 4.5" },
        { QStringLiteral("maybe"), 4.4, withRatio(0.2, 0.2), true, "rule 1" },
        { QStringLiteral("send it tomorrow"), 6, withRatio(0.5, 0.11), false, "three words" },
        { QStringLiteral("sure thing mate"), 3, withRatio(0.5, 0.5), false, "real speech" },
        { QStringLiteral("thank youuuuuu"), 6, withRatio(0.5, 0.11), true, "rule 2 at exactly 6 s and 14 chars" },
        { QStringLiteral("Please send the report"), 3, levels(0, 0, 0), false, "many words even without levels" },
        { QStringLiteral("Yes"), 3, levels(0, 0, 0), true, "zero statistics make a short answer noise" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isLikelySpuriousTranscript(c.transcript, c.duration, c.levels), c.spurious) << c.why;

    EXPECT_TRUE(isMostlyNonLatinWord(QStringLiteral("Привет")));
    // An accented letter still counts as Latin, and a word of digits has no letter that could make
    // it foreign.
    EXPECT_FALSE(isMostlyNonLatinWord(QStringLiteral("Cafés")));
    EXPECT_FALSE(isMostlyNonLatinWord(QStringLiteral("1234")));
}

TEST(VoiceRecordingRules, TheWaveformAndTheDuration)
{
    // An empty history is filled with the first sample, so the meter has its 16 bars at once.
    EXPECT_EQ(pushedWaveformSample({}, 0.4), QList<double>(16, 0.4));
    QList<double> rolled(16, 0.0);
    rolled[0] = 0.9;
    // The oldest value, 0.9 at the front, is pushed out, and the new sample is limited to 1.0
    // before it goes to the back.
    const QList<double> next = pushedWaveformSample(rolled, 2.0);
    EXPECT_EQ(next.size(), 16);
    EXPECT_EQ(next.first(), 0.0);
    EXPECT_EQ(next.last(), 1.0);
    // A list of the wrong length is not padded: its values are dropped and all 16 places take the
    // new sample.
    EXPECT_EQ(pushedWaveformSample(QList<double>(3, 0.0), 0.5), QList<double>(16, 0.5));

    EXPECT_DOUBLE_EQ(clampedDuration(-2), 0);
    EXPECT_DOUBLE_EQ(clampedDuration(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_DOUBLE_EQ(clampedDuration(4.25), 4.25);
}

TEST(VoiceRecordingRules, AWarningOverARecordingNeverBringsBackRecordingOnceTheCaptureEnded)
{
    using Ending = RecordingWarningEnding;
    // Without a recording the panel just closes. While the capture still runs, the recording is
    // shown again whoever ended the warning. After the capture ended, only the user's own
    // dismissal stops the recording; otherwise the warning stays.
    const struct {
        bool recording, captureEnded, byUser;
        Ending expected;
    } cases[] = {
        { false, false, false, Ending::dismissPanel },
        { false, true, true, Ending::dismissPanel },
        { true, false, false, Ending::showRecording },
        { true, false, true, Ending::showRecording },
        { true, true, false, Ending::keepWarning },
        { true, true, true, Ending::stopRecording },
    };
    for (const auto &c : cases)
        EXPECT_EQ(recordingWarningEnding(c.recording, c.captureEnded, c.byUser), c.expected)
            << c.recording << c.captureEnded << c.byUser;
}

TEST(VoiceRecordingRules, ARecoveredRecordingRunsWithTheHelperOfItsNameOrOneMadeUp)
{
    VoiceRecoveryEntry entry;
    entry.id = QUuid::createUuid();
    VoicePromptContext context;
    // The spaces and the lower case differ from the helpers' names below, so a match has to trim
    // and ignore case.
    context.helperName = QStringLiteral("  summarise ");
    context.prompt = QStringLiteral(" Summarise it. ");
    entry.promptContext = context;

    const Helper first = named(QStringLiteral("Summarise"), QStringLiteral("Current prompt."));
    const Helper second = named(QStringLiteral("SUMMARISE"));
    // Two helpers match and the earlier one in the list wins. It comes back as it is now, with its
    // current prompt and not the one stored with the recording.
    EXPECT_EQ(recoveredVoiceHelper(entry, { named(QStringLiteral("Other")), first, second }), first);

    const Helper madeUp = recoveredVoiceHelper(entry, { named(QStringLiteral("Other")) });
    // A made-up helper takes the recording's own id, and its name and prompt come trimmed from the
    // stored context.
    EXPECT_EQ(madeUp.id, entry.id);
    EXPECT_EQ(madeUp.name, QStringLiteral("summarise"));
    EXPECT_EQ(madeUp.prompt, QStringLiteral("Summarise it."));

    entry.promptContext.reset();
    // Without a stored context there is no name to look for, so the helper in the list is not
    // picked and the fixed fallback is built.
    const Helper recovered = recoveredVoiceHelper(entry, { first });
    EXPECT_EQ(recovered.name, QStringLiteral("Recovered Voice"));
    EXPECT_TRUE(recovered.prompt.isEmpty());
    EXPECT_EQ(recovered.symbolName, QStringLiteral("waveform"));
    EXPECT_EQ(recovered.accent, Helper::Accent::stone);
    EXPECT_EQ(recovered.outputMode, Helper::OutputMode::automatic);
    EXPECT_EQ(recovered.source, Helper::Source::voice);
    EXPECT_FALSE(recovered.isUniversal);

    // A prompt of spaces counts as none, so no context is made that would ask for a
    // transformation.
    EXPECT_FALSE(dictatePromptContext(named(QStringLiteral("Plain"), QStringLiteral("   "))));
    const auto prompted = dictatePromptContext(named(QStringLiteral("Tidy"), QStringLiteral("Tidy it up.")));
    ASSERT_TRUE(prompted);
    EXPECT_EQ(prompted->helperName, QStringLiteral("Tidy"));
    EXPECT_EQ(prompted->mode, VoicePromptMode::promptTransformsTranscript);
}
