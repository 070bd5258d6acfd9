/*
 * Turns raw key events into press, release and double-press callbacks for a set of bindings.
 * Starting resolves each binding to a key code and modifier flags and installs two event monitors,
 * one for other windows and one for our own, which both feed the same handler. The handler decides
 * which bindings an event concerns, and a single state step drops repeats of a known state, times
 * taps and calls back. State is kept per binding identifier, and callbacks may stop or restart the
 * monitor, so state is updated before each call.
 */
#include "system/GlobalKeyMonitor.h"

#include "triggers/HotKeyError.h"
#include "triggers/KeyMapper.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quillmot {

// A double press is a press that follows an eligible release by at most thresholdMs. The stored
// release is erased whatever the verdict, so it can pair with one press only. The second tap
// records its own release, so a quick third tap counts as a double press again.
bool DoublePressDetector::consumeIfDoublePress(const QString &bindingID, qint64 pressedAtMs)
{
    pruneExpiredEntries(pressedAtMs);
    const auto it = m_lastEligibleReleaseByBindingID.find(bindingID);
    if (it == m_lastEligibleReleaseByBindingID.end())
        return false;
    const qint64 release = *it;
    m_lastEligibleReleaseByBindingID.erase(it);
    const qint64 gap = pressedAtMs - release;
    return gap >= 0 && gap <= thresholdMs;
}

// Only a short tap can begin a double press. With a threshold of 300, a hold of 120 ms is stored
// and one of 800 ms is not; the long hold also removes an earlier entry for the same binding.
void DoublePressDetector::recordRelease(const QString &bindingID, qint64 pressedAtMs, qint64 releasedAtMs)
{
    pruneExpiredEntries(releasedAtMs);
    const qint64 length = releasedAtMs - pressedAtMs;
    if (length >= 0 && length <= thresholdMs)
        m_lastEligibleReleaseByBindingID.insert(bindingID, releasedAtMs);
    else
        m_lastEligibleReleaseByBindingID.remove(bindingID);
}

void DoublePressDetector::pruneExpiredEntries(qint64 atMs)
{
    // Erasing from the hash invalidates the iterator, so the loop goes on from the one erase()
    // returns and advances by itself only when the entry stays.
    for (auto it = m_lastEligibleReleaseByBindingID.begin(); it != m_lastEligibleReleaseByBindingID.end();) {
        if (atMs - *it > thresholdMs)
            it = m_lastEligibleReleaseByBindingID.erase(it);
        else
            ++it;
    }
}

QString GlobalKeyMonitor::Binding::identifier() const
{
    // Sorted so that the order in which modifiers were listed does not matter: shift and command
    // with K gives "command+shift+k" either way. Only the key is lower-cased, not the modifier
    // names.
    QStringList sorted = modifiers;
    std::sort(sorted.begin(), sorted.end());
    const QString lowerKey = key.toLower();
    if (sorted.isEmpty())
        return lowerKey;
    return sorted.join(QLatin1Char('+')) + QLatin1Char('+') + lowerKey;
}

// The shared slot holds a pointer back to this object. Event callbacks keep only a weak reference
// to it, so they neither extend the monitor's life nor call into it once it is gone.
GlobalKeyMonitor::GlobalKeyMonitor(KeyEventMonitor &events, Clock &clock)
    : m_events(events)
    , m_clock(clock)
    , m_self(std::make_shared<GlobalKeyMonitor *>(this))
{
}

GlobalKeyMonitor::~GlobalKeyMonitor()
{
    *m_self = nullptr;
    if (m_globalMonitor)
        m_events.removeMonitor(m_globalMonitor);
    if (m_localMonitor)
        m_events.removeMonitor(m_localMonitor);
}

// Left and right names give the same kind, because the modifier flags have one bit for both sides;
// the sides are told apart by key code in handle().
std::optional<GlobalKeyMonitor::ModifierKind> GlobalKeyMonitor::modifierOnlyKind(const QString &key)
{
    const QString name = key.toLower();
    if (name == QLatin1String("shift") || name == QLatin1String("right_shift"))
        return ModifierKind::shift;
    if (name == QLatin1String("option") || name == QLatin1String("alt") || name == QLatin1String("right_option"))
        return ModifierKind::option;
    if (name == QLatin1String("control") || name == QLatin1String("ctrl") || name == QLatin1String("right_control"))
        return ModifierKind::control;
    if (name == QLatin1String("command") || name == QLatin1String("cmd") || name == QLatin1String("right_command"))
        return ModifierKind::command;
    if (name == QLatin1String("fn"))
        return ModifierKind::function;
    return std::nullopt;
}

