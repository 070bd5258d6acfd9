#include "app/SystemTrayStatusItem.h"

#include "core/DebugLogger.h"
#include "app/StatusItemImages.h"
#include "platform/SymbolImages.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace quillmot {
namespace {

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

SystemTrayStatusItem::SystemTrayStatusItem(QObject *parent)
    : StatusItem(parent)
    , m_tray(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>())
{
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
    m_tray->show();
}

void SystemTrayStatusItem::setImage(const QImage &image, bool isTemplate)
{
    Q_UNUSED(isTemplate) // drawn in white already, which reads on the usual dark panels
    m_title.clear();
    m_tray->setIcon(QIcon(QPixmap::fromImage(image)));
}

void SystemTrayStatusItem::setTitle(const QString &title)
{
    // A tray icon has no text of its own: the title is drawn as the icon.
    m_title = title;
    if (!title.isEmpty())
        m_tray->setIcon(QIcon(QPixmap::fromImage(StatusItemImages().titleImage(title))));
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
