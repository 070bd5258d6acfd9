#pragma once

// The controller's state for shortcuts: registrations, the hold monitor, debounce times.

#include "core/CancellableTask.h"
#include "model/WindowHotkeyTarget.h"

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
    TaskSlot holdVoiceStartDelayTask;
    std::optional<QUuid> activeHoldHelperID;
    bool shouldStopHeldVoiceRecordingOnRelease = false;
    bool ignoreNextHoldReleaseAfterToggle = false;
    bool needsHoldShortcutMonitorReconfigure = false;
    quint64 holdShortcutPressSequence = 0;
    std::optional<QDateTime> holdDelayCompletionTimestamp;
    bool didShowHoldAccessibilityWarning = false;
    TaskSlot holdAccessibilityPollingTask;
    QHash<QUuid, QDateTime> lastHelperHotkeyTriggerAt;
    static constexpr double helperHotkeyDebounceInterval = 0.9;
};

} // namespace quillmot
