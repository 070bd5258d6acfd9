// Qt's "signals" keyword would rename a field of GLib's headers; the test build merges this file
// with others, so it is set aside around them rather than only before Qt comes in.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "e2e/support/AccessibleEventListener.h"
#include "e2e/support/AccessibleTexts.h"

#include "support/VirtualClock.h"

#include <QElapsedTimer>
#include <QHash>

namespace quillmot::test {
namespace {

// Looks into another process's window through AT-SPI and reads, locates, presses or focuses what
// is showing there. The queries go through one walk that finds the application by process id, then
// its windows by exact title, and passes showing elements depth first to a visitor; those that
// want a single element keep the first match and ignore the rest. The watches take the other
// route, collecting menu rows or texts from events as the event loop delivers them. Interfaces,
// state sets and strings obtained from the library are owned here and released after use. This
// limit caps the nodes examined per window.
constexpr int accessibleTextsMaxNodes = 3000;

// Takes ownership of the string and frees it, so a caller can wrap a library call directly. A null
// result, which is what a failed call gives, becomes a null QString that compares equal to an
// empty one.
QString accessibleTakeText(gchar *text)
{
    const QString value = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return value;
}

// An element whose states cannot be fetched counts as not showing, so one that vanished during the
// walk is skipped together with its children.
bool accessibleIsShowing(AtspiAccessible *node)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return showing;
}

// Calls `visit` with each showing element under `node` (itself first), depth first.
template <typename Visit> void accessibleVisitShowing(AtspiAccessible *node, const Visit &visit, int &budget)
{
    // The budget is a reference shared by the whole recursion and is charged before the showing
    // test, so hidden nodes count as well. Starting from 3000, the 3000th node brings it to 0 and
    // is still handled; the next makes it -1 and is refused.
    if (--budget < 0 || !accessibleIsShowing(node))
        return;
    // The visitor runs before the children are counted, so whatever it does to the element, such
    // as a press, comes before its subtree is read.
    visit(node);
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            accessibleVisitShowing(child, visit, budget);
            g_object_unref(child);
        }
    }
}

// Calls `visit` with each showing element of the process's window of that title.
template <typename Visit> void accessibleVisitWindow(qint64 pid, const QString &windowTitle, const Visit &visit)
{
    // The result of the first initialisation is kept for the process. After a failure the visitor
    // is not called, so queries return empty results or false.
    static const bool ready = atspi_init() >= 0;
    if (!ready)
        return;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    const int applications = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int a = 0; a < applications; ++a) {
        AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!application)
            continue;
        // The tree changes with every page: what the library kept from the last look is stale.
        atspi_accessible_clear_cache(application);
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            const int windows = atspi_accessible_get_child_count(application, nullptr);
            for (int w = 0; w < windows; ++w) {
                AtspiAccessible *window = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (!window)
                    continue;
                if (accessibleTakeText(atspi_accessible_get_name(window, nullptr)) == windowTitle) {
                    // A fresh budget for each window: if two share the title, a large first one
                    // does not starve the second.
                    int budget = accessibleTextsMaxNodes;
                    accessibleVisitShowing(window, visit, budget);
                }
                g_object_unref(window);
            }
        }
        g_object_unref(application);
    }
    if (desktop)
        g_object_unref(desktop);
}

// The middle of the first showing element that `matches`, in screen coordinates.
template <typename Matches>
std::optional<QPoint> accessibleCentreOf(qint64 pid, const QString &windowTitle, const Matches &matches)
{
    std::optional<QPoint> centre;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        // Once a centre is stored the remaining nodes are passed over. A match without a usable
        // rectangle stores nothing, so the search goes on to the next match.
        if (centre || !matches(node))
            return;
        AtspiComponent *component = atspi_accessible_get_component_iface(node);
        if (!component)
            return;
        if (AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            // An empty or negative size has no middle to click. Otherwise halves round down: x 100
            // with width 41 gives 100 + 20 = 120.
            if (rect->width > 0 && rect->height > 0)
                centre = QPoint(rect->x + rect->width / 2, rect->y + rect->height / 2);
            g_free(rect);
        }
        g_object_unref(component);
    });
    return centre;
}

