#include "ui/WindowView.h"

#include "core/DebugLogger.h"
#include "ui/FocusInView.h"
#include "ui/KeyboardFocus.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QByteArrayView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QScreen>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace quillmot {

namespace {

// What the window manager drew around the last window of ours it framed.
std::optional<QMargins> seenFrameMargins;

bool canPress(const QQuickItem *item)
{
    return item && item->isVisible() && item->isEnabled();
}

// The first shown, enabled button under `item` that the window marks as its default.
QQuickItem *defaultButton(QQuickItem *item)
{
    if (!canPress(item))
        return nullptr;
    if (item->property("isDefault").toBool())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = defaultButton(child))
            return found;
    }
    return nullptr;
}

// A button, or an item the kit makes pressable (a segment, a link): the same press a screen
// reader gives it, so Return and the reader act as a click does. A choice among several (a radio
// card) is pressed only when `choices` says so: Space picks it, Return goes on to the default.
bool press(QQuickItem *item, bool choices = true)
{
    if (!canPress(item))
        return false;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || !accessible->actionInterface())
        return false;
    const QAccessible::Role role = accessible->role();
    const bool pressable = (item->inherits("QQuickAbstractButton") && role != QAccessible::RadioButton)
        || role == QAccessible::Button || (choices && role == QAccessible::RadioButton) || role == QAccessible::CheckBox
        || role == QAccessible::Link || role == QAccessible::PageTab;
    if (!pressable)
        return false;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// A key held down repeats. What presses a control (Return, Enter, Space) acts on its first press
// alone, whatever the control is built on, so a key held a little long deletes, creates or runs
// once: its repeats reach a control only where they type (Space in a text field, Return making
// lines in a multi-line one). Tab, the arrows and the rest repeat as everywhere.
bool isRepeatOfPress(const QKeyEvent *event, bool repeats, const QQuickItem *focused)
{
    if (!repeats)
        return false;
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
        return false;
    const bool editable = focused && !focused->property("readOnly").toBool();
    const bool types = editable && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
    const bool makesLines = editable && focused->inherits("QQuickTextEdit")
        && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    return key == Qt::Key_Space ? !types : !makesLines;
}

// Able to hold this window's keyboard: in it, shown and enabled (its parents too).
bool canHoldKeyboard(const QQuickItem *item, const QQuickWindow *window)
{
    return item && item->window() == window && item->isVisible() && item->isEnabled();
}

// The stops Tab walks through, in its order.
QList<QQuickItem *> tabStops(QQuickWindow *window)
{
    QList<QQuickItem *> stops;
    QQuickItem *start = window->contentItem();
    for (QQuickItem *at = start->nextItemInFocusChain(true); at && at != start && !stops.contains(at);
         at = at->nextItemInFocusChain(true)) {
        if (canHoldKeyboard(at, window))
            stops << at;
    }
    return stops;
}

// Where the item stands in its window's tree, as Tab walks it: its ancestors' places among their
// siblings, from the top.
QList<int> treePlace(const QQuickItem *item)
{
    QList<int> place;
    for (; item && item->parentItem(); item = item->parentItem())
        place.prepend(int(item->parentItem()->childItems().indexOf(item)));
    return place;
}

// The stop Tab would reach next from where `gone` stands, though it is hidden or off now; round
// the end, the first.
QQuickItem *stopAfter(QQuickWindow *window, const QQuickItem *gone)
{
    const QList<QQuickItem *> stops = tabStops(window);
    const QList<int> from = treePlace(gone);
    for (QQuickItem *stop : stops) {
        if (!gone->isAncestorOf(stop) && from < treePlace(stop))
            return stop;
    }
    return stops.value(0);
}

// The stop Shift+Tab would reach from where `gone` stands; round the start, the last.
QQuickItem *stopBefore(QQuickWindow *window, const QQuickItem *gone)
{
    const QList<QQuickItem *> stops = tabStops(window);
    const QList<int> from = treePlace(gone);
    for (auto stop = stops.crbegin(); stop != stops.crend(); ++stop) {
        if (!gone->isAncestorOf(*stop) && treePlace(*stop) < from)
            return *stop;
    }
    return stops.value(stops.size() - 1);
}

// Shown in the window but turned off: by its own press, or while the work it started runs.
bool isDimmed(const QQuickItem *item, const QQuickWindow *window)
{
    return item && item->window() == window && item->isVisible() && !item->isEnabled();
}

