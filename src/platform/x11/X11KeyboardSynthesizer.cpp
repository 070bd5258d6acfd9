// Synthetic key strokes through XTest, as if typed on the keyboard.
#include "platform/KeyboardSynthesizer.h"
#include "platform/x11/X11Platform.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyTable.h"
#include "platform/x11/X11KeyboardHoldKeeper.h"
#include "platform/x11/X11OwnWindows.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace quillmot::x11 {
namespace {

class X11KeyboardSynthesizer final : public KeyboardSynthesizer {
public:
    X11KeyboardSynthesizer()
        : m_x(X11Connection::shared())
    {
    }

    ModifierFlags physicalModifiers() const override { return m_x ? m_x->modifiersDown() : ModifierFlags(); }
    bool nonModifierKeyDown() const override { return m_x && m_x->nonModifierKeyDown(); }
    bool keyboardHeld() const override { return X11KeyboardHoldKeeper::anyHoldOn(); }

    std::optional<quint64> ownWindowWithKeyboard() const override
    {
        if (!m_x)
            return std::nullopt;
        const unsigned long focus = keyboardFocus(*m_x);
        if (!isOwnWindow(*m_x, focus))
            return std::nullopt;
        return focus;
    }

    bool postKeyStroke(quint16 keyCode, ModifierFlags modifiers) override
    {
        if (!m_x || !m_x->isAlive() || !m_x->hasXTest()) {
            DebugLogger::log(QStringLiteral("Synthetic key stroke impossible: no X11 display with XTest"));
            return false;
        }
        const auto keysym = keysymForVirtualKey(keyCode);
        const KeyCode key = keysym ? keycodeInActiveLayout(*keysym) : 0;
        if (!key) {
            DebugLogger::log(QStringLiteral("Synthetic key stroke impossible: no key for key code %1").arg(keyCode));
            return false;
        }
        QList<KeyCode> held;
        const std::pair<ModifierFlag, KeySym> order[]
            = { { ModifierFlag::control, XK_Control_L }, { ModifierFlag::shift, XK_Shift_L },
                  { ModifierFlag::option, XK_Alt_L }, { ModifierFlag::command, XK_Super_L } };
        for (const auto &[flag, sym] : order) {
            if (!modifiers.testFlag(flag))
                continue;
            const KeyCode code = XKeysymToKeycode(m_x->display(), sym);
            if (!code)
                return false;
            held << code;
        }
        Display *display = m_x->display();
        // The modifiers the user still holds would ride along (Ctrl+C arriving as
        // Ctrl+Shift+Super+C copies nothing): let them go first. They are not pressed again;
        // the user's own release of them then finds them up already.
        const QList<KeyCode> released = heldModifierKeys();
        for (KeyCode code : released)
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (!released.isEmpty()) {
            QStringList codes;
            for (KeyCode code : released)
                codes << QString::number(code);
            DebugLogger::log(QStringLiteral("Synthetic key stroke: released held modifier keys keycodes=%1")
                                 .arg(codes.join(QLatin1Char(','))));
        }
        for (KeyCode code : held)
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        // Wait until the server has taken the stroke, so time measured afterwards is the target's.
        XSync(display, False);
        return true;
    }

private:
    // The keys that are down now and act as a modifier (Shift, Ctrl, Alt, Super, AltGr …); the
    // lock keys are left alone.
    QList<KeyCode> heldModifierKeys()
    {
        Display *display = m_x->display();
        char keys[32] = {};
        XQueryKeymap(display, keys);
        ModifierKeymapPtr map(XGetModifierMapping(display));
        if (!map)
            return {};
        const unsigned int numLock = m_x->modifierMaskOf(XK_Num_Lock);
        QList<KeyCode> result;
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex || (numLock && (1u << modifier) == numLock))
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code && (keys[code / 8] & (1 << (code % 8))) && !result.contains(code))
                    result << code;
            }
        }
        return result;
    }

    // The key that gives `keysym` in the layout group the user has active, so that Ctrl+C is C
    // on an AZERTY or Dvorak keyboard too; any key with it when the active group has none.
    KeyCode keycodeInActiveLayout(KeySym keysym)
    {
        Display *display = m_x->display();
        XkbStateRec state;
        int group = 0;
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
            group = state.group;
        int minKeycode = 8, maxKeycode = 255;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        for (int code = minKeycode; code <= maxKeycode; ++code) {
            if (XkbKeycodeToKeysym(display, KeyCode(code), group, 0) == keysym)
                return KeyCode(code);
        }
        return XKeysymToKeycode(display, keysym);
    }

    std::shared_ptr<X11Connection> m_x;
};

} // namespace

std::unique_ptr<KeyboardSynthesizer> createKeyboardSynthesizer()
{
    return std::make_unique<X11KeyboardSynthesizer>();
}

bool hasKeyboardAccess()
{
    const auto connection = X11Connection::shared();
    return connection && connection->isAlive() && connection->hasXTest() && connection->xiOpcode() >= 0;
}

} // namespace quillmot::x11
