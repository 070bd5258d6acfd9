#pragma once
// A window as a screen reader meets it: the tree of accessible nodes the desktop's bus is given,
// and the faults a person without a mouse or without sight runs into there (a control that can be
// pressed but has no name or whose press does nothing, a shown text that is never read, two
// nodes with the focus at once). View tests walk their windows through it in both appearances.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaMethod>
#include <QPair>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVariant>

#include "ui/WindowView.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillmot::test {

// One node shown now, with what a screen reader reads of it.
struct AccessibleNode {
    QAccessibleInterface *accessible = nullptr;
    QQuickItem *item = nullptr; // the Qt Quick item behind the node, when it is one
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
};

// What the check holds a window to beyond names, presses and texts.
struct AccessibilityCheck {
    // Every control that can be pressed takes the focus with Tab. A panel that never takes the
    // keyboard (it floats over the application the person works in) turns this off.
    bool pressablesTakeTabFocus = true;
};

namespace detail {

// Qt keeps `isSignalConnected` protected; a pointer to the inherited member reaches it without
// pretending an object is of a type it is not.
struct SignalProbe : QObject {
    static bool connected(const QObject *object, const char *signature)
    {
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfSignal(signature);
        if (index < 0)
            return false;
        bool (QObject::*probe)(const QMetaMethod &) const = &SignalProbe::isSignalConnected;
        return (object->*probe)(meta->method(index));
    }
};

// The objects `Accessible.*` writes into: Qt parents them to the item they belong to. A control
// can carry two once a screen reader is listening (the one its own accessibility set-up made and
// the one its QML wrote into), so each is asked.
inline QList<const QObject *> accessibleAttached(const QQuickItem *item)
{
    QList<const QObject *> attached;
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            attached << child;
    }
    return attached;
}

// Visible to a person: shown, and neither it nor an ancestor fully transparent.
inline bool shown(const QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (qFuzzyIsNull(at->opacity()))
            return false;
    }
    return true;
}

inline QString readable(QString text)
{
    // A no-break space (between a word and a key, say) reads as any other.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

inline void collect(QAccessibleInterface *accessible, QList<AccessibleNode> &nodes)
{
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface *child = accessible->child(i);
        if (!child || !child->isValid() || child->state().invisible)
            continue;
        auto *item = qobject_cast<QQuickItem *>(child->object());
        if (item && !shown(item))
            continue;
        nodes << AccessibleNode { child, item, child->role(), child->text(QAccessible::Name),
            child->text(QAccessible::Description), child->text(QAccessible::Value) };
        collect(child, nodes);
    }
}

inline void collectTexts(const QQuickItem *item, QList<const QQuickItem *> &texts)
{
    if (!shown(item))
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty())
        texts << item;
    for (const QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// Whether the keyboard reaches the item: Tab stops at it, or at the list it is a row of, whose
// arrows then move to it.
inline bool reachedByKeyboard(const QQuickItem *item)
{
    if (item->activeFocusOnTab())
        return true;
    // A row lies in the view's content item.
    const QQuickItem *view = item->parentItem() ? item->parentItem()->parentItem() : nullptr;
    return view && view->inherits("QQuickItemView") && view->activeFocusOnTab()
        && view->property("keyNavigationEnabled").toBool();
}

inline QString describe(const AccessibleNode &node)
{
    QString where = node.item ? QString::fromLatin1(node.item->metaObject()->className()) : QStringLiteral("?");
    if (node.item && !node.item->objectName().isEmpty())
        where += u'#' + node.item->objectName();
    return QStringLiteral("role %1 \"%2\" (%3)").arg(int(node.role)).arg(node.name, where);
}

} // namespace detail

// A screen reader connects while windows are already open: Qt then gives roles to the controls
// but not to a plain Text made before, so the walk turns accessibility on after the window was
// built, as the desktop would, and leaves it as it found it.
class AccessibilityOn {
public:
    AccessibilityOn()
        : m_wasActive(QAccessible::isActive())
    {
        if (!m_wasActive)
            QAccessible::setActive(true);
        QCoreApplication::processEvents();
    }
    ~AccessibilityOn()
    {
        if (!m_wasActive)
            QAccessible::setActive(false);
    }
    AccessibilityOn(const AccessibilityOn &) = delete;
    AccessibilityOn &operator=(const AccessibilityOn &) = delete;

private:
    bool m_wasActive;
};

// Every text a node gives a screen reader: its name, description and value, and its text contents.
inline QStringList accessibleNodeTexts(QAccessibleInterface *accessible)
{
    if (!accessible || !accessible->isValid())
        return {};
    QStringList texts { accessible->text(QAccessible::Name), accessible->text(QAccessible::Description),
        accessible->text(QAccessible::Value) };
    if (QAccessibleTextInterface *text = accessible->textInterface())
        texts << text->text(0, text->characterCount());
    if (QAccessibleValueInterface *value = accessible->valueInterface())
        texts << value->currentValue().toString();
    return texts;
}

// Every node of the window shown now, in reading order (depth first, as the bus lists them).
inline QList<AccessibleNode> accessibleNodes(QQuickWindow *window)
{
    QList<AccessibleNode> nodes;
    if (QAccessibleInterface *root = window ? QAccessible::queryAccessibleInterface(window) : nullptr)
        detail::collect(root, nodes);
    return nodes;
}

// The action that presses the node (a toggle's "Toggle" where it offers no "Press"), if any.
inline std::optional<QString> pressActionOf(QAccessibleInterface *accessible)
{
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions)
        return std::nullopt;
    const QStringList names = actions->actionNames();
    if (names.contains(QAccessibleActionInterface::pressAction()))
        return QAccessibleActionInterface::pressAction();
    if (names.contains(QAccessibleActionInterface::toggleAction()))
        return QAccessibleActionInterface::toggleAction();
    return std::nullopt;
}

// Whether a person expects to press the node: it offers a press, or it has a pressable role and
// takes the focus (or would, were it not disabled).
inline bool isPressable(const AccessibleNode &node)
{
    static const QList<QAccessible::Role> pressableRoles { QAccessible::Button, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::PageTab, QAccessible::MenuItem, QAccessible::ComboBox,
        QAccessible::ListItem };
    if (pressActionOf(node.accessible))
        return true;
    const QAccessible::State state = node.accessible->state();
    return pressableRoles.contains(node.role) && (state.focusable || state.disabled);
}

