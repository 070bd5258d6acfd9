// The autostart entry "Start on login" writes: which program it starts, with which icon, and
// what the desktop reads from it.
#include "system/LaunchAtLoginService.h"

#include "core/AppRuntimeMetadata.h"
#include "core/ResourceLocator.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// A program file at `path`, executable.
void writeProgram(const QString &path)
{
    writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// "<prefix>/bin/quillmot" with the launcher entry an install puts beside it.
QString installInto(const QString &prefix)
{
    writeProgram(prefix + QStringLiteral("/bin/quillmot"));
    writeFile(prefix + QStringLiteral("/share/applications/") + AppRuntimeMetadata::releaseBundleIdentifier()
            + QStringLiteral(".desktop"),
        "[Desktop Entry]\n");
    return prefix + QStringLiteral("/bin/quillmot");
}

class AutostartEntryTest : public TempHomeTest { };

} // namespace

// An installed program names itself and the theme's icon; a build folder's program names an
// installed copy on the PATH where there is one (the entry then survives the build folder moving),
// else itself with the build's icon file. A program on the PATH without the launcher entry beside
// it (another build, a script) is not an installed copy.
TEST_F(AutostartEntryTest, TheEntryStartsTheInstalledProgramWhereThereIsOne)
{
    const QString installed = installInto(home.path() + QStringLiteral("/usr/local"));
    const QString built = home.path() + QStringLiteral("/src/build/release/quillmot");
    writeProgram(built);
    const QString stray = home.path() + QStringLiteral("/stray");
    writeProgram(stray + QStringLiteral("/quillmot"));
    const QString themeIcon = AppRuntimeMetadata::releaseBundleIdentifier();
    const QString buildIcon
        = ResourceLocator::path(QStringLiteral("desktop/hicolor/scalable/apps/") + themeIcon + QStringLiteral(".svg"));

    struct Case {
        const char *name;
        QString running;
        QStringList path;
        QString executable;
        QString icon;
    };
    const Case cases[] = {
        { "installed", installed, {}, installed, themeIcon },
        { "installed, another on the PATH", installed, { stray }, installed, themeIcon },
        { "build folder, installed copy on the PATH", built, { stray, home.path() + QStringLiteral("/usr/local/bin/") },
            installed, themeIcon },
        { "build folder alone", built, { stray, home.path() + QStringLiteral("/missing") }, built, buildIcon },
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const LaunchAtLoginService::Program program = LaunchAtLoginService::programFor(row.running, row.path);
        EXPECT_EQ(program.executable.toStdString(), row.executable.toStdString());
        EXPECT_EQ(program.icon.toStdString(), row.icon.toStdString());
    }
    EXPECT_TRUE(QFile::exists(buildIcon)) << buildIcon.toStdString();
}

// What the desktop reads: Exec quoted as a command line, TryExec and Icon as plain strings, so
// an entry whose program went away is passed over at login.
TEST_F(AutostartEntryTest, TheEntryNamesItsProgramForExecAndTryExec)
{
    const QByteArray entry = LaunchAtLoginService::desktopEntry(
        { QStringLiteral("/home/a b/tab\there\\x/quillmot"), QStringLiteral("/home/a b/icon.svg") });
    EXPECT_EQ(entry.toStdString(),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillmot\n"
        "Comment=Start Quillmot when you sign in\n"
        "Exec=\"/home/a b/tab\\there\\\\\\\\x/quillmot\"\n"
        "TryExec=/home/a b/tab\\there\\\\x/quillmot\n"
        "Icon=/home/a b/icon.svg\n"
        "Terminal=false\n"
        "StartupNotify=false\n"
        "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(LaunchAtLoginService::entryString(QStringLiteral(" lead\nline\r")), QStringLiteral("\\slead\\nline\\r"));
}

// Turned on, the entry on disk names the installed program found on the PATH, not the build
// folder's; turned off, it is gone.
TEST_F(AutostartEntryTest, TurningItOnWritesTheInstalledProgramFromThePath)
{
    const QString installed = installInto(home.path() + QStringLiteral("/prefix"));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", (home.path() + QStringLiteral("/prefix/bin:")).toUtf8() + savedPath);
    LaunchAtLoginService::setEnabled(true);
    qputenv("PATH", savedPath);

    EXPECT_TRUE(LaunchAtLoginService::isEnabled());
    const QString text = QString::fromUtf8(readFile(LaunchAtLoginService::autostartFilePath()));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + installed + QStringLiteral("\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=") + installed + u'\n')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + AppRuntimeMetadata::releaseBundleIdentifier() + u'\n'))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QCoreApplication::applicationFilePath())) << text.toStdString();
    // As the desktop's own checker reads it, where it is installed (Debian: desktop-file-utils).
    if (const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        !validator.isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, { LaunchAtLoginService::autostartFilePath() });
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        EXPECT_EQ(validate.exitCode(), 0) << said.constData();
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.constData();
    }

    LaunchAtLoginService::setEnabled(false);
    EXPECT_FALSE(LaunchAtLoginService::isEnabled());
}
