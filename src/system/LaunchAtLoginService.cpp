#include "system/LaunchAtLoginService.h"

#include "core/AppRuntimeMetadata.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillmot {

QString LaunchAtLoginService::autostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + AppRuntimeMetadata::bundleIdentifier() + QStringLiteral(".desktop");
}

QString LaunchAtLoginService::executablePath()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        return appImage;
    return QCoreApplication::applicationFilePath();
}

QString LaunchAtLoginService::quotedExecArgument(const QString &path)
{
    // Inside double quotes the Exec format escapes " ` $ and \ with a backslash; the value as a
    // whole is then a desktop-entry string, whose own escape doubles every backslash again.
    // "%" starts a field code and is written "%%".
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray LaunchAtLoginService::desktopEntry(const QString &executablePath)
{
    const QString name = AppRuntimeMetadata::appName();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("Comment=Start ") + name + QStringLiteral(" when you sign in\n");
    text += QStringLiteral("Exec=") + quotedExecArgument(executablePath) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

void LaunchAtLoginService::setEnabled(bool enabled)
{
    const QString path = autostartFilePath();
    if (!enabled) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw Error(QStringLiteral("Could not remove the autostart entry %1: %2").arg(path, file.errorString()));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Could not create the autostart folder %1").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Could not write the autostart entry %1: %2").arg(path, file.errorString()));
    file.write(desktopEntry(executablePath()));
    if (!file.commit())
        throw Error(QStringLiteral("Could not write the autostart entry %1: %2").arg(path, file.errorString()));
}

bool LaunchAtLoginService::isEnabled()
{
    return QFileInfo(autostartFilePath()).isFile();
}

} // namespace quillmot