// Whether pressing the node through the bus reaches code: the item needs its own
// `Accessible.onPressAction` (or `onToggleAction`). Qt answers a press on a node with a button's
// role that has none with success and does nothing, and Qt 6.4's Controls buttons do not click
// themselves when pressed that way either.
inline bool pressReachesCode(const AccessibleNode &node)
{
    if (!node.item)
        return false;
    if (node.item->metaObject()->indexOfMethod("accessiblePressAction()") >= 0)
        return true;
    const QList<const QObject *> attached = detail::accessibleAttached(node.item);
    return std::any_of(attached.begin(), attached.end(), [](const QObject *object) {
        return detail::SignalProbe::connected(object, "pressAction()")
            || detail::SignalProbe::connected(object, "toggleAction()");
    });
}

// The first node shown now with that name (and role, when given).
inline std::optional<AccessibleNode> findAccessible(
    QQuickWindow *window, const QString &name, std::optional<QAccessible::Role> role = std::nullopt)
{
    for (const AccessibleNode &node : accessibleNodes(window)) {
        if (node.name == name && (!role || node.role == *role))
            return node;
    }
    return std::nullopt;
}

// What a key or a press put off to the event loop, run as it is before a person's next key: a page
// that takes the focus once it shows, and the window's hand-over of a keyboard its control left
// (a few turns later, after the content placed it where it would).
inline void letTheWindowSettle()
{
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

// ---- The focus after a press -----------------------------------------------------------------
// A press through the bus leaves the keyboard somewhere in the window: a control that hides or
// replaces itself hands the focus to what takes its place, else the next typed key goes nowhere
// and the next Tab starts over. `pressAccessible` notes each press that took the focus the window
// had and left nothing with it; the window's check reports them.
namespace detail {

// What holds a window's content rather than being a control of it: the window's content item,
// the root of what it shows, and whatever the window puts between them (a scroller around a page
// larger than the window). The keyboard there is with nothing a person can see or use.
inline bool holdsNoControl(QQuickWindow *window, const QQuickItem *item)
{
    if (!item || item == window->contentItem())
        return true;
    const auto *view = qobject_cast<const QQuickView *>(window);
    for (const QQuickItem *at = view ? view->rootObject() : nullptr; at; at = at->parentItem()) {
        if (at == item)
            return true;
    }
    return false;
}

// The control that has the window's keyboard, or will have it once the window is active: the
// focus followed down from the window through every scope. A control hidden or disabled while it
// had the focus keeps its place in its scope, but Qt gave the keyboard to the scope around it.
inline QQuickItem *keyboardItem(QQuickWindow *window)
{
    // A control dimmed with the keyboard, which its window keeps it for until it works again.
    if (const auto *view = dynamic_cast<const WindowView *>(window); view && view->keyboardKeptFor())
        return shown(view->keyboardKeptFor()) ? view->keyboardKeptFor() : nullptr;
    QQuickItem *at = window ? window->contentItem() : nullptr;
    for (int depth = 0; at && at->isFocusScope() && at->scopedFocusItem() && depth < 64; ++depth)
        at = at->scopedFocusItem();
    return at && !holdsNoControl(window, at) && shown(at) && at->isEnabled() ? at : nullptr;
}

inline QList<QPair<QPointer<QQuickWindow>, QString>> &pressesLeavingNoFocus()
{
    static QList<QPair<QPointer<QQuickWindow>, QString>> presses;
    return presses;
}

// Around a press: what was pressed, and whether its window still has something with the focus.
class PressFocusNote {
public:
    explicit PressFocusNote(const AccessibleNode &node)
        : m_window(node.item ? node.item->window() : nullptr)
        , m_what(QStringLiteral("pressing \"%1\"").arg(node.name))
        , m_hadFocus(keyboardItem(m_window) != nullptr)
    {
    }
    ~PressFocusNote()
    {
        letTheWindowSettle();
        if (m_hadFocus && m_window && m_window->isVisible() && !keyboardItem(m_window))
            pressesLeavingNoFocus().append({ m_window, m_what });
    }
    PressFocusNote(const PressFocusNote &) = delete;
    PressFocusNote &operator=(const PressFocusNote &) = delete;

private:
    QPointer<QQuickWindow> m_window;
    QString m_what;
    bool m_hadFocus;
};

} // namespace detail

// Every press through the bus since the last check of the window that left nothing in it with
// the focus (a panel that never takes the keyboard is let off).
inline QStringList pressFocusFaults(QQuickWindow *window, bool takesKeyboard)
{
    QStringList faults;
    auto &presses = detail::pressesLeavingNoFocus();
    for (const auto &[pressed, what] : std::as_const(presses)) {
        if (pressed == window && takesKeyboard)
            faults << QStringLiteral("%1 left nothing in the window with the focus").arg(what);
    }
    presses.removeIf([&](const auto &press) { return !press.first || press.first == window; });
    return faults;
}

namespace detail {
inline void settleOpenings();
} // namespace detail

// Presses the node as a screen reader does and lets what it started run; false when the node
// offers no press at all.
inline bool pressAccessible(const AccessibleNode &node)
{
    const std::optional<QString> action = pressActionOf(node.accessible);
    if (!action)
        return false;
    detail::settleOpenings();
    const detail::PressFocusNote note(node);
    node.accessible->actionInterface()->doAction(*action);
    QCoreApplication::processEvents();
    return true;
}

// Presses the node of that name shown now; false when there is none or it offers no press.
inline bool pressAccessible(QQuickWindow *window, const QString &name)
{
    const std::optional<AccessibleNode> node = findAccessible(window, name);
    return node && pressAccessible(*node);
}

// Whether pressing the node changed what `observe` reads (a model's value, a count of calls).
template <typename Observe> bool pressChanges(const AccessibleNode &node, Observe observe)
{
    const auto before = observe();
    return pressAccessible(node) && !(observe() == before);
}

// Presses Tab until the focus reaches an item `reached` accepts, as a person without a mouse
// walks a window; that item, or null when it was not reached within `limit` presses.
template <typename Reached> QQuickItem *tabUntil(QQuickWindow *window, Reached reached, int limit = 60)
{
    for (int tab = 0; tab < limit; ++tab) {
        QTest::keyClick(window, Qt::Key_Tab);
        if (QQuickItem *focused = window->activeFocusItem(); focused && reached(focused))
            return focused;
    }
    return nullptr;
}

inline QQuickItem *tabTo(QQuickWindow *window, const QString &objectName, int limit = 60)
{
    return tabUntil(
        window, [&](const QQuickItem *item) { return item->objectName() == objectName; }, limit);
}

// Focus a person can follow: every stop of the Tab chain, given the focus as Tab gives it, lies
// inside what the window shows of it (a scrolling view follows it) and draws something around it
// that it did not draw while the focus was elsewhere. Kept apart from the checks above.
namespace detail {

// The stops Tab walks through, in its order.
inline QList<QQuickItem *> tabStops(QQuickWindow *window)
{
    QList<QQuickItem *> stops;
    QQuickItem *start = window->contentItem();
    for (QQuickItem *at = start->nextItemInFocusChain(true); at && at != start && !stops.contains(at);
         at = at->nextItemInFocusChain(true)) {
        if (shown(at))
            stops << at;
        if (stops.size() > 400)
            break;
    }
    return stops;
}

inline QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What of the window the item could show through: the window cut by every ancestor that clips.
inline QRectF visibleRegion(const QQuickItem *item)
{
    QRectF region(0, 0, item->window()->width(), item->window()->height());
    for (const QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip())
            region &= sceneRect(at);
    }
    return region;
}

// Whole in view, or, for an item larger than the view, filling it.
inline bool inView(const QQuickItem *item)
{
    const QRectF whole = sceneRect(item);
    const QRectF region = visibleRegion(item);
    const QRectF seen = whole & region;
    return !seen.isEmpty() && seen.width() >= std::min(whole.width(), region.width()) - 0.5
        && seen.height() >= std::min(whole.height(), region.height()) - 0.5;
}

// The window's pixels around `rect` (a ring stands outside a control, a text area's frame some
// way outside its text).
inline QImage pictureAround(QQuickWindow *window, const QRectF &rect)
{
    const QImage drawn = window->grabWindow();
    const qreal ratio = window->effectiveDevicePixelRatio();
    const qreal margin = 16;
    const QRectF around = rect.adjusted(-margin, -margin, margin, margin);
    const QRect pixels = QRectF(around.x() * ratio, around.y() * ratio, around.width() * ratio, around.height() * ratio)
                             .toAlignedRect()
        & drawn.rect();
    return drawn.copy(pixels);
}

// The caret blinks on its own; it is not what shows the focus.
inline void hideCaret(QQuickItem *item)
{
    if (item->metaObject()->indexOfProperty("cursorVisible") >= 0)
        item->setProperty("cursorVisible", false);
}

inline QString describeItem(QQuickItem *item)
{
    QString where = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        where += u'#' + item->objectName();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
    return QStringLiteral("\"%1\" (%2)").arg(name, where);
}

} // namespace detail

