#include "ui/WindowView.h"

#include "core/DebugLogger.h"
#include "ui/FocusInView.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QScreen>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>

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

} // namespace

WindowView::WindowView(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    // The window tells once the control has taken the focus and learnt how it came.
    connect(this, &QQuickWindow::activeFocusItemChanged, this, &WindowView::showFocusedItem);
}

WindowView::~WindowView()
{
    // The window's own destructor still moves the focus off its items, after ours has run.
    disconnect(this, &QQuickWindow::activeFocusItemChanged, this, nullptr);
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

} // namespace quillmot
