/*
 * Shows a dimmed still of each screen in its own overlay window and turns mouse and key input into
 * one chosen rectangle or a cancellation. The windows translate Qt events into device pixels and
 * pass them to the controller, which remembers the window the drag began on and feeds that
 * window's drag state; the window then repaints from it. begin() reads the stills, shows the
 * windows and starts a timer that asks for the keyboard and pointer grabs until both are held or
 * the attempts run out. An overlay ends through finish(), which calls back, or the destructor,
 * which does not; both use tearDown().
 */
#include "system/CaptureRegionController.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "platform/ScreenCapture.h"
#include "platform/x11/X11Platform.h"
#include "system/CaptureRegionDragState.h"
#include "system/CaptureRegionGeometry.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quillmot {
namespace {

// Takes alpha as a fraction from 0 to 1 and rounds it to Qt's 0 to 255 scale: 0.92 gives 234.6 and
// so 235, where a plain cast would give 234.
QColor white(double alpha)
{
    return QColor(255, 255, 255, qRound(alpha * 255));
}

QColor black(double alpha)
{
    return QColor(0, 0, 0, qRound(alpha * 255));
}

// The constructor measures these same strings for the hint layout and drawHint() draws them, so a
// changed text keeps its box in step.
const QString dragLabel = QStringLiteral("Drag to select area");
const QString moveLabel = QStringLiteral("Move selection");
const QString cancelLabel = QStringLiteral("Cancel");
const QString spaceKey = QStringLiteral("Space");
const QString escKey = QStringLiteral("Esc");

} // namespace

// One screen's overlay: its still, dimmed, under the hint bar and the rectangle being dragged.
// Input goes to the controller, which decides which screen's rectangle it belongs to.
class CaptureRegionOverlayWindow final : public QWidget {
public:
    // The window manager is bypassed, so it neither places nor focuses this window; the controller
    // activates it and takes the grabs itself. A screen without a name gets no display ID rather
    // than an empty one. The drag state's bounds start at (0, 0), because it works in window
    // coordinates, not global ones.
    CaptureRegionOverlayWindow(CaptureRegionController &controller, QScreen &screen, QImage still)
        : QWidget(nullptr,
            Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                | Qt::NoDropShadowWindowHint)
        , m_controller(&controller)
        , m_captureScreenFrame(screen.geometry())
        , m_displayID(screen.name().isEmpty() ? std::nullopt : std::optional<QString>(screen.name()))
        , m_still(std::move(still))
        , m_dragState(QRectF(QPointF(0, 0), QSizeF(m_captureScreenFrame.size())))
    {
        setWindowTitle(QStringLiteral("Quillmot Capture Region"));
        // Every pixel comes from the still: nothing to clear first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Goes with the attribute above: Qt paints no background of its own before paintEvent()
        // covers the area.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::CrossCursor);
        setScreen(&screen);
        setGeometry(m_captureScreenFrame);

        m_labelFont = QApplication::font();
        m_labelFont.setPixelSize(13);
        m_labelFont.setWeight(QFont::Medium);
        m_keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_keyFont.setPixelSize(12);
        m_keyFont.setWeight(QFont::DemiBold);
        // Measured with the very fonts drawHint() sets. Changing a font or its size after this
        // point would leave the widths in m_hintMetrics out of date.
        const QFontMetricsF labels(m_labelFont);
        const QFontMetricsF keys(m_keyFont);
        m_hintMetrics.dragLabelWidth = labels.horizontalAdvance(dragLabel);
        m_hintMetrics.moveLabelWidth = labels.horizontalAdvance(moveLabel);
        m_hintMetrics.cancelLabelWidth = labels.horizontalAdvance(cancelLabel);
        m_hintMetrics.spaceKeyTextWidth = keys.horizontalAdvance(spaceKey);
        m_hintMetrics.escKeyTextWidth = keys.horizontalAdvance(escKey);
        m_hintMetrics.labelHeight = labels.height();
    }

