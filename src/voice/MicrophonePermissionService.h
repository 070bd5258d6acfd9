#pragma once

#include <QString>

namespace quillmot {

class AudioDevices;

// The answer to "may this application record?".
enum class MicrophoneAuthorizationStatus { notDetermined, restricted, denied, authorized };

QString toString(MicrophoneAuthorizationStatus status);

// There is no microphone permission on a PulseAudio desktop: any application may record. The
// question that remains is whether there is anything to record from, so access counts as
// authorised exactly when an input device exists, and as denied otherwise.
class MicrophonePermissionService {
public:
    static MicrophoneAuthorizationStatus authorizationStatus(AudioDevices &devices);
    static MicrophoneAuthorizationStatus authorizationStatus();
    // Nobody is asked: true when authorised, false otherwise. Returns at once.
    static bool requestIfNeeded(AudioDevices &devices);
    static bool requestIfNeeded();
    // There is no privacy pane to open; says so in the debug log.
    static void openSettings();
};

} // namespace quillmot
