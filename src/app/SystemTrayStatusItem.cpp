#include "app/SystemTrayStatusItem.h"

#include "app/StatusItemImages.h"
#include "core/DebugLogger.h"
#include "platform/StatusNotifierHost.h"
#include "platform/StatusNotifierItemServer.h"
#include "platform/SymbolImages.h"
#include "platform/SystemColorScheme.h"
#include "platform/x11/X11Platform.h"
#include "ui/ThemeColors.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

constexpr int burstFrameMs = 1000 / 60;

QIcon rowIcon(const StatusMenuItem &item, const QColor &color)
{
    constexpr int side = 32; // 16 points at twice the density
    if (!item.symbolName.isEmpty()) {
        const QImage image = SymbolImages::render(item.symbolName, QSize(side, side), color, 2.0);
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(image);
            pixmap.setDevicePixelRatio(2.0);
            return QIcon(pixmap);
        }
    }
    if (item.spacerImage || !item.symbolName.isEmpty()) {
        QPixmap blank(side, side);
        blank.fill(Qt::transparent);
        blank.setDevicePixelRatio(2.0);
        return QIcon(blank);
    }
    return {};
}

// The application's palette, or its dark counterpart in the panels' colours.
QPalette menuPalette(bool dark)
{
    QPalette palette = QApplication::palette();
    if (!dark)
        return palette;
    const QColor background = ThemeColors::windowBackground(true);
    const QColor text = ThemeColors::text(true);
    for (const auto role : { QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase })
        palette.setColor(role, background);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText })
        palette.setColor(role, text);
    palette.setColor(QPalette::ToolTipBase, background);
    palette.setColor(QPalette::Highlight, ThemeColors::systemBlue(true));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, ThemeColors::separator(true));
    palette.setColor(QPalette::Light, background.lighter(130));
    palette.setColor(QPalette::Dark, background.darker(130));
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, ThemeColors::soft(true));
    return palette;
}

} // namespace

// A borderless, translucent window over the tray icon that the burst is painted into. It never
// takes focus and lets every click through to what lies beneath.
class CompletionBurstWindow final : public QWidget {
public:
    CompletionBurstWindow()
        : QWidget(nullptr,
            Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Places the window centred on the icon, large enough for the farthest star.
    void place(const QRect &icon)
    {
        m_unit = icon.height() / StatusItemImages::barThickness;
        const int half = int(std::ceil(CompletionBurst::reach() * m_unit)) + 2;
        setGeometry(QRect(icon.center() - QPoint(half, half), QSize(2 * half, 2 * half)));
    }

    void showFrame(const QList<CompletionParticle> &particles, double elapsed)
    {
        m_particles = particles;
        m_elapsed = elapsed;
        if (!isVisible())
            show();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        CompletionBurst::paint(painter, m_particles, m_elapsed, QRectF(rect()).center(), m_unit);
    }

private:
    QList<CompletionParticle> m_particles;
    double m_elapsed = 0;
    qreal m_unit = 1;
};

SystemTrayStatusItem::SystemTrayStatusItem(QObject *parent)
    : StatusItem(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_schemeWatcher(std::make_unique<SystemColorSchemeWatcher>())
{
    refreshInk();
    connect(m_schemeWatcher.get(), &SystemColorSchemeWatcher::changed, this, &SystemTrayStatusItem::refreshInk);
    m_burstFrames.setInterval(burstFrameMs);
    connect(&m_burstFrames, &QTimer::timeout, this, &SystemTrayStatusItem::advanceBurst);
    m_iconSendLater.setSingleShot(true);
    m_iconSendLater.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    connect(&m_iconSendLater, &QTimer::timeout, this, &SystemTrayStatusItem::sendIcon);
    m_newHostSettled.setSingleShot(true);
    m_newHostSettled.setInterval(newHostSettleMs);
    connect(&m_newHostSettled, &QTimer::timeout, this, [this] { createTray(m_newHostReason); });
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        iconShown(); // what waited for the icon is done before the menu is built
        m_opening = true;
        Q_EMIT menuAboutToShow();
        m_opening = false;
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        // Applied once the menu is closed (a queued call: the menu is still tearing down here).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_pendingMenu && !m_menu->isVisible())
                    populate(*std::exchange(m_pendingMenu, std::nullopt));
            },
            Qt::QueuedConnection);
    });
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

bool SystemTrayStatusItem::hasButton() const
{
    return true; // the icon is kept even while no tray shows it; a tray may appear later
}

