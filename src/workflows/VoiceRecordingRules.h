#pragma once

// The numbers of a voice run, kept apart from the controller so they can be tested in tables:
// the level gate a recording is metered through, the rules that throw away recordings and
// transcripts of noise, the clock text, and the helper a recovered recording runs with.

#include "model/Helper.h"
#include "voice/VoicePromptContext.h"
#include "voice/VoiceRecoveryEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// A recording's speech statistics, counted poll by poll. Reset when the next recording starts;
// the noise rules read what the last recording left.
struct RecordingLevelStatistics {
    double noiseFloor = 0; // adaptive, in raw-level units
    qint64 frameCount = 0; // polls made
    qint64 speechFrames = 0; // polls whose gated signal was above 0
    double peakSignal = 0; // the highest gated signal

    // What one poll makes of a raw level 0…1: the gated speech signal and the level to draw.
    struct Sample {
        double signal = 0;
        double display = 0;
    };
    // Adapts the floor (the first poll sets it, the next 13 follow it closely, later ones let it
    // fall fast and creep up only under steady sound), gates the level against it and counts.
    Sample add(double raw);
    // A poll that found no new audio: before the first audio block, or an input that stalled. It
    // neither counts nor moves the floor; the level shown holds for `stalePollsShownAsBefore`
    // polls (capture blocks and polls are not in step) and then falls to 0.
    Sample addStale();

    qint64 stalePolls = 0; // polls in a row without new audio
    double lastDisplay = 0;
    static constexpr qint64 stalePollsShownAsBefore = 2;

    // speechFrames / max(frameCount, 1).
    double speechRatio() const;
};

namespace VoiceRecordingRules {

inline constexpr int pollIntervalMs = 45;
inline constexpr double hardLimitSeconds = 300;
inline constexpr int levelLogEveryPolls = 20;
inline constexpr int waveformSampleCount = 16;
inline constexpr double minimumDurationSeconds = 1.0;

// The gate's safety margin above the floor: 0.016 … 0.03, smaller as the floor rises.
double gateMargin(double noiseFloor);
// The smoothing of every level shown while recording.
double smoothedLevel(double display, double previous);
// The waveform after one more sample: the oldest dropped, `value` (clamped to 0…1) appended; a
// list of any other length than 16 becomes 16 copies of the value.
QList<double> pushedWaveformSample(QList<double> samples, double value);

// Short recordings that carry little speech: under 2 s and quieter than 0.22, or under 3 s,
// quieter than 0.3 and with a speech ratio under 0.22. Without frames the ratio is the speech
// frame count itself. NaN never matches.
bool isLikelyNoiseShortRecording(double durationSeconds, const RecordingLevelStatistics &levels);
// No level frame, a peak under 0.12 or a speech ratio under 0.08.
bool isSilence(const RecordingLevelStatistics &levels);

// The five rules by which a transcript of a quiet recording with little speech is taken for
// noise (a short text, one or two words, a greeting, a word mostly in another script).
bool isLikelySpuriousTranscript(
    const QString &transcript, double durationSeconds, const RecordingLevelStatistics &levels);
// Fewer than 35 % of the word's letters are ASCII letters; false without letters.
bool isMostlyNonLatinWord(const QString &word);

// The recording's length as the transcription task reports it: end minus start, 0 when that is
// negative or not a number.
double clampedDuration(double seconds);

// Where the end of a warning laid over a recording leads. While the capture runs, back to
// "Recording" with its clock; once the capture has ended nothing more is heard, so "Recording"
// never comes back: the warning stays until the recording is stopped, and the user's own
// dismissal stops it there. Without a recording the panel goes.
enum class RecordingWarningEnding { dismissPanel, showRecording, keepWarning, stopRecording };
RecordingWarningEnding recordingWarningEnding(bool recordingRunning, bool captureEnded, bool dismissedByUser);

// The prompt a dictation of this helper is transformed by; none for plain dictation.
std::optional<VoicePromptContext> dictatePromptContext(const Helper &helper);

// The helper a kept recording is retried with: the first helper of that name (trimmed, compared
// without letter case as the user's language does) with its current fields, else one made up
// from the manifest ("Recovered Voice" without a name), never saved.
Helper recoveredVoiceHelper(const VoiceRecoveryEntry &entry, const QList<Helper> &existingHelpers);

} // namespace VoiceRecordingRules

} // namespace quillmot