ModifierFlag GlobalKeyMonitor::flagOf(ModifierKind kind)
{
    switch (kind) {
    case ModifierKind::shift:
        return ModifierFlag::shift;
    case ModifierKind::option:
        return ModifierFlag::option;
    case ModifierKind::control:
        return ModifierFlag::control;
    case ModifierKind::command:
        return ModifierFlag::command;
    case ModifierKind::function:
        break;
    }
    return ModifierFlag::function;
}

// Names must match exactly and in lower case; any other name adds no flag.
static ModifierFlags flagsOfModifierNames(const QStringList &names)
{
    ModifierFlags flags;
    for (const QString &name : names) {
        if (name == QLatin1String("command"))
            flags |= ModifierFlag::command;
        else if (name == QLatin1String("shift"))
            flags |= ModifierFlag::shift;
        else if (name == QLatin1String("option"))
            flags |= ModifierFlag::option;
        else if (name == QLatin1String("control"))
            flags |= ModifierFlag::control;
    }
    return flags;
}

void GlobalKeyMonitor::start(
    const QList<Binding> &bindings, Callback onPress, Callback onRelease, Callback onDoublePress)
{
    // The previous run ends before the new bindings are checked. They are gathered in a local
    // list, so an unsupported key throws with the monitor stopped and no half-installed set of
    // bindings.
    stop();

    QList<ObservedBinding> observed;
    for (const Binding &binding : bindings) {
        const auto code = KeyMapper::keyCode(binding.key.toLower());
        if (!code)
            throw HotKeyError::unsupportedKey(binding.key);
        observed.append(ObservedBinding {
            binding, quint16(*code), flagsOfModifierNames(binding.modifiers), modifierOnlyKind(binding.key) });
    }

    m_observedBindings = observed;
    m_onPress = std::move(onPress);
    m_onRelease = std::move(onRelease);
    m_onDoublePress = std::move(onDoublePress);

    std::weak_ptr<GlobalKeyMonitor *> weak = m_self;
    // Events sent to other windows: each is handled on its own turn of the main loop.
    m_globalMonitor = m_events.addGlobalMonitor([weak](const KeyEvent &event) {
        // The event is captured by value because the reference is no longer valid when the timer
        // fires. If stop() ran in between, the handler finds no bindings and does nothing.
        QTimer::singleShot(0, [weak, event] {
            if (auto self = weak.lock(); self && *self)
                (*self)->handle(event);
        });
    });
    // Events sent to our own windows are decided at once: a consumed key never reaches a widget.
    m_localMonitor = m_events.addLocalMonitor([weak](const KeyEvent &event) {
        if (auto self = weak.lock(); self && *self)
            return (*self)->handle(event);
        return false;
    });
}

void GlobalKeyMonitor::stop()
{
    // Tells a handle() call further up the stack that its run is over, so it leaves its loop after
    // the callback that led here returns.
    ++m_generation;
    if (m_globalMonitor) {
        m_events.removeMonitor(m_globalMonitor);
        m_globalMonitor = 0;
    }
    if (m_localMonitor) {
        m_events.removeMonitor(m_localMonitor);
        m_localMonitor = 0;
    }
    m_observedBindings.clear();
    m_onPress = nullptr;
    m_onRelease = nullptr;
    m_onDoublePress = nullptr;
    m_pressedBindingStartedAt.clear();
    m_doublePressHandledBindingIDs.clear();
    m_doublePressDetector.clear();
    // The bindings are already cleared, so here this only empties the set of pressed ones.
    syncPressedModifierStateFromSystem();
}

// Forgets presses and taps but keeps the monitors and bindings. An ordinary key held at this
// moment gets no release callback later. A modifier-only key still held is marked as pressed
// again, so its release is reported, but without a start time it cannot begin a double press.
void GlobalKeyMonitor::resetInteractionState()
{
    m_pressedBindingStartedAt.clear();
    m_doublePressHandledBindingIDs.clear();
    m_doublePressDetector.clear();
    syncPressedModifierStateFromSystem();
}

