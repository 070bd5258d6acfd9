/*
 * Builds the PulseAudio-backed services on the first call and returns the same object from then
 * on; the recorder factory keeps its own share of the one device object.
 */
#include "voice/VoiceAudioServices.h"

#include "platform/AudioDevices.h"
#include "platform/AudioRecorder.h"
#include "platform/pulse/PulsePlatform.h"

namespace quillmot {

const VoiceAudioServices &VoiceAudioServices::system()
{
    static const VoiceAudioServices services = [] {
        VoiceAudioServices result;
        result.devices = pulse::createAudioDevices();
        result.makeRecorder = [devices = result.devices] { return pulse::createAudioRecorder(devices); };
        return result;
    }();
    return services;
}

} // namespace quillmot
