#pragma once

#include <QList>
#include <QString>

namespace quillmot {

class AudioDevices;

// An input the settings can offer for recording.
struct VoiceInputDevice {
    QString id; // the sound server's name for it: what the settings store as the microphone
    QString name;

    friend bool operator==(const VoiceInputDevice &, const VoiceInputDevice &) = default;
};

class VoiceInputDeviceService {
public:
    // Every input device, sorted by name as the user's language sorts (ignoring letter case;
    // equal names keep the server's order).
    static QList<VoiceInputDevice> availableInputDevices(AudioDevices &devices);
    static QList<VoiceInputDevice> availableInputDevices();
};

} // namespace quillmot
