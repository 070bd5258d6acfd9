/*
 * Decides whether animations should be held back, taking a boolean from the portal as final and
 * reading kdeglobals only without one.
 */
#include "platform/SystemMotionPreference.h"

#include "platform/DesktopPortalSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace quillmot {
namespace {

std::optional<bool> portalEnablesAnimations()
{
    const std::optional<QVariant> value
        = readDesktopPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    // Only a real boolean is accepted; toBool() would otherwise convert a string or number as
    // well.
    if (!value || value->metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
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
    // A missing key gives an empty string, which fails to convert and leaves motion on; "0" gives
    // true, "0.5" false.
    const double factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toString().toDouble(&ok);
    return ok && factor == 0.0;
}

} // namespace quillmot
