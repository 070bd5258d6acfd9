#include "ui/QuickAppWindow.h"

#include "core/DebugLogger.h"
#include "core/ProcessMemory.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Platform.h"
#include "ui/UiEngine.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace quillmot {

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// "x y width height", as the position is kept; none for anything else.
std::optional<QRect> parseFrame(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString frameText(const QRect &frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

} // namespace

QuickAppWindow::QuickAppWindow(Options options, QObject *model, Clock &clock, UserDefaults *defaults)
    : m_options(std::move(options))
    , m_model(model)
    , m_clock(clock)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
{
}

QuickAppWindow::~QuickAppWindow()
{
    m_clock.cancel(m_releaseTimer);
    if (isVisible())
        rememberPosition();
    if (m_view) {
        m_view.reset();
        UiEngine::releaseUnusedContent();
    }
}

QString QuickAppWindow::positionKey() const
{
    return QStringLiteral("Quillmot.Window.%1.Frame").arg(m_options.autosaveName);
}

void QuickAppWindow::build()
{
    QElapsedTimer timer;
    timer.start();
    UiEngine::prepareSceneGraph();
    m_view = std::make_unique<WindowView>(UiEngine::engine());
    m_name = m_options.autosaveName.isEmpty() ? m_options.title : m_options.autosaveName;
    m_view->setTitle(m_options.title);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->onCloseRequest = [this] { close(); };
    m_view->onEscape = [this] {
        if (!escapeHandler)
            return false;
        escapeHandler();
        return true;
    };
    // What the window cost the process shows once its first frame is on screen.
    m_view->onTimedExpose = [this](double ms) {
        placeAgainWithTheRealFrame();
        const std::optional<double> resident = ProcessMemory::residentMiB();
        DebugLogger::log(QStringLiteral("perf: window shown name=%1 durationMs=%2 residentMiB=%3")
                             .arg(m_name, QString::asprintf("%.1f", ms),
                                 resident ? QString::asprintf("%.1f", *resident) : QStringLiteral("unknown")));
    };
    // With the view as the context, a frame swapped on the render thread reaches the listener on ours.
    QObject::connect(m_view.get(), &QQuickWindow::frameSwapped, m_view.get(), [this] {
        if (onFrame)
            onFrame();
    });
    QObject::connect(m_view.get(), &QWindow::activeChanged, m_view.get(), [this] {
        if (m_view->isActive() && onBecameKey)
            onBecameKey();
    });
    m_view->timeNextExpose(timer);
    QVariantMap properties = m_options.properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(m_model.data()));
    m_hasContent = m_view->load(m_options.source, properties);
    if (!m_hasContent)
        DebugLogger::log(QStringLiteral("ui: window %1 did not load: %2").arg(m_name, m_view->errorText()));
    // The window manager reads the buttons from the flags (Motif hints on X11).
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
    if (!m_options.fixedSize)
        flags |= Qt::WindowMaximizeButtonHint;
    if (m_options.minimizable)
        flags |= Qt::WindowMinimizeButtonHint;
    m_view->setFlags(flags);
    m_placed = placementRequest();
    const WindowPlacement placement = placeWindow(m_placed);
    if (placement.frame.size() != m_options.contentSize && !m_placed.remembered)
        DebugLogger::log(QStringLiteral("ui: window %1 fitted to the screen: %2x%3 of %4x%5")
                             .arg(m_name)
                             .arg(placement.frame.width())
                             .arg(placement.frame.height())
                             .arg(m_options.contentSize.width())
                             .arg(m_options.contentSize.height()));
    applyPlacement(placement);
}

WindowPlacementRequest QuickAppWindow::placementRequest() const
{
    WindowPlacementRequest request;
    request.wanted = m_options.contentSize;
    request.resizable = !m_options.fixedSize;
    request.minimum = m_options.fixedSize ? m_options.contentSize : m_options.minimumSize;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!m_options.autosaveName.isEmpty()) {
        if (const auto text = m_defaults.string(positionKey())) {
            if (const auto remembered = parseFrame(*text)) {
                // It opens on the screen it closed on, while that screen is still there.
                for (QScreen *candidate : QGuiApplication::screens()) {
                    if (candidate->availableGeometry().contains(remembered->topLeft())) {
                        screen = candidate;
                        request.remembered = remembered;
                        break;
                    }
                }
            } else {
                DebugLogger::log(
                    QStringLiteral("ui: window %1 position not read: \"%2\"").arg(m_options.autosaveName, *text));
            }
        }
    }
    if (screen) {
        request.available = screen->availableGeometry();
        request.frameMargins = WindowView::expectedFrameMargins(screen);
    } else {
        request.available = QRect(QPoint(0, 0), m_options.contentSize);
    }
    return request;
}