    QRect captureScreenFrame() const { return m_captureScreenFrame; }
    std::optional<QString> displayID() const { return m_displayID; }
    const QImage &still() const { return m_still; }
    // Handed out for the controller to change. After a change to the rectangle it must call
    // selectionChanged(), as the drag state itself repaints nothing.
    CaptureRegionDragState &dragState() { return m_dragState; }

    // Qt keeps a screen's corner in device pixels and scales what lies within it.
    bool containsDevicePoint(QPointF point) const
    {
        // The left and top edges belong to the screen, the right and bottom ones do not, so a
        // point on the border of two adjoining screens matches one of them. A frame at (0, 0) of
        // 1920 x 1080 points with a ratio of 2 covers x from 0 up to, but not including, 3840.
        const QPointF corner(m_captureScreenFrame.topLeft());
        const QSizeF size = QSizeF(m_captureScreenFrame.size()) * devicePixelRatioF();
        return point.x() >= corner.x() && point.x() < corner.x() + size.width() && point.y() >= corner.y()
            && point.y() < corner.y() + size.height();
    }

    QPointF localPoint(QPointF devicePoint) const
    {
        // Undoes devicePosition() for this window. With the corner at (3840, 0) and a ratio of 2,
        // device point (4040, 100) becomes (200, 100) / 2, which is (100, 50). Points off this
        // screen give coordinates that are negative or beyond the window's size.
        return (devicePoint - QPointF(m_captureScreenFrame.topLeft())) / devicePixelRatioF();
    }

    // Repaints what the rectangle covered before and covers now, borders included.
    void selectionChanged()
    {
        const auto current = m_dragState.selectionRect();
        QRectF dirty;
        // The old rectangle has to be included, or its border would stay on screen when the
        // selection shrinks, moves or disappears. A fresh press has a rectangle without size,
        // which is null and by itself asks for no repaint.
        if (m_paintedSelection)
            dirty = *m_paintedSelection;
        if (current)
            dirty = dirty.isNull() ? *current : dirty.united(*current);
        m_paintedSelection = current;
        if (!dirty.isNull())
            update(dirty.toAlignedRect().adjusted(-3, -3, 3, 3));
    }

protected:
    // Rebuilds the picture from the bottom up: still, dimming, hint bar, then the still again
    // inside the rectangle with its border on top. The order matters, since each layer covers the
    // one before.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect dirty = event->rect();
        painter.drawImage(QPointF(0, 0), m_still);
        // Qt clips painting to the area being updated, so the still is laid down afresh there
        // first and the dimming does not build up from one repaint to the next.
        painter.fillRect(dirty, black(0.22));
        painter.setRenderHint(QPainter::Antialiasing);
        drawHint(painter);

