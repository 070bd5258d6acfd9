#pragma once

#include "platform/KeyEventMonitor.h"

#include <map>

namespace quillmot::test {

// Key events sent by hand to whatever monitors are installed.
class FakeKeyEventMonitor final : public KeyEventMonitor {
public:
    MonitorId addGlobalMonitor(GlobalHandler handler) override;
    MonitorId addLocalMonitor(LocalHandler handler) override;
    MonitorId addGlobalMouseDownMonitor(MouseDownHandler handler) override;
    MonitorId addLocalMouseDownMonitor(MouseDownHandler handler) override;
    void removeMonitor(MonitorId id) override;
    ModifierFlags currentModifierFlags() const override { return modifierFlags; }

    // Delivers an event as one sent to another application.
    void sendGlobal(const KeyEvent &event);
    // Delivers an event as one sent to our own window; true when a monitor swallowed it.
    bool sendLocal(const KeyEvent &event);

    // A click in another application's window, or in one of ours.
    void sendGlobalMouseDown(const QPoint &position);
    void sendLocalMouseDown(const QPoint &position);

    int globalMonitorCount() const { return int(m_global.size()); }
    int localMonitorCount() const { return int(m_local.size()); }
    int mouseMonitorCount() const { return int(m_globalMouse.size() + m_localMouse.size()); }

    ModifierFlags modifierFlags;

private:
    MonitorId m_nextId = 0;
    std::map<MonitorId, GlobalHandler> m_global;
    std::map<MonitorId, LocalHandler> m_local;
    std::map<MonitorId, MouseDownHandler> m_globalMouse;
    std::map<MonitorId, MouseDownHandler> m_localMouse;
};

} // namespace quillmot::test
