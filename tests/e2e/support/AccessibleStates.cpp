// Qt's "signals" keyword would rename a field of GLib's headers; the test build merges this file
// with others, so it is set aside around them rather than only before Qt comes in.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "e2e/support/AccessibleEventListener.h"
#include "e2e/support/AccessibleStates.h"

#include <functional>

namespace quillmot::test {
namespace {

// Reads element states out of another process through AT-SPI, either by walking its window on
// demand or by collecting state-change events. The on-demand queries share one depth-first walk,
// which hands each showing element and its state set to a visitor; the state set belongs to the
// walk and is released once the visitor returns. The two watches instead register a listener on
// construction and append name and on/off pairs while the event loop runs. Both ways work only if
// the AT-SPI library could be initialised.
QString accessibleStatesName(AtspiAccessible *node)
{
    gchar *text = atspi_accessible_get_name(node, nullptr);
    const QString name = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return name;
}

// Calls `visit` with each showing element of the process's window of that title, with its states.
void accessibleStatesVisit(
    qint64 pid, const QString &windowTitle, const std::function<void(AtspiAccessible *, AtspiStateSet *)> &visit)
{
    // Initialised once and remembered: if the first attempt fails, later calls return here too,
    // and callers see an empty result rather than an error.
    static const bool ready = atspi_init() >= 0;
    if (!ready)
        return;
    // One allowance for the whole call, shared by windows of the same title. Hidden nodes use it
    // up too, so a huge or endlessly nested tree ends the walk after 3000 nodes.
    int budget = 3000;
    const std::function<void(AtspiAccessible *)> walk = [&](AtspiAccessible *node) {
        if (--budget < 0)
            return;
        AtspiStateSet *states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (showing)
            visit(node, states);
        if (states)
            g_object_unref(states);
        // A node that is not showing cuts off its whole subtree, so children of a hidden page are
        // not asked at all.
        if (!showing)
            return;
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children; ++i) {
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
                walk(child);
                g_object_unref(child);
            }
        }
    };
    AtspiAccessible *desktop = atspi_get_desktop(0);
    const int applications = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int a = 0; a < applications; ++a) {
        AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!application)
            continue;
        // The library caches names, states and children on this side of the bus. Without clearing,
        // a repeated query could answer from the previous look.
        atspi_accessible_clear_cache(application);
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            const int windows = atspi_accessible_get_child_count(application, nullptr);
            for (int w = 0; w < windows; ++w) {
                AtspiAccessible *window = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (!window)
                    continue;
                if (accessibleStatesName(window) == windowTitle)
                    walk(window);
                g_object_unref(window);
            }
        }
        g_object_unref(application);
    }
    if (desktop)
        g_object_unref(desktop);
}

} // namespace

// The first match in depth-first order wins, by exact name; later elements of the same name are
// ignored, although the walk still runs to its end. An empty result means no showing match, which
// differs from a match with all five flags false.
std::optional<AccessibleElementStates> accessibleElementStates(
    qint64 pid, const QString &windowTitle, const QString &name)
{
    std::optional<AccessibleElementStates> found;
    accessibleStatesVisit(pid, windowTitle, [&](AtspiAccessible *node, AtspiStateSet *states) {
        if (found || accessibleStatesName(node) != name)
            return;
        found = AccessibleElementStates { atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE) != FALSE,
            atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) != FALSE,
            atspi_state_set_contains(states, ATSPI_STATE_SELECTED) != FALSE,
            atspi_state_set_contains(states, ATSPI_STATE_CHECKED) != FALSE,
            atspi_state_set_contains(states, ATSPI_STATE_PRESSED) != FALSE };
    });
    return found;
}

QStringList accessibleSelectedNames(qint64 pid, const QString &windowTitle)
{
    QStringList names;
    accessibleStatesVisit(pid, windowTitle, [&](AtspiAccessible *node, AtspiStateSet *states) {
        if (atspi_state_set_contains(states, ATSPI_STATE_SELECTED))
            names << accessibleStatesName(node);
    });
    return names;
}

struct AccessibleSelectionWatch::Listener {
    explicit Listener(qint64 pid)
        : events(pid, "object:state-changed:selected", [this](AtspiAccessible *source, int detail1) {
            heard << qMakePair(accessibleStatesName(source), detail1 == 1);
        })
    {
    }

    // Declared before `events` on purpose: members are built in order and destroyed in reverse, so
    // the list exists before the first event can arrive and outlives the listener that appends to
    // it.
    QList<QPair<QString, bool>> heard;
    AccessibleEventListener events;
};

AccessibleSelectionWatch::AccessibleSelectionWatch(qint64 pid)
    : m_listener(std::make_unique<Listener>(pid))
{
}

AccessibleSelectionWatch::~AccessibleSelectionWatch() = default;

QList<QPair<QString, bool>> AccessibleSelectionWatch::heard() const
{
    return m_listener->heard;
}

struct AccessibleStateWatch::Listener {
    // The state is appended to the event class, so "checked" listens for
    // "object:state-changed:checked". The joined bytes are a temporary, which is enough because
    // the listener keeps its own copy of the type.
    Listener(qint64 pid, const QString &state)
        : events(pid, (QByteArray("object:state-changed:") + state.toLatin1()).constData(),
            [this](AtspiAccessible *source, int detail1) {
                // A detail of 1 means the state was turned on. The name is read when the event is
                // handled, not when it was sent.
                heard << qMakePair(accessibleStatesName(source), detail1 == 1);
            })
    {
    }

    QList<QPair<QString, bool>> heard;
    AccessibleEventListener events;
};

AccessibleStateWatch::AccessibleStateWatch(qint64 pid, const QString &state)
    : m_listener(std::make_unique<Listener>(pid, state))
{
}

AccessibleStateWatch::~AccessibleStateWatch() = default;

QList<QPair<QString, bool>> AccessibleStateWatch::heard() const
{
    return m_listener->heard;
}

} // namespace quillmot::test
