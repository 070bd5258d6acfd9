#pragma once

// The audio side of the platform layer on a PulseAudio desktop (PipeWire's PulseAudio server
// counts). Each object connects on first use and answers "unavailable" without a server.

#include <memory>

namespace quillmot {

class AudioDevices;
class AudioRecorder;
class OutputVolume;

namespace pulse {

// The sound server's inputs.
std::shared_ptr<AudioDevices> createAudioDevices();
// A recorder that captures through Qt's audio input and encodes Ogg/Opus on its own thread;
// `devices` names the server's default input when no input is chosen.
std::unique_ptr<AudioRecorder> createAudioRecorder(std::shared_ptr<AudioDevices> devices);
// The default sink's volume.
std::unique_ptr<OutputVolume> createOutputVolume();

} // namespace pulse
} // namespace quillmot