// How the keyboard came to a control, where the control keeps it (Qt Quick's controls do): a ring
// shows for a keyboard that came by Tab.
Qt::FocusReason focusReasonOf(const QQuickItem *item)
{
    const QVariant reason = item ? item->property("focusReason") : QVariant();
    return reason.isValid() ? Qt::FocusReason(reason.toInt()) : Qt::OtherFocusReason;
}

void setFocusReason(QQuickItem *item, Qt::FocusReason reason)
{
    if (item->metaObject()->indexOfProperty("focusReason") >= 0)
        item->setProperty("focusReason", int(reason));
}

QString describe(const QQuickItem *item)
{
    return QString::fromLatin1(item->metaObject()->className())
        + (item->objectName().isEmpty() ? QString() : u' ' + item->objectName());
}

// A ring of the kit's drawn under `item`, leaving out the branch `skip`.
QQuickItem *shownRingUnder(QQuickItem *item, const QQuickItem *skip)
{
    for (QQuickItem *child : item->childItems()) {
        if (child == skip || !child->isVisible())
            continue;
        if (QByteArrayView(child->metaObject()->className()).startsWith("FocusRing"))
            return child;
        if (QQuickItem *found = shownRingUnder(child, nullptr))
            return found;
    }
    return nullptr;
}

// Marks the kit's rings drawn for `control` (inside it, not inside a control it holds) as showing
// a keyboard the window keeps for it.
void markRingsKept(QQuickItem *control, bool kept)
{
    QList<QQuickItem *> items = control->childItems();
    for (qsizetype at = 0; at < items.size(); ++at) {
        QQuickItem *item = items[at];
        if (item->activeFocusOnTab())
            continue;
        if (QByteArrayView(item->metaObject()->className()).startsWith("FocusRing"))
            item->setProperty("kept", kept);
        items << item->childItems();
    }
}

// The ring that shows the focus of `focused`: inside it (a button's), or a few levels up in the
// control it is part of (a text area's around its frame, beside the view its text scrolls in).
QQuickItem *focusRingOf(QQuickItem *focused)
{
    const QQuickItem *from = nullptr;
    QQuickItem *at = focused;
    for (int depth = 0; at && depth < 4; ++depth, from = at, at = at->parentItem()) {
        // Past another control, a ring is that one's.
        if (at != focused && at->activeFocusOnTab())
            break;
        if (QQuickItem *ring = shownRingUnder(at, from))
            return ring;
    }
    return nullptr;
}

} // namespace

WindowView::WindowView(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    // The window tells once the control has taken the focus and learnt how it came.
    connect(this, &QQuickWindow::activeFocusItemChanged, this, &WindowView::showFocusedItem);
    connect(this, &QQuickWindow::activeFocusItemChanged, this, &WindowView::noteFocus);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (!isActive())
            return;
        // At once, so that the window is never in front with no control holding the keyboard, and
        // again once its content settled (a page may put the keyboard somewhere itself meanwhile).
        m_checkNothingFocused = true;
        keepFocus();
        m_checkNothingFocused = true;
        queueKeepFocus();
    });
}

WindowView::~WindowView()
{
    // The window's own destructor still moves the focus off its items, after ours has run.
    disconnect(this, &QQuickWindow::activeFocusItemChanged, this, nullptr);
    disconnect(this, &QWindow::activeChanged, this, nullptr);
    // Its items leave it as the base class goes: the control last focused tells of that no more.
    if (m_lastFocused)
        disconnect(m_lastFocused, nullptr, this, nullptr);
    disconnect(std::exchange(m_awaitingControl, {}));
    stopKeeping();
}

void WindowView::timeNextExpose(const QElapsedTimer &since)
{
    m_exposeTimer = since;
    m_timesExpose = true;
}

bool WindowView::load(const QUrl &source, const QVariantMap &properties)
{
    setInitialProperties(properties);
    setSource(source);
    return status() == QQuickView::Ready && rootObject();
}

QString WindowView::errorText() const
{
    QStringList lines;
    for (const QQmlError &error : errors())
        lines << error.toString();
    return lines.isEmpty() ? QStringLiteral("the root item was not made") : lines.join(QStringLiteral("; "));
}

QMargins WindowView::expectedFrameMargins(const QScreen *screen)
{
    if (seenFrameMargins)
        return *seenFrameMargins;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // A title bar of a common theme and thin borders, in the screen's pixels, until a framed window
    // tells the real ones.
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const auto points = [ratio](int pixels) { return int(std::ceil(pixels / ratio)); };
    return QMargins(points(4), points(30), points(4), points(4));
}