void QuickAppWindow::applyPlacement(const WindowPlacement &placement)
{
    if (m_options.fixedSize) {
        m_view->setMinimumSize(placement.frame.size());
        m_view->setMaximumSize(placement.frame.size());
    } else if (!placement.minimum.isEmpty()) {
        m_view->setMinimumSize(placement.minimum);
    }
    m_view->setGeometry(placement.frame);
    // The content was laid out for its size (its least size where the window resizes); a content
    // that can narrow lays itself out again on a narrower screen.
    QSize layout = m_options.fixedSize ? m_options.contentSize : m_options.minimumSize;
    if (!m_options.narrowLayoutSize.isEmpty() && placement.frame.width() < layout.width())
        layout = m_options.narrowLayoutSize;
    m_view->keepContentSize(layout);
}

void QuickAppWindow::placeAgainWithTheRealFrame()
{
    if (!m_view)
        return;
    const QMargins margins = m_view->frameMargins();
    if (margins.isNull() || margins == m_placed.frameMargins)
        return;
    // The guess of the window manager's frame was off: placed again with the frame it drew (a
    // move of a few pixels, and only until the first window of the session told the real one).
    m_placed.frameMargins = margins;
    applyPlacement(placeWindow(m_placed));
}

void QuickAppWindow::show()
{
    m_clock.cancel(m_releaseTimer);
    m_releaseTimer = 0;
    if (!m_view)
        build();
    if (!m_view->isVisible()) {
        const unsigned long ours = m_view->handle() ? m_view->winId() : 0;
        const unsigned long before = onX11() ? x11::activeWindow() : 0;
        m_focusBefore = before != ours ? before : 0;
    }
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
    // Qt asks as an application, with the time of the last input Qt saw; a window opened from a
    // shortcut that reached another connection would be refused where focus stealing is
    // prevented. A launcher's request is granted.
    if (onX11())
        x11::activatePanelWindow(m_view->winId());
}

void QuickAppWindow::close()
{
    if (!m_view || !m_view->isVisible())
        return;
    if (onWillClose)
        onWillClose();
    rememberPosition();
    // The keyboard goes back only while it is ours: a user who went to another window meanwhile
    // keeps it there.
    const bool hadKeyboard = m_view->isActive();
    m_view->hide();
    if (hadKeyboard && m_focusBefore && onX11())
        x11::activatePanelWindow(m_focusBefore);
    m_focusBefore = 0;
    const std::weak_ptr<char> alive = m_alive;
    m_clock.cancel(m_releaseTimer);
    m_releaseTimer = m_clock.schedule(m_options.releaseDelay, [this, alive] {
        if (alive.lock()) {
            m_releaseTimer = 0;
            release();
        }
    });
    if (onClose)
        onClose();
}

void QuickAppWindow::release()
{
    if (!m_view || m_view->isVisible())
        return;
    DebugLogger::log(QStringLiteral("ui: window %1 let go after its close").arg(m_name));
    m_view.reset();
    m_hasContent = false;
    // A window opened now and then should not leave the process that much larger for the rest of
    // the day.
    UiEngine::releaseUnusedContent();
}

void QuickAppWindow::rememberPosition()
{
    if (m_options.autosaveName.isEmpty() || !m_view)
        return;
    m_defaults.setString(positionKey(), frameText(m_view->geometry()));
}

bool QuickAppWindow::isVisible() const
{
    return m_view && m_view->isVisible();
}

bool QuickAppWindow::isBuilt() const
{
    return bool(m_view);
}

bool QuickAppWindow::isKeyWindow() const
{
    return m_view && m_view->isVisible() && m_view->isActive();
}

QRect QuickAppWindow::frame() const
{
    return m_view ? m_view->geometry() : QRect();
}

void QuickAppWindow::setFrame(const QRect &frame)
{
    if (m_view)
        m_view->setGeometry(frame);
}

QQuickWindow *QuickAppWindow::quickWindow() const
{
    return m_view.get();
}

} // namespace quillmot