        const auto selection = m_dragState.selectionRect();
        if (!selection || selection->normalized().width() <= 0 || selection->normalized().height() <= 0)
            return;
        const QRectF rect = selection->normalized();
        // The screen shows through the rectangle undimmed, the hint bar included.
        painter.save();
        // The clip is undone by restore() before the border is drawn: the 1.4 wide pen is centred
        // on the edge, so about 0.7 of it lies outside the rectangle and would be cut off.
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.drawImage(QPointF(0, 0), m_still);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(white(0.88), 1.4));
        painter.drawRoundedRect(rect, 4, 4);
        // A dark line inside the light one keeps the border visible on bright content too. A
        // rectangle of 10 x 3 would give an inner one of 6 x -1, so narrow selections go without
        // it.
        const QRectF inner = rect.adjusted(2, 2, -2, -2);
        if (inner.width() > 0 && inner.height() > 0) {
            painter.setPen(QPen(black(0.34), 1.0));
            painter.drawRoundedRect(inner, 3, 3);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (m_controller)
            m_controller->handleMouseDown(this, devicePosition(*event));
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event has no button of its own; buttons() tells which are held during it. Moves
        // without the left button never reach the controller.
        if ((event->buttons() & Qt::LeftButton) && m_controller)
            m_controller->handleMouseDragged(devicePosition(*event));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // May end the overlay and drop the controller: nothing of either is touched afterwards.
        if (event->button() == Qt::LeftButton && m_controller)
            m_controller->handleMouseUp();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_controller)
            return QWidget::keyPressEvent(event);
        if (event->key() == Qt::Key_Escape) {
            // finish() may run a callback that drops the controller, so the handler returns at
            // once and uses neither it nor the window again.
            m_controller->finish(std::nullopt);
            return;
        }
        // Repeats pass too: a Space held from before a mouse-down comes back with its next one.
        if (event->key() == Qt::Key_Space) {
            m_controller->handleSpaceKeyEvent(true);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!m_controller)
            return QWidget::keyReleaseEvent(event);
        if (event->key() == Qt::Key_Space) {
            // X reports a held key as release-press pairs; only the last release lets go.
            if (!event->isAutoRepeat())
                m_controller->handleSpaceKeyEvent(false);
            return;
        }
        // The press already ended the overlay; the release is swallowed here so that it does not
        // travel on to the base class.
        if (event->key() == Qt::Key_Escape)
            return;
        QWidget::keyReleaseEvent(event);
    }

private:
    // Where the event happened in the display's device pixels. Under the pointer grab, events
    // over another screen arrive here too, measured from this window's corner in this screen's
    // scale; device pixels are the one measure that holds across screens whose scale factors
    // differ. (The global position widgets get is also rounded to whole points.)
    QPointF devicePosition(const QMouseEvent &event) const
    {
        // position() is relative to this window, so it is scaled first and then added to the
        // corner, which is not scaled: (100, 50) at ratio 2 in a window at (3840, 0) gives (4040,
        // 100).
        return QPointF(geometry().topLeft()) + event.position() * devicePixelRatioF();
    }

    void drawHint(QPainter &painter) const
    {
        using namespace CaptureRegionGeometry;
        // Laid out anew on each paint from the window's current size and the widths measured in
        // the constructor.
        const HintBarLayout layout = hintBarLayout(QSizeF(size()), m_hintMetrics);
        painter.setPen(QPen(white(0.2), 0.8));
        painter.setBrush(black(0.42));
        painter.drawRoundedRect(layout.bar, 10, 10);

        painter.setFont(m_labelFont);
        painter.setPen(white(0.92));
        painter.drawText(layout.dragLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, dragLabel);
        painter.drawText(layout.moveLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, moveLabel);
        painter.drawText(layout.cancelLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, cancelLabel);

        // Pen, brush and font are set again in each round, because the text of the first key cap
        // leaves its own pen behind for the second.
        for (const auto &[cap, text] :
            { std::pair { layout.spaceCap, spaceKey }, std::pair { layout.escCap, escKey } }) {
            painter.setPen(QPen(white(0.32), 0.8));
            painter.setBrush(white(0.14));
            painter.drawRoundedRect(cap, 6, 6);
            painter.setFont(m_keyFont);
            painter.setPen(white(0.94));
            painter.drawText(cap, Qt::AlignCenter | Qt::TextDontClip, text);
        }
    }

    // Becomes null when the controller is destroyed. The windows are deleted with deleteLater()
    // and can outlive it by a turn of the event loop, which is why each handler checks this first.
    QPointer<CaptureRegionController> m_controller;
    // Must stay declared above m_dragState: members are initialised in declaration order, and the
    // drag state's bounds are computed from this frame.
    QRect m_captureScreenFrame;
    std::optional<QString> m_displayID;
    QImage m_still;
    CaptureRegionDragState m_dragState;
    std::optional<QRectF> m_paintedSelection;
    QFont m_labelFont;
    QFont m_keyFont;
    CaptureRegionGeometry::HintBarMetrics m_hintMetrics;
};