void WindowView::keepContentSize(const QSize &layoutSize)
{
    m_layoutSize = layoutSize;
    fitContent();
}

void WindowView::fitContent()
{
    auto *root = qobject_cast<QQuickItem *>(rootObject());
    if (!root || m_layoutSize.isEmpty())
        return;
    if (!m_scroller) {
        if (width() >= m_layoutSize.width() && height() >= m_layoutSize.height())
            return;
        QQmlComponent component(
            engine(), UiEngine::fileUrl(QStringLiteral("Quillmot/Ui"), QStringLiteral("WindowContentScroller.qml")));
        auto *scroller = qobject_cast<QQuickItem *>(component.create());
        if (!scroller) {
            // The content then takes the window's size as it is: squeezed, but every part of it on
            // the screen.
            DebugLogger::log(
                QStringLiteral("ui: window %1 cannot scroll its content: %2").arg(title(), component.errorString()));
            m_layoutSize = QSize();
            return;
        }
        scroller->setParent(this);
        scroller->setParentItem(contentItem());
        root->setParentItem(scroller->property("contentItem").value<QQuickItem *>());
        root->setPosition(QPointF(0, 0));
        m_scroller = scroller;
        DebugLogger::log(QStringLiteral("ui: window %1 scrolls its content: window=%2x%3 content=%4x%5")
                             .arg(title())
                             .arg(width())
                             .arg(height())
                             .arg(m_layoutSize.width())
                             .arg(m_layoutSize.height()));
    }
    m_scroller->setSize(size());
    const QSizeF content(std::max(width(), m_layoutSize.width()), std::max(height(), m_layoutSize.height()));
    root->setSize(content);
    m_scroller->setProperty("contentWidth", content.width());
    m_scroller->setProperty("contentHeight", content.height());
}

void WindowView::showFocusedItem()
{
    QQuickItem *item = activeFocusItem();
    // A click lands on what the person sees; only a focus they cannot see being given (Tab, a page
    // that moves it) brings its control into view.
    if (!item || item == contentItem())
        return;
    if (const QVariant reason = item->property("focusReason");
        reason.isValid() && reason.toInt() == Qt::MouseFocusReason)
        return;
    // The ring stands outside the control; it shows too.
    bringIntoView(item, 2 * Theme::spacingHair() + Theme::focusBorder());
    // The whole control shows where it fits, not only the part that took the keyboard (the text
    // of a text area, without its frame): what its ring surrounds. The ring follows the focus
    // once the control's bindings have run, and a layout the focus changed has settled then.
    QMetaObject::invokeMethod(
        this,
        [this, focused = QPointer<QQuickItem>(item)] {
            if (!focused || focused != activeFocusItem())
                return;
            if (QQuickItem *ring = focusRingOf(focused); ring && !focused->isAncestorOf(ring))
                bringIntoView(ring, 0);
        },
        Qt::QueuedConnection);
}

bool WindowView::isOnNothing(const QQuickItem *item) const
{
    if (!canHoldKeyboard(item, this) || item == contentItem())
        return true;
    // The content's own frame and the scroller around it are where a keyboard nobody holds rests.
    const QQuickItem *scrolled = m_scroller ? m_scroller->property("contentItem").value<QQuickItem *>() : nullptr;
    return !item->activeFocusOnTab() && (item == rootObject() || item == m_scroller || item == scrolled);
}

bool WindowView::restsForKept(const QQuickItem *item) const
{
    // Qt gives the keyboard of a control turned off to the scope around it; an item that took it
    // since, shown or not yet, took it on purpose.
    return !item || item == contentItem() || item == m_kept
        || (m_kept && item->isAncestorOf(m_kept) && !item->activeFocusOnTab());
}

bool WindowView::fellFromLastFocused(const QQuickItem *item) const
{
    // Qt Quick leaves the keyboard with an item that hides (keys typed then go nowhere) and gives
    // that of an item turned off to the scope around it (where no key does anything either, and
    // the next Tab starts from the top).
    return m_lastFocused && !canHoldKeyboard(m_lastFocused, this)
        && (item == m_lastFocused || !item || item == contentItem()
            || (item->isAncestorOf(m_lastFocused) && !item->activeFocusOnTab()));
}