void GlobalKeyMonitor::syncPressedModifierStateFromSystem()
{
    const ModifierFlags flags = m_events.currentModifierFlags();
    m_pressedBindingIDs.clear();
    for (const ObservedBinding &observed : std::as_const(m_observedBindings)) {
        if (observed.modifierOnlyKey && flags.testFlag(flagOf(*observed.modifierOnlyKey)))
            m_pressedBindingIDs.insert(observed.binding.identifier());
    }
}

bool GlobalKeyMonitor::handle(const KeyEvent &event)
{
    bool consumed = false;
    // A callback may restart or stop the monitor: walk a copy and stop when this run is replaced.
    const QList<ObservedBinding> bindings = m_observedBindings;
    const quint64 generation = m_generation;
    for (const ObservedBinding &observed : bindings) {
        if (generation != m_generation)
            break;
        // A flagsChanged event does not say whether the key went down or up, so the state of its
        // flag after the change decides.
        if (observed.modifierOnlyKey && event.type == KeyEvent::Type::flagsChanged
            && event.keyCode == observed.keyCode) {
            updatePressedState(observed.binding, event.modifiers.testFlag(flagOf(*observed.modifierOnlyKey)));
            continue;
        }
        if (event.keyCode != observed.keyCode)
            continue;
        // The comparison is exact: holding Command and Shift does not trigger a binding for
        // Command alone with the same key.
        const ModifierFlags held = event.modifiers & shortcutModifierMask();
        if (held == observed.modifiers) {
            if (event.type == KeyEvent::Type::keyDown) {
                // Auto-repeats are consumed too, though they change nothing; otherwise a held
                // shortcut would reach the focused widget as repeated keystrokes.
                consumed = true;
                if (!event.isRepeat)
                    updatePressedState(observed.binding, true);
            } else if (event.type == KeyEvent::Type::keyUp) {
                consumed = true;
                updatePressedState(observed.binding, false);
            }
        } else if (event.type == KeyEvent::Type::keyUp) {
            // Modifiers are often let go before the key. For Command+K, releasing Command first
            // makes the K key-up arrive without a match; without this the binding would stay
            // pressed and its next press would be ignored. If it was not pressed, the call does
            // nothing.
            updatePressedState(observed.binding, false);
        }
    }
    return consumed;
}

void GlobalKeyMonitor::updatePressedState(const Binding &binding, bool pressed)
{
    const QString id = binding.identifier();
    // Reports changes only. Bindings with equal identifiers share this state, so the first in the
    // list gets the callback and the others return here.
    if (pressed == m_pressedBindingIDs.contains(id))
        return;

    if (!pressed) {
        m_pressedBindingIDs.remove(id);
        m_doublePressHandledBindingIDs.remove(id);
        const auto start = m_pressedBindingStartedAt.find(id);
        // There is no start time when the press was taken over from the system's modifier state;
        // such a release is still reported but not timed.
        if (start != m_pressedBindingStartedAt.end()) {
            const qint64 pressedAt = *start;
            m_pressedBindingStartedAt.erase(start);
            m_doublePressDetector.recordRelease(id, pressedAt, m_clock.elapsedMs());
        }
        if (m_onRelease) {
            // Called through a copy, since the callback may call stop(), which would destroy the
            // stored function while it runs.
            const Callback callback = m_onRelease;
            callback(binding);
        }
        return;
    }

    const qint64 now = m_clock.elapsedMs();
    // Without a double-press handler the detector is not asked, and each press is an ordinary one.
    // With a handler, the second press calls it in place of onPress, and the release is reported
    // as usual.
    if (m_onDoublePress && m_doublePressDetector.consumeIfDoublePress(id, now)) {
        m_pressedBindingIDs.insert(id);
        m_doublePressHandledBindingIDs.insert(id);
        m_pressedBindingStartedAt.insert(id, now);
        const Callback callback = m_onDoublePress;
        callback(binding);
        return;
    }
    // Stored before the callback, so that a stop() or reset inside it also clears this press and
    // nothing is written back afterwards.
    m_pressedBindingIDs.insert(id);
    m_pressedBindingStartedAt.insert(id, now);
    if (m_onPress) {
        const Callback callback = m_onPress;
        callback(binding);
    }
}

} // namespace quillmot