// Every stop of the window's Tab chain that the focus leaves out of view or that draws no focus,
// one line each. Moves the focus through the window and puts it (and every view's position) back.
inline QStringList focusFaults(QQuickWindow *window)
{
    QStringList faults;
    if (!window)
        return faults;
    // Only the window in front gives its items the keyboard.
    if (!window->isActive()) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return { QStringLiteral("the window never became active, so its focus could not be walked") };
    }
    QPointer<QQuickItem> wasFocused = window->activeFocusItem();
    const QVariant wasReason = wasFocused ? wasFocused->property("focusReason") : QVariant();
    QList<QPair<QPointer<QQuickItem>, QPointF>> positions;
    const auto remember = [&](auto &self, QQuickItem *item) -> void {
        if (item->inherits("QQuickFlickable"))
            positions.append(
                { item, QPointF(item->property("contentX").toReal(), item->property("contentY").toReal()) });
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    remember(remember, window->contentItem());

    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    for (QQuickItem *stop : detail::tabStops(window)) {
        if (!stop || !detail::shown(stop) || !stop->isEnabled())
            continue;
        // As Tab arriving from another control: the one the window opened on first lets go, so
        // that it comes into view as Tab brings it.
        if (stop->hasActiveFocus()) {
            stop->setFocus(false, Qt::OtherFocusReason);
            settle();
        }
        stop->forceActiveFocus(Qt::TabFocusReason);
        settle();
        QQuickItem *focused = window->activeFocusItem();
        if (!focused || focused == window->contentItem())
            continue;
        if (!detail::inView(focused)) {
            faults << QStringLiteral("%1 has the focus out of view").arg(detail::describeItem(focused));
            continue;
        }
        const QRectF at = detail::sceneRect(focused);
        // The focus goes up to the scope around it, which draws nothing of its own.
        focused->setFocus(false, Qt::OtherFocusReason);
        settle();
        const QImage unfocused = detail::pictureAround(window, at);
        focused->forceActiveFocus(Qt::TabFocusReason);
        settle();
        detail::hideCaret(focused);
        const QImage focusedPicture = detail::pictureAround(window, at);
        if (detail::sceneRect(focused) == at && focusedPicture == unfocused)
            faults << QStringLiteral("%1 draws no focus").arg(detail::describeItem(focused));
    }

    if (wasFocused && wasFocused != window->contentItem())
        wasFocused->forceActiveFocus(wasReason.isValid() ? Qt::FocusReason(wasReason.toInt()) : Qt::OtherFocusReason);
    else if (QQuickItem *last = window->activeFocusItem(); last && last != window->contentItem())
        last->setFocus(false, Qt::OtherFocusReason);
    settle();
    for (const auto &[view, position] : positions) {
        if (view) {
            view->setProperty("contentX", position.x());
            view->setProperty("contentY", position.y());
        }
    }
    return faults;
}

