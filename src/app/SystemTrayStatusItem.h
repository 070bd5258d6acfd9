#pragma once

#include "app/StatusItem.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quillmot {

class CompletionBurstWindow;
class StatusNotifierHost;
class StatusNotifierItemServer;
class SystemColorSchemeWatcher;

// The tray icon of the desktop (StatusNotifier or XEmbed, whichever the tray host speaks) with a
// Qt menu. Many tray hosts open the menu on a left click instead of activating the icon, so
// every action lives in the menu.
//
// Qt chooses between the two protocols once, when the process makes its first tray icon: the
// icon is therefore made only once a tray host of either kind runs, and made again when a
// StatusNotifier watcher (re)starts, which knows none of the icons registered before.
class SystemTrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit SystemTrayStatusItem(QObject *parent = nullptr);
    ~SystemTrayStatusItem() override;

    bool hasButton() const override;
    void setImage(const QImage &image, bool isTemplate) override;
    void setDrawing(const StatusItemDrawing &draw, bool isTemplate) override;
    // A StatusNotifier host gets ten frames a second at most; an XEmbed icon paints each one.
    std::chrono::milliseconds animationFrameInterval() const override;
    void setTitle(const QString &title) override;
    QString toolTip() const override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(const StatusMenuModel &menu) override;
    void setMenuItemTitle(qint64 tag, const QString &title) override;
    std::optional<QRect> iconGeometry() const override;
    IndicatorInk indicatorInk() const override { return m_ink; }
    void addCompletionParticles(const QList<CompletionParticle> &particles) override;
    void removeCompletionParticles() override;

    // Shows the icon once a tray exists (trays may start after us).
    void show();
    // Calls `then` once, as soon as the icon shown by show() is on the screen: painted in an
    // XEmbed tray, or handed to a StatusNotifier host; at once where no tray runs yet, and at the
    // latest after `iconShownWaitMs` (a tray host that never paints the icon). Opening the menu
    // before then calls it first, so the menu is built from what `then` sets up.
    void whenIconShown(std::function<void()> then);
    static constexpr int iconShownWaitMs = 250;
    QMenu *menu() const { return m_menu.get(); }

    // A StatusNotifier host takes every image over the session bus: ten a second at most.
    static constexpr int statusNotifierFrameMs = 100;
    // How long a host that has just registered is left to read the items registered before it.
    static constexpr int newHostSettleMs = 1000;

private:
    // Makes the icon now, in whichever tray runs; `why` says so in the log.
    void createTray(const QString &why);
    void statusNotifierHostAppeared(bool watcherRestarted);
    // Makes the icon once a host that has just registered has settled.
    void createTrayForNewHost(const QString &why);
    void sendIcon();
    // Puts an item of ours in the place of Qt's, so that the host's reads of the icon after
    // every frame do not wake the main thread.
    void answerItemReadsOffTheMainThread();
    // The colour of the tray where it shows through the icon's empty side columns, once the
    // icon is on the screen; none where the tray does not say where the icon is.
    std::optional<QColor> sampledTrayBackground() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void populate(const StatusMenuModel &model);
    // Gives the action of a row what the row shows: text, image, state, tip; `shown` is what
    // the action showed until now (none for a new action or a new palette).
    void dress(QAction *action, const StatusMenuItem &item, const StatusMenuItem *shown, const QColor &iconColor) const;
    // Chooses the ink from the desktop's colour scheme, the tray's colours or the palette.
    void refreshInk();
    // Hands the tray the icon, with the burst's current frame when it plays inside the icon.
    void present();
    void advanceBurst();
    void iconShown();

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray; // none until a tray host runs
    // Answers a StatusNotifier host in place of Qt's item; gone before m_tray.
    std::unique_ptr<StatusNotifierItemServer> m_itemServer;
    bool m_wanted = false; // show() was called
    bool m_statusNotifier = false; // the icon speaks StatusNotifier
    QString m_watcherOwner; // the StatusNotifier watcher the icon registered with
    std::unique_ptr<StatusNotifierHost> m_statusNotifierHost;
    std::unique_ptr<QObject> m_xembedTrayWatch;
    QString m_toolTip;
    std::unique_ptr<SystemColorSchemeWatcher> m_schemeWatcher;
    QString m_title;
    bool m_opening = false;
    std::optional<StatusMenuModel> m_pendingMenu;
    // What the menu's rows show now. A StatusNotifier host hears of every row added or removed
    // as a new layout: rows are replaced only when the rows themselves change.
    std::optional<StatusMenuModel> m_shownMenu;
    IndicatorInk m_ink;
    bool m_inkChosen = false;
    std::optional<QColor> m_trayBackground;
    QPointer<QObject> m_trayWindow; // Qt's window of an XEmbed icon, watched for its place and paint
    bool m_iconPainted = false; // the XEmbed icon has been painted in the tray at least once
    std::function<void()> m_whenIconShown;
    StatusItemDrawing m_drawing; // the icon as the controller draws it
    StatusItemIcon m_icon; // the one icon the tray is given, with the current frame
    QElapsedTimer m_iconSentClock; // since the tray was last given an icon
    QTimer m_iconSendLater; // a StatusNotifier host's next frame, when one waits
    QTimer m_newHostSettled; // single shot: the icon is made for a host that has just registered
    QString m_newHostReason;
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
