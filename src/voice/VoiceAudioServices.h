#pragma once

#include "core/Clock.h"

#include <functional>
#include <memory>

namespace quillmot {

class AudioDevices;
class AudioRecorder;

// The platform pieces a recording uses; tests hand in fakes.
struct VoiceAudioServices {
    std::shared_ptr<AudioDevices> devices;
    std::function<std::unique_ptr<AudioRecorder>()> makeRecorder;
    const Clock *clock = &Clock::system();

    // The sound server and Qt's audio input, shared by the whole process.
    static const VoiceAudioServices &system();
};

} // namespace quillmot