// A node's name, description and text contents.
QStringList accessibleNodeTexts(AtspiAccessible *node)
{
    // Name and description go in even when empty, so callers have to drop empty entries
    // themselves.
    QStringList texts { accessibleTakeText(atspi_accessible_get_name(node, nullptr)),
        accessibleTakeText(atspi_accessible_get_description(node, nullptr)) };
    if (AtspiText *text = atspi_accessible_get_text_iface(node)) {
        const int length = atspi_text_get_character_count(text, nullptr);
        texts << accessibleTakeText(atspi_text_get_text(text, 0, length, nullptr));
        g_object_unref(text);
    }
    return texts;
}

// The name must match exactly, and then either the role or the editable state is enough. A field
// with a text role therefore still counts while it is read-only.
bool accessibleIsEditor(AtspiAccessible *node, const QString &name)
{
    if (accessibleTakeText(atspi_accessible_get_name(node, nullptr)) != name)
        return false;
    // Qt gives an editor the text or entry role, and the editable state while it takes typing.
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    if (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY)
        return true;
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    const bool editable = states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    if (states)
        g_object_unref(states);
    return editable;
}

} // namespace

std::optional<QString> accessibleEditorText(qint64 pid, const QString &windowTitle, const QString &name)
{
    // Stays unset when no editor is found, while an editor with nothing typed in it gives a set
    // but empty string. Callers can tell the two apart.
    std::optional<QString> contents;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (contents || !accessibleIsEditor(node, name))
            return;
        AtspiText *text = atspi_accessible_get_text_iface(node);
        if (!text)
            return;
        const int length = atspi_text_get_character_count(text, nullptr);
        // Qt's text documents separate blocks with U+2029 and soft line breaks with U+2028. Both
        // become newlines, so "a", U+2029, "b" compares equal to "a\nb".
        contents = accessibleTakeText(atspi_text_get_text(text, 0, length, nullptr))
                       .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                       .replace(QChar::LineSeparator, QLatin1Char('\n'));
        g_object_unref(text);
    });
    return contents;
}

std::optional<QPoint> accessibleEditorCentre(qint64 pid, const QString &windowTitle, const QString &name)
{
    return accessibleCentreOf(pid, windowTitle, [&](AtspiAccessible *node) { return accessibleIsEditor(node, name); });
}

// An element that is found but has no description gives a set, empty string; only a missing
// element gives nothing. The first showing match decides.
std::optional<QString> accessibleElementDescription(qint64 pid, const QString &windowTitle, const QString &name)
{
    std::optional<QString> description;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (!description && accessibleTakeText(atspi_accessible_get_name(node, nullptr)) == name)
            description = accessibleTakeText(atspi_accessible_get_description(node, nullptr));
    });
    return description;
}

QList<QRect> accessibleElementRects(qint64 pid, const QString &windowTitle, const QString &name)
{
    QList<QRect> rects;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        // A prefix match, unlike the exact one in accessibleElementCentre: asking for "Fix" also
        // returns the rectangle of "Fix grammar". The rectangles come in tree order, in screen
        // coordinates.
        if (!accessibleTakeText(atspi_accessible_get_name(node, nullptr)).startsWith(name))
            return;
        AtspiComponent *component = atspi_accessible_get_component_iface(node);
        if (!component)
            return;
        if (AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            if (rect->width > 0 && rect->height > 0)
                rects << QRect(rect->x, rect->y, rect->width, rect->height);
            g_free(rect);
        }
        g_object_unref(component);
    });
    return rects;
}

QStringList accessibleTexts(qint64 pid, const QString &windowTitle)
{
    QStringList texts;
    accessibleVisitWindow(pid, windowTitle, [&texts](AtspiAccessible *node) {
        const QString name = accessibleTakeText(atspi_accessible_get_name(node, nullptr));
        if (!name.isEmpty())
            texts << name;
        if (AtspiText *text = atspi_accessible_get_text_iface(node)) {
            const int length = atspi_text_get_character_count(text, nullptr);
            const QString content = accessibleTakeText(atspi_text_get_text(text, 0, length, nullptr));
            // Content that merely repeats the element's own name is left out. The same text on two
            // different elements still appears twice.
            if (!content.isEmpty() && content != name)
                texts << content;
            g_object_unref(text);
        }
    });
    return texts;
}

