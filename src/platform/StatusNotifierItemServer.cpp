/*
 * Swaps the object that answers for a tray icon on D-Bus while keeping the connection Qt opened
 * for it. takeOver() finds that connection, removes Qt's object from its path and exports one that
 * lives on a separate thread. The setters store the new value under a mutex, then queue a change
 * signal to the item's thread, where the host's reads take the same mutex. Activation travels the
 * other way, as a signal back to this object's receivers.
 */
#include "platform/StatusNotifierItemServer.h"

#include "platform/StatusNotifierItemAnswers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QMutexLocker>
#include <QtEndian>

#include <utility>

namespace quillmot {
namespace {

const QString statusNotifierItemPath = QStringLiteral("/StatusNotifierItem");

// Qt names the connection of each tray icon it makes after the bus name it takes:
// "org.kde.StatusNotifierItem-<pid>-<n>", n counting the icons the process made.
constexpr int qtTrayIconsLooked = 64;

// Packs the pixels row by row as 32-bit ARGB in network byte order: 0x80FF0000 becomes the bytes
// 80 FF 00 00 whatever the machine's endianness. A 16 by 16 image fills 1024 bytes.
StatusNotifierImage statusNotifierImage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierImage converted;
    converted.width = argb.width();
    converted.height = argb.height();
    converted.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(converted.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return converted;
}

} // namespace

// The order of the fields fixes the D-Bus signature of the type, so the extraction operator has to
// read them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierImage &image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.images << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.images >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

StatusNotifierItemAnswers::StatusNotifierItemAnswers(std::function<void()> activate)
    : m_activate(std::move(activate))
{
}

StatusNotifierImages StatusNotifierItemAnswers::images() const
{
    QMutexLocker locked(&m_mutex);
    return m_images;
}

QString StatusNotifierItemAnswers::toolTip() const
{
    QMutexLocker locked(&m_mutex);
    return m_toolTip;
}

void StatusNotifierItemAnswers::setImages(StatusNotifierImages images)
{
    QMutexLocker locked(&m_mutex);
    m_images = std::move(images);
}

void StatusNotifierItemAnswers::setToolTip(const QString &toolTip)
{
    QMutexLocker locked(&m_mutex);
    m_toolTip = toolTip;
}

// As a child of the answers object, the adaptor is found by ExportAdaptors, moves to the thread
// with it and is deleted with it.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItemAnswers *answers)
    : QDBusAbstractAdaptor(answers)
    , m_answers(answers)
{
}

QString StatusNotifierItemAdaptor::title() const
{
    return QCoreApplication::applicationName();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    StatusNotifierToolTip toolTip;
    toolTip.title = m_answers->toolTip();
    return toolTip;
}

void StatusNotifierItemAdaptor::Activate(int, int)
{
    m_answers->activate();
}

// Tries the highest number first: with process id 4321 the names end in 4321-64, then 4321-63,
// down to 4321-1. `why` holds text even on success, so it means something only with a null result.
std::unique_ptr<StatusNotifierItemServer> StatusNotifierItemServer::takeOver(QString *why)
{
    // The latest of Qt's icons is the one that shows; Qt closes the connection of an icon it drops.
    const QString prefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    *why = QStringLiteral("Qt made no StatusNotifier item");
    for (int n = qtTrayIconsLooked; n >= 1; --n) {
        const QString name = prefix + QString::number(n);
        const QDBusConnection connection(name);
        if (!connection.isConnected())
            continue;
        QObject *qtItem = connection.objectRegisteredAt(statusNotifierItemPath);
        if (!qtItem) {
            *why = QStringLiteral("Qt's connection %1 has no item").arg(name);
            continue;
        }
        std::unique_ptr<StatusNotifierItemServer> server(new StatusNotifierItemServer(name));
        QDBusConnection registered(name);
        // A path holds one object, so Qt's has to leave before the new one can be registered.
        registered.unregisterObject(statusNotifierItemPath);
        if (!registered.registerObject(statusNotifierItemPath, server->m_answers, QDBusConnection::ExportAdaptors)) {
            // Qt's object goes back on the path; the server destroyed on return finds that object
            // there and leaves it registered.
            registered.registerObject(statusNotifierItemPath, qtItem, QDBusConnection::ExportAdaptors);
            *why = QStringLiteral("the item could not be registered on %1").arg(name);
            return nullptr;
        }
        return server;
    }
    return nullptr;
}

StatusNotifierItemServer::StatusNotifierItemServer(QString connectionName)
    : m_connectionName(std::move(connectionName))
{
    static const bool typesRegistered = [] {
        qDBusRegisterMetaType<StatusNotifierImage>();
        qDBusRegisterMetaType<StatusNotifierImages>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(typesRegistered)
    m_thread.setObjectName(QStringLiteral("Tray item"));
    // Emitted on the item's thread: the connection to this object's receivers is queued.
    m_answers = new StatusNotifierItemAnswers([this] { Q_EMIT activated(); });
    // Made before the move: a child has to be created in its parent's thread, and moveToThread
    // takes children along.
    m_adaptor = new StatusNotifierItemAdaptor(m_answers);
    m_answers->moveToThread(&m_thread);
    // Deferred deletions still run as the thread finishes, so the object is destroyed on the
    // thread it lives on.
    connect(&m_thread, &QThread::finished, m_answers, &QObject::deleteLater);
    m_thread.start();
}

StatusNotifierItemServer::~StatusNotifierItemServer()
{
    // The path is released first so that no new call reaches the item. Then the thread is stopped
    // and waited for, since the item's callback uses this object and a running QThread must not be
    // destroyed.
    QDBusConnection connection(m_connectionName);
    if (connection.objectRegisteredAt(statusNotifierItemPath) == m_answers)
        connection.unregisterObject(statusNotifierItemPath);
    m_thread.quit();
    m_thread.wait();
}

void StatusNotifierItemServer::setIcon(const QList<QImage> &images)
{
    StatusNotifierImages converted;
    converted.reserve(images.size());
    for (const QImage &image : images) {
        if (!image.isNull())
            converted << statusNotifierImage(image);
    }
    // Stored before the signal is queued, so a host that reads back on NewIcon gets these images
    // or later ones. The signal is emitted on the adaptor's own thread.
    m_answers->setImages(std::move(converted));
    StatusNotifierItemAdaptor *adaptor = m_adaptor;
    QMetaObject::invokeMethod(
        m_answers, [adaptor] { Q_EMIT adaptor->NewIcon(); }, Qt::QueuedConnection);
}

void StatusNotifierItemServer::setToolTip(const QString &toolTip)
{
    m_answers->setToolTip(toolTip);
    StatusNotifierItemAdaptor *adaptor = m_adaptor;
    QMetaObject::invokeMethod(
        m_answers, [adaptor] { Q_EMIT adaptor->NewToolTip(); }, Qt::QueuedConnection);
}

} // namespace quillmot