// ---- A key pressed again after it dimmed its control --------------------------------------------
// A person repeats a key (holds Return, presses once more at a stepper's end): where the key dimmed
// the control it was pressed on (its end reached, its work running), the same key again changes
// nothing else, neither another control's state or value nor a press of another control (the
// window's default button among them).
namespace detail {

// The controls a key could change, but `except` and what it holds: what the bus says of each.
inline QStringList otherControlStates(QQuickWindow *window, const QQuickItem *except)
{
    QStringList states;
    for (const AccessibleNode &node : accessibleNodes(window)) {
        if (node.item && (node.item == except || except->isAncestorOf(node.item)))
            continue;
        const QAccessible::State state = node.accessible->state();
        if (!isPressable(node) && !state.checkable && !node.accessible->valueInterface()
            && !node.accessible->editableTextInterface())
            continue;
        QString text;
        if (QAccessibleTextInterface *texts = node.accessible->textInterface())
            text = texts->text(0, texts->characterCount());
        states << QStringLiteral("%1 checked %2, disabled %3, value \"%4\", text \"%5\"")
                      .arg(describe(node))
                      .arg(state.checked)
                      .arg(state.disabled)
                      .arg(node.value, text);
    }
    return states;
}

} // namespace detail

// Presses `key` on the control that has the window's keyboard and, where that dimmed it, `repeats`
// times more, as a person holding the key does; lists what else the repeats changed, one line
// each. Empty when nothing else changed, or when the first press left the control working.
inline QStringList repeatedKeyFaults(QQuickWindow *window, Qt::Key key, int repeats = 3)
{
    AccessibilityOn on;
    QQuickItem *control = detail::keyboardItem(window);
    if (!control)
        return { QStringLiteral("no control has the keyboard to press %1 on").arg(QKeySequence(key).toString()) };
    const QString name = QAccessible::queryAccessibleInterface(control)
        ? QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name)
        : control->objectName();
    QTest::keyClick(window, key);
    letTheWindowSettle();
    if (!control->isVisible() || control->isEnabled())
        return {};
    const QStringList before = detail::otherControlStates(window, control);
    // A press that changes nothing shown (a link opened, a dialog asked for) is heard as a click.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    QStringList clickable;
    QList<QQuickItem *> items { window->contentItem() };
    for (qsizetype at = 0; at < items.size(); ++at) {
        QQuickItem *item = items[at];
        items << item->childItems();
        if (item == control || control->isAncestorOf(item) || item->metaObject()->indexOfSignal("clicked()") < 0)
            continue;
        clicks.push_back(std::make_unique<QSignalSpy>(item, SIGNAL(clicked())));
        clickable << detail::describeItem(item);
    }
    for (int repeat = 0; repeat < repeats; ++repeat) {
        QTest::keyClick(window, key);
        letTheWindowSettle();
    }
    QStringList faults;
    const QString what = QStringLiteral("%1 pressed again after it dimmed \"%2\"").arg(QKeySequence(key).toString(), name);
    const QStringList after = detail::otherControlStates(window, control);
    for (const QString &state : after) {
        if (!before.contains(state))
            faults << QStringLiteral("%1 changed %2").arg(what, state);
    }
    for (size_t at = 0; at < clicks.size(); ++at) {
        if (!clicks[at]->isEmpty())
            faults << QStringLiteral("%1 pressed %2").arg(what, clickable[qsizetype(at)]);
    }
    return faults;
}

// ---- The focus as a window opens ------------------------------------------------------------
// A window that opens takes the keyboard onto one of its controls: with nothing focused, the first
// key a person types goes nowhere and nothing tells a screen reader where they are. Every Qt Quick
// window of a test program that checks windows is watched from the start: as it becomes active
// after each show (once what it does on activation has run) and, where nothing had the keyboard
// then, once more after the work the activation put off, the window is noted when no control has
// the keyboard. The window's check reports it.
namespace detail {

struct OpeningWithoutFocus {
    QPointer<QQuickWindow> window;
    QString keyboardAt;
};

inline QList<OpeningWithoutFocus> &openingsWithoutFocus()
{
    static QList<OpeningWithoutFocus> openings;
    return openings;
}

inline QList<QPointer<QQuickWindow>> &openingsToSettle()
{
    static QList<QPointer<QQuickWindow>> windows;
    return windows;
}

// Windows that opened with no control at all to take the keyboard (a page still loading): the
// first controls that show take it.
inline QList<QPointer<QQuickWindow>> &openingsAwaitingAControl()
{
    static QList<QPointer<QQuickWindow>> windows;
    return windows;
}

inline bool hasAControlToFocus(QQuickWindow *window)
{
    const QList<QQuickItem *> stops = tabStops(window);
    return std::any_of(stops.cbegin(), stops.cend(), [](QQuickItem *stop) { return shown(stop) && stop->isEnabled(); });
}

// Notes each window that opened with no control holding its keyboard and still has none. Run once
// the work the activation put off has run, and before anything a test does next through this walk
// (a press that hides its button would otherwise read as an opening without focus).
inline void settleOpenings()
{
    QList<QPointer<QQuickWindow>> windows = std::exchange(openingsToSettle(), {});
    // A window that waited for its first controls is looked at once they show, and the window had
    // its turns to give one of them the keyboard.
    bool controlsShowed = false;
    for (const QPointer<QQuickWindow> &window : std::exchange(openingsAwaitingAControl(), {})) {
        if (window && window->isVisible() && hasAControlToFocus(window)) {
            windows << window;
            controlsShowed = true;
        } else if (window && window->isVisible()) {
            openingsAwaitingAControl() << window;
        }
    }
    if (controlsShowed)
        letTheWindowSettle();
    for (const QPointer<QQuickWindow> &window : windows) {
        if (!window || !window->isVisible() || keyboardItem(window))
            continue;
        if (!hasAControlToFocus(window)) {
            openingsAwaitingAControl() << window;
            continue;
        }
        QQuickItem *at = window->activeFocusItem();
        openingsWithoutFocus().append({ window, at ? describeItem(at) : QStringLiteral("nothing") });
    }
}

class OpeningFocusWatch final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *window = qobject_cast<QQuickWindow *>(watched);
        if (!window)
            return false;
        // Connected after everything the window's content connected when it was made, so that the
        // content's own answer to the activation has run when this one runs.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window, &QWindow::activeChanged, this, [window, connection] {
            if (!window->isActive())
                return;
            disconnect(*connection);
            if (keyboardItem(window) || openingsToSettle().contains(window))
                return;
            openingsToSettle() << window;
            QTimer::singleShot(0, window, &settleOpenings);
        });
        return false;
    }
};

