// `cmake --install` of this build into a temporary prefix: the files a desktop looks for, and the
// installed program started the way a launcher starts it, from its entry's Exec line. Run inside
// the test desktop (scripts/with-test-desktop).
#include "DockedTrayIcon.h"
#include "core/AppRuntimeMetadata.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class InstallE2ETest : public TempHomeTest {
protected:
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // Installs this build (the folder of the binary under test) into the prefix.
    ::testing::AssertionResult install()
    {
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        if (cmake.isEmpty())
            return ::testing::AssertionFailure() << "cmake is not on the PATH";
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(cmake,
            { QStringLiteral("--install"), QFileInfo(quillmotExecutable()).absolutePath(), QStringLiteral("--prefix"),
                prefix.path() });
        if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return ::testing::AssertionFailure() << process.readAll().constData();
        return ::testing::AssertionSuccess();
    }

    QString installed(const QString &relative) const { return prefix.path() + u'/' + relative; }

    QTemporaryDir prefix;
    QProcess app;
};

} // namespace

TEST_F(InstallE2ETest, AnInstalledPrefixHasALauncherEntryAnIconAndAProgramThatStartsFromIt)
{
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(install());
    const QString id = AppRuntimeMetadata::releaseBundleIdentifier();

    // The program, its result viewer beside it, and the resources it finds from there.
    for (const char *file : { "bin/quillmot", "bin/quillmot-result-viewer" })
        EXPECT_TRUE(QFileInfo(installed(QString::fromUtf8(file))).isExecutable()) << file;
    for (const char *file :
        { "share/quillmot/vendor/markdown-it/markdown-it.min.js", "share/quillmot/symbols/mic.svg" })
        EXPECT_TRUE(QFileInfo(installed(QString::fromUtf8(file))).isFile()) << file;
    EXPECT_FALSE(QDir(installed(QStringLiteral("share/quillmot/default-data/helpers"))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("share/quillmot/desktop"))))
        << "the launcher entry's sources are installed in the resources";

    // The launcher entry, as the desktop's own checker reads it.
    const QString entry = installed(QStringLiteral("share/applications/") + id + QStringLiteral(".desktop"));
    const QString text = QString::fromUtf8(readFile(entry));
    ASSERT_FALSE(text.isEmpty()) << entry.toStdString();
    const QString program = installed(QStringLiteral("bin/quillmot"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=") + program + u'\n')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + id + u'\n')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nStartupNotify=false\n"))) << text.toStdString();
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        std::printf("[ note ] desktop-file-validate is not installed (Debian: desktop-file-utils): not validated\n");
    } else {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, { entry });
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        EXPECT_EQ(validate.exitCode(), 0) << said.constData();
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.constData();
    }

    // The icon, where the hicolor theme keeps it: every picture at its folder's size, and found by
    // name through an icon theme lookup of that prefix.
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg")))
                    .isFile());
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const QImage image(
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png")));
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    // As a desktop looks: the prefix's icons, the theme's index from the system.
    QIcon::setThemeSearchPaths({ installed(QStringLiteral("share/icons")), QStringLiteral("/usr/share/icons") });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = QIcon::fromTheme(id);
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);

    // Started from the entry's Exec line, the installed program shows its icon in the tray.
    const QString exec = text.section(QStringLiteral("\nExec="), 1, 1).section(u'\n', 0, 0);
    const QStringList command = QProcess::splitCommand(exec);
    ASSERT_EQ(command, QStringList { program });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/quillmot-appcast.xml"));
    app.setProcessEnvironment(environment);
    app.start(command.first(), command.mid(1));
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([] { return dockedIconGeometry().has_value(); }, 20000))
        << "no docked icon; stderr: " << app.readAllStandardError().constData();
    ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().constData();
}
