/*
 * Imitates recording, input devices and output volume without touching sound hardware. A recorder
 * reads its behaviour from a shared script and notes its calls there, so a test can still check
 * them after the recorder is gone. The order is open(), record(), stop(); the tone is written at
 * the stop.
 */
#include "support/platform/FakeAudio.h"

#include "core/Error.h"
#include "platform/OggOpusWriter.h"

#include <cmath>
#include <vector>

namespace quillmot::test {

void writeToneFile(const QString &path, double seconds, double frequency)
{
    OggOpusWriter writer;
    writer.open(path, {});
    const int rate = 16000;
    // Two seconds give 2 * 16000 = 32000 frames. Zero or negative lengths skip the write, and the
    // file is finished without samples.
    const int frames = int(std::lround(seconds * rate));
    std::vector<qint16> samples(size_t(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = qint16(3000 * std::sin(2 * M_PI * frequency * i / rate));
    if (frames > 0)
        writer.write(samples.data(), frames);
    writer.finish();
}

FakeAudioRecorder::FakeAudioRecorder(std::shared_ptr<FakeRecorderScript> script)
    : m_script(std::move(script))
{
}

FakeAudioRecorder::~FakeAudioRecorder()
{
    // A recorder destroyed while recording still counts a stop and gets its tone.
    stop();
}

void FakeAudioRecorder::open(
    const QString &path, const AudioRecorderSettings &, const std::optional<QString> &inputDeviceID)
{
    // Noted before the error is thrown, so failed attempts show up in the script too.
    m_script->openedPaths.append(path);
    m_script->inputDeviceIDs.append(inputDeviceID);
    if (m_script->openError)
        throw Error(*m_script->openError);
    m_path = path;
    OggOpusWriter header; // like the real recorder: a file naming its format exists at once
    header.open(path, {});
}

bool FakeAudioRecorder::record()
{
    m_recording = m_script->records;
    return m_recording;
}

void FakeAudioRecorder::stop()
{
    // Only the first stop after a successful record() writes. It tests the flag and not
    // isRecording(), so an input scripted to fail still leaves a file.
    if (!m_recording || m_stopped)
        return;
    m_stopped = true;
    m_recording = false;
    ++m_script->stops;
    writeToneFile(m_path, m_script->secondsCaptured);
}

std::function<std::unique_ptr<AudioRecorder>()> FakeAudioRecorder::factory(std::shared_ptr<FakeRecorderScript> script)
{
    // All recorders from one factory share the script, so their counts add up.
    return [script] { return std::make_unique<FakeAudioRecorder>(script); };
}

AudioInputDevice &FakeAudioDevices::addInput(const QString &uniqueID, const QString &name)
{
    AudioInputDevice device;
    device.index = quint32(inputs.size() + 1);
    device.uniqueID = uniqueID;
    device.name = name;
    device.transport = QStringLiteral("usb");
    device.inputChannels = 1;
    device.nominalSampleRate = 48000;
    inputs.append(device);
    // The reference lets a test adjust the device, but adding another input may invalidate it.
    return inputs.last();
}

bool FakeOutputVolume::setOutputVolume(float value)
{
    // Refused values are listed too; `volume` changes only when settable.
    setCalls.append(value);
    if (!settable)
        return false;
    volume = value;
    return true;
}

} // namespace quillmot::test
