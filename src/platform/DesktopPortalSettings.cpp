/*
 * Calls the portal's Read method over the session bus, blocking the calling thread until a reply
 * or the time-out, and strips the variant wrapping from the first argument.
 */
#include "platform/DesktopPortalSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quillmot {

std::optional<QVariant> readDesktopPortalSetting(const QString &nameSpace, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << nameSpace << key;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 200);
    // A time-out or a missing service comes back as an error message, not a reply, so both end
    // here as no value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // The value comes wrapped once or twice in variants, depending on the portal's version.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace quillmot