inline void watchOpenings()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new OpeningFocusWatch(application));
}

// Set up as the program's application is made (at once where it already is), before any window.
inline const bool openingsWatched = (qAddPreRoutine(&watchOpenings), true);

} // namespace detail

// The window's openings since its last check that left no control of it with the keyboard (a
// panel that never takes the keyboard is let off).
inline QStringList openingFocusFaults(QQuickWindow *window, bool takesKeyboard)
{
    detail::settleOpenings();
    QStringList faults;
    auto &openings = detail::openingsWithoutFocus();
    for (const detail::OpeningWithoutFocus &opening : std::as_const(openings)) {
        if (opening.window == window && takesKeyboard)
            faults << QStringLiteral("the window opened with nothing focused (the keyboard was with %1)")
                          .arg(opening.keyboardAt);
    }
    openings.removeIf(
        [&](const detail::OpeningWithoutFocus &opening) { return !opening.window || opening.window == window; });
    return faults;
}

// ---- Return, Space and the enabled state ----------------------------------------------------
// A focused button takes Return and Space itself: were they to go past it, the window's default
// button (or a key handler above) would act in its place. A control drawn dimmed tells the bus it
// is disabled, and a disabled one offers nothing to press.

namespace detail {

// Whether the focused control takes the key itself. Buttons, switches, tabs and links take
// Return and Space; a choice among several (a radio card), a menu field and a list take Space
// only, and leave Return to the window's default button, as a dialog's radio buttons do.
inline bool pressedByKey(const AccessibleNode &node, Qt::Key key)
{
    static const QList<QAccessible::Role> roles { QAccessible::Button, QAccessible::CheckBox, QAccessible::PageTab,
        QAccessible::Link };
    const bool pressed = roles.contains(node.role) || (key == Qt::Key_Space && node.role == QAccessible::RadioButton);
    return node.item && pressed && !node.accessible->state().disabled && node.item->activeFocusOnTab();
}

// How opaque the control is drawn: its own opacity and its ancestors', times the faintest of the
// parts a control draws itself with (a switch dims its track, a button its plate).
inline double drawnOpacity(const QQuickItem *item)
{
    double opacity = 1.0;
    for (const QQuickItem *at = item; at; at = at->parentItem())
        opacity *= at->opacity();
    double faintestPart = 1.0;
    for (const char *part : { "background", "contentItem", "indicator" }) {
        if (const auto *drawn = item->property(part).value<QQuickItem *>(); drawn && drawn->isVisible())
            faintestPart = std::min(faintestPart, drawn->opacity());
    }
    return opacity * faintestPart;
}

// Whether `key` pressed on `focused` stops at `control` or before (a control can hand the focus to
// an inner item): the first steps of the window's own delivery, which only passes on a key nobody
// took. A switch turned over on the way is turned back.
inline bool keyStopsAt(QQuickItem *focused, QQuickItem *control, Qt::Key key)
{
    const QString typed = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    const QVariant checked = control->property("checked");
    bool taken = false;
    for (QQuickItem *at = focused; at && !taken; at = at == control ? nullptr : at->parentItem()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(at, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(at, &release);
        taken = press.isAccepted();
    }
    if (checked.isValid() && control->property("checked") != checked)
        control->setProperty("checked", checked);
    return taken;
}

// Holds back every signal of the window and what it shows while the check presses keys, so that
// the buttons it reaches do not run what they do. The key handlers stay connected, since they are
// what is checked.
class WindowHeldStill {
public:
    explicit WindowHeldStill(QQuickWindow *window)
    {
        QList<QObject *> objects { window };
        objects << window->findChildren<QObject *>();
        // A view's delegates have no object parent: the walk goes down the items as well.
        QList<QQuickItem *> items { window->contentItem() };
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (!item)
                continue;
            objects << item << item->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
            items << item->childItems();
        }
        QSet<QObject *> seen;
        for (QObject *object : objects) {
            if (object->inherits("QQuickKeysAttached") || seen.contains(object))
                continue;
            seen.insert(object);
            m_held.push_back({ object, object->signalsBlocked() });
            object->blockSignals(true);
        }
    }
    ~WindowHeldStill()
    {
        // A key handler may let an item go meanwhile.
        for (const auto &[object, wasBlocked] : m_held) {
            if (object)
                object->blockSignals(wasBlocked);
        }
    }
    WindowHeldStill(const WindowHeldStill &) = delete;
    WindowHeldStill &operator=(const WindowHeldStill &) = delete;

private:
    std::vector<std::pair<QPointer<QObject>, bool>> m_held;
};

} // namespace detail

// The faults of the keys and the enabled state among `nodes`, the nodes of `window` shown now.
inline QStringList keyAndStateFaults(QQuickWindow *window, const QList<AccessibleNode> &nodes)
{
    QStringList faults;
    for (const AccessibleNode &node : nodes) {
        if (!node.item)
            continue;
        const QAccessible::State state = node.accessible->state();
        // A scroll bar that fades out while unused is resting, not disabled.
        const bool control
            = node.role != QAccessible::ScrollBar && (isPressable(node) || node.role == QAccessible::EditableText);
        if (control && !state.disabled && detail::drawnOpacity(node.item) < 0.7)
            faults << QStringLiteral("%1 is drawn dimmed but reports itself enabled").arg(detail::describe(node));
        if (state.disabled && pressActionOf(node.accessible))
            faults << QStringLiteral("%1 is disabled but still offers a press").arg(detail::describe(node));
    }
    if (!window)
        return faults;
    // Each control is handed the keys as the window hands them to the focused item, without
    // moving the focus there: a view would scroll to it and a hint show.
    detail::WindowHeldStill still(window);
    QList<std::pair<QPointer<QQuickItem>, AccessibleNode>> controls;
    for (const AccessibleNode &node : nodes) {
        if (detail::pressedByKey(node, Qt::Key_Space))
            controls.append({ node.item, node });
    }
    for (const auto &[alive, node] : controls) {
        if (!alive)
            continue;
        for (const auto &[key, name] :
            { std::pair { Qt::Key_Return, "Return" }, std::pair { Qt::Key_Space, "Space" } }) {
            if (detail::pressedByKey(node, key) && !detail::keyStopsAt(node.item, node.item, key))
                faults << QStringLiteral("%1 lets %2 go past it while focused: the window's default button or a "
                                         "key handler above acts instead")
                              .arg(detail::describe(node), QLatin1String(name));
        }
    }
    return faults;
}

