#pragma once

// What StatusNotifierItemServer puts on the bus: the item's object, living on the server's own
// thread, and its org.kde.StatusNotifierItem interface. Only the server uses them.

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

namespace quillmot {

// One image of the icon as the protocol carries it: ARGB32 pixels in network byte order.
struct StatusNotifierImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusNotifierImages = QList<StatusNotifierImage>;

struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierImages images;
    QString title;
    QString description;
};

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierImage &image);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierImage &image);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// The item's state as the host last may read it; set from the main thread, read on the item's.
class StatusNotifierItemAnswers final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierItemAnswers(std::function<void()> activate);

    StatusNotifierImages images() const;
    QString toolTip() const;
    void setImages(StatusNotifierImages images);
    void setToolTip(const QString &toolTip);
    // On the item's thread.
    void activate() { m_activate(); }

private:
    mutable QMutex m_mutex;
    StatusNotifierImages m_images;
    QString m_toolTip;
    std::function<void()> m_activate;
};

class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ title)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(quillmot::StatusNotifierImages IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(quillmot::StatusNotifierImages OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(quillmot::StatusNotifierImages AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(quillmot::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItemAnswers *answers);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString none() const { return {}; }
    StatusNotifierImages iconPixmap() const { return m_answers->images(); }
    StatusNotifierImages noImages() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    // Where Qt exports the tray icon's menu, on the same connection.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public Q_SLOTS:
    void Activate(int x, int y);
    // Most hosts show the menu they read from Qt's menu object themselves; one that asks the item
    // instead gets the same menu a click opens.
    void ContextMenu(int x, int y) { Activate(x, y); }
    void SecondaryActivate(int, int) { }
    void Scroll(int, const QString &) { }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItemAnswers *m_answers;
};

} // namespace quillmot

Q_DECLARE_METATYPE(quillmot::StatusNotifierImage)
Q_DECLARE_METATYPE(quillmot::StatusNotifierToolTip)