QStringList accessibleReadableTexts(qint64 pid, const QString &windowTitle)
{
    QStringList texts;
    accessibleVisitWindow(pid, windowTitle, [&texts](AtspiAccessible *node) { texts << accessibleNodeTexts(node); });
    // Removes null and empty strings alike, since Qt compares them as equal. Unlike
    // accessibleTexts, this list includes descriptions and keeps a text that equals its element's
    // name.
    texts.removeAll(QString());
    return texts;
}

// Takes a snapshot of the showing elements in tree order, unnamed ones included. An interface the
// element lacks leaves the matching fields at their defaults, so empty actions can simply mean
// that it offers none.
QList<AccessibleElement> accessibleElements(qint64 pid, const QString &windowTitle)
{
    QList<AccessibleElement> elements;
    accessibleVisitWindow(pid, windowTitle, [&elements](AtspiAccessible *node) {
        AccessibleElement element;
        element.role = accessibleTakeText(atspi_accessible_get_role_name(node, nullptr));
        element.name = accessibleTakeText(atspi_accessible_get_name(node, nullptr));
        if (AtspiText *text = atspi_accessible_get_text_iface(node)) {
            const int length = atspi_text_get_character_count(text, nullptr);
            element.text = accessibleTakeText(atspi_text_get_text(text, 0, length, nullptr));
            g_object_unref(text);
        }
        if (AtspiAction *action = atspi_accessible_get_action_iface(node)) {
            const int count = atspi_action_get_n_actions(action, nullptr);
            for (int i = 0; i < count; ++i)
                element.actions << accessibleTakeText(atspi_action_get_action_name(action, i, nullptr));
            g_object_unref(action);
        }
        if (AtspiStateSet *states = atspi_accessible_get_state_set(node)) {
            element.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            element.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
            // Read from the ENABLED state, whereas accessibleElementStates fills its own `enabled`
            // from SENSITIVE. The two flags come from different states and need not agree.
            element.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
            element.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
            g_object_unref(states);
        }
        elements << element;
    });
    return elements;
}

std::optional<QPoint> accessibleElementCentre(qint64 pid, const QString &windowTitle, const QString &name)
{
    return accessibleCentreOf(pid, windowTitle,
        [&](AtspiAccessible *node) { return accessibleTakeText(atspi_accessible_get_name(node, nullptr)) == name; });
}

// Waits for an element to stop moving: it needs two readings in a row with the same centre.
// Readings of (100, 200), (100, 180), (100, 180) return at the third. Each reading is a full walk
// of the window, and the time limit is checked only between readings, so the call can outlast it.
// A limit of 0 returns nothing without looking.
std::optional<QPoint> accessibleElementSettledCentre(
    qint64 pid, const QString &windowTitle, const QString &name, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    std::optional<QPoint> before;
    while (waited.elapsed() < timeoutMs) {
        const std::optional<QPoint> now = accessibleElementCentre(pid, windowTitle, name);
        // The test for a value comes first because two readings that both found nothing are equal
        // too, and must not end the wait.
        if (now && now == before)
            return now;
        // Also stores a missing reading, so an element that disappears and comes back has to be
        // seen twice again.
        before = now;
        // The condition never holds, so this is purely a pause between two readings.
        waitUntil([] { return false; }, 250);
    }
    return std::nullopt;
}

// Matches the start of an element's text contents, not its name. The point returned is the middle
// of the whole element, which in a long text may lie far from the words searched for.
std::optional<QPoint> accessibleTextCentre(qint64 pid, const QString &windowTitle, const QString &text)
{
    return accessibleCentreOf(pid, windowTitle, [&](AtspiAccessible *node) {
        AtspiText *iface = atspi_accessible_get_text_iface(node);
        if (!iface)
            return false;
        const int length = atspi_text_get_character_count(iface, nullptr);
        const bool found = accessibleTakeText(atspi_text_get_text(iface, 0, length, nullptr)).startsWith(text);
        g_object_unref(iface);
        return found;
    });
}