void WindowView::noteFocus()
{
    QQuickItem *item = activeFocusItem();
    if (m_kept && !restsForKept(item))
        stopKeeping(); // another item took the keyboard (Tab, a click, a page placing it)
    else if (m_kept && item == m_kept && canHoldKeyboard(item, this)) {
        // Qt gives a control that works again the keyboard it had; the ring comes back with it.
        setFocusReason(item, m_keptReason);
        stopKeeping();
    }
    if (m_lastFocused && item != m_lastFocused && (!item || item->isAncestorOf(m_lastFocused))
        && canHoldKeyboard(m_lastFocused, this)) {
        // The content took the keyboard from a control that is still there (up to the scope around
        // it), on purpose: that control going away later hands nothing on.
        disconnect(m_lastFocused, nullptr, this, nullptr);
        m_lastFocused = nullptr;
    }
    if (item != m_lastFocused && !fellFromLastFocused(item) && !isOnNothing(item)) {
        if (m_lastFocused)
            disconnect(m_lastFocused, nullptr, this, nullptr);
        m_lastFocused = item;
        // Whatever hides it or turns it off (itself, a parent, a page) is heard here.
        connect(item, &QQuickItem::visibleChanged, this, &WindowView::queueKeepFocus);
        connect(item, &QQuickItem::enabledChanged, this, &WindowView::lastFocusedEnabledChanged);
        connect(item, &QQuickItem::windowChanged, this, &WindowView::queueKeepFocus);
    }
    queueKeepFocus();
}

