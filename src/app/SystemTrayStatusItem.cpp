#include "app/SystemTrayStatusItem.h"

#include "app/StatusItemImages.h"
#include "core/DebugLogger.h"
#include "platform/SymbolImages.h"
#include "platform/SystemColorScheme.h"
#include "platform/x11/X11Platform.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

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
    , m_tray(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>())
    , m_schemeWatcher(std::make_unique<SystemColorSchemeWatcher>())
{
    refreshInk();
    connect(m_schemeWatcher.get(), &SystemColorSchemeWatcher::changed, this, &SystemTrayStatusItem::refreshInk);
    m_burstFrames.setInterval(burstFrameMs);
    connect(&m_burstFrames, &QTimer::timeout, this, &SystemTrayStatusItem::advanceBurst);
    m_tray->setContextMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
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
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the same menu: the tray item has no other function.
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

bool SystemTrayStatusItem::hasButton() const
{
    return true; // the icon is kept even while no tray shows it; a tray may appear later
}

void SystemTrayStatusItem::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        DebugLogger::log(
            QStringLiteral("status item: no system tray is available yet; the icon appears when one starts"));
    else
        refreshInk(); // the tray that now runs may name the colour of its icons
    m_tray->show();
}

void SystemTrayStatusItem::refreshInk()
{
    const std::optional<bool> desktopDark = SystemColorScheme::desktopPrefersDark();
    const std::optional<QColor> trayForeground = desktopDark ? std::nullopt : x11::trayForegroundColor();
    const IndicatorInk ink
        = indicatorInkFor(desktopDark, trayForeground, QApplication::palette().color(QPalette::Window));
    if (m_inkChosen && ink == m_ink)
        return;
    const bool changed = m_inkChosen;
    m_inkChosen = true;
    m_ink = ink;
    const QString source = desktopDark ? QStringLiteral("colour scheme")
        : trayForeground               ? QStringLiteral("tray colours")
                                       : QStringLiteral("palette");
    DebugLogger::log(QStringLiteral("status item: icon ink %1 from the %2").arg(ink.ink.name(), source));
    if (changed)
        Q_EMIT indicatorInkChanged();
}

void SystemTrayStatusItem::setImage(const QImage &image, bool isTemplate)
{
    Q_UNUSED(isTemplate) // drawn in the tray's ink already; a badge keeps its own colours
    m_title.clear();
    m_image = image;
    present();
}

void SystemTrayStatusItem::setTitle(const QString &title)
{
    // A tray icon has no text of its own: the title is drawn as the icon.
    m_title = title;
    if (title.isEmpty())
        return;
    m_image = StatusItemImages(2.0, m_ink).titleImage(title);
    present();
}

void SystemTrayStatusItem::present()
{
    QImage frame = m_image;
    const double elapsed = double(m_burstClock.isValid() ? m_burstClock.elapsed() : 0) / 1000.0;
    if (m_burstInIcon && !m_particles.isEmpty() && CompletionBurst::isVisible(elapsed) && !frame.isNull()) {
        // The stars fly to the icon's edge and are cut off there.
        QPainter painter(&frame);
        const qreal half = std::min(StatusItemImages::width, StatusItemImages::barThickness) / 2;
        CompletionBurst::paint(painter, m_particles, elapsed,
            QPointF(StatusItemImages::width / 2, StatusItemImages::barThickness / 2), half / 18.0);
    }
    // Every image is sent whole to the tray host: an unchanged frame is not sent again.
    if (frame.isNull() || frame == m_shown)
        return;
    m_shown = frame;
    m_tray->setIcon(QIcon(QPixmap::fromImage(frame)));
}

void SystemTrayStatusItem::addCompletionParticles(const QList<CompletionParticle> &particles)
{
    m_particles += particles;
    m_burstClock.start();
    const QRect icon = m_tray->geometry();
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
    return m_tray->toolTip();
}

void SystemTrayStatusItem::setToolTip(const QString &toolTip)
{
    m_tray->setToolTip(toolTip);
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
    // The menu object stays (trays keep a pointer to it); its rows are rebuilt from the model.
    m_menu->clear();
    const QColor iconColor = QApplication::palette().color(QPalette::WindowText);
    for (const StatusMenuItem &item : model.items) {
        if (item.type == StatusMenuItem::Type::separator) {
            m_menu->addSeparator();
            continue;
        }
        QString text = item.title;
        if (item.keyEquivalent)
            text += QLatin1Char('\t') + item.keyEquivalent->displayText();
        QAction *action = m_menu->addAction(rowIcon(item, iconColor), text);
        action->setData(item.tag);
        action->setEnabled(item.enabled && item.type == StatusMenuItem::Type::action);
        if (!item.subtitle.isEmpty()) {
            action->setToolTip(item.subtitle);
            action->setStatusTip(item.subtitle);
        }
        if (item.type == StatusMenuItem::Type::header) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        if (item.action != StatusMenuAction::none) {
            const StatusMenuAction what = item.action;
            const qint64 tag = item.tag;
            connect(action, &QAction::triggered, this, [this, what, tag] { Q_EMIT actionTriggered(what, tag); });
        }
    }
    m_menu->setToolTipsVisible(true);
}

void SystemTrayStatusItem::setMenuItemTitle(qint64 tag, const QString &title)
{
    for (QAction *action : m_menu->actions()) {
        if (!action->isSeparator() && action->data().toLongLong() == tag && tag != 0) {
            const qsizetype tab = action->text().indexOf(QLatin1Char('\t'));
            action->setText(tab < 0 ? title : title + action->text().mid(tab));
        }
    }
}

} // namespace quillmot
