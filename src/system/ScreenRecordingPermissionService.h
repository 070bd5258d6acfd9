#pragma once

namespace quillmot {

// Whether this process may read the screens. An X11 session has no such permission: any client
// of the display may read it, so access is granted whenever there is a screen to read, and there
// is no settings page to send the user to.
class ScreenRecordingPermissionService {
public:
    // True when a screen exists; asks nothing.
    static bool preflightScreenCaptureAccess();
    // The same answer: there is nothing to request.
    static bool requestScreenCaptureAccess();
    // No settings page exists for it; says so in the debug log.
    static void openSettings();
};

} // namespace quillmot