void WindowView::queueKeepFocus()
{
    // Two turns later: the control that takes the place of the one gone shows by then, and a page
    // that puts the keyboard somewhere itself (a turn later too, as QML's callLater does) has done
    // so; this rule is what is left when nothing else placed it.
    if (m_keepFocusQueued)
        return;
    m_keepFocusQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { QMetaObject::invokeMethod(this, &WindowView::keepFocus, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void WindowView::keepFocus()
{
    m_keepFocusQueued = false;
    // A window in the background holds no keyboard; it is looked at again when it comes to the front.
    if (!isVisible() || !isActive())
        return;
    // Only a window coming to the front gives its first control the keyboard: one its content
    // took from a control on purpose (to end an edit, say) stays so.
    const bool coming = std::exchange(m_checkNothingFocused, false);
    if (m_kept && giveKeptBack())
        return;
    QQuickItem *item = activeFocusItem();
    const bool fell = fellFromLastFocused(item);
    if (!fell && m_lastFocused && isOnNothing(item) && item != m_lastFocused) {
        // The content took the keyboard from a control that is still there, on purpose: that
        // control going away later hands nothing on.
        disconnect(m_lastFocused, nullptr, this, nullptr);
        m_lastFocused = nullptr;
    }
    if (!fell && !(coming && isOnNothing(item)))
        return;
    QQuickItem *to = nullptr;
    if (fell) {
        const KeyboardFocus *named = KeyboardFocus::of(m_lastFocused);
        // A control that names itself waits with the keyboard while it is away; one that dimmed
        // (heard at once as a rule, here when that could not act) keeps it unless it names another.
        const bool waits = named && named->replacement() == m_lastFocused && m_lastFocused->window() == this;
        if (waits || (isDimmed(m_lastFocused, this) && !(named && canHoldKeyboard(named->replacement(), this)))) {
            keepFor(m_lastFocused);
            return;
        }
        to = named && canHoldKeyboard(named->replacement(), this) ? named->replacement()
                                                                  : stopAfter(this, m_lastFocused);
    }
    if (!to) {
        const KeyboardFocus *named = KeyboardFocus::of(qobject_cast<QQuickItem *>(rootObject()));
        // The control the content opens on, dimmed a moment yet (Send, until the recording it
        // sends has started): kept for it, not given to whatever Tab reaches first.
        if (named && isDimmed(named->first(), this)) {
            keepFor(named->first());
            return;
        }
        to = named && canHoldKeyboard(named->first(), this) ? named->first() : tabStops(this).value(0);
    }
    if (!to) {
        if (coming)
            awaitFirstControl();
        return;
    }
    DebugLogger::log(QStringLiteral("ui: window %1 keyboard %2 to %3")
                         .arg(title(), fell ? QStringLiteral("handed on") : QStringLiteral("given"), describe(to)));
    to->forceActiveFocus(Qt::OtherFocusReason);
}

void WindowView::lastFocusedEnabledChanged()
{
    QQuickItem *control = m_lastFocused;
    QQuickItem *item = activeFocusItem();
    // Qt gave the keyboard of a control turned off to the scope around it. Decided now: the work
    // its press started (a check of a key on a near server) may end before the window settles, and
    // Qt would then give the keyboard straight back to it, past what it names.
    if (!m_kept && isVisible() && isActive() && isDimmed(control, this) && item != control
        && (isOnNothing(item) || item->isAncestorOf(control))) {
        if (!handToReplacement(control))
            keepFor(control);
        return;
    }
    queueKeepFocus();
}

bool WindowView::handToReplacement(QQuickItem *control)
{
    const KeyboardFocus *named = KeyboardFocus::of(control);
    QQuickItem *replacement = named ? named->replacement() : nullptr;
    if (!replacement || replacement == control || !canHoldKeyboard(replacement, this))
        return false;
    DebugLogger::log(QStringLiteral("ui: window %1 keyboard handed on to %2").arg(title(), describe(replacement)));
    stopKeeping();
    replacement->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

QQuickItem *WindowView::keyboardKeptFor() const
{
    return m_kept && m_kept->window() == this ? m_kept.data() : nullptr;
}

void WindowView::keepFor(QQuickItem *control)
{
    stopKeeping();
    m_kept = control;
    // The key that dimmed it came while it had the keyboard; a press through the bus, no key.
    m_keptReason = control == m_focusedAtKey ? m_focusReasonAtKey : focusReasonOf(control);
    if (m_keptReason != Qt::TabFocusReason && m_keptReason != Qt::BacktabFocusReason)
        m_keptReason = Qt::OtherFocusReason;
    for (const auto changed : { &QQuickItem::visibleChanged, &QQuickItem::enabledChanged })
        m_keptWatch << connect(control, changed, this, &WindowView::queueKeepFocus);
    m_keptWatch << connect(control, &QQuickItem::windowChanged, this, &WindowView::queueKeepFocus);
    if (const KeyboardFocus *named = KeyboardFocus::of(control))
        m_keptWatch << connect(named, &KeyboardFocus::replacementChanged, this, &WindowView::queueKeepFocus);
    markRingsKept(control, true);
    DebugLogger::log(QStringLiteral("ui: window %1 keyboard kept for %2").arg(title(), describe(control)));
    // A screen reader hears where the person still is: on the control, dimmed.
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(control, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void WindowView::stopKeeping()
{
    for (const QMetaObject::Connection &watch : std::as_const(m_keptWatch))
        disconnect(watch);
    m_keptWatch.clear();
    if (m_kept)
        markRingsKept(m_kept, false);
    m_kept = nullptr;
}

bool WindowView::giveKeptBack()
{
    QQuickItem *control = m_kept;
    QQuickItem *item = activeFocusItem();
    if (!control || control->window() != this) {
        stopKeeping();
        return false; // gone from the window: the usual hand-over
    }
    if (!restsForKept(item)) {
        stopKeeping();
        return true;
    }
    if (canHoldKeyboard(control, this)) {
        if (item != control)
            control->forceActiveFocus(m_keptReason);
        else
            setFocusReason(control, m_keptReason);
        stopKeeping();
        return true;
    }
    if (handToReplacement(control))
        return true;
    const KeyboardFocus *named = KeyboardFocus::of(control);
    QQuickItem *replacement = named ? named->replacement() : nullptr;
    if (replacement && replacement != control) {
        // What it names may show a moment later (a result's buttons once the result is in).
        for (const auto changed : { &QQuickItem::visibleChanged, &QQuickItem::enabledChanged })
            m_keptWatch << connect(replacement, changed, this, &WindowView::queueKeepFocus, Qt::UniqueConnection);
    }
    if (!control->isVisible() && replacement != control) {
        // It dimmed, then went (a page that turned off went): on as for any control that goes.
        stopKeeping();
        return false;
    }
    return true;
}

bool WindowView::keyForKept(QKeyEvent *event)
{
    // Back at work before the window settled: the key is its own again.
    if (m_kept && canHoldKeyboard(m_kept, this))
        giveKeptBack();
    if (!m_kept || !restsForKept(activeFocusItem()) || event->key() == Qt::Key_Escape)
        return false;
    if (event->type() == QEvent::KeyPress && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        QQuickItem *control = m_kept;
        QQuickItem *to = back ? stopBefore(this, control) : stopAfter(this, control);
        stopKeeping();
        if (to)
            to->forceActiveFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
    // Every other key is the person's repeat of the one that dimmed the control, or one more: it
    // acts on nothing, neither on the next control nor on the window's default button.
    event->accept();
    return true;
}

void WindowView::forgetFocus()
{
    // The focus followed down from the window, through every scope, to the control that held it;
    // each lets go, up to the root of the content (which keeps its own).
    QList<QQuickItem *> chain;
    for (QQuickItem *at = contentItem(); at && at->isFocusScope() && at->scopedFocusItem() && chain.size() < 64;
         at = at->scopedFocusItem())
        chain << at->scopedFocusItem();
    const QQuickItem *root = qobject_cast<QQuickItem *>(rootObject());
    for (auto held = chain.crbegin(); held != chain.crend(); ++held) {
        if (root && root->isAncestorOf(*held))
            (*held)->setFocus(false);
    }
}

void WindowView::awaitFirstControl()
{
    // A window whose content is still on its way (figures loading) has no control yet: the first
    // frame that shows one gives it the keyboard. Frames are drawn only while something changes,
    // and the watch ends with the first control or the keyboard placed, so nothing runs idle.
    if (m_awaitingControl)
        return;
    m_awaitingControl = connect(this, &QQuickWindow::afterAnimating, this, [this] {
        if (!isActive() || !isOnNothing(activeFocusItem())) {
            disconnect(std::exchange(m_awaitingControl, {}));
            return;
        }
        if (tabStops(this).isEmpty())
            return;
        disconnect(std::exchange(m_awaitingControl, {}));
        m_checkNothingFocused = true;
        queueKeepFocus();
    });
}

void WindowView::resizeEvent(QResizeEvent *event)
{
    // Once the content scrolls the view no longer sizes it to the window: it keeps its layout size.
    if (m_scroller) {
        QQuickWindow::resizeEvent(event);
        fitContent();
        return;
    }
    QQuickView::resizeEvent(event);
    fitContent();
}

bool WindowView::event(QEvent *event)
{
    // A window shown again starts afresh: a control that went away while it was closed is no place
    // to go on from.
    if (event->type() == QEvent::Show && m_lastFocused) {
        disconnect(m_lastFocused, nullptr, this, nullptr);
        m_lastFocused = nullptr;
    }
    // Every opening starts as a fresh one does: the control that had the keyboard as the window
    // went (Close, a button Tab reached) is not where the next opening puts it.
    if (event->type() == QEvent::Hide) {
        stopKeeping();
        forgetFocus();
    }
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (onCloseRequest)
            onCloseRequest();
        return true;
    }
    if (event->type() == QEvent::Expose && isExposed() && !flags().testFlag(Qt::FramelessWindowHint)) {
        const QMargins margins = frameMargins();
        if (!margins.isNull())
            seenFrameMargins = margins;
    }
    if (event->type() == QEvent::Expose && m_timesExpose && isExposed()) {
        m_timesExpose = false;
        if (onTimedExpose)
            onTimedExpose(double(m_exposeTimer.nsecsElapsed()) / 1e6);
    }
    return QQuickView::event(event);
}

void WindowView::keyPressEvent(QKeyEvent *event)
{
    if (QQuickItem *focused = activeFocusItem(); focused && !isOnNothing(focused)) {
        m_focusedAtKey = focused;
        m_focusReasonAtKey = focusReasonOf(focused);
    }
    if (isRepeatOfPress(event, m_repeats.isRepeat(*event), activeFocusItem())) {
        event->accept();
        return;
    }
    if (keyForKept(event))
        return;
    // The content sees Escape first: an open menu or popup takes it to close itself, and only a
    // key nobody inside wanted reaches the owner (which closes the window). The event arrives
    // accepted, and the delivery leaves it so when no item has the focus: start from ignored.
    event->ignore();
    QQuickView::keyPressEvent(event);
    if (event->isAccepted())
        return;
    if (event->key() == Qt::Key_Escape && onEscape && onEscape()) {
        event->accept();
        return;
    }
    // Return that no control took: a focused button of the window's own making that did not take
    // it is still the one the person pressed; anywhere else (a single-line field lets it through
    // once it has reported it, a list, a radio choice, a label) it presses the window's default
    // button, a kit button marked `isDefault`. Space stays with the focused control.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()
        && (press(activeFocusItem(), false) || press(defaultButton(contentItem()))))
        event->accept();
}

void WindowView::keyReleaseEvent(QKeyEvent *event)
{
    // The release between two repeats would end a press that Space began (a button clicks on it).
    if (isRepeatOfPress(event, m_repeats.isRepeat(*event), activeFocusItem())) {
        event->accept();
        return;
    }
    if (keyForKept(event))
        return;
    QQuickView::keyReleaseEvent(event);
}

} // namespace quillmot