CaptureRegionController::CaptureRegionController(
    ScreenCapture &screenCapture, ApplicationActivation &activation, SelectHandler onSelect, CancelHandler onCancel)
    : m_screenCapture(screenCapture)
    , m_activation(activation)
    , m_onSelect(std::move(onSelect))
    , m_onCancel(std::move(onCancel))
{
    // One shot is one attempt. installGrabs() starts the timer again itself while a grab is still
    // refused, so the attempts stop as soon as both are held.
    m_grabTimer.setSingleShot(true);
    connect(&m_grabTimer, &QTimer::timeout, this, [this] { installGrabs(); });
}

CaptureRegionController::~CaptureRegionController()
{
    // A hold can exist without any overlay, when holdKeyboard() ran and begin() did not, so it is
    // let go before the early return.
    letKeyboardGo();
    if (m_overlayWindows.empty())
        return;
    DebugLogger::log(QStringLiteral("capture overlay dropped while showing; closing it without a callback"));
    tearDown();
    restoreActivationPolicyIfNeeded();
}

void CaptureRegionController::holdKeyboard()
{
    // Does nothing with a hold already in place, or with the overlay up, which asks for its own
    // grab.
    if (m_keyboardHeld || !m_overlayWindows.empty())
        return;
    // Stays false when the keyboard was refused, so that letKeyboardGo() releases only what was
    // really taken.
    m_keyboardHeld = x11::holdKeyboard();
}

void CaptureRegionController::letKeyboardGo()
{
    // Clears the flag and tests its old value in one step, so each hold is released once however
    // many paths lead here.
    if (std::exchange(m_keyboardHeld, false))
        x11::releaseKeyboard();
}

void CaptureRegionController::begin()
{
    if (!m_overlayWindows.empty())
        return;

    // The stills come first: once an overlay shows, it would be in them.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw ScreenCaptureError(QStringLiteral("There is no screen to capture."));
    // All stills are collected in a local list first. If a screen fails, the throw leaves the
    // members as they were; a keyboard hold also stays, until finish() or the destructor lets it
    // go.
    std::vector<QImage> stills;
    for (QScreen *screen : screens) {
        QImage still = m_screenCapture.grabScreen(*screen);
        if (still.isNull())
            throw ScreenCaptureError(QStringLiteral("The screen \"%1\" could not be read.").arg(screen->name()));
        stills.push_back(std::move(still));
    }

    m_didFinish = false;
    // Noted before the policy is switched below; restoreActivationPolicyIfNeeded() goes back to
    // this value.
    m_previousActivationPolicy = m_activation.policy();
    DebugLogger::log(QStringLiteral("capture overlay begin: screens=%1, activationPolicy=%2")
                         .arg(screens.size())
                         .arg(toString(m_activation.policy())));

    // Stills and windows pair up by index, in the order of the screen list. No window is shown
    // until all of them exist.
    for (qsizetype i = 0; i < screens.size(); ++i)
        m_overlayWindows.push_back(new CaptureRegionOverlayWindow(*this, *screens[i], std::move(stills[size_t(i)])));

    // The stills and frames no longer match a screen that comes, goes or changes size.
    const auto screensChanged = [this](const char *what) {
        return [this, what] {
            // One change of the screens can send several signals; after the first has ended the
            // overlay the others find nothing to do. The callback in finish() may drop the
            // controller, so nothing follows that call.
            if (m_overlayWindows.empty() || m_didFinish)
                return;
            DebugLogger::log(QStringLiteral("capture overlay cancelled: %1").arg(QLatin1String(what)));
            finish(std::nullopt);
        };
    };
    auto *application = qGuiApp;
    m_screenConnections.push_back(
        connect(application, &QGuiApplication::screenAdded, this, screensChanged("a screen was added")));
    m_screenConnections.push_back(
        connect(application, &QGuiApplication::screenRemoved, this, screensChanged("a screen was removed")));
    // Connections are kept so that tearDown() can cut them; otherwise a controller that begins
    // again would add a second set to the same screens.
    for (QScreen *screen : screens)
        m_screenConnections.push_back(
            connect(screen, &QScreen::geometryChanged, this, screensChanged("a screen changed its geometry")));

    if (m_activation.policy() != ActivationPolicy::regular) {
        m_activation.setPolicy(ActivationPolicy::regular);
        DebugLogger::log(QStringLiteral("capture overlay switched activation policy to regular"));
    }
    m_activation.activateIgnoringOtherApps();

    for (CaptureRegionOverlayWindow *window : m_overlayWindows) {
        window->setGeometry(window->captureScreenFrame());
        window->show();
        window->raise();
        window->activateWindow();
        window->setFocus(Qt::OtherFocusReason);
        DebugLogger::log(
            QStringLiteral("capture overlay window shown: frame=%1, visible=%2, key=%3, level=stayOnTop")
                .arg(debugText(window->geometry()), boolText(window->isVisible()), boolText(window->isActiveWindow())));
    }

    // The loop above activates each window in turn and leaves the last one active, so the one
    // under the pointer is brought forward again. The target cannot be null here, since there is
    // at least one screen and so one window.
    CaptureRegionOverlayWindow *target = targetWindowForCursor();
    target->raise();
    target->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    DebugLogger::log(QStringLiteral("capture overlay target window focused: frame=%1, mouse=%2")
                         .arg(debugText(target->captureScreenFrame()), debugText(QCursor::pos())));

    // A window can grab only once the server has mapped it.
    m_grabAttemptsLeft = grabAttempts;
    // The first attempt comes after 50 ms and refused ones repeat every 50 ms, so the 40th and
    // last falls about 2 seconds after this line.
    m_grabTimer.start(grabDelayMs);
}

