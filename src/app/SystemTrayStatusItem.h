#pragma once

#include "app/StatusItem.h"

#include <QPointer>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace quillmot {

// The tray icon of the desktop (StatusNotifier or XEmbed, whichever the tray host speaks) with a
// Qt menu. Many tray hosts open the menu on a left click instead of activating the icon, so
// every action lives in the menu.
class SystemTrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit SystemTrayStatusItem(QObject *parent = nullptr);
    ~SystemTrayStatusItem() override;

    bool hasButton() const override;
    void setImage(const QImage &image, bool isTemplate) override;
    void setTitle(const QString &title) override;
    QString toolTip() const override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(const StatusMenuModel &menu) override;
    void setMenuItemTitle(qint64 tag, const QString &title) override;

    // Shows the icon once a tray exists (trays may start after us).
    void show();
    QMenu *menu() const { return m_menu.get(); }

private:
    void populate(const StatusMenuModel &model);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    QString m_title;
    bool m_opening = false;
    std::optional<StatusMenuModel> m_pendingMenu;
};

} // namespace quillmot
