// The keyboard watched through XInput 2 raw events, which arrive whichever window has the
// focus and even while another client holds a grab.
// Qt before Xlib, whose macros clash with Qt's names.
#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include "platform/KeyEventMonitor.h"
#include "platform/x11/LocalKeyFilter.h"
#include "platform/x11/X11Platform.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyTable.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <map>

namespace quillmot::x11 {
namespace {

// Delivers key events and mouse presses to registered handlers along two paths. Global handlers
// are fed from raw XInput 2 events that arrive through a listener on the shared X connection;
// local handlers are fed by filter objects that exist only while such handlers are registered.
// Adding the first global handler of a kind retains that kind of raw event, and removing the last
// releases it. Both key paths turn a keycode into a keysym and then into the virtual key code and
// modifier flags of a KeyEvent, and only local key handlers can swallow one.
class X11KeyEventMonitor final : public KeyEventMonitor {
public:
    X11KeyEventMonitor()
        : m_x(X11Connection::shared())
    {
    }

    // The global maps are emptied first because the two update calls decide from them whether raw
    // events are still wanted. The listener has to go too: its callback captures this, while the
    // shared connection may live on after this object.
    ~X11KeyEventMonitor() override
    {
        m_global.clear();
        m_globalMouse.clear();
        updateSelection();
        updateButtonSelection();
        if (m_listener && m_x)
            m_x->removeListener(m_listener);
    }

    MonitorId addGlobalMonitor(GlobalHandler handler) override
    {
        if (!m_x || !m_x->isAlive() || m_x->xiOpcode() < 0) {
            DebugLogger::log(QStringLiteral("Key monitor unavailable: no X11 display with XInput 2.2"));
            return 0;
        }
        // Ids start at 1, so the 0 returned above can only mean failure. One counter serves all
        // four handler maps, which is why removeMonitor can try an id on each of them.
        m_global.emplace(++m_nextId, std::move(handler));
        updateSelection();
        return m_nextId;
    }

    // Needs no XInput check, as local events come from the filter and not from the raw stream. One
    // filter serves all local key handlers.
    MonitorId addLocalMonitor(LocalHandler handler) override
    {
        m_local.emplace(++m_nextId, std::move(handler));
        if (!m_filter) {
            m_filter = std::make_unique<LocalKeyFilter>(
                [this](unsigned int keycode, bool press, bool repeat, unsigned int state) {
                    return onLocal(keycode, press, repeat, state);
                });
        }
        return m_nextId;
    }

    MonitorId addGlobalMouseDownMonitor(MouseDownHandler handler) override
    {
        if (!m_x || !m_x->isAlive() || m_x->xiOpcode() < 0) {
            DebugLogger::log(QStringLiteral("Click monitor unavailable: no X11 display with XInput 2.2"));
            return 0;
        }
        m_globalMouse.emplace(++m_nextId, std::move(handler));
        updateButtonSelection();
        return m_nextId;
    }

    MonitorId addLocalMouseDownMonitor(MouseDownHandler handler) override
    {
        m_localMouse.emplace(++m_nextId, std::move(handler));
        if (!m_mouseFilter) {
            m_mouseFilter = std::make_unique<LocalMouseDownFilter>([this](const QPoint &position) {
                const auto handlers = m_localMouse;
                for (const auto &[id, handler] : handlers)
                    handler(position);
            });
        }
        return m_nextId;
    }

    void removeMonitor(MonitorId id) override
    {
        if (m_global.erase(id))
            updateSelection();
        // The filter goes with its last handler; the next addLocalMonitor builds a new one.
        if (m_local.erase(id) && m_local.empty())
            m_filter.reset();
        if (m_globalMouse.erase(id))
            updateButtonSelection();
        if (m_localMouse.erase(id) && m_localMouse.empty())
            m_mouseFilter.reset();
    }