// ---- Radio and card groups ------------------------------------------------------------------
// A group of choices is one Tab stop, at the chosen choice, and the arrows move the choice and the
// focus together: Return then confirms the choice the person sees. A group is known by what makes
// it one, whatever role its choices report (radio buttons, cards, page tabs, rows of a list): its
// checkable choices share a Tab stop (the arrows go from one to the next), or choosing one lets go
// of another. The walk moves the choice for real (the owner's model follows) and presses the
// choices chosen before back through the bus.
namespace detail {

// Whether the node may be a choice of a group: it can be checked, or it is a radio button or a page
// tab (Qt tells the bus nothing of a tab's checked state). A check box or a switch stands alone, as
// its role says, and a menu's checked row is reached with the arrows and picked with Return, as
// menus are.
inline bool mayBeChoice(QAccessibleInterface *accessible)
{
    if (!accessible)
        return false;
    const QAccessible::State state = accessible->state();
    const QAccessible::Role role = accessible->role();
    const bool choiceRole = role == QAccessible::RadioButton || role == QAccessible::PageTab;
    return (state.checkable || choiceRole) && role != QAccessible::CheckBox && role != QAccessible::MenuItem
        && !state.disabled;
}

inline bool isChoice(QQuickItem *item)
{
    return item && mayBeChoice(QAccessible::queryAccessibleInterface(item));
}

inline bool isChecked(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible && accessible->state().checked;
}

// Chooses the item through the bus, as a screen reader would.
inline void pressChoice(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (const std::optional<QString> action = pressActionOf(accessible)) {
        accessible->actionInterface()->doAction(*action);
        letTheWindowSettle();
    }
}

// Where Tab stops for the choice: at the choice, or at the list it is a row of; null when Tab
// never reaches it.
inline QQuickItem *tabStopOf(QQuickItem *choice)
{
    if (choice->activeFocusOnTab())
        return choice;
    QQuickItem *view = choice->parentItem() ? choice->parentItem()->parentItem() : nullptr;
    return view && reachedByKeyboard(choice) ? view : nullptr;
}

// The choice the keyboard is at: the focused item, or a focused list's current row.
inline QQuickItem *choiceWithKeyboard(QQuickWindow *window)
{
    QQuickItem *at = window->activeFocusItem();
    if (at && at->inherits("QQuickItemView")) {
        if (auto *current = at->property("currentItem").value<QQuickItem *>())
            return current;
    }
    return at;
}

// The choices the arrows reach once Tab gave `stop` the keyboard (Down, else Right, until they come
// round), the first being where Tab landed; `fault` names the first step that moved the focus
// without the choice.
inline QList<QQuickItem *> walkChoices(QQuickWindow *window, QQuickItem *stop, QString &fault)
{
    stop->forceActiveFocus(Qt::TabFocusReason);
    letTheWindowSettle();
    QQuickItem *landed = choiceWithKeyboard(window);
    if (!landed)
        return {};
    QList<QQuickItem *> walked { landed };
    for (int step = 0; step < 32; ++step) {
        QQuickItem *from = choiceWithKeyboard(window);
        QQuickItem *to = from;
        for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Right }) {
            QTest::keyClick(window, key);
            letTheWindowSettle();
            to = choiceWithKeyboard(window);
            if (to != from)
                break;
        }
        if (to == from || !isChoice(to) || walked.contains(to))
            break;
        walked << to;
        if (!isChecked(to) || isChecked(from)) {
            fault = QStringLiteral("an arrow moves the focus from %1 to %2 but not the choice")
                        .arg(describeItem(from), describeItem(to));
            break;
        }
    }
    return walked;
}

// Whether choosing `other` lets go of `chosen`; each is put back as it was.
inline bool chosenAlone(QQuickItem *chosen, QQuickItem *other)
{
    const QPointer<QQuickItem> alive = other;
    pressChoice(other);
    const bool exclusive = chosen && alive && !isChecked(chosen) && isChecked(alive);
    if (exclusive)
        pressChoice(chosen);
    else if (alive && isChecked(alive))
        pressChoice(alive);
    return exclusive;
}

// The nearest ancestor that holds another of `choices` besides `choice`.
inline QQuickItem *sharedHolder(QQuickItem *choice, const QList<QPointer<QQuickItem>> &choices)
{
    for (QQuickItem *at = choice->parentItem(); at; at = at->parentItem()) {
        const bool holdsAnother = std::any_of(choices.cbegin(), choices.cend(),
            [&](const QPointer<QQuickItem> &other) { return other && other != choice && at->isAncestorOf(other); });
        if (holdsAnother)
            return at;
    }
    return nullptr;
}

} // namespace detail

