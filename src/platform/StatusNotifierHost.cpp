/*
 * Turns session-bus events about the StatusNotifier watcher into Qt signals and answers direct
 * questions about its present state. The signals report only changes after construction, so a
 * watcher or host already there is found through the static queries, which need no instance.
 */
#include "platform/StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace quillmot {
namespace {

// Serves as bus name, interface name and the interface argument of the property read.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusNotifierHost::StatusNotifierHost(QObject *parent)
    : QObject(parent)
    , m_watcher(new QDBusServiceWatcher(
          watcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration, this))
{
    // Nothing is polled: the bus says when the name gets an owner, the watcher when a host comes.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHost::watcherAppeared);
    // The empty service name matches any sender, so the subscription outlives a watcher's restart.
    QDBusConnection::sessionBus().connect(QString(), watcherPath, watcherService,
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
}

StatusNotifierHost::~StatusNotifierHost()
{
    // These arguments must match the constructor's connect for the subscription to be removed.
    QDBusConnection::sessionBus().disconnect(QString(), watcherPath, watcherService,
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
}

bool StatusNotifierHost::isRegistered()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks the calling thread for at most 500 ms; a timeout arrives as an error message and
    // gives false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, hence the double unwrapping.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace quillmot

namespace quillmot {

QString StatusNotifierHost::watcherOwner()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return {};
    // A name without an owner yields an error reply, returned as an empty string.
    const QDBusReply<QString> owner = bus->serviceOwner(watcherService);
    return owner.isValid() ? owner.value() : QString();
}

} // namespace quillmot
