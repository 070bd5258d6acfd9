#pragma once

#include "platform/AudioRecorder.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AudioDevices;

// Records the microphone continuously into one Ogg/Opus file with metering, for one recording
// session, and logs every step so that a failed dictation can be traced in the debug log. The
// session starts it once and stops it once.
class VoiceContinuousRecordingEngine {
public:
    using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

    VoiceContinuousRecordingEngine(RecorderFactory makeRecorder, std::shared_ptr<AudioDevices> devices);
    ~VoiceContinuousRecordingEngine();
    VoiceContinuousRecordingEngine(const VoiceContinuousRecordingEngine &) = delete;
    VoiceContinuousRecordingEngine &operator=(const VoiceContinuousRecordingEngine &) = delete;

    // 16 kHz mono, 32 kbit/s Opus.
    static const AudioRecorderSettings &outputSettings();
    // "bitRate=32000,channels=1,…", sorted, for the log.
    static QString describe(const AudioRecorderSettings &settings);

    // Records into `outputURL` (a file there is replaced) from the given input, or the default
    // one. Does nothing while capturing. Throws the recorder's Error when the file cannot be made,
    // VoiceRecordingError when the input cannot be prepared or does not start.
    void start(const QString &outputURL, const std::optional<QString> &inputDeviceID = std::nullopt);
    // Finishes the file. Never throws; does nothing when not capturing.
    void stop();
    // Asks for the audio written so far to reach the disk.
    void syncToDisk();

    // The live recorder; none before the start and after the stop.
    AudioRecorder *recorder() const { return m_recorder.get(); }
    bool isCapturing() const { return m_isCapturing; }

    // Counted by the session's level sampling; the counters keep their values after the stop.
    void recordMeterSample(double level);
    double latestMeterLevel() const { return m_latestMeterLevel; }
    qint64 meterSampleCount() const { return m_meterSampleCount; }
    qint64 nonZeroMeterSampleCount() const { return m_nonZeroMeterSampleCount; }

private:
    void openRecorder(const QString &path, const std::optional<QString> &inputDeviceID, bool startImmediately);
    QString defaultInputDescription() const;

    RecorderFactory m_makeRecorder;
    std::shared_ptr<AudioDevices> m_devices;
    std::unique_ptr<AudioRecorder> m_recorder;
    double m_latestMeterLevel = 0;
    bool m_isCapturing = false;
    qint64 m_meterSampleCount = 0;
    qint64 m_nonZeroMeterSampleCount = 0;
    std::optional<QString> m_activeOutputURL;
};

} // namespace quillmot
