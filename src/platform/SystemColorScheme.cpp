/*
 * Answers whether dark colours are wanted and signals when that answer may have changed. The
 * portal setting is asked first on every call, and the palette is looked at only when the portal
 * gives no usable value. The watcher listens to both sources and carries no value in its signal,
 * so a receiver has to ask again.
 */
#include "platform/SystemColorScheme.h"

#include "platform/DesktopPortalSettings.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace quillmot {
namespace {

// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
std::optional<bool> portalPrefersDark()
{
    const std::optional<QVariant> value
        = readDesktopPortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    bool ok = false;
    const uint scheme = value ? value->toUInt(&ok) : 0;
    // A missing value, one that does not convert to a number and 0 all count as no answer. Of the
    // rest, 1 gives true; 2 and any other number give false.
    if (!ok || scheme == 0)
        return std::nullopt;
    return scheme == 1;
}

} // namespace

bool SystemColorScheme::prefersDark()
{
    if (const auto portal = portalPrefersDark())
        return *portal;
    if (!qGuiApp)
        return false;
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark, #f0f0f0
    // has 240 and does not.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<bool> SystemColorScheme::desktopPrefersDark()
{
    return portalPrefersDark();
}

SystemColorSchemeWatcher::SystemColorSchemeWatcher(QObject *parent)
    : QObject(parent)
{
    QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
        SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

SystemColorSchemeWatcher::~SystemColorSchemeWatcher()
{
    QDBusConnection::sessionBus().disconnect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
        SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

bool SystemColorSchemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still goes on to its receiver.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT changed();
    return QObject::eventFilter(watched, event);
}

void SystemColorSchemeWatcher::portalSettingChanged(
    const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    Q_UNUSED(value)
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        Q_EMIT changed();
}

} // namespace quillmot
