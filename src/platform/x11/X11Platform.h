#pragma once

// The real platform layer on an X11 desktop. Each factory works without a display too: its
// object then answers "unavailable" (no hot keys, no key events, no window in front).

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

class QObject;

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

// True when a compositing manager owns the default screen's `_NET_WM_CM_S<n>` selection: only
// then can a window with an alpha channel show what lies beneath it.
bool hasCompositingManager();
// Asks the window manager to show a floating panel, not mapped yet, on every virtual desktop and
// to leave it out of the taskbar and the pager. The window manager forgets both when the window
// is hidden, so this runs before every show.
void preparePanelWindow(unsigned long windowId);
// Asks the window manager to give one of our panels the keyboard as a launcher does, which it
// grants whatever input this process saw last; without a window manager the focus is set
// directly. Nothing happens to a window that is not mapped yet.
void activatePanelWindow(unsigned long windowId);
// Takes the keyboard of the whole desktop for this process and gives it to none of its windows:
// keys typed while a panel steps aside for a window not on screen yet go nowhere, rather than to
// the application behind. A keyboard grab a window of ours takes later replaces the hold. False
// (logged) when the server refuses it (another program holds the keyboard) or there is no display.
bool holdKeyboard();
// Lets go of the keyboard this process holds: the hold, or the window's grab that replaced it.
void releaseKeyboard();
// The window the window manager says has the keyboard (its _NET_ACTIVE_WINDOW); 0 when it says
// none or there is no display.
unsigned long activeWindow();
// True when an XEmbed system tray owns this screen's tray selection.
bool hasSystemTray();
// Calls `appeared` each time a system tray takes this screen's tray selection, until the returned
// object is destroyed; null without a display.
std::unique_ptr<QObject> watchSystemTray(std::function<void()> appeared);
// The colour the system tray asks its icons to draw in (its _NET_SYSTEM_TRAY_COLORS), when a tray
// runs and says.
std::optional<QColor> trayForegroundColor();

} // namespace x11
} // namespace quillmot