void CaptureRegionController::finish(std::optional<CaptureRegionSelection> selection)
{
    // The flag is set before anything else happens, so a call that arrives during the teardown
    // returns here. It starts out false, so finish() before any begin() also lets a keyboard hold
    // go and calls back.
    if (m_didFinish)
        return;
    m_didFinish = true;
    DebugLogger::log(
        QStringLiteral("capture overlay finish: selected=%1, rect=%2")
            .arg(boolText(selection.has_value()), selection ? debugText(selection->rect) : QStringLiteral("nil")));
    tearDown();
    restoreActivationPolicyIfNeeded();

    // The callback may drop this controller: copy it out, touch nothing after it.
    if (selection) {
        // Copied in the condition itself: an empty handler tests false and is skipped, and a set
        // one runs from the local copy, which survives the controller.
        if (SelectHandler onSelect = m_onSelect)
            onSelect(*selection);
    } else if (CancelHandler onCancel = m_onCancel) {
        onCancel();
    }
}

QList<QWidget *> CaptureRegionController::overlayWindows() const
{
    QList<QWidget *> windows;
    for (CaptureRegionOverlayWindow *window : m_overlayWindows)
        windows.append(window);
    return windows;
}

void CaptureRegionController::handleMouseDown(CaptureRegionOverlayWindow *receiver, QPointF devicePoint)
{
    if (m_overlayWindows.empty())
        return;
    // Under a pointer grab every press arrives at the grabbing window; the rectangle belongs to
    // the screen under the pointer.
    CaptureRegionOverlayWindow *window = overlayAt(devicePoint);
    // No screen covers the point, as can happen in a gap between screens, so the window that got
    // the event takes the press.
    if (!window)
        window = receiver;
    // Fixed for the whole drag: later moves are measured from this window even when the pointer
    // crosses to another screen.
    m_dragWindow = window;
    window->dragState().mouseDown(window->localPoint(devicePoint));
    window->selectionChanged();
    updateCursors();
}

void CaptureRegionController::handleMouseDragged(QPointF devicePoint)
{
    if (!m_dragWindow)
        return;
    m_dragWindow->dragState().mouseDragged(m_dragWindow->localPoint(devicePoint));
    m_dragWindow->selectionChanged();
    updateCursors();
}

