#pragma once

#include "core/Clock.h"
#include "platform/KeyEventMonitor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// Remembers short presses that may open a double press. Times are the clock's monotonic
// milliseconds.
class DoublePressDetector {
public:
    qint64 thresholdMs = 350;

    // True when `pressedAtMs` completes a double press of the binding (its entry is used up).
    bool consumeIfDoublePress(const QString &bindingID, qint64 pressedAtMs);
    void recordRelease(const QString &bindingID, qint64 pressedAtMs, qint64 releasedAtMs);
    void clear() { m_lastEligibleReleaseByBindingID.clear(); }

private:
    void pruneExpiredEntries(qint64 atMs);

    QHash<QString, qint64> m_lastEligibleReleaseByBindingID;
};

// Watches the keyboard for hold-style shortcuts (a held letter, digit or modifier key on its own)
// and double presses, and reports press, release and double press per binding. Everything runs
// on the main thread; callbacks fire after the monitor's own state has changed.
class GlobalKeyMonitor {
public:
    // Modifier names are the stored ones: "command", "shift", "option", "control".
    struct Binding {
        QString key;
        QStringList modifiers;

        // The modifiers sorted and joined with "+", then "+" and the lower-cased key.
        QString identifier() const;
        friend bool operator==(const Binding &, const Binding &) = default;
    };
    using Callback = std::function<void(const Binding &)>;

    explicit GlobalKeyMonitor(KeyEventMonitor &events, Clock &clock = Clock::system());
    ~GlobalKeyMonitor();
    GlobalKeyMonitor(const GlobalKeyMonitor &) = delete;
    GlobalKeyMonitor &operator=(const GlobalKeyMonitor &) = delete;

    // Replaces whatever was watched. Throws HotKeyError::unsupportedKey (the key as written) for a
    // key the key table does not know, leaving the monitor stopped. Without `onDoublePress`
    // double presses are not detected.
    void start(const QList<Binding> &bindings, Callback onPress, Callback onRelease, Callback onDoublePress = {});
    void stop();
    // Forgets press times and double-press marks, then takes the held set from the modifier keys
    // that are down now. Used after the user cancels a workflow.
    void resetInteractionState();

    bool isRunning() const { return m_globalMonitor != 0 || m_localMonitor != 0; }
    QSet<QString> pressedBindingIDs() const { return m_pressedBindingIDs; }

private:
    enum class ModifierKind { shift, option, control, command, function };
    struct ObservedBinding {
        Binding binding;
        quint16 keyCode = 0;
        ModifierFlags modifiers;
        std::optional<ModifierKind> modifierOnlyKey;
    };

    static std::optional<ModifierKind> modifierOnlyKind(const QString &key);
    static ModifierFlag flagOf(ModifierKind kind);
    // Runs the matching for one event; returns whether a binding consumed it.
    bool handle(const KeyEvent &event);
    void updatePressedState(const Binding &binding, bool pressed);
    void syncPressedModifierStateFromSystem();

    KeyEventMonitor &m_events;
    Clock &m_clock;
    KeyEventMonitor::MonitorId m_globalMonitor = 0;
    KeyEventMonitor::MonitorId m_localMonitor = 0;
    QList<ObservedBinding> m_observedBindings;
    Callback m_onPress;
    Callback m_onRelease;
    Callback m_onDoublePress;
    QSet<QString> m_pressedBindingIDs;
    QHash<QString, qint64> m_pressedBindingStartedAt;
    QSet<QString> m_doublePressHandledBindingIDs;
    DoublePressDetector m_doublePressDetector;
    quint64 m_generation = 0; // moves on every stop, so a run replaced by a callback ends
    std::shared_ptr<GlobalKeyMonitor *> m_self;
};

} // namespace quillmot
