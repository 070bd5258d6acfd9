/*
 * Answers the wizard's permission questions by passing each one to the platform client or service
 * behind it. No answer is cached here, so every call asks again.
 */
#include "windows/Onboarding/SystemOnboardingPermissions.h"

#include "platform/AccessibilityClient.h"
#include "platform/AudioDevices.h"
#include "system/LaunchAtLoginService.h"
#include "voice/MicrophonePermissionService.h"

namespace quillmot {

// Only a reference is kept, so the client must outlive this object.
SessionAccessibilityPermission::SessionAccessibilityPermission(AccessibilityClient &client)
    : m_client(client)
{
}

bool SessionAccessibilityPermission::isTrusted()
{
    return m_client.isProcessTrusted();
}

bool SessionAccessibilityPermission::isSupportOn()
{
    return m_client.isAccessibilitySupportOn();
}

bool SessionAccessibilityPermission::turnOnSupport()
{
    return m_client.requestAccessibility();
}

SoundServerMicrophonePermission::SoundServerMicrophonePermission(std::shared_ptr<AudioDevices> devices)
    : m_devices(std::move(devices))
{
}

bool SoundServerMicrophonePermission::isAuthorized()
{
    // Any status other than authorized, undecided or refused alike, reads as false.
    return MicrophonePermissionService::authorizationStatus(*m_devices) == MicrophoneAuthorizationStatus::authorized;
}

QCoro::Task<bool> SoundServerMicrophonePermission::requestIfNeeded()
{
    // Nothing is awaited, so the request runs to its end before the caller gets the task.
    co_return MicrophonePermissionService::requestIfNeeded(*m_devices);
}

bool AutostartLoginItemPermission::isEnabled()
{
    return LaunchAtLoginService::isEnabled();
}

void AutostartLoginItemPermission::enable()
{
    // Reports no outcome; isEnabled has to be asked again.
    LaunchAtLoginService::setEnabled(true);
}

} // namespace quillmot
