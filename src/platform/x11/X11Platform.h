#pragma once

// The real platform layer on an X11 desktop. Each factory works without a display too: its
// object then answers "unavailable" (no hot keys, no key events, no window in front).

#include <memory>

namespace quillmot {

class AccessibilityClient;
class HotKeyCenter;
class KeyboardSynthesizer;
class KeyEventMonitor;
class Pasteboard;
class ScreenCapture;
class Workspace;

namespace x11 {

std::unique_ptr<HotKeyCenter> createHotKeyCenter();
std::unique_ptr<KeyEventMonitor> createKeyEventMonitor();
std::unique_ptr<KeyboardSynthesizer> createKeyboardSynthesizer();
std::unique_ptr<Workspace> createWorkspace();
std::unique_ptr<Pasteboard> createPasteboard();
std::unique_ptr<AccessibilityClient> createAccessibilityClient();
std::unique_ptr<ScreenCapture> createScreenCapture();

// True when this session has an X11 display with the XTest and XInput 2.2 extensions.
bool hasKeyboardAccess();

} // namespace x11
} // namespace quillmot
