#pragma once

#include "platform/HotKeyCenter.h"
#include "triggers/HotKeyError.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillmot {

// One press shortcut ready for the hot-key service: a key table code and a Carbon modifier value.
struct HotKeyRegistration {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    // The press keeps the keyboard for a window on its way (HotKeyCenter::takeKeyboardHold).
    bool holdsKeyboard = false;

    friend bool operator==(const HotKeyRegistration &, const HotKeyRegistration &) = default;
};

// Carbon modifier masks, kept as the identifiers of shortcut modifiers above the platform layer.
namespace CarbonModifier {
    inline constexpr quint32 command = 0x100;
    inline constexpr quint32 shift = 0x200;
    inline constexpr quint32 option = 0x800;
    inline constexpr quint32 control = 0x1000;
} // namespace CarbonModifier

// Registers the press-style global shortcuts and reports each pressed and released event to one
// callback, with the shortcut's 1-based position in the last registered list as its id. The owner
// builds a new manager for every registration pass and drops the old one first: destroying a
// manager releases its shortcuts.
class HotKeyManager {
public:
    using Callback = std::function<void(quint32 id, HotKeyEventKind kind)>;

    explicit HotKeyManager(HotKeyCenter &center);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager &) = delete;
    HotKeyManager &operator=(const HotKeyManager &) = delete;

    // Replaces the callback and every registered shortcut. Throws HotKeyError: handlerInstallFailed
    // when no key events can be received, registrationFailed at the first shortcut refused (those
    // registered before it in this call stay until the next call or destruction).
    void registerHotKeys(const std::vector<HotKeyRegistration> &registrations, Callback onEvent);

    int registeredCount() const { return int(m_hotKeyRefs.size()); }
    // What the last refused shortcut was, for the log and the user ("Super+Shift+H"); empty
    // when the last call succeeded.
    const QString &lastFailedShortcut() const { return m_lastFailedShortcut; }

    // "Super+Shift+H": the Linux names of the modifiers in command, shift, option, control order,
    // then the key's name upper-cased.
    static QString describe(const HotKeyRegistration &registration);

private:
    void deliver(quint32 id, HotKeyEventKind kind);

    HotKeyCenter &m_center;
    std::vector<std::unique_ptr<HotKeyCenter::Registration>> m_hotKeyRefs;
    bool m_handlerInstalled = false;
    Callback m_callback;
    QString m_lastFailedShortcut;
    // Events of registrations still queued after this manager is gone find it expired.
    std::shared_ptr<HotKeyManager *> m_self;
};

} // namespace quillmot