void CaptureRegionController::handleMouseUp()
{
    CaptureRegionOverlayWindow *window = m_dragWindow;
    // Cleared before the result is known, so a second release without a new press does nothing.
    m_dragWindow.clear();
    if (!window)
        return;
    const std::optional<QRectF> rect = window->dragState().mouseUp();
    // mouseUp() has emptied the drag state, so this repaint removes the rectangle, which matters
    // when it was too small and the overlay stays.
    window->selectionChanged();
    updateCursors();
    if (!rect)
        return; // too small: the overlay stays for another try
    // The selection is put together from the window before finish() runs, because tearDown() hides
    // the window and schedules its deletion.
    finish(CaptureRegionSelection {
        CaptureRegionGeometry::globalSelectionRect(*rect, window->captureScreenFrame().topLeft()), window->displayID(),
        window->captureScreenFrame(), window->still() });
}

void CaptureRegionController::handleSpaceKeyEvent(bool isPressed)
{
    // The key arrives at the window with the keyboard, which need not be the one being dragged on,
    // so all windows are told. One without a rectangle only notes the key and does not start a
    // move. Neither call changes a rectangle, so only the cursors need an update.
    for (CaptureRegionOverlayWindow *window : m_overlayWindows) {
        if (isPressed)
            window->dragState().spacePressed();
        else
            window->dragState().spaceReleased();
    }
    updateCursors();
}

void CaptureRegionController::updateCursors()
{
    // Under the pointer grab the grabbing window's cursor shows on every screen, so all agree.
    bool moving = false;
    // A move in one window is enough to give all of them the closed hand.
    for (CaptureRegionOverlayWindow *window : m_overlayWindows)
        moving = moving || window->dragState().isMoving();
    for (CaptureRegionOverlayWindow *window : m_overlayWindows)
        window->setCursor(moving ? Qt::ClosedHandCursor : Qt::CrossCursor);
}

// Returns null when the point lies on none of the screens; the caller has to choose a window
// itself.
CaptureRegionOverlayWindow *CaptureRegionController::overlayAt(QPointF devicePoint) const
{
    for (CaptureRegionOverlayWindow *window : m_overlayWindows) {
        if (window->containsDevicePoint(devicePoint))
            return window;
    }
    return nullptr;
}

CaptureRegionOverlayWindow *CaptureRegionController::targetWindowForCursor() const
{
    if (m_overlayWindows.empty())
        return nullptr;
    // Compares Qt's own global position with the unscaled frames, unlike overlayAt(), which takes
    // device pixels. The two kinds of point must not be mixed. With the pointer on none of the
    // frames the first window is used.
    const QPoint pointer = QCursor::pos();
    for (CaptureRegionOverlayWindow *window : m_overlayWindows) {
        if (window->captureScreenFrame().contains(pointer))
            return window;
    }
    return m_overlayWindows.front();
}

void CaptureRegionController::focusOverlayWindowForCurrentMouseLocation()
{
    if (m_overlayWindows.empty())
        return;
    m_activation.activateIgnoringOtherApps();
    CaptureRegionOverlayWindow *target = targetWindowForCursor();
    target->raise();
    target->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    DebugLogger::log(QStringLiteral("capture overlay refocused: frame=%1, key=%2, mouse=%3")
                         .arg(debugText(target->captureScreenFrame()), boolText(target->isActiveWindow()),
                             debugText(QCursor::pos())));
}

