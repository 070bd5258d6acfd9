#pragma once

#include "windows/Onboarding/OnboardingPermissions.h"

#include <memory>

namespace quillmot {

class AccessibilityClient;
class AudioDevices;

// The wizard's questions as this desktop answers them.

// Trusted: the session lets this process watch and synthesize keys. The switch sets the
// accessibility bus's "IsEnabled" over D-Bus.
class SessionAccessibilityPermission final : public AccessibilityPermission {
public:
    explicit SessionAccessibilityPermission(AccessibilityClient &client);
    bool isTrusted() override;
    bool isSupportOn() override;
    bool turnOnSupport() override;

private:
    AccessibilityClient &m_client;
};

// Authorised while the sound server offers an input.
class SoundServerMicrophonePermission final : public MicrophonePermission {
public:
    explicit SoundServerMicrophonePermission(std::shared_ptr<AudioDevices> devices);
    bool isAuthorized() override;
    QCoro::Task<bool> requestIfNeeded() override;

private:
    std::shared_ptr<AudioDevices> m_devices;
};

// The XDG autostart entry.
class AutostartLoginItemPermission final : public LoginItemPermission {
public:
    bool isEnabled() override;
    void enable() override;
};

} // namespace quillmot
