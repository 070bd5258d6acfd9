/*
 * Turns a list of key and modifier codes into registered global shortcuts and passes their events
 * to one callback. A registration call first makes sure the event source is installed, then drops
 * the old shortcuts and claims the new ones in list order, ending with an exception at the first
 * refusal. An event travels from the hot-key service through a per-shortcut lambda, which carries
 * the id, to the stored callback.
 */
#include "system/HotKeyManager.h"

#include "core/DebugLogger.h"
#include "triggers/KeyMapper.h"

#include <QStringList>

namespace quillmot {
namespace {

// What the user reads: the X server's error only when the X server refused the grab.
HotKeyError refusal(int status, const QString &shortcut)
{
    switch (status) {
    case HotKeyCenter::statusAlreadyRegistered:
        return HotKeyError::registrationFailed(
            status, shortcut, QStringLiteral("two of Quillmot's shortcuts use this combination"));
    case HotKeyCenter::statusNoSuchKey:
        return HotKeyError::registrationFailed(
            status, shortcut, QStringLiteral("no key of the current keyboard layout types it"));
    case HotKeyCenter::statusNoDisplay:
        return HotKeyError::registrationFailed(status, shortcut, QStringLiteral("there is no X display"));
    default:
        return HotKeyError::registrationFailed(status, shortcut);
    }
}

} // namespace

HotKeyManager::HotKeyManager(HotKeyCenter &center)
    : m_center(center)
    , m_self(std::make_shared<HotKeyManager *>(this))
{
}

HotKeyManager::~HotKeyManager()
{
    *m_self = nullptr;
    // Cleared after the shared pointer is nulled, so an event arriving while the shortcuts are
    // released finds no manager to deliver to.
    m_hotKeyRefs.clear();
}

void HotKeyManager::registerHotKeys(const std::vector<HotKeyRegistration> &registrations, Callback onEvent)
{
    m_callback = std::move(onEvent);
    m_lastFailedShortcut.clear();

    if (!m_handlerInstalled) {
        const int status = m_center.installEventSource();
        if (status != 0) {
            DebugLogger::log(QStringLiteral("Hot key event source unavailable: status=%1").arg(status));
            throw HotKeyError::handlerInstallFailed(status);
        }
        // Set only after success, so when the installation above threw, the next call tries it
        // again.
        m_handlerInstalled = true;
    }

    // The old shortcuts go first, so a combination that appears in both lists does not run into
    // its own earlier registration.
    m_hotKeyRefs.clear();

    quint32 id = 0;
    for (const HotKeyRegistration &registration : registrations) {
        ++id;
        int status = 0;
        std::weak_ptr<HotKeyManager *> weak = m_self;
        auto ref = m_center.registerHotKey(
            registration.keyCode, registration.modifiers, registration.holdsKeyboard,
            [weak, id](HotKeyEventKind kind) {
                if (auto self = weak.lock(); self && *self)
                    (*self)->deliver(id, kind);
            },
            status);
        // With three shortcuts and the second refused, the first stays registered, the third is
        // never tried and registeredCount() is 1.
        if (!ref) {
            m_lastFailedShortcut = describe(registration);
            DebugLogger::log(QStringLiteral("Hot key registration failed: shortcut=%1, id=%2, status=%3")
                                 .arg(m_lastFailedShortcut)
                                 .arg(id)
                                 .arg(status));
            throw refusal(status, m_lastFailedShortcut);
        }
        m_hotKeyRefs.push_back(std::move(ref));
    }
}

void HotKeyManager::deliver(quint32 id, HotKeyEventKind kind)
{
    if (m_callback)
        m_callback(id, kind);
}

QString HotKeyManager::describe(const HotKeyRegistration &registration)
{
    QStringList parts;
    // For the key H, modifiers 0x300 contain 0x100 and 0x200 and give "Super+Shift+H"; a code
    // without a name, say 999, ends in "key code 999".
    if (registration.modifiers & CarbonModifier::command)
        parts << QStringLiteral("Super");
    if (registration.modifiers & CarbonModifier::shift)
        parts << QStringLiteral("Shift");
    if (registration.modifiers & CarbonModifier::option)
        parts << QStringLiteral("Alt");
    if (registration.modifiers & CarbonModifier::control)
        parts << QStringLiteral("Ctrl");
    const auto name = KeyMapper::keyName(quint16(registration.keyCode));
    parts << (name ? name->toUpper() : QStringLiteral("key code %1").arg(registration.keyCode));
    return parts.join(QLatin1Char('+'));
}

} // namespace quillmot
