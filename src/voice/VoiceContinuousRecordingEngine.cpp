/*
 * Takes one recorder at a time from start to stop. start() has openRecorder() make, open and
 * prepare a recorder and set it going, and only then marks the engine as capturing; stop()
 * finishes that recorder, lets go of it and logs the totals. Meter levels arrive from outside
 * through recordMeterSample(), which keeps the latest one and the counts that stop() logs. The
 * members have no lock, so calls must not overlap.
 */
#include "voice/VoiceContinuousRecordingEngine.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "platform/AudioDevices.h"
#include "voice/VoiceAudioDiagnostics.h"
#include "voice/VoiceRecordingError.h"

#include <QFileInfo>
#include <QStringList>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

// Returns -1 for a missing file, so the log can tell it from a file that exists but is still empty
// (0).
qint64 sizeOnDisk(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}

} // namespace

VoiceContinuousRecordingEngine::VoiceContinuousRecordingEngine(
    RecorderFactory makeRecorder, std::shared_ptr<AudioDevices> devices)
    : m_makeRecorder(std::move(makeRecorder))
    , m_devices(std::move(devices))
{
}

VoiceContinuousRecordingEngine::~VoiceContinuousRecordingEngine()
{
    // Finishes the file when the owner drops the engine while capturing; after an earlier stop
    // this returns at once.
    stop();
}

const AudioRecorderSettings &VoiceContinuousRecordingEngine::outputSettings()
{
    // Speech at 32 kbit/s sounds and transcribes the same at the encoder's middle effort; its
    // highest took a third of what the whole app spent while someone dictates.
    static const AudioRecorderSettings settings {
        .sampleRate = 16000, .channelCount = 1, .bitRate = 32000, .complexity = 5
    };
    return settings;
}

QString VoiceContinuousRecordingEngine::describe(const AudioRecorderSettings &settings)
{
    QStringList pieces { u"bitRate=%1"_s.arg(settings.bitRate), u"channels=%1"_s.arg(settings.channelCount),
        u"complexity=%1"_s.arg(settings.complexity), u"container=ogg"_s, u"format=opus"_s,
        u"sampleRate=%1"_s.arg(settings.sampleRate) };
    // Keeps the keys alphabetical wherever a new piece is added to the list above.
    pieces.sort();
    return pieces.join(u',');
}

// Serves the log only: the choice of input goes to the recorder through inputDeviceID. Without a
// devices object or a default input the text is "nil".
QString VoiceContinuousRecordingEngine::defaultInputDescription() const
{
    const auto device = m_devices ? VoiceAudioDiagnostics::defaultInputDevice(*m_devices) : std::nullopt;
    return device ? VoiceAudioDiagnostics::describeDevice(*device) : u"nil"_s;
}

void VoiceContinuousRecordingEngine::start(const QString &outputURL, const std::optional<QString> &inputDeviceID)
{
    if (m_isCapturing)
        return;
    DebugLogger::log(u"Voice recorder start requested: output="_s + outputURL + u", settings="_s
        + describe(outputSettings()) + u", defaultInput="_s + defaultInputDescription() + u", input="_s
        + inputDeviceID.value_or(u"default"_s));
    // Comes before the state below: if it throws, the engine is still not capturing and start()
    // can be called again. Once it returns, m_recorder is set, which the log line below relies on.
    openRecorder(outputURL, inputDeviceID, true);
    m_activeOutputURL = outputURL;
    m_meterSampleCount = 0;
    m_nonZeroMeterSampleCount = 0;
    m_isCapturing = true;
    DebugLogger::log(u"Voice recorder started: output="_s + outputURL + u", recording="_s
        + boolText(m_recorder->isRecording()) + u", bytes="_s + QString::number(sizeOnDisk(outputURL)));
}

void VoiceContinuousRecordingEngine::openRecorder(
    const QString &path, const std::optional<QString> &inputDeviceID, bool startImmediately)
{
    // Held in a local until it is prepared, so an exception from open() or a failed prepare
    // destroys it and leaves m_recorder as it was.
    std::unique_ptr<AudioRecorder> recorder = m_makeRecorder();
    recorder->open(path, outputSettings(), inputDeviceID); // replaces an old file; throws the reason
    if (!recorder->prepareToRecord()) {
        DebugLogger::log(u"Voice recorder prepare failed: output="_s + path);
        throw VoiceRecordingError(VoiceRecordingError::Kind::recorderInitializationFailed);
    }
    m_recorder = std::move(recorder);
    DebugLogger::log(u"Voice recorder opened file: path="_s + path + u", settings="_s + describe(outputSettings())
        + u", bytes="_s + QString::number(sizeOnDisk(path)) + u", startImmediately="_s + boolText(startImmediately));
    if (!startImmediately)
        return;
    if (m_recorder->record())
        return;
    DebugLogger::log(u"Voice recorder record failed: output="_s + path);
    // Dropped before the throw, so recorder() returns null after a failed start instead of a
    // recorder that never ran.
    m_recorder.reset();
    throw VoiceRecordingError(VoiceRecordingError::Kind::recordingDidNotStart);
}

void VoiceContinuousRecordingEngine::stop()
{
    if (!m_isCapturing)
        return;
    // Asked before the recorder is stopped and released, because the log line below needs the
    // state from before.
    const bool wasRecording = m_recorder && m_recorder->isRecording();
    if (m_recorder)
        m_recorder->stop();
    m_recorder.reset();
    m_latestMeterLevel = 0;
    m_isCapturing = false;
    DebugLogger::log(u"Voice recorder stopped: wasRecording="_s + boolText(wasRecording) + u", meterSamples="_s
        + QString::number(m_meterSampleCount) + u", nonZeroMeterSamples="_s + QString::number(m_nonZeroMeterSampleCount)
        + u", outputBytes="_s + QString::number(m_activeOutputURL ? sizeOnDisk(*m_activeOutputURL) : -1));
    // Cleared last, since the log line above still needs the path to measure the finished file.
    m_activeOutputURL.reset();
}

void VoiceContinuousRecordingEngine::syncToDisk()
{
    if (m_recorder)
        m_recorder->syncToDisk();
}

void VoiceContinuousRecordingEngine::recordMeterSample(double level)
{
    m_latestMeterLevel = level;
    ++m_meterSampleCount;
    // A level of exactly 0 counts as a sample but not as a non-zero one. The session maps -50 dB
    // and below to 0 and -25 dB to 0.5, so many samples with no non-zero ones point to a silent
    // input.
    if (level > 0)
        ++m_nonZeroMeterSampleCount;
}

} // namespace quillmot
