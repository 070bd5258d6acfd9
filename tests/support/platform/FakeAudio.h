#pragma once

#include "platform/AudioDevices.h"
#include "platform/AudioRecorder.h"
#include "platform/OutputVolume.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot::test {

// Writes `seconds` of a quiet tone (16 kHz mono, 440 Hz unless told) as a real Ogg/Opus file.
void writeToneFile(const QString &path, double seconds, double frequency = 440);

// How the fake recorders made by one factory behave, and what was asked of them.
struct FakeRecorderScript {
    std::optional<QString> openError; // open() throws this
    bool prepares = true;
    bool records = true;
    double power = -160; // what averagePower() reports after updateMeters()
    qint64 framesPerMeterUpdate = 720; // new frames each updateMeters() finds (0: no audio yet)
    double secondsCaptured = 2; // the tone written into the file when the recorder stops
    bool inputFails = false; // isRecording() turns false after record()
    std::optional<QString> captureFailure; // what captureFailure() reports

    QStringList openedPaths;
    QList<std::optional<QString>> inputDeviceIDs;
    int meterUpdates = 0;
    int syncs = 0;
    int stops = 0;
};

// A recorder that captures nothing: its file gets a tone of the scripted length when it stops.
class FakeAudioRecorder final : public AudioRecorder {
public:
    explicit FakeAudioRecorder(std::shared_ptr<FakeRecorderScript> script);
    ~FakeAudioRecorder() override;

    void open(const QString &path, const AudioRecorderSettings &settings,
        const std::optional<QString> &inputDeviceID) override;
    bool prepareToRecord() override { return m_script->prepares; }
    bool record() override;
    bool isRecording() const override { return m_recording && !m_script->inputFails; }
    void stop() override;
    qint64 updateMeters() override
    {
        ++m_script->meterUpdates;
        return m_script->framesPerMeterUpdate;
    }
    double averagePower() const override { return m_script->power; }
    void syncToDisk() override { ++m_script->syncs; }
    std::optional<QString> captureFailure() const override { return m_script->captureFailure; }

    // A factory for VoiceAudioServices::makeRecorder.
    static std::function<std::unique_ptr<AudioRecorder>()> factory(std::shared_ptr<FakeRecorderScript> script);

private:
    std::shared_ptr<FakeRecorderScript> m_script;
    QString m_path;
    bool m_recording = false;
    bool m_stopped = false;
};

// Inputs described by hand.
class FakeAudioDevices final : public AudioDevices {
public:
    QList<AudioInputDevice> inputDevices() override { return inputs; }
    std::optional<QString> defaultInputID() override { return defaultID; }
    std::optional<QString> toolkitDefaultInput() override { return toolkitDefault; }

    // Adds a USB microphone with this unique id and name, index by position.
    AudioInputDevice &addInput(const QString &uniqueID, const QString &name);

    QList<AudioInputDevice> inputs;
    std::optional<QString> defaultID;
    std::optional<QString> toolkitDefault;
};

// An output volume in memory; `volume` none means unreadable.
class FakeOutputVolume final : public OutputVolume {
public:
    std::optional<float> currentOutputVolume() override { return volume; }
    bool setOutputVolume(float value) override;

    std::optional<float> volume = 0.5f;
    bool settable = true;
    QList<float> setCalls;
};

} // namespace quillmot::test
