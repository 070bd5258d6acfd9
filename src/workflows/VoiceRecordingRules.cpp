/*
 * Judges recordings from their sound levels, duration and transcript. RecordingLevelStatistics
 * tracks a moving noise floor and counts the frames that rise above it; the rule functions then
 * use its peak and its share of speech frames to recognise silence, noise and spurious
 * transcripts. The remaining functions are stateless: they smooth levels and fill the waveform for
 * display, choose how a recording warning ends, and prepare the prompt context or helper for a
 * voice entry.
 */
#include "workflows/VoiceRecordingRules.h"

#include "model/LocalizedCompare.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quillmot {

RecordingLevelStatistics::Sample RecordingLevelStatistics::add(double raw)
{
    const qint64 before = frameCount;
    double &floor = noiseFloor;
    // The first frame becomes the floor itself, so it never counts as speech. The next 13 adapt
    // quickly; after that the floor follows quieter input faster (0.14) than slightly louder input
    // (0.045).
    if (before == 0)
        floor = raw;
    else if (before <= 13)
        floor = 0.78 * floor + 0.22 * raw;
    else if (raw < floor)
        floor = 0.86 * floor + 0.14 * raw;
    else if (raw <= floor + 0.08)
        floor = 0.955 * floor + 0.045 * raw;
    // Louder than that is speech: it must not lift the floor it is measured against.

    const double margin = VoiceRecordingRules::gateMargin(floor);
    // Example: with a floor of 0.10 and raw 0.30 the floor stays, the margin is 0.025 and above is
    // 0.175. The signal is then (0.175 * 3.4)^0.82, about 0.65, and the display level about 0.27.
    const double above = raw - floor - margin;
    // Negative values are cut to 0 before the power, since a negative base with a fractional
    // exponent gives NaN.
    const double shaped = std::min(std::pow(std::max(above, 0.0) * 3.4, 0.82), 1.0);
    Sample sample;
    sample.signal = shaped < 0.012 ? 0.0 : shaped;
    if (above >= 0) {
        const double display = above * 1.55;
        sample.display = display < 0.015 ? 0.0 : std::min(display, 1.0);
    }

    ++frameCount;
    if (sample.signal > 0)
        ++speechFrames;
    peakSignal = std::max(peakSignal, sample.signal);
    stalePolls = 0;
    lastDisplay = sample.display;
    return sample;
}

RecordingLevelStatistics::Sample RecordingLevelStatistics::addStale()
{
    // A poll without new data repeats the last display level for a limited number of polls, then
    // drops to 0. It leaves frameCount and speechFrames alone, so gaps do not lower the speech
    // ratio.
    if (++stalePolls > stalePollsShownAsBefore)
        lastDisplay = 0;
    return { 0, lastDisplay };
}

double RecordingLevelStatistics::speechRatio() const
{
    // The divisor is at least 1, so the ratio is 0 before any frame arrives.
    return double(speechFrames) / double(std::max<qint64>(frameCount, 1));
}