void SystemTrayStatusItem::show()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_statusNotifierHost = std::make_unique<StatusNotifierHost>();
    connect(m_statusNotifierHost.get(), &StatusNotifierHost::watcherAppeared, this,
        [this] { statusNotifierHostAppeared(true); });
    connect(m_statusNotifierHost.get(), &StatusNotifierHost::hostRegistered, this,
        [this] { statusNotifierHostAppeared(false); });
    if (StatusNotifierHost::isRegistered()) {
        createTray(QStringLiteral("a StatusNotifier host runs"));
        return;
    }
    if (x11::hasSystemTray()) {
        createTray(QStringLiteral("a system tray runs"));
        return;
    }
    // Asking Qt now would settle its choice of protocol for good: wait for a tray of either kind.
    m_xembedTrayWatch = x11::watchSystemTray([this] {
        if (!m_tray)
            createTray(QStringLiteral("a system tray started"));
    });
    DebugLogger::log(QStringLiteral("status item: no system tray is available yet; the icon appears when one starts"));
}

void SystemTrayStatusItem::whenIconShown(std::function<void()> then)
{
    m_whenIconShown = std::move(then);
    // A StatusNotifier host reads the icon over the session bus when it likes: the event loop is
    // left free for it, nothing more can be waited for.
    if (!m_tray || m_statusNotifier || m_iconPainted) {
        QMetaObject::invokeMethod(this, &SystemTrayStatusItem::iconShown, Qt::QueuedConnection);
        return;
    }
    QTimer::singleShot(iconShownWaitMs, this, &SystemTrayStatusItem::iconShown);
}

void SystemTrayStatusItem::iconShown()
{
    if (std::function<void()> then = std::exchange(m_whenIconShown, nullptr))
        then();
}

void SystemTrayStatusItem::statusNotifierHostAppeared(bool watcherRestarted)
{
    // The watcher says it is there before a host registers with it: only a host shows icons.
    if (!m_wanted || !StatusNotifierHost::isRegistered())
        return;
    if (!m_tray) {
        createTrayForNewHost(QStringLiteral("a StatusNotifier host started"));
        return;
    }
    if (!m_statusNotifier) {
        DebugLogger::log(
            QStringLiteral("status item: a StatusNotifier host started; the icon stays in the system tray it is in"));
        return;
    }
    if (watcherRestarted && StatusNotifierHost::watcherOwner() != m_watcherOwner)
        createTrayForNewHost(QStringLiteral("the StatusNotifier watcher restarted"));
}

void SystemTrayStatusItem::createTrayForNewHost(const QString &why)
{
    // A host that has just registered reads the items the watcher lists while it already hears
    // of new ones: an icon registered in between is shown twice by a host that does not check
    // (one registration, two icons in the bar). Registered once the host has settled, the icon
    // reaches it only as a new item.
    if (m_newHostSettled.isActive())
        return;
    m_newHostReason = why;
    m_newHostSettled.start();
    DebugLogger::log(QStringLiteral("status item: %1; the icon is made once the host has settled").arg(why));
}

void SystemTrayStatusItem::createTray(const QString &why)
{
    m_newHostSettled.stop();
    // Qt's choice of protocol is made at the first icon of the process and kept.
    static const bool statusNotifierChosen = StatusNotifierHost::isRegistered();
    m_statusNotifier = statusNotifierChosen;
    m_watcherOwner = m_statusNotifier ? StatusNotifierHost::watcherOwner() : QString();
    m_itemServer.reset(); // gives the item's place back before Qt's icon goes
    m_tray.reset();
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the same menu: the tray item has no other function.
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_tray->setToolTip(m_toolTip);
    if (!m_icon.isNull())
        m_tray->setIcon(m_icon.icon());
    refreshInk(); // the tray that now runs may name the colour of its icons
    m_tray->show();
    if (m_statusNotifier)
        answerItemReadsOffTheMainThread();
    // An XEmbed icon is a window of ours inside the tray: once it is painted, the tray's own
    // colour shows beside the figure.
    m_trayBackground.reset();
    if (!m_statusNotifier) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget != m_trayWindow) {
                m_trayWindow = widget;
                widget->installEventFilter(this);
            }
        }
    }
    DebugLogger::log(QStringLiteral("status item: icon made (%1), speaking %2")
                         .arg(why, m_statusNotifier ? QStringLiteral("StatusNotifier") : QStringLiteral("XEmbed")));
}

std::optional<QRect> SystemTrayStatusItem::iconGeometry() const
{
    // A StatusNotifier host keeps the icon's place to itself: Qt gives an empty rectangle then.
    const QRect geometry = m_tray ? m_tray->geometry() : QRect();
    if (!geometry.isValid())
        return std::nullopt;
    return geometry;
}