// Acts through the accessibility interface, with no pointer or key involved. False covers several
// cases: no showing element of that name, no action interface, neither a press nor a toggle
// action, or an action the library reports as failed.
bool accessiblePress(qint64 pid, const QString &windowTitle, const QString &name)
{
    bool pressed = false;
    bool done = false;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (done || accessibleTakeText(atspi_accessible_get_name(node, nullptr)) != name)
            return;
        // Set before the action is looked up, so a second element of the same name is not pressed,
        // even when the first one offers no action.
        done = true;
        AtspiAction *action = atspi_accessible_get_action_iface(node);
        if (!action)
            return;
        const int count = atspi_action_get_n_actions(action, nullptr);
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
            const QString actionName = accessibleTakeText(atspi_action_get_action_name(action, i, nullptr));
            // Press wins wherever it stands, and toggle is only the fallback. With the actions
            // "Toggle", "Press", `chosen` is first 0 and then 1, where the loop stops.
            if (actionName.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0) {
                chosen = i;
                break;
            }
            // The check on `chosen` keeps the first toggle action if there are several.
            if (chosen < 0 && actionName.compare(QLatin1String("toggle"), Qt::CaseInsensitive) == 0)
                chosen = i;
        }
        if (chosen >= 0)
            pressed = atspi_action_do_action(action, chosen, nullptr);
        g_object_unref(action);
    });
    return pressed;
}

// Asks the first showing element of that name to take the keyboard. The result is the reply to
// that request, not a later reading of the focus; accessibleFocusedName gives that.
bool accessibleFocus(qint64 pid, const QString &windowTitle, const QString &name)
{
    bool focused = false;
    bool done = false;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (done || accessibleTakeText(atspi_accessible_get_name(node, nullptr)) != name)
            return;
        done = true;
        if (AtspiComponent *component = atspi_accessible_get_component_iface(node)) {
            focused = atspi_component_grab_focus(component, nullptr);
            g_object_unref(component);
        }
    });
    return focused;
}

// An element that has the focus but no name gives a set, empty string, so a caller testing
// has_value() learns that something is focused. If a container and its child both report focus,
// the container is returned, as it is visited first.
std::optional<QString> accessibleFocusedName(qint64 pid, const QString &windowTitle)
{
    std::optional<QString> focused;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (focused)
            return;
        AtspiStateSet *states = atspi_accessible_get_state_set(node);
        if (states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED))
            focused = accessibleTakeText(atspi_accessible_get_name(node, nullptr));
        if (states)
            g_object_unref(states);
    });
    return focused;
}

std::optional<AccessibleFocus> accessibleFocusedElement(qint64 pid, const QString &windowTitle)
{
    std::optional<AccessibleFocus> focus;
    accessibleVisitWindow(pid, windowTitle, [&](AtspiAccessible *node) {
        if (focus)
            return;
        AtspiStateSet *states = atspi_accessible_get_state_set(node);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states)
            g_object_unref(states);
        if (!focused)
            return;
        // The rectangle starts out empty and stays so when the element gives no position. No size
        // check is made here, so a zero-sized rectangle is passed on as reported.
        focus = AccessibleFocus { accessibleTakeText(atspi_accessible_get_name(node, nullptr)), QRect() };
        if (AtspiComponent *component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                focus->rect = QRect(rect->x, rect->y, rect->width, rect->height);
                g_free(rect);
            }
            g_object_unref(component);
        }
    });
    return focus;
}

struct AccessibleMenuWatch::Listener {
    explicit Listener(qint64 pid)
        : events(pid, "object:state-changed:focused",
            [this](AtspiAccessible *source, int detail1) { onFocus(source, detail1); })
    {
    }

    // A row taking the keyboard: its menu's rows, as they stand now.
    void onFocus(AtspiAccessible *source, int detail1)
    {
        // Focus events come for losing the keyboard too, with detail 0, and from elements that are
        // not menu rows. Ignoring those keeps the last rows readable after the highlight moves off
        // or the menu closes.
        if (detail1 != 1 || atspi_accessible_get_role(source, nullptr) != ATSPI_ROLE_MENU_ITEM)
            return;
        // The event names only the row, so the full list is read from its parent. A row that no
        // longer has one leaves the earlier rows untouched.
        AtspiAccessible *menu = atspi_accessible_get_parent(source, nullptr);
        if (!menu)
            return;
        // Gathered locally and stored together at the end, replacing the previous menu's rows. For
        // "Open", a separator and "Quit", the first list holds the two captions and the second
        // holds "Open", "[separator]", "Quit".
        QStringList captions;
        QStringList withSeparators;
        const int items = atspi_accessible_get_child_count(menu, nullptr);
        for (int i = 0; i < items; ++i) {
            AtspiAccessible *item = atspi_accessible_get_child_at_index(menu, i, nullptr);
            if (!item)
                continue;
            const QString caption = accessibleTakeText(atspi_accessible_get_name(item, nullptr));
            // A separator may carry a caption, which is kept after the marker. A row that is not a
            // separator and has no caption appears in neither list.
            if (atspi_accessible_get_role(item, nullptr) == ATSPI_ROLE_SEPARATOR) {
                withSeparators << (caption.isEmpty() ? QStringLiteral("[separator]")
                                                     : QStringLiteral("[separator] ") + caption);
            } else if (!caption.isEmpty()) {
                captions << caption;
                withSeparators << caption;
            }
            g_object_unref(item);
        }
        g_object_unref(menu);
        rows = captions;
        rowsAndSeparators = withSeparators;
    }

