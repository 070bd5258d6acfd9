#pragma once

#include "app/StatusItem.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace quillmot {

class CompletionBurstWindow;
class SystemColorSchemeWatcher;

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
    IndicatorInk indicatorInk() const override { return m_ink; }
    void addCompletionParticles(const QList<CompletionParticle> &particles) override;
    void removeCompletionParticles() override;

    // Shows the icon once a tray exists (trays may start after us).
    void show();
    QMenu *menu() const { return m_menu.get(); }

private:
    void populate(const StatusMenuModel &model);
    // Chooses the ink from the desktop's colour scheme, the tray's colours or the palette.
    void refreshInk();
    // Hands the tray the icon, with the burst's current frame when it plays inside the icon.
    void present();
    void advanceBurst();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<SystemColorSchemeWatcher> m_schemeWatcher;
    QString m_title;
    bool m_opening = false;
    std::optional<StatusMenuModel> m_pendingMenu;
    IndicatorInk m_ink;
    bool m_inkChosen = false;
    QImage m_image; // the icon as the controller drew it
    QImage m_shown; // what the tray was last given
    // The success burst: drawn in a window of its own over the icon where a compositor shows
    // translucent windows, else inside the icon. Its frame timer runs only while it plays.
    QList<CompletionParticle> m_particles;
    QElapsedTimer m_burstClock;
    QTimer m_burstFrames;
    bool m_burstInIcon = false;
    bool m_burstPlayedBefore = false; // the burst's placement is logged when it changes
    std::unique_ptr<CompletionBurstWindow> m_burstWindow;
};

} // namespace quillmot