bool SystemTrayStatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trayWindow && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, &StatusItem::iconGeometryChanged, Qt::QueuedConnection);
    if (watched == m_trayWindow && event->type() == QEvent::Paint && !m_iconPainted) {
        // Qt maps an XEmbed icon only once the tray has embedded it: its first paint is in the
        // tray. Called once the paint is done and on the screen.
        m_iconPainted = true;
        QMetaObject::invokeMethod(this, &SystemTrayStatusItem::iconShown, Qt::QueuedConnection);
    }
    if (watched == m_trayWindow && event->type() == QEvent::Paint && !m_trayBackground) {
        // Read once the painted frame has reached the screen.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_trayBackground || !m_tray)
                    return;
                m_trayBackground = sampledTrayBackground();
                if (m_trayBackground)
                    refreshInk();
            },
            Qt::QueuedConnection);
    }
    return StatusItem::eventFilter(watched, event);
}

std::optional<QColor> SystemTrayStatusItem::sampledTrayBackground() const
{
    const std::optional<QRect> icon = iconGeometry();
    QScreen *screen = icon ? QGuiApplication::screenAt(icon->center()) : nullptr;
    if (!screen || icon->width() < 3)
        return std::nullopt;
    const QPoint origin = icon->topLeft() - screen->geometry().topLeft();
    const QImage shot = screen->grabWindow(0, origin.x(), origin.y(), icon->width(), icon->height()).toImage();
    if (shot.isNull())
        return std::nullopt;
    // The figure is narrower than the square it is drawn in: its outer columns are the tray's.
    QHash<QRgb, int> counts;
    for (const int x : { 0, shot.width() - 1 }) {
        for (int y = 0; y < shot.height(); ++y)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    }
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    if (most == counts.cend() || *most < shot.height()) // half of the two columns
        return std::nullopt; // no one colour holds the edges
    return QColor::fromRgb(most.key());
}

void SystemTrayStatusItem::refreshInk()
{
    const std::optional<bool> desktopDark = SystemColorScheme::desktopPrefersDark();
    const std::optional<QColor> trayForeground = desktopDark ? std::nullopt : x11::trayForegroundColor();
    const IndicatorInk ink = indicatorInkFor(
        desktopDark, trayForeground, m_trayBackground, QApplication::palette().color(QPalette::Window));
    if (m_inkChosen && ink == m_ink)
        return;
    const bool changed = m_inkChosen;
    m_inkChosen = true;
    m_ink = ink;
    const QString source = desktopDark ? QStringLiteral("colour scheme")
        : trayForeground               ? QStringLiteral("tray colours")
        : m_trayBackground             ? QStringLiteral("tray background %1").arg(m_trayBackground->name())
                                       : QStringLiteral("palette");
    DebugLogger::log(QStringLiteral("status item: icon ink %1 from the %2").arg(ink.ink.name(), source));
    if (changed)
        Q_EMIT indicatorInkChanged();
}

void SystemTrayStatusItem::setImage(const QImage &image, bool isTemplate)
{
    setDrawing([image](qreal) { return image; }, isTemplate);
}

void SystemTrayStatusItem::setDrawing(const StatusItemDrawing &draw, bool isTemplate)
{
    Q_UNUSED(isTemplate) // drawn in the tray's ink already; a badge keeps its own colours
    m_title.clear();
    m_drawing = draw;
    present();
}

std::chrono::milliseconds SystemTrayStatusItem::animationFrameInterval() const
{
    if (m_statusNotifier)
        return std::chrono::milliseconds(statusNotifierFrameMs);
    return StatusItem::animationFrameInterval();
}

void SystemTrayStatusItem::setTitle(const QString &title)
{
    // A tray icon has no text of its own: the title is drawn as the icon.
    m_title = title;
    if (title.isEmpty())
        return;
    const IndicatorInk ink = m_ink;
    m_drawing = [ink, title](qreal scale) { return StatusItemImages(scale, ink).titleImage(title); };
    present();
}