    ModifierFlags currentModifierFlags() const override { return m_x ? m_x->modifiersDown() : ModifierFlags(); }

private:
    // Acts only when the global key map changes between empty and not empty. A second handler
    // finds wanted equal to m_selected and returns, so retain and release calls stay paired.
    void updateSelection()
    {
        if (!m_x || !m_x->isAlive() || m_x->xiOpcode() < 0)
            return;
        const bool wanted = !m_global.empty();
        if (wanted == m_selected)
            return;
        if (wanted) {
            // Modifier changes go untracked while no global key handler exists, so entries left
            // from an earlier spell may be stale and are rebuilt here.
            syncDownModifiers();
            ensureListener();
            if (!m_x->retainRawKeyEvents())
                DebugLogger::log(QStringLiteral("Key monitor: raw key events unavailable"));
        } else {
            m_x->releaseRawKeyEvents();
        }
        m_selected = wanted;
    }

    // Same scheme as updateSelection but with its own flag, so key and button events are retained
    // and released independently.
    void updateButtonSelection()
    {
        if (!m_x || !m_x->isAlive() || m_x->xiOpcode() < 0)
            return;
        const bool wanted = !m_globalMouse.empty();
        if (wanted == m_buttonsSelected)
            return;
        if (wanted) {
            ensureListener();
            if (!m_x->retainRawButtonEvents())
                DebugLogger::log(QStringLiteral("Click monitor: raw button events unavailable"));
        } else {
            m_x->releaseRawButtonEvents();
        }
        m_buttonsSelected = wanted;
    }

    // Keys and buttons share one listener. Once added it stays until destruction, even when no
    // global handler is left, and onXEvent then drops what arrives.
    void ensureListener()
    {
        if (!m_listener)
            m_listener = m_x->addListener([this](XEvent &event) { onXEvent(event); });
    }

    // A raw press reaches us wherever the click lands; one on our own windows is the local
    // monitors' to report.
    void onRawButtonPress(int button)
    {
        if (button >= 4 && button <= 7) // the scroll wheels
            return;
        const QPoint position = QCursor::pos();
        if (QWindow *window = QGuiApplication::topLevelAt(position); window && window->isVisible())
            return;
        // Iterating over a copy keeps the loop valid if a handler adds or removes monitors. A
        // handler removed during the loop is still called for this press.
        const auto handlers = m_globalMouse;
        for (const auto &[id, handler] : handlers)
            handler(position);
    }

    // The modifier keys down right now, so flags are right from the first event on.
    void syncDownModifiers()
    {
        m_downModifiers.clear();
        char keys[32] = {};
        XQueryKeymap(m_x->display(), keys);
        // The key map is 256 bits in 32 bytes, and X keycodes begin at 8. Keycode 50, for example,
        // is byte 6 (50 / 8), bit 2 (50 % 8), tested with mask 4.
        for (unsigned int keycode = 8; keycode < 256; ++keycode) {
            if (keys[keycode / 8] & (1 << (keycode % 8))) {
                if (const auto flag = modifierForKeysym(m_x->keysymOf(keycode)))
                    m_downModifiers[keycode] = *flag;
            }
        }
    }

    ModifierFlags flags() const
    {
        ModifierFlags result;
        for (const auto &[keycode, flag] : m_downModifiers)
            result |= flag;
        return result;
    }

    // Not a pure conversion: a modifier key also updates m_downModifiers, so each raw key event
    // should pass through here once, in order of arrival.
    KeyEvent toKeyEvent(unsigned int keycode, bool press, bool repeat)
    {
        const unsigned long keysym = m_x ? m_x->keysymOf(keycode) : 0;
        KeyEvent event;
        event.keyCode = virtualKeyForKeysym(keysym).value_or(KeyEvent::unknownKeyCode);
        event.isRepeat = repeat;
        if (const auto flag = modifierForKeysym(keysym)) {
            if (press)
                m_downModifiers[keycode] = *flag;
            else
                m_downModifiers.erase(keycode);
            event.type = KeyEvent::Type::flagsChanged;
        } else {
            event.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        }
        // Read after the map update, so a modifier's press includes its own flag and its release
        // leaves it out, unless another key with the same flag is still down.
        event.modifiers = flags();
        return event;
    }

