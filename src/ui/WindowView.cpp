#include "ui/WindowView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QQmlError>
#include <QQuickItem>
#include <QStringList>

namespace quillmot {

namespace {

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
// reader gives it, so Return and the reader act as a click does.
bool press(QQuickItem *item)
{
    if (!canPress(item))
        return false;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || !accessible->actionInterface())
        return false;
    const QAccessible::Role role = accessible->role();
    const bool pressable = item->inherits("QQuickAbstractButton") || role == QAccessible::Button
        || role == QAccessible::RadioButton || role == QAccessible::CheckBox || role == QAccessible::Link
        || role == QAccessible::PageTab;
    if (!pressable)
        return false;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace

WindowView::WindowView(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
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

bool WindowView::event(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (onCloseRequest)
            onCloseRequest();
        return true;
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
    // Return that no control took (a single-line field lets it through once it has reported it)
    // presses the window's default button, a kit button marked `isDefault`; in a window without
    // one, the focused button. Space stays with the focused control.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()
        && (press(defaultButton(contentItem())) || press(activeFocusItem())))
        event->accept();
}

} // namespace quillmot