void SystemTrayStatusItem::present()
{
    if (!m_drawing)
        return;
    StatusItemDrawing frame = m_drawing;
    const double elapsed = double(m_burstClock.isValid() ? m_burstClock.elapsed() : 0) / 1000.0;
    if (m_burstInIcon && !m_particles.isEmpty() && CompletionBurst::isVisible(elapsed)) {
        // The stars fly to the icon's edge and are cut off there.
        frame = [figure = m_drawing, particles = m_particles, elapsed](qreal scale) {
            QImage image = figure(scale);
            if (image.isNull())
                return image;
            QPainter painter(&image);
            const qreal half = std::min(StatusItemImages::width, StatusItemImages::barThickness) / 2;
            CompletionBurst::paint(painter, particles, elapsed,
                QPointF(StatusItemImages::width / 2, StatusItemImages::barThickness / 2), half / 18.0);
            return image;
        };
    }
    // Every image is sent whole to a StatusNotifier host: an unchanged frame is not sent again.
    if (!m_icon.setDrawing(frame))
        return;
    if (!m_tray || m_iconSendLater.isActive())
        return; // the latest frame goes out when the waiting one is due
    const qint64 sinceLast = m_iconSentClock.isValid() ? m_iconSentClock.elapsed() : statusNotifierFrameMs;
    if (m_statusNotifier && sinceLast < statusNotifierFrameMs) {
        m_iconSendLater.start(int(statusNotifierFrameMs - sinceLast));
        return;
    }
    sendIcon();
}

void SystemTrayStatusItem::sendIcon()
{
    if (!m_tray)
        return;
    m_iconSentClock.start();
    if (m_itemServer) {
        QList<QImage> images;
        for (const int side : StatusNotifierItemServer::iconSides())
            images << m_icon.square(side);
        m_itemServer->setIcon(images);
        return;
    }
    // The same icon again: the tray asks it for the new frame at the size it shows.
    m_tray->setIcon(m_icon.icon());
}

void SystemTrayStatusItem::answerItemReadsOffTheMainThread()
{
    QString why;
    m_itemServer = StatusNotifierItemServer::takeOver(&why);
    if (!m_itemServer) {
        DebugLogger::log(QStringLiteral("status item: Qt's StatusNotifier item answers the host (%1)").arg(why));
        return;
    }
    connect(m_itemServer.get(), &StatusNotifierItemServer::activated, this, [this] { m_menu->popup(QCursor::pos()); });
    m_itemServer->setToolTip(m_toolTip);
    if (!m_icon.isNull())
        sendIcon();
    DebugLogger::log(QStringLiteral("status item: the StatusNotifier item answers the host on a thread of its own"));
}

void SystemTrayStatusItem::addCompletionParticles(const QList<CompletionParticle> &particles)
{
    m_particles += particles;
    m_burstClock.start();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const bool iconOnScreen = icon.isValid() && QGuiApplication::screenAt(icon.center());
    const bool composited = iconOnScreen && x11::hasCompositingManager();
    const bool inIcon = !composited;
    if (!m_burstPlayedBefore || inIcon != m_burstInIcon) {
        DebugLogger::log(inIcon ? QStringLiteral("status item: the success burst plays inside the icon (%1)")
                                      .arg(iconOnScreen ? QStringLiteral("no compositing manager")
                                                        : QStringLiteral("the tray gives no icon geometry"))
                                : QStringLiteral("status item: the success burst plays in a window over the icon"));
    }
    m_burstPlayedBefore = true;
    m_burstInIcon = inIcon;
    if (!m_burstInIcon) {
        if (!m_burstWindow)
            m_burstWindow = std::make_unique<CompletionBurstWindow>();
        m_burstWindow->place(icon);
    }
    advanceBurst();
    m_burstFrames.start();
}

void SystemTrayStatusItem::advanceBurst()
{
    const double elapsed = double(m_burstClock.elapsed()) / 1000.0;
    const bool visible = !m_particles.isEmpty() && CompletionBurst::isVisible(elapsed);
    if (!visible)
        m_burstFrames.stop(); // the stars are spent; they are removed later
    if (m_burstInIcon) {
        present();
    } else if (m_burstWindow) {
        if (visible)
            m_burstWindow->showFrame(m_particles, elapsed);
        else
            m_burstWindow->hide();
    }
}

void SystemTrayStatusItem::removeCompletionParticles()
{
    if (m_particles.isEmpty())
        return;
    m_particles.clear();
    m_burstFrames.stop();
    if (m_burstWindow)
        m_burstWindow->hide();
    present();
}

QString SystemTrayStatusItem::toolTip() const
{
    return m_toolTip;
}

void SystemTrayStatusItem::setToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
    if (m_tray)
        m_tray->setToolTip(toolTip);
    if (m_itemServer)
        m_itemServer->setToolTip(toolTip);
}

void SystemTrayStatusItem::setMenu(const StatusMenuModel &model)
{
    // Rows of an open menu are never swapped under the pointer: a change that comes while the
    // menu is open waits until it closes (opening it rebuilds it anyway).
    if (m_menu->isVisible() && !m_opening) {
        m_pendingMenu = model;
        return;
    }
    m_pendingMenu.reset();
    populate(model);
}

