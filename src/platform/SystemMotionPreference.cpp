#include "platform/SystemMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace quillmot {
namespace {

std::optional<bool> portalEnablesAnimations()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 200);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Wrapped once or twice in variants, depending on the portal's version.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

bool SystemMotionPreference::prefersReducedMotion()
{
    if (const std::optional<bool> animations = portalEnablesAnimations())
        return !*animations;
    const QString kdeGlobals
        = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    return !kdeGlobals.isEmpty() && kdeGlobalsAskForStillness(kdeGlobals);
}

bool SystemMotionPreference::kdeGlobalsAskForStillness(const QString &path)
{
    if (!QFileInfo(path).isReadable())
        return false;
    const QSettings globals(path, QSettings::IniFormat);
    bool ok = false;
    const double factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toString().toDouble(&ok);
    return ok && factor == 0.0;
}

} // namespace quillmot
