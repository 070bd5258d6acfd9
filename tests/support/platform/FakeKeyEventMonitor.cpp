/*
 * Keeps installed handlers in four maps, global and local for keys and for mouse presses, and
 * calls them when a test sends an event by hand. The maps draw ids from one counter, so an id
 * names at most one handler across them. Each send walks a copy of its map in ascending id order,
 * which is the order of installation.
 */
#include "support/platform/FakeKeyEventMonitor.h"

namespace quillmot::test {

KeyEventMonitor::MonitorId FakeKeyEventMonitor::addGlobalMonitor(GlobalHandler handler)
{
    m_global.emplace(++m_nextId, std::move(handler));
    return m_nextId;
}

KeyEventMonitor::MonitorId FakeKeyEventMonitor::addLocalMonitor(LocalHandler handler)
{
    m_local.emplace(++m_nextId, std::move(handler));
    return m_nextId;
}

KeyEventMonitor::MonitorId FakeKeyEventMonitor::addGlobalMouseDownMonitor(MouseDownHandler handler)
{
    m_globalMouse.emplace(++m_nextId, std::move(handler));
    return m_nextId;
}

KeyEventMonitor::MonitorId FakeKeyEventMonitor::addLocalMouseDownMonitor(MouseDownHandler handler)
{
    m_localMouse.emplace(++m_nextId, std::move(handler));
    return m_nextId;
}

void FakeKeyEventMonitor::removeMonitor(MonitorId id)
{
    // The id does not say which map it is in; erasing an absent key does nothing, so all four are
    // tried.
    m_global.erase(id);
    m_local.erase(id);
    m_globalMouse.erase(id);
    m_localMouse.erase(id);
}

void FakeKeyEventMonitor::sendGlobalMouseDown(const QPoint &position)
{
    const auto handlers = m_globalMouse;
    for (const auto &[id, handler] : handlers)
        handler(position);
}

void FakeKeyEventMonitor::sendLocalMouseDown(const QPoint &position)
{
    const auto handlers = m_localMouse;
    for (const auto &[id, handler] : handlers)
        handler(position);
}

void FakeKeyEventMonitor::sendGlobal(const KeyEvent &event)
{
    // Set before the handlers run, so one that calls currentModifierFlags() sees this event's
    // modifiers.
    modifierFlags = event.modifiers;
    const auto handlers = m_global; // a handler may remove monitors
    for (const auto &[id, handler] : handlers)
        handler(event);
}

bool FakeKeyEventMonitor::sendLocal(const KeyEvent &event)
{
    modifierFlags = event.modifiers;
    bool swallowed = false;
    const auto handlers = m_local;
    // The call stands left of ||, so a later monitor still gets an event that an earlier one
    // swallowed.
    for (const auto &[id, handler] : handlers)
        swallowed = handler(event) || swallowed;
    return swallowed;
}

} // namespace quillmot::test