inline QStringList radioGroupFaults(QQuickWindow *window, const QList<AccessibleNode> &nodes)
{
    QStringList faults;
    QList<QPointer<QQuickItem>> choices;
    for (const AccessibleNode &node : nodes) {
        if (node.item && detail::mayBeChoice(node.accessible) && !choices.contains(node.item))
            choices << node.item;
    }
    if (choices.isEmpty() || !window)
        return faults;
    if (!window->isActive()) {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return { QStringLiteral("the window never became active, so its choices could not be walked") };
    }
    QPointer<QQuickItem> wasFocused = window->activeFocusItem();
    // What the person meets before the walk: the choices chosen, and where Tab stops for each.
    QList<QPointer<QQuickItem>> chosen;
    QHash<QQuickItem *, QPointer<QQuickItem>> stopOf;
    QList<QPointer<QQuickItem>> stops;
    for (const QPointer<QQuickItem> &choice : std::as_const(choices)) {
        if (detail::isChecked(choice))
            chosen << choice;
        QQuickItem *stop = detail::tabStopOf(choice);
        stopOf.insert(choice, stop);
        if (stop && !stops.contains(stop))
            stops << stop;
    }

    // The groups as sets of choices, joined by the arrows and then by choices that let go of
    // each other.
    QHash<QQuickItem *, int> groupOf;
    int groups = 0;
    const auto join = [&](const QList<QQuickItem *> &members) {
        QSet<int> joined;
        for (QQuickItem *member : members) {
            if (groupOf.contains(member))
                joined.insert(groupOf.value(member));
        }
        const int into = groups++;
        for (auto at = groupOf.begin(); at != groupOf.end(); ++at) {
            if (joined.contains(at.value()))
                at.value() = into;
        }
        for (QQuickItem *member : members)
            groupOf.insert(member, into);
    };
    struct Walk {
        QPointer<QQuickItem> stop;
        QList<QPointer<QQuickItem>> walked;
        // The arrows moved the choice, within the group or into one that took its place.
        bool moved = false;
    };
    QList<Walk> walks;
    QSet<QQuickItem *> walked;
    // Choices of a group that took the place of the one walked (a card that shows another picker
    // for the range chosen), by name: the arrows reached the choice of that name there.
    QSet<QString> reachedInAStandIn;
    const auto nameOf = [](QQuickItem *item) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    for (const QPointer<QQuickItem> &stop : std::as_const(stops)) {
        if (!stop || walked.contains(stop))
            continue;
        QString fault;
        const QList<QQuickItem *> reached = detail::walkChoices(window, stop, fault);
        if (!fault.isEmpty())
            faults << fault;
        Walk walk { stop, {}, reached.size() > 1 };
        QList<QQuickItem *> members;
        for (QQuickItem *choice : reached) {
            if (!choices.contains(choice)) {
                reachedInAStandIn.insert(nameOf(choice));
                continue;
            }
            walk.walked << choice;
            members << choice;
            walked.insert(choice);
        }
        if (!members.isEmpty())
            join(members);
        walks << walk;
    }
    for (const QPointer<QQuickItem> &choice : std::as_const(choices)) {
        if (choice && !groupOf.contains(choice))
            join({ choice });
    }
    // Choices side by side that the arrows did not join: a radio button or a page tab says it is
    // one of a group; of others, choosing one must let go of another that was chosen.
    QHash<QQuickItem *, QList<QQuickItem *>> byHolder;
    for (const QPointer<QQuickItem> &choice : std::as_const(choices)) {
        if (QQuickItem *holder = choice ? detail::sharedHolder(choice, choices) : nullptr)
            byHolder[holder] << choice;
    }
    for (const QList<QQuickItem *> &side : std::as_const(byHolder)) {
        QSet<int> sets;
        for (QQuickItem *choice : side)
            sets.insert(groupOf.value(choice));
        if (sets.size() < 2)
            continue;
        const bool saysGroup = std::any_of(side.cbegin(), side.cend(), [](QQuickItem *choice) {
            const QAccessible::Role role = QAccessible::queryAccessibleInterface(choice)->role();
            return role == QAccessible::RadioButton || role == QAccessible::PageTab;
        });
        QQuickItem *checked = nullptr;
        QQuickItem *other = nullptr;
        for (QQuickItem *choice : side) {
            if (chosen.contains(choice) && !checked)
                checked = choice;
        }
        for (QQuickItem *choice : side) {
            if (checked && !other && groupOf.value(choice) != groupOf.value(checked) && !detail::isChecked(choice))
                other = choice;
        }
        if (saysGroup || (checked && other && detail::chosenAlone(checked, other)))
            join(side);
    }

    for (int group = 0; group < groups; ++group) {
        QList<QQuickItem *> members;
        for (const QPointer<QQuickItem> &choice : std::as_const(choices)) {
            if (choice && groupOf.value(choice, -1) == group)
                members << choice;
        }
        if (members.size() < 2)
            continue;
        QStringList groupStops;
        for (QQuickItem *member : members) {
            QQuickItem *stop = stopOf.value(member);
            if (stop && !groupStops.contains(detail::describeItem(stop)))
                groupStops << detail::describeItem(stop);
        }
        if (groupStops.size() > 1)
            faults << QStringLiteral("a group of choices has %1 Tab stops: %2")
                          .arg(groupStops.size())
                          .arg(groupStops.join(u", "));
        for (const Walk &walk : std::as_const(walks)) {
            if (walk.walked.isEmpty() || !members.contains(walk.walked.constFirst()))
                continue;
            QQuickItem *landed = walk.walked.constFirst();
            const auto chosenHere = std::find_if(chosen.cbegin(), chosen.cend(),
                [&](const QPointer<QQuickItem> &choice) { return choice && members.contains(choice); });
            if (groupStops.size() == 1 && chosenHere != chosen.cend() && !chosen.contains(landed))
                faults << QStringLiteral("Tab stops at %1 of a group of choices, not at the chosen %2")
                              .arg(detail::describeItem(landed), detail::describeItem(*chosenHere));
            if (!walk.moved)
                faults << QStringLiteral("the arrows do not move the choice from %1").arg(detail::describeItem(landed));
        }
    }
    for (const QPointer<QQuickItem> &choice : std::as_const(choices)) {
        // A choice the walk hid (its group gave way to another) is not counted.
        if (choice && detail::shown(choice) && !walked.contains(choice) && !stopOf.value(choice)
            && !reachedInAStandIn.contains(nameOf(choice)))
            faults << QStringLiteral("%1 is reached neither with Tab nor with the arrows")
                          .arg(detail::describeItem(choice));
    }

    for (const QPointer<QQuickItem> &choice : std::as_const(chosen)) {
        if (choice && !detail::isChecked(choice))
            detail::pressChoice(choice);
    }
    if (wasFocused && wasFocused != window->contentItem())
        wasFocused->forceActiveFocus(Qt::OtherFocusReason);
    else if (QQuickItem *last = window->activeFocusItem(); last && last != window->contentItem())
        last->setFocus(false, Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    return faults;
}

// ---- Within the window's width -----------------------------------------------------------------
// On a small screen at a large scale (1280 x 800 at 2 is 640 x 400 points) a window is narrower
// than the page was drawn for. Every control still lies within the window's width where the page
// puts it: beyond the right edge it is cut or unseen, and Tab would give it the focus nobody sees.

// Every control shown now (a pressable or editable node, or a stop of the Tab chain) that reaches
// beyond the window's left or right edge, one line each.
inline QStringList widthFaults(QQuickWindow *window, const QList<AccessibleNode> &nodes)
{
    QStringList faults;
    if (!window)
        return faults;
    QList<QQuickItem *> controls;
    for (const AccessibleNode &node : nodes) {
        if (node.item && (isPressable(node) || node.role == QAccessible::EditableText))
            controls << node.item;
    }
    for (QQuickItem *stop : detail::tabStops(window)) {
        if (!controls.contains(stop))
            controls << stop;
    }
    const double width = window->width();
    for (QQuickItem *control : std::as_const(controls)) {
        const QRectF at = detail::sceneRect(control);
        if (at.width() > 0 && (at.left() < -0.5 || at.right() > width + 0.5))
            faults << QStringLiteral("%1 lies at x %2..%3, beyond the window's width %4")
                          .arg(detail::describeItem(control))
                          .arg(at.left())
                          .arg(at.right())
                          .arg(width);
    }
    return faults;
}

// ---- Values and labels ---------------------------------------------------------------------
// A dimmed spin box or slider offers nothing to step: the bus adds Increase and Decrease to any
// node with a value and answers them with a success that changed nothing. A label is read, never
// focused: a tool that asks the first node of a name for the keyboard would land on the label.

namespace detail {

// What the bus offers to do with the node: its own actions, and Increase and Decrease wherever it
// has a value, which the bus then steps by writing the value itself.
inline QStringList busActionsOf(QAccessibleInterface *accessible)
{
    QStringList actions;
    if (QAccessibleActionInterface *own = accessible->actionInterface())
        actions = own->actionNames();
    if (accessible->valueInterface()) {
        for (const QString &step :
            { QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction() }) {
            if (!actions.contains(step))
                actions << step;
        }
    }
    return actions;
}

} // namespace detail

inline QStringList disabledValueFaults(const QList<AccessibleNode> &nodes)
{
    static const QList<QAccessible::Role> valueRoles { QAccessible::SpinBox, QAccessible::Slider, QAccessible::Dial,
        QAccessible::ScrollBar };
    QStringList faults;
    for (const AccessibleNode &node : nodes) {
        if (!node.accessible->state().disabled
            || !(valueRoles.contains(node.role) || node.accessible->valueInterface()))
            continue;
        if (const QStringList actions = detail::busActionsOf(node.accessible); !actions.isEmpty())
            faults << QStringLiteral("%1 is disabled but still offers %2")
                          .arg(detail::describe(node), actions.join(u", "));
    }
    return faults;
}

inline QStringList focusableLabelFaults(const QList<AccessibleNode> &nodes)
{
    QStringList faults;
    for (const AccessibleNode &node : nodes) {
        if (node.role != QAccessible::StaticText)
            continue;
        const bool takesFocus = node.accessible->state().focusable
            || detail::busActionsOf(node.accessible).contains(QAccessibleActionInterface::setFocusAction());
        if (takesFocus)
            faults << QStringLiteral("%1 is a label but reports itself focusable").arg(detail::describe(node));
    }
    return faults;
}

// Every fault of the window shown now, one line each; empty when a screen reader and the
// keyboard can use all of it.
inline QStringList accessibilityFaults(QQuickWindow *window, AccessibilityCheck check = {})
{
    AccessibilityOn on;
    QStringList faults;
    const QList<AccessibleNode> nodes = accessibleNodes(window);
    QStringList focused;
    for (const AccessibleNode &node : nodes) {
        if (node.accessible->state().focused)
            focused << detail::describe(node);
        if (!isPressable(node))
            continue;
        if (node.name.trimmed().isEmpty())
            faults << QStringLiteral("%1 can be pressed but has no name").arg(detail::describe(node));
        // A disabled control offers no press; the key and state rules below hold it to that.
        if (node.accessible->state().disabled)
            continue;
        if (!pressActionOf(node.accessible) || !pressReachesCode(node))
            faults << QStringLiteral("%1 does nothing when pressed through its action").arg(detail::describe(node));
        // A choice of a group is reached with the arrows; radioGroupFaults holds it to that.
        if (check.pressablesTakeTabFocus && node.item && !detail::reachedByKeyboard(node.item)
            && !detail::mayBeChoice(node.accessible))
            faults << QStringLiteral("%1 takes no focus with Tab").arg(detail::describe(node));
    }
    if (focused.size() > 1)
        faults << QStringLiteral("%1 nodes report the focus at once: %2").arg(focused.size()).arg(focused.join(u", "));

    QStringList read;
    for (const AccessibleNode &node : nodes) {
        for (const QString &said : { node.name, node.description, node.value }) {
            if (!said.isEmpty())
                read << detail::readable(said);
        }
        if (QAccessibleTextInterface *text = node.accessible->textInterface())
            read << detail::readable(text->text(0, text->characterCount()));
    }
    QList<const QQuickItem *> texts;
    if (window)
        detail::collectTexts(window->contentItem(), texts);
    for (const QQuickItem *item : texts) {
        QString shownText = item->property("text").toString();
        // Styled and rich text are read without their markup.
        const int format = item->property("textFormat").toInt();
        const bool marked = format == 1 || format == 4 || (format == 2 && Qt::mightBeRichText(shownText));
        if (marked)
            shownText = QTextDocumentFragment::fromHtml(shownText).toPlainText();
        shownText = detail::readable(shownText);
        // A glyph alone ("−", "×", "⌄") draws what its control's name says.
        if (!shownText.contains(QRegularExpression(QStringLiteral("[\\p{L}\\p{N}]"))))
            continue;
        const bool isRead = std::any_of(read.cbegin(), read.cend(),
            [&](const QString &said) { return said.contains(shownText, Qt::CaseInsensitive); });
        if (!isRead)
            faults << QStringLiteral("the text \"%1\" is shown but never read").arg(shownText);
    }
    faults << openingFocusFaults(window, check.pressablesTakeTabFocus);
    faults << pressFocusFaults(window, check.pressablesTakeTabFocus);
    faults << keyAndStateFaults(window, nodes);
    faults << disabledValueFaults(nodes) << focusableLabelFaults(nodes);
    faults << widthFaults(window, nodes);
    faults << focusFaults(window);
    faults << radioGroupFaults(window, nodes);
    return faults;
}

} // namespace quillmot::test