    void onXEvent(XEvent &event)
    {
        // The type is checked first because xcookie is valid only for generic events. Its data is
        // null until the cookie's payload has been fetched, and the opcode tells XInput events
        // from those of other extensions.
        if (event.type != GenericEvent || event.xcookie.extension != m_x->xiOpcode() || !event.xcookie.data)
            return;
        const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
        if (event.xcookie.evtype == XI_RawButtonPress) {
            if (!m_globalMouse.empty())
                onRawButtonPress(raw->detail);
            return;
        }
        if (event.xcookie.evtype != XI_RawKeyPress && event.xcookie.evtype != XI_RawKeyRelease)
            return;
        // The listener may be running for mouse handlers alone.
        if (m_global.empty())
            return;
        const bool press = event.xcookie.evtype == XI_RawKeyPress;
        const KeyEvent keyEvent = toKeyEvent(unsigned(raw->detail), press, press && (raw->flags & XIKeyRepeat));
        const auto handlers = m_global;
        for (const auto &[id, handler] : handlers)
            handler(keyEvent);
    }

    // The modifiers an X event's state mask carries, by the server's modifier mapping.
    ModifierFlags flagsOfState(unsigned int state) const
    {
        // A mask of 0 means no modifier bit was found for that key, and the customary Mod1 or Mod4
        // is used instead. With Super on Mod4 (0x40), a state of 0x41 gives shift and command.
        const unsigned int superMask = m_x->modifierMaskOf(XK_Super_L);
        const unsigned int altMask = m_x->modifierMaskOf(XK_Alt_L);
        ModifierFlags result;
        if (state & ShiftMask)
            result |= ModifierFlag::shift;
        if (state & ControlMask)
            result |= ModifierFlag::control;
        if (state & (altMask ? altMask : Mod1Mask))
            result |= ModifierFlag::option;
        if (state & (superMask ? superMask : Mod4Mask))
            result |= ModifierFlag::command;
        return result;
    }

    bool onLocal(unsigned int keycode, bool press, bool repeat, unsigned int state)
    {
        // Without a connection the keysym is 0, which matches no key, so the event carries
        // unknownKeyCode.
        const unsigned long keysym = m_x ? m_x->keysymOf(keycode) : 0;
        KeyEvent event;
        event.keyCode = virtualKeyForKeysym(keysym).value_or(KeyEvent::unknownKeyCode);
        event.isRepeat = repeat;
        const bool isModifierKey = modifierForKeysym(keysym).has_value();
        event.type
            = isModifierKey ? KeyEvent::Type::flagsChanged : (press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp);
        // A key's own event says which modifiers were down with it. The raw stream runs on a
        // connection of its own, so its tracked state may not have seen a synthetic Super+Shift
        // yet, and the keyboard asked now may have let them go already. A modifier key's own
        // state leaves itself out, so those keep the tracked state.
        if (!isModifierKey && m_x && m_x->isAlive())
            event.modifiers = flagsOfState(state);
        else
            event.modifiers = m_selected ? flags() : currentModifierFlags();
        bool swallowed = false;
        const auto handlers = m_local;
        // The handler call stands left of the ||, so every handler sees the event even after an
        // earlier one has swallowed it.
        for (const auto &[id, handler] : handlers)
            swallowed = handler(event) || swallowed;
        return swallowed;
    }

    std::shared_ptr<X11Connection> m_x;
    int m_listener = 0;
    bool m_selected = false;
    bool m_buttonsSelected = false;
    MonitorId m_nextId = 0;
    std::map<MonitorId, GlobalHandler> m_global;
    std::map<MonitorId, LocalHandler> m_local;
    std::map<MonitorId, MouseDownHandler> m_globalMouse;
    std::map<MonitorId, MouseDownHandler> m_localMouse;
    // Keyed by keycode rather than by flag, so with both Shift keys down, releasing one leaves the
    // other's entry and shift stays set.
    std::map<unsigned int, ModifierFlag> m_downModifiers;
    // The filters are declared after the handler maps and so are destroyed before them, since
    // their callbacks read those maps.
    std::unique_ptr<LocalKeyFilter> m_filter;
    std::unique_ptr<LocalMouseDownFilter> m_mouseFilter;
};

} // namespace

// Returns a monitor even without an X display; adding a global handler then yields 0.
std::unique_ptr<KeyEventMonitor> createKeyEventMonitor()
{
    return std::make_unique<X11KeyEventMonitor>();
}

} // namespace quillmot::x11
