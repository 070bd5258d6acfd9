/*
 * Reduces the sound server's inputs to the id and name pairs that the settings offer, in name
 * order.
 */
#include "voice/VoiceInputDeviceService.h"

#include "model/LocalizedCompare.h"
#include "platform/AudioDevices.h"
#include "voice/VoiceAudioServices.h"

#include <algorithm>

namespace quillmot {

QList<VoiceInputDevice> VoiceInputDeviceService::availableInputDevices(AudioDevices &devices)
{
    QList<VoiceInputDevice> result;
    for (const AudioInputDevice &device : devices.inputDevices())
        result.append({ device.uniqueID, device.name });
    const LocalizedCaseInsensitiveCompare compare;
    std::stable_sort(result.begin(), result.end(),
        [&](const VoiceInputDevice &a, const VoiceInputDevice &b) { return compare(a.name, b.name) < 0; });
    return result;
}

QList<VoiceInputDevice> VoiceInputDeviceService::availableInputDevices()
{
    // May be the first use of the shared services, in which case system() creates them here; the
    // pointer is dereferenced without a check.
    return availableInputDevices(*VoiceAudioServices::system().devices);
}

} // namespace quillmot
