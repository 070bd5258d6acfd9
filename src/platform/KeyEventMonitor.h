#pragma once

#include "platform/ModifierFlags.h"

#include <QPoint>
#include <QtGlobal>

#include <functional>

namespace quillmot {

// One key event, in the key table's virtual key codes.
struct KeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };
    static constexpr quint16 unknownKeyCode = 0xFFFF;

    Type type = Type::keyDown;
    quint16 keyCode = unknownKeyCode; // the key that went down or up
    ModifierFlags modifiers; // modifier keys physically down after this event
    bool isRepeat = false; // an auto-repeated key down
};

// Watches the keyboard: globally (every key, whichever window has the focus) and locally
// (events sent to this application's own windows, which a local handler may swallow). Mouse
// buttons going down are watched the same two ways, only observed (a click always reaches its
// target).
class KeyEventMonitor {
public:
    using MonitorId = quint64;
    using GlobalHandler = std::function<void(const KeyEvent &)>;
    // Returns true to swallow the event before this application's widgets see it.
    using LocalHandler = std::function<bool(const KeyEvent &)>;
    // A mouse button (any but the scroll wheel) went down with the pointer at this position.
    using MouseDownHandler = std::function<void(const QPoint &screenPosition)>;

    virtual ~KeyEventMonitor() = default;

    // Installs a monitor; 0 when none can be installed. Handlers run on the main thread.
    virtual MonitorId addGlobalMonitor(GlobalHandler handler) = 0;
    virtual MonitorId addLocalMonitor(LocalHandler handler) = 0;
    // Clicks outside this application's windows; 0 when they cannot be watched.
    virtual MonitorId addGlobalMouseDownMonitor(MouseDownHandler handler)
    {
        Q_UNUSED(handler)
        return 0;
    }
    // Clicks in this application's own windows; 0 when they cannot be watched.
    virtual MonitorId addLocalMouseDownMonitor(MouseDownHandler handler)
    {
        Q_UNUSED(handler)
        return 0;
    }
    // Unknown or zero ids are ignored.
    virtual void removeMonitor(MonitorId id) = 0;
    // Modifier keys physically down now (left and right keys alike).
    virtual ModifierFlags currentModifierFlags() const = 0;
};

} // namespace quillmot
