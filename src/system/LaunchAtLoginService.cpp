/*
 * Builds, writes and removes the login autostart entry, and picks the program it will start. When
 * enabling, setEnabled() asks program() for an executable and icon, desktopEntry() turns them into
 * text through the two escaping helpers, and the text replaces the file as a whole. Nothing is
 * cached: the environment and the file system are consulted anew on each call, and the entry file
 * itself is the only record of the setting.
 */
#include "system/LaunchAtLoginService.h"

#include "core/AppRuntimeMetadata.h"
#include "core/Error.h"
#include "core/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillmot {

// Writing, removing and testing the entry all take the path from here, so they cannot disagree
// about which file is meant.
QString LaunchAtLoginService::autostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + AppRuntimeMetadata::bundleIdentifier() + QStringLiteral(".desktop");
}

namespace {

// The installed launcher entry and icon carry the release identifier, whatever the build mode.
QString installedName()
{
    return AppRuntimeMetadata::releaseBundleIdentifier();
}

} // namespace

bool LaunchAtLoginService::isInstalled(const QString &executable)
{
    const QFileInfo file(executable);
    // The prefix is taken from the executable's folder: /usr/local/bin/quillmot looks in
    // /usr/local/bin/../share/applications/. Only the launcher entry is looked for, not the icon.
    return file.isFile() && file.isExecutable()
        && QFileInfo(file.absolutePath() + QStringLiteral("/../share/applications/") + installedName()
            + QStringLiteral(".desktop"))
               .isFile();
}

LaunchAtLoginService::Program LaunchAtLoginService::programFor(
    const QString &runningExecutable, const QStringList &searchFolders)
{
    if (isInstalled(runningExecutable))
        return { runningExecutable, installedName() };
    for (const QString &folder : searchFolders) {
        // An empty name would make QDir stand for the current directory, so the result would
        // depend on where the process was started.
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).absoluteFilePath(QStringLiteral("quillmot"));
        // The folders are tried in order, so an earlier PATH entry wins. A candidate without a
        // launcher entry beside its prefix is passed over.
        if (isInstalled(candidate))
            return { QDir::cleanPath(candidate), installedName() };
    }
    // With nothing installed, an icon theme could not be relied on to know the name, so the icon
    // is given as a file.
    return { runningExecutable,
        ResourceLocator::path(
            QStringLiteral("desktop/hicolor/scalable/apps/") + installedName() + QStringLiteral(".svg")) };
}

LaunchAtLoginService::Program LaunchAtLoginService::program()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // An AppImage runs from a temporary mount, so applicationFilePath() would name a path that is
    // gone after exit; APPIMAGE holds the image file itself. A value that names no existing file
    // is ignored.
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        return { appImage, installedName() };
    return programFor(
        QCoreApplication::applicationFilePath(), qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts));
}

QString LaunchAtLoginService::entryString(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    // Readers drop blanks after the "=", so a leading space must be written "\s". Only the first
    // needs it, since later ones then follow a visible character.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString LaunchAtLoginService::quotedExecArgument(const QString &path)
{
    // Inside double quotes the Exec format escapes " ` $ and \ with a backslash; the value as a
    // whole is then a desktop-entry string, whose own escape doubles every backslash again (and
    // keeps a line break in a folder's name from ending the line). "%" starts a field code and is
    // written "%%".
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The order matters: quoting comes first, then string escaping over its result. A "$" becomes
    // "\$" and then "\\$"; one backslash becomes two and then four.
    quoted = entryString(quoted);
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray LaunchAtLoginService::desktopEntry(const Program &program)
{
    const QString name = AppRuntimeMetadata::appName();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("Comment=Start ") + name + QStringLiteral(" when you sign in\n");
    text += QStringLiteral("Exec=") + quotedExecArgument(program.executable) + u'\n';
    // TryExec is a plain string, not a command line, so it takes neither quotes nor doubled "%".
    text += QStringLiteral("TryExec=") + entryString(program.executable) + u'\n';
    if (!program.icon.isEmpty())
        text += QStringLiteral("Icon=") + entryString(program.icon) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("StartupNotify=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

void LaunchAtLoginService::setEnabled(bool enabled)
{
    const QString path = autostartFilePath();
    if (!enabled) {
        QFile file(path);
        // An entry that is already absent counts as removed, so disabling twice is harmless.
        if (file.exists() && !file.remove())
            throw Error(QStringLiteral("Could not remove the autostart entry %1: %2").arg(path, file.errorString()));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Could not create the autostart folder %1").arg(folder));
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves any
    // earlier entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Could not write the autostart entry %1: %2").arg(path, file.errorString()));
    file.write(desktopEntry(program()));
    // A failed write() also makes commit() return false, so this one check covers both steps.
    if (!file.commit())
        throw Error(QStringLiteral("Could not write the autostart entry %1: %2").arg(path, file.errorString()));
}

bool LaunchAtLoginService::isEnabled()
{
    return QFileInfo(autostartFilePath()).isFile();
}

} // namespace quillmot