void CaptureRegionController::installGrabs()
{
    if (m_overlayWindows.empty() || m_didFinish)
        return;
    // Chosen on the first attempt only. Retries stay with the same window even if the pointer has
    // moved to another screen, so both grabs belong to one window and releaseGrabs() can undo them
    // there.
    if (!m_grabWindow) {
        focusOverlayWindowForCurrentMouseLocation();
        m_grabWindow = targetWindowForCursor();
    }
    // Null if the widget has no native window; the grabs then count as refused and are tried
    // again.
    QWindow *handle = m_grabWindow->windowHandle();
    // The widget grabs route every key and mouse event of the application to the overlay; the
    // window grabs say whether the X server granted them (another program may hold one, as a
    // shortcut's key held down does until it is released).
    if (!m_keyboardGrabbed) {
        m_grabWindow->grabKeyboard();
        m_keyboardGrabbed = handle && handle->setKeyboardGrabEnabled(true);
        if (m_keyboardGrabbed) {
            // The grab took the hold's place: letting go of the keyboard now is the overlay's.
            m_keyboardHeld = false;
            DebugLogger::log(QStringLiteral("capture overlay keyboard grab installed"));
        }
    }
    // Tracked apart from the keyboard, so a grab already granted is not asked for again while the
    // other is still refused.
    if (!m_pointerGrabbed) {
        m_grabWindow->grabMouse();
        m_pointerGrabbed = handle && handle->setMouseGrabEnabled(true);
        if (m_pointerGrabbed)
            DebugLogger::log(QStringLiteral("capture overlay pointer grab installed"));
    }
    if (m_keyboardGrabbed && m_pointerGrabbed)
        return;
    // Counts this attempt. From 40, the first refusal leaves 39 and is the only one logged; the
    // 40th leaves 0 and falls through to giving up, with the overlay still usable.
    if (--m_grabAttemptsLeft > 0) {
        if (m_grabAttemptsLeft == grabAttempts - 1)
            DebugLogger::log(QStringLiteral("capture overlay grab refused (keyboard=%1, pointer=%2); asking again")
                                 .arg(boolText(m_keyboardGrabbed), boolText(m_pointerGrabbed)));
        m_grabTimer.start(grabRetryMs);
        return;
    }
    DebugLogger::log(QStringLiteral("capture overlay grab unavailable (keyboard=%1, pointer=%2); the overlay takes "
                                    "only the input sent to its windows")
                         .arg(boolText(m_keyboardGrabbed), boolText(m_pointerGrabbed)));
    // Keys sent to its windows reach them only once the hold lets go.
    letKeyboardGo();
}

void CaptureRegionController::releaseGrabs()
{
    // Stopped first, so that a pending retry cannot take the grabs again once they are released.
    m_grabTimer.stop();
    letKeyboardGo();
    if (m_grabWindow) {
        // Both layers are undone, Qt's routing of events to the widget and the window's grab at
        // the server, whether or not the server had granted them.
        m_grabWindow->releaseKeyboard();
        m_grabWindow->releaseMouse();
        if (QWindow *handle = m_grabWindow->windowHandle()) {
            handle->setKeyboardGrabEnabled(false);
            handle->setMouseGrabEnabled(false);
        }
    }
    m_grabWindow.clear();
    m_keyboardGrabbed = false;
    m_pointerGrabbed = false;
}

void CaptureRegionController::tearDown()
{
    releaseGrabs();
    for (const QMetaObject::Connection &connection : m_screenConnections)
        disconnect(connection);
    m_screenConnections.clear();
    m_dragWindow.clear();
    // The window whose event ended the overlay is still handling it: delete on the next turn.
    for (CaptureRegionOverlayWindow *window : m_overlayWindows) {
        window->hide();
        window->deleteLater();
    }
    // An empty list is what marks the overlay as gone: begin() will start again, and the other
    // methods that check it return early.
    m_overlayWindows.clear();
}

void CaptureRegionController::restoreActivationPolicyIfNeeded()
{
    if (!m_previousActivationPolicy)
        return;
    const ActivationPolicy previous = *m_previousActivationPolicy;
    // Forgotten before it is applied, so a second call does nothing and the next begin() records a
    // fresh value.
    m_previousActivationPolicy.reset();
    if (m_activation.policy() != previous) {
        m_activation.setPolicy(previous);
        DebugLogger::log(QStringLiteral("capture overlay restored activation policy to %1").arg(toString(previous)));
    }
}

} // namespace quillmot