void SystemTrayStatusItem::populate(const StatusMenuModel &model)
{
    if (m_shownMenu && m_shownMenu->items == model.items && m_shownMenu->dark == model.dark)
        return; // the menu is rebuilt each time it opens: mostly to what it shows already
    const QPalette palette = menuPalette(model.dark);
    const QColor iconColor = palette.color(QPalette::WindowText);
    const bool paletteChanged = !m_shownMenu || m_shownMenu->dark != model.dark;
    if (paletteChanged)
        m_menu->setPalette(palette);
    // A StatusNotifier host hears of every row added or removed as a new layout and of every
    // changed word or state as new properties, each a message it answers by reading the menu
    // again. The menu object stays (trays keep a pointer to it) and so do its rows, place by
    // place: a new recent run changes the words of the rows it moves down and adds one row at
    // the end, instead of replacing every row.
    QList<QAction *> actions = m_menu->actions();
    while (actions.size() > model.items.size()) {
        QAction *extra = actions.takeLast();
        m_menu->removeAction(extra);
        delete extra;
    }
    for (qsizetype i = 0; i < model.items.size(); ++i) {
        const StatusMenuItem &item = model.items[i];
        const StatusMenuItem *shown = nullptr;
        if (i < actions.size()) {
            if (m_shownMenu && i < m_shownMenu->items.size() && !paletteChanged)
                shown = &m_shownMenu->items[i];
        } else {
            auto *action = new QAction(m_menu.get());
            // The row's place says what it does: the rows shown are the model's, in order.
            connect(action, &QAction::triggered, this, [this, action] {
                const qsizetype row = m_menu->actions().indexOf(action);
                if (!m_shownMenu || row < 0 || row >= m_shownMenu->items.size())
                    return;
                const StatusMenuItem &chosen = m_shownMenu->items[row];
                if (chosen.type != StatusMenuItem::Type::separator && chosen.action != StatusMenuAction::none)
                    Q_EMIT actionTriggered(chosen.action, chosen.tag);
            });
            m_menu->addAction(action);
            actions << action;
        }
        if (!shown || !(*shown == item))
            dress(actions[i], item, shown, iconColor);
    }
    m_menu->setToolTipsVisible(true);
    m_shownMenu = model;
}

void SystemTrayStatusItem::dress(
    QAction *action, const StatusMenuItem &item, const StatusMenuItem *shown, const QColor &iconColor) const
{
    action->setSeparator(item.type == StatusMenuItem::Type::separator);
    if (item.type == StatusMenuItem::Type::separator) {
        // An action that was a row keeps the row's words and image as a separator, and the menu
        // draws a separator's words as a heading (and names it so on the accessibility bus): it
        // shows its own, which are none.
        action->setText(item.title);
        action->setIcon(QIcon());
        action->setToolTip(item.subtitle);
        action->setStatusTip(item.subtitle);
        return;
    }
    // What the row showed before counts only if it was a row: a separator's words are stale.
    if (shown && shown->type == StatusMenuItem::Type::separator)
        shown = nullptr;
    QString text = item.title;
    if (item.keyEquivalent)
        text += QLatin1Char('\t') + item.keyEquivalent->displayText();
    action->setText(text);
    // Qt announces every icon it is given, even an equal one: only a new image is handed over.
    if (!shown || shown->symbolName != item.symbolName || shown->spacerImage != item.spacerImage)
        action->setIcon(rowIcon(item, iconColor));
    action->setData(item.tag);
    action->setEnabled(item.enabled && item.type == StatusMenuItem::Type::action);
    action->setToolTip(item.subtitle);
    action->setStatusTip(item.subtitle);
    if (!shown || (shown->type == StatusMenuItem::Type::header) != (item.type == StatusMenuItem::Type::header)) {
        QFont font = action->font();
        font.setBold(item.type == StatusMenuItem::Type::header);
        action->setFont(font);
    }
}

void SystemTrayStatusItem::setMenuItemTitle(qint64 tag, const QString &title)
{
    for (QAction *action : m_menu->actions()) {
        if (!action->isSeparator() && action->data().toLongLong() == tag && tag != 0) {
            const qsizetype tab = action->text().indexOf(QLatin1Char('\t'));
            action->setText(tab < 0 ? title : title + action->text().mid(tab));
        }
    }
    if (m_shownMenu) {
        for (StatusMenuItem &item : m_shownMenu->items) {
            if (item.tag == tag && tag != 0 && item.type != StatusMenuItem::Type::separator)
                item.title = title;
        }
    }
}

} // namespace quillmot
