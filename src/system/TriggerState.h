#pragma once

// The controller's state for shortcuts: registrations, the hold monitor, debounce times.

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "model/WindowHotkeyTarget.h"
#include "platform/SoundPlayer.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace quillmot {

class GlobalKeyMonitor;
class HotKeyManager;

// What a registered hot-key id stands for: a helper, or a window action.
struct RegisteredHotKey {
    std::variant<QUuid, WindowHotkeyTarget> target;
    friend bool operator==(const RegisteredHotKey &, const RegisteredHotKey &) = default;
};

struct TriggerState {
    std::unique_ptr<GlobalKeyMonitor> holdShortcutMonitor;
    std::unique_ptr<HotKeyManager> hotKeyManager;
    QHash<quint32, RegisteredHotKey> registeredHotKeyByRegistrationID;
    // The hold delay's own timer. The tray icon's countdown ring only shows it: hiding or replacing
    // a status stops the ring, never this.
    Clock::TimerId holdCountdownTimer = 0;
    std::optional<QUuid> activeHoldHelperID;
    bool shouldStopHeldVoiceRecordingOnRelease = false;
    bool ignoreNextHoldReleaseAfterToggle = false;
    bool needsHoldShortcutMonitorReconfigure = false;
    quint64 holdShortcutPressSequence = 0;
    std::optional<QDateTime> holdDelayCompletionTimestamp;
    bool didShowHoldAccessibilityWarning = false;
    TaskSlot holdAccessibilityPollingTask;
    // When each helper's shortcut was last accepted, on the clock's monotonic milliseconds.
    QHash<QUuid, qint64> lastHelperHotkeyTriggerAt;
    static constexpr double helperHotkeyDebounceInterval = 0.9;
    // A press that stops a helper's own toggle recording must come this long after its start.
    static constexpr double toggleStopMinimumRecordingSeconds = 0.45;
    // How often a missing trust is looked at again while hold helpers wait for it.
    static constexpr int holdAccessibilityPollIntervalMs = 700;

    // The sound channels, made on first use: completion sounds, and the alert beep.
    std::unique_ptr<SoundPlayer> completionSoundOutput;
    std::unique_ptr<SoundPlayer> alertSoundOutput;
};

} // namespace quillmot