    // Both lists stand before `events`, so they are built before listening starts and destroyed
    // only after it has ended.
    QStringList rows;
    QStringList rowsAndSeparators;
    AccessibleEventListener events;
};

AccessibleMenuWatch::AccessibleMenuWatch(qint64 pid)
    : m_listener(std::make_unique<Listener>(pid))
{
}

AccessibleMenuWatch::~AccessibleMenuWatch() = default;

QStringList AccessibleMenuWatch::rows() const
{
    return m_listener->rows;
}

QStringList AccessibleMenuWatch::rowsAndSeparators() const
{
    return m_listener->rowsAndSeparators;
}

// Empties what was heard while the listening goes on. Calling it before opening a menu ensures
// that rows found afterwards come from a new focus event, not from an earlier menu.
void AccessibleMenuWatch::forget()
{
    m_listener->rows.clear();
    m_listener->rowsAndSeparators.clear();
}

struct AccessibleEventTextsWatch::Listener {
    // Three listeners feed one handler, one for each event class. The lambdas take the whole
    // event, which selects the listener's HeardEvent constructor and gives access to the type and
    // carried data.
    explicit Listener(qint64 pid)
        : objects(pid, "object:", [this](const AtspiEvent &event) { onEvent(event); })
        , windows(pid, "window:", [this](const AtspiEvent &event) { onEvent(event); })
        , focus(pid, "focus:", [this](const AtspiEvent &event) { onEvent(event); })
    {
    }

    void onEvent(const AtspiEvent &event)
    {
        const QString type = QString::fromUtf8(event.type);
        // Counted before any text is looked for, so an event that carries no text still shows up
        // in heard().
        ++counts[type];
        QStringList carried;
        // The carried value may be a string or another element; for an element its name,
        // description and contents are taken. Other kinds of value add nothing.
        if (G_VALUE_HOLDS_STRING(&event.any_data))
            carried << QString::fromUtf8(g_value_get_string(&event.any_data));
        else if (G_VALUE_HOLDS(&event.any_data, ATSPI_TYPE_ACCESSIBLE)) {
            if (auto *other = static_cast<AtspiAccessible *>(g_value_get_object(&event.any_data)))
                carried << accessibleNodeTexts(other);
        }
        if (event.source) {
            // What the library kept of the source from earlier events would hide what it says now.
            atspi_accessible_clear_cache(event.source);
            carried << accessibleNodeTexts(event.source);
        }
        for (const QString &text : std::as_const(carried)) {
            // The type is put in front so that a match can be traced to its event, as in
            // "object:state-changed:focused: Save". An event with several texts adds one entry for
            // each.
            if (!text.isEmpty())
                texts << type + QStringLiteral(": ") + text;
        }
    }

    // The collected data comes before the three listeners, because destruction runs in reverse:
    // all of them are deregistered before the containers they write to disappear.
    QStringList texts;
    QHash<QString, int> counts;
    AccessibleEventListener objects;
    AccessibleEventListener windows;
    AccessibleEventListener focus;
};

AccessibleEventTextsWatch::AccessibleEventTextsWatch(qint64 pid)
    : m_listener(std::make_unique<Listener>(pid))
{
}

AccessibleEventTextsWatch::~AccessibleEventTextsWatch() = default;

QStringList AccessibleEventTextsWatch::texts() const
{
    return m_listener->texts;
}

// Looks up the exact type string the event carried, not a class prefix: counts for
// "object:state-changed:focused" are not added up under "object:". A type not heard gives 0.
int AccessibleEventTextsWatch::heard(const QString &eventType) const
{
    return m_listener->counts.value(eventType);
}

} // namespace quillmot::test
