/*
 * Implements the panel window on a Qt Quick view that is built late, on the first show. Until then
 * the frame and the size limits wait in members, and ensureWindow() applies them along with flags,
 * surface format and content. orderFrontRegardless() builds, asks mayTakeKeyboard, then shows; the
 * first frame on screen comes back through mapped(), which logs the time and repeats the keyboard
 * request if needed. Whether the desktop blends windows is settled at the build and decides
 * between an alpha background and a cut shape, and whether opacity can fade.
 */
#include "panels/QuickPanelWindow.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "core/ProcessMemory.h"
#include "platform/x11/X11Platform.h"
#include "ui/UiEngine.h"
#include "ui/WindowView.h"

#include <QBitmap>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantAnimation>

namespace quillmot {
namespace {

// The rounded outline of an opaque panel, for the window's shape.
QRegion roundedRegion(const QSize &size, int radius)
{
    // A bitmap of no size cannot be painted on, so an empty size gives an empty region.
    if (size.isEmpty())
        return {};
    // One bit per pixel: the pixels painted with color1 become the region, so its edge is hard,
    // without smoothing.
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
    painter.end();
    return QRegion(bitmap);
}

bool onX11()
{
    // "xcb" is the name of Qt's X11 platform plugin; the x11 calls below need a window of that
    // kind.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The desktop's usual ease in and out (slow start, slow end), as a cubic curve.
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The two control points are those of the CSS ease-in-out curve; the last point must be (1,
    // 1), where the animation ends.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QScreen *screenUnderPointer()
{
    // screenAt() gives null when the pointer lies in a gap between screens, hence the fallbacks.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    return screen;
}

// The first text input of an item tree, depth first, the item itself included.
QQuickItem *firstTextInput(QQuickItem *item)
{
    if (!item)
        return nullptr;
    // Compared by class name because QQuickTextInput is private to Qt. Derived classes match too,
    // such as the text field of Qt Quick Controls, but multi-line editors do not. A hidden input
    // is passed over, though its children are still searched.
    if (item->inherits("QQuickTextInput") && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = firstTextInput(child))
            return found;
    }
    return nullptr;
}

// For the log: an item of class QQuickTextInput named search reads QQuickTextInput "search", an
// unnamed one just its class.
QString describeItem(const QObject *item)
{
    if (!item)
        return QStringLiteral("nil");
    const QString name = item->objectName();
    return QString::fromLatin1(item->metaObject()->className())
        + (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + QLatin1Char('"'));
}

} // namespace

QuickPanelWindow::QuickPanelWindow(
    Kind kind, QUrl source, QObject *model, QSize initialSize, QString name, int cornerRadius)
    : m_kind(kind)
    , m_source(std::move(source))
    , m_model(model)
    , m_frame(QPoint(0, 0), initialSize)
    , m_name(std::move(name))
    , m_cornerRadius(cornerRadius)
{
}

// Defined here, where WindowView and QVariantAnimation are complete types; the header just
// declares them, and the unique_ptr members need the full types to delete.
QuickPanelWindow::~QuickPanelWindow() = default;

// Optional warm-up that makes no window. Once the view exists the content is loaded and there is
// nothing left to prepare.
void QuickPanelWindow::prepareContent()
{
    if (m_view)
        return;
    UiEngine::prepareSceneGraph();
    UiEngine::prepare(m_source);
}

// Builds the window once; later calls return at once. The order matters: flags and surface format
// have to be set before the native window is created, which happens at the latest when the panel
// is shown.
void QuickPanelWindow::ensureWindow()
{
    if (m_view)
        return;
    QElapsedTimer timer;
    timer.start();
    UiEngine::prepareSceneGraph();
    // Set in this one place, so a compositor that starts or stops later does not change how this
    // window is drawn.
    m_translucent = onX11() && x11::hasCompositingManager();

    m_view = std::make_unique<WindowView>(UiEngine::engine());
    m_view->setTitle(QStringLiteral("Quillmot ") + m_name);
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (m_kind == Kind::nonActivating)
        flags |= Qt::WindowDoesNotAcceptFocus;
    m_view->setFlags(flags);
    if (m_translucent) {
        // Without an alpha channel in the surface, the transparent background colour could not let
        // the desktop through.
        QSurfaceFormat format = m_view->format();
        format.setAlphaBufferSize(8);
        m_view->setFormat(format);
        m_view->setColor(Qt::transparent);
    }
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The callbacks are read when the event comes, not now, so a controller may set or replace
    // them after the window is built.
    m_view->onCloseRequest = [this] {
        if (onCloseRequest)
            onCloseRequest();
    };
    // In a panel that takes the keyboard Escape goes nowhere else, handled or not.
    m_view->onEscape = [this] {
        if (m_kind != Kind::keyCapable)
            return false;
        if (escapeHandler)
            escapeHandler();
        return true;
    };
    m_view->onTimedExpose = [this](double ms) { mapped(ms); };
    m_hasContent = m_view->load(m_source,
        { { QStringLiteral("model"), QVariant::fromValue(m_model.data()) },
            { QStringLiteral("translucent"), m_translucent } });
    // Released after load(), so that what was prepared is still there while the content is being
    // made.
    UiEngine::releasePrepared(m_source);
    // A failed load is not fatal: the window stays and can be shown empty, and hasContent() tells
    // the caller.
    if (!m_hasContent)
        DebugLogger::log(QStringLiteral("panels: %1 content did not load: %2").arg(m_name, m_view->errorText()));
    // A default QSize is (-1, -1) and counts as invalid, so limits that were not set leave the
    // window's own in place.
    if (m_minimumSize.isValid())
        m_view->setMinimumSize(m_minimumSize);
    if (m_maximumSize.isValid())
        m_view->setMaximumSize(m_maximumSize);
    m_view->setGeometry(m_frame);
    applyShape();
    // Connected after setGeometry(), so the first placement is not reported as a frame change.
    // Later, one setGeometry() that alters x, y, width and height leads to four calls: two with
    // false and two with true.
    const auto moved = [this] {
        if (onFrameChange)
            onFrameChange(false);
    };
    const auto resized = [this] {
        if (onFrameChange)
            onFrameChange(true);
    };
    QObject::connect(m_view.get(), &QWindow::xChanged, m_view.get(), moved);
    QObject::connect(m_view.get(), &QWindow::yChanged, m_view.get(), moved);
    QObject::connect(m_view.get(), &QWindow::widthChanged, m_view.get(), resized);
    QObject::connect(m_view.get(), &QWindow::heightChanged, m_view.get(), resized);
    // Only gaining the focus is reported; losing it calls nothing.
    QObject::connect(m_view.get(), &QWindow::activeChanged, m_view.get(), [this] {
        if (m_view->isActive() && onBecameKey)
            onBecameKey();
    });
    const std::optional<double> resident = ProcessMemory::residentMiB();
    DebugLogger::log(
        QStringLiteral("perf: panel content loaded name=%1 durationMs=%2 translucent=%3 residentMiB=%4")
            .arg(m_name, QString::asprintf("%.1f", double(timer.nsecsElapsed()) / 1e6), boolText(m_translucent),
                resident ? QString::asprintf("%.1f", *resident) : QStringLiteral("unknown")));
}

void QuickPanelWindow::mapped(double ms)
{
    QString line = QStringLiteral("perf: panel mapped name=%1 durationMs=%2 firstShow=%3")
                       .arg(m_name, QString::asprintf("%.1f", ms), boolText(m_firstShow));
    // What the panel's content costs the process shows once it is on screen.
    if (m_firstShow) {
        if (const std::optional<double> resident = ProcessMemory::residentMiB())
            line += QString::asprintf(" residentMiB=%.1f", *resident);
    }
    DebugLogger::log(line);
    if (onMapped)
        onMapped();
    // A request for the keyboard made before the window manager knew the window is lost: it is
    // made again once the window is on screen.
    if (m_kind == Kind::keyCapable && m_view->isVisible() && !m_view->isActive())
        makeKey();
}

void QuickPanelWindow::applyShape()
{
    // Only an X11 window needs a shape; with a compositor its alpha rounds the corners.
    if (!m_view || m_translucent || !onX11())
        return;
    // The shape is cut from m_frame, so applyFrame() stores the new frame before it calls this.
    m_view->setMask(roundedRegion(m_frame.size(), m_cornerRadius));
}

bool QuickPanelWindow::isVisible() const
{
    return m_view && m_view->isVisible();
}

QRect QuickPanelWindow::frame() const
{
    // The view's geometry includes moves by the window manager; m_frame holds the last frame set
    // from here and can differ.
    return m_view ? m_view->geometry() : m_frame;
}

void QuickPanelWindow::setFrame(const QRect &frame)
{
    // A running animation would overwrite the new frame at its next step. The steps themselves
    // call applyFrame(), since going through here would stop the animation they belong to.
    if (m_frameAnimation)
        m_frameAnimation->stop();
    applyFrame(frame);
}

void QuickPanelWindow::applyFrame(const QRect &frame)
{
    // Compared before m_frame is overwritten. A plain move keeps the shape, so it spares drawing
    // the mask anew.
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    if (!m_view)
        return;
    m_view->setGeometry(frame);
    if (resized)
        applyShape();
}

void QuickPanelWindow::orderFrontRegardless()
{
    // Read before ensureWindow() creates the view. If mayTakeKeyboard then refuses, the built view
    // is kept and the next show no longer counts as the first.
    const bool firstShow = !m_view;
    QElapsedTimer timer;
    timer.start();
    ensureWindow();
    // A panel already on screen is just raised: it is neither timed nor asked about the keyboard
    // again.
    if (m_view->isVisible()) {
        m_view->raise();
        return;
    }
    // Asked once the content is built, which may have taken a while.
    if (mayTakeKeyboard && !mayTakeKeyboard())
        return;
    // Timed from before the content was built: the first show's figure includes loading it.
    m_firstShow = firstShow;
    // Armed before show(), so that the first expose is not missed. winId() creates the native
    // window if there is none, which lets the X11 preparation take place before the window
    // appears.
    m_view->timeNextExpose(timer);
    if (onX11())
        x11::preparePanelWindow(m_view->winId());
    m_view->show();
    if (m_kind == Kind::keyCapable)
        m_view->requestActivate();
}

// The view and its content stay, so the next show skips loading.
void QuickPanelWindow::orderOut()
{
    if (m_view)
        m_view->hide();
}

void QuickPanelWindow::displayNow()
{
    if (m_view)
        m_view->update();
}

std::optional<QRect> QuickPanelWindow::placementArea() const
{
    QScreen *screen = nullptr;
    // focusWindow() knows this application's windows alone; while another program has the focus it
    // is null and the pointer decides.
    if (QWindow *focus = QGuiApplication::focusWindow())
        screen = focus->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void QuickPanelWindow::animateFrame(const QRect &target, int durationMs)
{
    // Without a duration, a window or anything visible there is nothing to animate, and the frame
    // is set at once.
    if (durationMs <= 0 || !m_view || !m_view->isVisible()) {
        setFrame(target);
        return;
    }
    if (!m_frameAnimation) {
        m_frameAnimation = std::make_unique<QVariantAnimation>();
        m_frameAnimation->setEasingCurve(easeInEaseOut());
        QObject::connect(m_frameAnimation.get(), &QVariantAnimation::valueChanged, m_frameAnimation.get(),
            [this](const QVariant &value) { applyFrame(value.toRect()); });
    }
    // Stopped before frame() is read, so a new animation starts where the old one left the window:
    // a move from x = 0 to 100 interrupted at 40 goes on from 40, over the full new duration.
    m_frameAnimation->stop();
    m_frameAnimation->setDuration(durationMs);
    m_frameAnimation->setStartValue(frame());
    m_frameAnimation->setEndValue(target);
    m_frameAnimation->start();
}

void QuickPanelWindow::setWindowOpacity(double opacity, int durationMs)
{
    if (m_opacityAnimation)
        m_opacityAnimation->stop();
    // An opacity set before the window exists is not remembered.
    if (!m_view)
        return;
    // Where the desktop cannot blend, a gradual fade would have no effect, so the value is set in
    // one step.
    if (durationMs <= 0 || !m_translucent) {
        m_view->setOpacity(opacity);
        return;
    }
    if (!m_opacityAnimation) {
        m_opacityAnimation = std::make_unique<QVariantAnimation>();
        QObject::connect(m_opacityAnimation.get(), &QVariantAnimation::valueChanged, m_opacityAnimation.get(),
            [this](const QVariant &value) {
                if (m_view)
                    m_view->setOpacity(value.toDouble());
            });
    }
    m_opacityAnimation->setDuration(durationMs);
    // Starts from the present opacity, so a fade out interrupted at 0.4 returns from 0.4 without a
    // jump.
    m_opacityAnimation->setStartValue(m_view->opacity());
    m_opacityAnimation->setEndValue(opacity);
    m_opacityAnimation->start();
}

void QuickPanelWindow::setSizeLimits(const QSize &minimum, const QSize &maximum)
{
    // Kept even when a window exists; before that, ensureWindow() applies them at the build.
    m_minimumSize = minimum;
    m_maximumSize = maximum;
    if (!m_view)
        return;
    m_view->setMinimumSize(minimum);
    m_view->setMaximumSize(maximum);
}

bool QuickPanelWindow::isKeyWindow() const
{
    return m_view && m_view->isVisible() && m_view->isActive();
}

// Also reached from mapped(), so mayTakeKeyboard is asked again there and its answer at that
// moment counts.
void QuickPanelWindow::makeKey()
{
    if (!m_view || !m_view->isVisible() || m_kind != Kind::keyCapable)
        return;
    if (mayTakeKeyboard && !mayTakeKeyboard())
        return;
    m_view->raise();
    m_view->requestActivate();
    // Qt asks as an application, with the time of the last input Qt saw; the shortcut that shows
    // the panel reaches another connection, so a window manager that prevents focus stealing
    // would refuse. A launcher's request is granted.
    if (onX11())
        x11::activatePanelWindow(m_view->winId());
}

void QuickPanelWindow::deliverHeldKeys(const QList<HeldKey> &keys)
{
    // Qualified, because the plain name would find this member function instead of the free one.
    if (m_view && !keys.isEmpty())
        quillmot::deliverHeldKeys(keys, *m_view);
}

std::optional<QRect> QuickPanelWindow::availableAreaUnderPointer() const
{
    QScreen *screen = screenUnderPointer();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

QList<QRect> QuickPanelWindow::availableAreas() const
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

std::optional<QRect> QuickPanelWindow::screenFrame() const
{
    QScreen *screen = m_view ? m_view->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    // The whole screen, including the strips that docks and taskbars keep for themselves, unlike
    // the available area used elsewhere.
    return screen->geometry();
}

void QuickPanelWindow::center()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centres on the primary screen's available area: 400 by 300 in 1920 by 1040 at the origin
    // lands at (760, 370). setFrame() also ends a running animation.
    QRect frame = m_frame;
    frame.moveCenter(screen->availableGeometry().center());
    setFrame(frame);
}

PanelWindow::TextFieldFocus QuickPanelWindow::focusFirstTextField()
{
    TextFieldFocus result;
    QQuickItem *field = m_view ? firstTextInput(m_view->contentItem()) : nullptr;
    if (!field) {
        // Filled in even when no field was found, so the caller can log what holds the focus
        // instead.
        result.focusItem = describeItem(m_view ? m_view->activeFocusItem() : nullptr);
        return result;
    }
    result.found = true;
    field->forceActiveFocus(Qt::OtherFocusReason);
    // Asking for the focus does not ensure it, so the result is read back.
    result.accepted = field->hasActiveFocus();
    result.focusItem = describeItem(m_view->activeFocusItem());
    result.text = field->property("text").toString();
    return result;
}

bool QuickPanelWindow::buttonHasFocus() const
{
    const QQuickItem *focused = m_view ? m_view->activeFocusItem() : nullptr;
    // Matched by class name, as the button class is private to Qt. A hidden or disabled button
    // does not count, since Return could not press it.
    return focused && focused->inherits("QQuickAbstractButton") && focused->isVisible() && focused->isEnabled();
}

// Null until the first show; the window stays owned by this object.
QQuickWindow *QuickPanelWindow::quickWindow() const
{
    return m_view.get();
}

} // namespace quillmot
