#pragma once

#include <QCoroTask>

namespace quillmot {

// The three things the wizard asks of the desktop, each behind its own small interface so the
// model can be tested with answers on demand. Main thread only.

// "Trusted" is what hold shortcuts and paste need: an X11 session with XTest and XInput2. The
// desktop's accessibility support (AT-SPI) is separate: it lets more applications show their
// selection, and the wizard's button turns it on.
class AccessibilityPermission {
public:
    virtual ~AccessibilityPermission() = default;
    virtual bool isTrusted() = 0;
    // The desktop's accessibility support is on now.
    virtual bool isSupportOn() = 0;
    // Whether the support is on afterwards; the reason it is not goes to the debug log.
    virtual bool turnOnSupport() = 0;
};

// There is no microphone permission on a PulseAudio desktop: "authorised" means an input exists.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    virtual bool isAuthorized() = 0;
    // Whether recording is possible once the question is settled (nobody is asked on Linux).
    virtual QCoro::Task<bool> requestIfNeeded() = 0;
};

// Starting with the desktop session (the XDG autostart entry).
class LoginItemPermission {
public:
    virtual ~LoginItemPermission() = default;
    virtual bool isEnabled() = 0;
    // Throws quillmot::Error naming what failed.
    virtual void enable() = 0;
};

} // namespace quillmot
