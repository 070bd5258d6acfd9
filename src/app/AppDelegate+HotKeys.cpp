// The press shortcuts: registering them, and the signatures that tell whether a changed
// configuration needs them registered again.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "triggers/KeyMapper.h"

#include <QTimer>

#include <algorithm>

namespace quillmot {
namespace {

// A helper's press shortcut: press mode, a key, and at least one modifier in either list.
bool hasPressShortcut(const Helper &helper)
{
    if (helper.hotkeyMode != Helper::HotkeyMode::press)
        return false;
    // The key may be absent or an empty string, and both count as no shortcut. The modifier test
    // rejects a helper only when both lists are empty, so a helper with modifiers in just one of
    // them still qualifies.
    const std::optional<QString> key = helper.effectiveKey();
    return key && !key->isEmpty() && !(helper.pressModifiers.isEmpty() && helper.modifiers.isEmpty());
}

std::optional<QString> storedHoldKey(const Helper &helper)
{
    // The hold key wins whenever it is set, even if it is set to an empty string; the plain key is
    // used only when there is no hold key at all.
    return helper.holdKey ? helper.holdKey : helper.key;
}

// Folds the list into one bit mask by OR, so neither order nor repeats matter: shift then command
// gives the same value as command, shift, shift. An empty list gives 0.
quint32 carbonModifiers(const QList<HotkeyModifier> &modifiers)
{
    quint32 value = 0;
    for (HotkeyModifier modifier : modifiers) {
        switch (modifier) {
        case HotkeyModifier::command:
            value |= CarbonModifier::command;
            break;
        case HotkeyModifier::shift:
            value |= CarbonModifier::shift;
            break;
        case HotkeyModifier::option:
            value |= CarbonModifier::option;
            break;
        case HotkeyModifier::control:
            value |= CarbonModifier::control;
            break;
        }
    }
    return value;
}

// Raw names sorted and joined with ",".
QString modifierNames(const QList<HotkeyModifier> &modifiers)
{
    QStringList names;
    for (HotkeyModifier modifier : modifiers)
        names << toString(modifier);
    // Sorting makes the text independent of the order in which the modifiers are stored, so
    // reordering them does not look like a change. Repeats are kept, unlike in the bit mask.
    std::sort(names.begin(), names.end());
    return names.join(QLatin1Char(','));
}

// Entries keyed by id text, stably sorted by it.
QStringList sortedByID(QList<std::pair<QString, QString>> keyed)
{
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    for (const auto &entry : keyed)
        result << entry.second;
    return result;
}

} // namespace

// Rebuilds the whole set of press shortcuts from the current helpers and window hotkeys. It first
// collects registrations, owners and descriptions as parallel lists, then hands the registrations
// to a new manager, and stores the id map and the manager only if that succeeded. The early
// returns leave no manager and an empty map.
void AppDelegate::registerHotkeys()
{
    // The old manager releases its shortcuts before anything new is taken.
    triggers.hotKeyManager.reset();
    triggers.registeredHotKeyByRegistrationID.clear();

    std::vector<HotKeyRegistration> registrations;
    QList<RegisteredHotKey> owners;
    QStringList descriptions;

    // Helpers go first and window targets second; this order decides the registration ids assigned
    // further down.
    for (const Helper &helper : std::as_const(shell.helpers)) {
        if (!hasPressShortcut(helper))
            continue;
        const QString key = *helper.effectiveKey();
        const QList<HotkeyModifier> &modifiers = helper.effectivePressModifiers();
        // A restricted combination costs only this helper its shortcut: the reason is logged and
        // the loop goes on.
        if (const auto reason = AppConfig::restrictedHotkeyReason(key, modifiers)) {
            DebugLogger::log(
                QStringLiteral("Skipped restricted hotkey for helper=") + helper.name + QStringLiteral(": ") + *reason);
            continue;
        }
        const std::optional<quint32> code = KeyMapper::keyCode(key);
        // Unlike a restricted combination, a key without a code ends the whole registration. The
        // old manager is already gone by then, so no press shortcut is active after this throw.
        if (!code)
            throw HotKeyError::unsupportedKey(key);
        // Registration and owner must be appended together, after every check that can skip the
        // helper, because they are matched by position later.
        registrations.push_back({ *code, carbonModifiers(modifiers) });
        owners << RegisteredHotKey { helper.id };
        descriptions << QStringLiteral("helper:") + helper.name + QLatin1Char('=')
                + hotkeyDebugDescription(key, modifiers);
    }

    for (WindowHotkeyTarget target : registrableWindowHotkeyTargets) {
        const std::optional<HotKeyRegistration> registration = makeWindowRegistration(target);
        if (!registration)
            continue;
        const WindowHotkey &hotkey = shell.config.windowHotkeys.get(target);
        registrations.push_back(*registration);
        owners << RegisteredHotKey { target };
        descriptions << QStringLiteral("window:") + toString(target) + QLatin1Char('=')
                + hotkeyDebugDescription(hotkey.key.value_or(QString()), hotkey.modifiers);
    }

    if (registrations.empty()) {
        DebugLogger::log(QStringLiteral("hotkey registration skipped: no configured press/window hotkeys"));
        return;
    }
    // Checked only after the empty case, so the log tells a configuration without shortcuts from a
    // desktop that cannot provide them.
    if (!m_services.hotKeyCenter) {
        DebugLogger::log(QStringLiteral("hotkey registration skipped: this desktop offers no global shortcuts"));
        return;
    }

    auto manager = std::make_unique<HotKeyManager>(*m_services.hotKeyCenter);
    // The callback holds a weak reference, so it does not prolong the controller's life; the
    // delayed handler runs only if the reference can still be locked.
    std::weak_ptr<char> alive = m_alive;
    // A refusal throws; the manager then goes with whatever it registered before.
    manager->registerHotKeys(registrations, [this, alive](quint32 id, HotKeyEventKind kind) {
        // The hold a press took is kept now, or it is let go when this returns; dropped unused on
        // the way (the controller gone, a stale event), it lets go then.
        std::shared_ptr<KeyboardHold> hold;
        if (kind == HotKeyEventKind::pressed && m_services.hotKeyCenter)
            hold = m_services.hotKeyCenter->takeKeyboardHold();
        // Events come from the X11 event source; state is touched on a later main-loop turn.
        QTimer::singleShot(0, this, [this, alive, id, kind, hold = std::move(hold)]() mutable {
            if (alive.lock())
                handleRegisteredHotKeyEvent(id, kind, std::move(hold));
        });
    });

    // Ids are taken to start at 1 in list order: with two helpers and one window target, ids 1 and
    // 2 belong to the helpers and 3 to the window. Filling the map after the registration means a
    // refusal leaves it empty.
    for (int i = 0; i < owners.size(); ++i)
        triggers.registeredHotKeyByRegistrationID.insert(quint32(i + 1), owners.at(i));
    triggers.hotKeyManager = std::move(manager);
    DebugLogger::log(QStringLiteral("hotkey registration complete: count=%1, registrations=%2")
                         .arg(registrations.size())
                         .arg(descriptions.join(QStringLiteral("; "))));
}

// Returns nothing for a target that is disabled or lacks a key or modifiers, and also for a key
// without a code. That last case is logged rather than thrown, so one bad window key does not stop
// the other shortcuts.
std::optional<HotKeyRegistration> AppDelegate::makeWindowRegistration(WindowHotkeyTarget target) const
{
    const WindowHotkey &hotkey = shell.config.windowHotkeys.get(target);
    if (!hotkey.enabled || !hotkey.key || hotkey.modifiers.isEmpty())
        return std::nullopt;
    const std::optional<quint32> code = KeyMapper::keyCode(*hotkey.key);
    if (!code) {
        DebugLogger::log(QStringLiteral("Window hotkey registration failed target=") + toString(target)
            + QStringLiteral(": ") + HotKeyError::unsupportedKey(*hotkey.key).message());
        return std::nullopt;
    }
    // The helpers panel's shortcut keeps the keyboard until the panel has it: a digit or Return
    // typed as the shortcut comes up is the panel's, never the application's in front.
    const bool opensHelpersPanel
        = target == WindowHotkeyTarget::helpersPanel || target == WindowHotkeyTarget::helperSpotlight;
    return HotKeyRegistration { *code, carbonModifiers(hotkey.modifiers), opensHelpersPanel };
}

// Each entry has the form id|key|modifiers, and the list is sorted by id, so reordering helpers or
// renaming one leaves it equal. Restricted combinations are included, although registration skips
// them.
QStringList AppDelegate::pressHotkeySignature(const QList<Helper> &helpers)
{
    QList<std::pair<QString, QString>> entries;
    for (const Helper &helper : helpers) {
        if (!hasPressShortcut(helper))
            continue;
        const QString id = idText(helper.id);
        entries.append({ id,
            id + QLatin1Char('|') + *helper.effectiveKey() + QLatin1Char('|')
                + modifierNames(helper.effectivePressModifiers()) });
    }
    return sortedByID(std::move(entries));
}

QStringList AppDelegate::holdHotkeySignature(const QList<Helper> &helpers)
{
    QList<std::pair<QString, QString>> entries;
    for (const Helper &helper : helpers) {
        if (helper.hotkeyMode != Helper::HotkeyMode::hold)
            continue;
        const std::optional<QString> key = storedHoldKey(helper);
        if (!key || key->isEmpty())
            continue;
        const QString id = idText(helper.id);
        // The modifier field stays empty because a hold shortcut is compared by its key alone: id
        // "a" with key "F5" gives "a|F5|".
        entries.append({ id, id + QLatin1Char('|') + *key + QLatin1Char('|') });
    }
    return sortedByID(std::move(entries));
}

// Needs no sorting, since the entries follow the fixed order of the registrable targets. A target
// without a binding still gets an entry, so the list keeps its length and switching a shortcut off
// changes one entry.
QStringList AppDelegate::windowHotkeySignature(const WindowHotkeys &hotkeys)
{
    QStringList entries;
    for (WindowHotkeyTarget target : registrableWindowHotkeyTargets) {
        const QString name = toString(target);
        if (const std::optional<WindowHotkey> binding = hotkeys.binding(target)) {
            entries << name + QStringLiteral("|true|") + binding->key.value_or(QString()) + QLatin1Char('|')
                    + modifierNames(binding->modifiers);
        } else {
            entries << name + QStringLiteral("|false||");
        }
    }
    return entries;
}

// Covers what the other signatures leave out, such as name, symbol, accent and order, so a purely
// visual edit changes it too.
QStringList AppDelegate::helpersPresentationSignature(const QList<Helper> &helpers)
{
    QList<Helper> ordered = helpers;
    // Works on a copy to leave the caller's list alone. Helpers with equal order keep their list
    // positions, so swapping two of them does change the result.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const Helper &a, const Helper &b) { return a.order < b.order; });
    QStringList entries;
    for (const Helper &helper : std::as_const(ordered)) {
        const bool hold = helper.hotkeyMode == Helper::HotkeyMode::hold;
        // The key is chosen by mode, as in the press and hold signatures; a missing key and an
        // empty one give the same blank field.
        const std::optional<QString> key = hold ? storedHoldKey(helper) : helper.effectiveKey();
        const QStringList fields = {
            idText(helper.id),
            helper.name,
            toString(helper.source),
            toString(helper.kind),
            key.value_or(QString()),
            hold ? QString() : modifierNames(helper.effectivePressModifiers()),
            toString(helper.hotkeyMode),
            QString::number(helper.order),
            helper.symbolName,
            toString(helper.accent),
        };
        entries << fields.join(QLatin1Char('|'));
    }
    return entries;
}

} // namespace quillmot
