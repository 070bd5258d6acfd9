/*
 * Answers whether recording is possible by looking for an input device, so only authorized and
 * denied are ever returned here. The overloads without an argument pass the system's devices to
 * the ones that decide, and nothing is remembered between calls.
 */
#include "voice/MicrophonePermissionService.h"

#include "core/DebugLogger.h"
#include "platform/AudioDevices.h"
#include "voice/VoiceAudioServices.h"

namespace quillmot {

using namespace Qt::StringLiterals;

QString toString(MicrophoneAuthorizationStatus status)
{
    switch (status) {
    case MicrophoneAuthorizationStatus::notDetermined:
        return u"notDetermined"_s;
    case MicrophoneAuthorizationStatus::restricted:
        return u"restricted"_s;
    case MicrophoneAuthorizationStatus::denied:
        return u"denied"_s;
    case MicrophoneAuthorizationStatus::authorized:
        return u"authorized"_s;
    }
    // Reached only by a value outside the four enumerators. With no default case, a compiler can
    // warn when an enumerator is added without its text.
    return u"unknown"_s;
}

MicrophoneAuthorizationStatus MicrophonePermissionService::authorizationStatus(AudioDevices &devices)
{
    return devices.inputDevices().isEmpty() ? MicrophoneAuthorizationStatus::denied
                                            : MicrophoneAuthorizationStatus::authorized;
}

MicrophoneAuthorizationStatus MicrophonePermissionService::authorizationStatus()
{
    // The system services must hold a device list, as the pointer is dereferenced unchecked.
    return authorizationStatus(*VoiceAudioServices::system().devices);
}

bool MicrophonePermissionService::requestIfNeeded(AudioDevices &devices)
{
    return authorizationStatus(devices) == MicrophoneAuthorizationStatus::authorized;
}

bool MicrophonePermissionService::requestIfNeeded()
{
    return requestIfNeeded(*VoiceAudioServices::system().devices);
}

void MicrophonePermissionService::openSettings()
{
    DebugLogger::log(u"Microphone settings: this desktop has no microphone permission to grant; "
                     "an input device is missing. Connect a microphone or choose one in the sound settings."_s);
}

} // namespace quillmot