namespace {

// Pieces between white-space characters, empty ones left out.
qsizetype wordCount(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

} // namespace

namespace VoiceRecordingRules {

double gateMargin(double noiseFloor)
{
    // The margin shrinks as the floor rises: 0.03 at floor 0, 0.025 at 0.1, and 0.016 from 0.28
    // upwards. A NaN floor fails the comparison and gets 0.04.
    const double candidate = 0.03 - 0.05 * noiseFloor;
    return candidate < 0.04 ? std::max(candidate, 0.016) : 0.04;
}

double smoothedLevel(double display, double previous)
{
    // The weights add up to 1, so a steady input is approached without overshoot: from 0, a
    // display of 1 gives 0.48, then about 0.73.
    return std::clamp(0.48 * display + 0.52 * previous, 0.0, 1.0);
}

QList<double> pushedWaveformSample(QList<double> samples, double value)
{
    const double sample = std::clamp(value, 0.0, 1.0);
    // An empty row, or one of the wrong length, is replaced by a full row of the new sample, so
    // the result always has waveformSampleCount values.
    if (samples.isEmpty())
        return QList<double>(waveformSampleCount, sample);
    samples.removeFirst();
    samples.append(sample);
    if (samples.size() != waveformSampleCount)
        return QList<double>(waveformSampleCount, sample);
    return samples;
}

bool isLikelyNoiseShortRecording(double durationSeconds, const RecordingLevelStatistics &levels)
{
    const double ratio
        = levels.frameCount > 0 ? double(levels.speechFrames) / double(levels.frameCount) : double(levels.speechFrames);
    const double peak = levels.peakSignal;
    // Example: 1.5 s with a peak of 0.20 is noise whatever the ratio; 2.5 s with a peak of 0.28 is
    // noise only if under 22% of the frames were speech.
    const bool shortAndQuiet = durationSeconds < 2.0 && peak < 0.22;
    const bool littleSpeech = durationSeconds < 3.0 && peak < 0.3 && ratio < 0.22;
    return shortAndQuiet || littleSpeech;
}

bool isSilence(const RecordingLevelStatistics &levels)
{
    // The frame count is tested first, which also keeps the division below from dividing by zero.
    return levels.frameCount < 1 || levels.peakSignal < 0.12
        || double(levels.speechFrames) / double(levels.frameCount) < 0.08;
}

bool isMostlyNonLatinWord(const QString &word)
{
    qint64 letters = 0;
    qint64 ascii = 0;
    // Iterating over code points counts a letter outside the basic plane once. Only unaccented A
    // to Z count as Latin here, so "été" has 1 of 3, about 0.33, and qualifies; a word without
    // letters does not.
    for (const char32_t scalar : word.toUcs4()) {
        if (!QChar::isLetter(scalar))
            continue;
        ++letters;
        if ((scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z'))
            ++ascii;
    }
    return letters > 0 && double(ascii) / double(letters) < 0.35;
}

bool isLikelySpuriousTranscript(
    const QString &transcript, double durationSeconds, const RecordingLevelStatistics &levels)
{
    static const QStringList fillers = { QStringLiteral("hi"), QStringLiteral("hey"), QStringLiteral("hello"),
        QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("i"), QStringLiteral("ok"), QStringLiteral("okay"),
        QStringLiteral("yo") };
    const QString text = transcript.trimmed();
    const qsizetype words = wordCount(text);
    const qsizetype chars = text.toUcs4().size();
    const double ratio = levels.speechRatio();
    const double d = durationSeconds;

    // The tests run from weak recordings of any short text to single words, and each demands a low
    // speech ratio, so a short answer spoken clearly is kept.
    if (levels.peakSignal < 0.34 && d < 4.5 && (chars <= 6 || words <= 1) && ratio < 0.28)
        return true;
    if (d <= 6 && words <= 2 && chars <= 14 && ratio < 0.12)
        return true;
    if (words != 1 || !(d <= 8))
        return false;
    if (isMostlyNonLatinWord(text) && ratio < 0.18)
        return true;
    // Example: "Okay" after 7 s with a ratio of 0.20 passes the earlier tests but is caught here.
    // With its full stop it would not match, as only outer white space is trimmed.
    if (fillers.contains(text.toLower()) && ratio < 0.24)
        return true;
    return chars <= 3 && ratio < 0.22;
}

double clampedDuration(double seconds)
{
    // Written as a comparison so that NaN also becomes 0, which std::max(seconds, 0.0) would pass
    // through.
    return seconds >= 0 ? seconds : 0.0;
}

RecordingWarningEnding recordingWarningEnding(bool recordingRunning, bool captureEnded, bool dismissedByUser)
{
    // The order matters: a dismissal stops the recording only while it is still running and its
    // capture has ended.
    if (!recordingRunning)
        return RecordingWarningEnding::dismissPanel;
    if (!captureEnded)
        return RecordingWarningEnding::showRecording;
    return dismissedByUser ? RecordingWarningEnding::stopRecording : RecordingWarningEnding::keepWarning;
}

std::optional<VoicePromptContext> dictatePromptContext(const Helper &helper)
{
    const QString prompt = helper.prompt.trimmed();
    if (prompt.isEmpty())
        return std::nullopt;
    VoicePromptContext context;
    context.helperName = helper.name;
    context.prompt = prompt;
    context.mode = VoicePromptMode::promptTransformsTranscript;
    return context;
}

Helper recoveredVoiceHelper(const VoiceRecoveryEntry &entry, const QList<Helper> &existingHelpers)
{
    const QString name = entry.promptContext ? entry.promptContext->helperName.trimmed() : QString();
    if (!name.isEmpty()) {
        const LocalizedCaseInsensitiveCompare compare;
        // The first helper with the recorded name is returned as it is now, with its present
        // prompt; the prompt stored in the entry is used only when no name matches.
        for (const Helper &helper : existingHelpers) {
            if (compare(helper.name, name) == 0)
                return helper;
        }
    }
    Helper::Fields fields;
    // The new helper takes the entry's id, so recovering the same entry again yields the same
    // helper id.
    fields.id = entry.id;
    fields.name = name.isEmpty() ? QStringLiteral("Recovered Voice") : name;
    fields.source = Helper::Source::voice;
    fields.prompt = entry.promptContext ? entry.promptContext->prompt.trimmed() : QString();
    fields.kind = Helper::Kind::custom;
    fields.hotkeyMode = Helper::HotkeyMode::press;
    fields.order = 0;
    fields.symbolName = QStringLiteral("waveform");
    fields.accent = Helper::Accent::stone;
    fields.outputMode = Helper::OutputMode::automatic;
    fields.isUniversal = false;
    return Helper(fields);
}

} // namespace VoiceRecordingRules

} // namespace quillmot
