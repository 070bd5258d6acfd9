#pragma once

#include "platform/AudioDevices.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One debug-log line that describes the whole audio-input situation at a moment (access, the
// toolkit's and the sound server's default input, the chosen microphone, every input), and the
// small lookups a recording needs. Reads devices, never changes them.
class VoiceAudioDiagnostics {
public:
    static void logSnapshot(
        AudioDevices &devices, const QString &context, const std::optional<QString> &selectedMicrophoneID);
    // "Voice audio diagnostics [<context>]: permission=…, qtDefault=…, pulseDefault=…,
    // selected=…, devices=[…]".
    static QString snapshotLine(
        AudioDevices &devices, const QString &context, const std::optional<QString> &selectedMicrophoneID);

    // The sound server's default input, when it is an input device.
    static std::optional<AudioInputDevice> defaultInputDevice(AudioDevices &devices);
    // The first input device with exactly this unique id.
    static std::optional<AudioInputDevice> inputDevice(AudioDevices &devices, const QString &uniqueID);
    // "id=<n> name=<name> uid=<uid> transport=<t> inputChannels=<n> nominalRate=<Hz>".
    static QString describeDevice(const AudioInputDevice &device);
};

} // namespace quillmot
