// The tray presence of the real binary: icon docked in the tray host, its menu, quitting from it.
#include "core/AppRuntimeMetadata.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using quillmot::AppRuntimeMetadata;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;
using quillmot::test::waitUntil;

namespace {

QString run(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The docked icon: a "quillmot" window that the tray host has reparented (not a top-level).
std::optional<QRect> dockedIconGeometry()
{
    const QString tree = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    static const QRegularExpression line(
        QStringLiteral(
            R"(^(\s+)0x[0-9a-f]+ "Quillmot": \("quillmot" "Quillmot"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"),
        QRegularExpression::MultilineOption);
    auto it = line.globalMatch(tree);
    while (it.hasNext()) {
        const auto match = it.next();
        // Top-level windows sit at depth 5 under the root; the docked icon is nested deeper.
        if (match.captured(1).size() > 5) {
            return QRect(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(2).toInt(),
                match.captured(3).toInt());
        }
    }
    return std::nullopt;
}

QImage screenshot(const QString &path)
{
    run(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path });
    return QImage(path);
}

int brightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.valid(x, y) && qGray(image.pixel(x, y)) > 240)
                ++count;
        }
    }
    return count;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral(R"(VmRSS:\s+(\d+) kB)"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

class TrayTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString logFile() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName()
            + QStringLiteral("/logs/quillmot.log");
    }

    // The update check must not reach for the real feed host from a test.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/quillmot-appcast.xml"));
        return result;
    }

    QString artifact(const QString &name) const { return QStringLiteral(QUILLMOT_TEST_BINARY_DIR "/") + name; }

    QProcess app;
};

} // namespace

TEST_F(TrayTest, IconDocksInTheTrayAndQuitFromTheMenuEndsCleanly)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.start(QStringLiteral(QUILLMOT_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Docked, and placed: the tray host first maps an icon off-screen, then moves it into place.
    std::optional<QRect> icon;
    const auto placed = [&] {
        icon = dockedIconGeometry();
        return icon && icon->x() >= 0 && icon->y() >= 0;
    };
    ASSERT_TRUE(waitUntil(placed, 15000)) << "no docked icon; stderr: " << app.readAllStandardError().constData();
    const qint64 dockedAfterMs = sinceStart.elapsed();
    std::printf("[measure] process start to icon docked in the tray: %lld ms\n", static_cast<long long>(dockedAfterMs));

    // The mascot is drawn in white: the icon's area shows it.
    ASSERT_TRUE(
        waitUntil([&] { return brightPixels(screenshot(artifact(QStringLiteral("tray.png"))), *icon) > 20; }, 5000))
        << "icon at " << icon->x() << "," << icon->y();

    QTest::qWait(1000);
    ASSERT_TRUE(placed()); // where it settled
    std::printf("[measure] resident memory one second after start: %lld KiB\n",
        static_cast<long long>(residentKiB(app.processId())));

    // The menu opens on the icon; the last row is "Quit Quillmot".
    const QPoint centre = icon->center();
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
            QStringLiteral("click"), QStringLiteral("3") });
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).count("perf: status menu rebuild end") >= 2; }, 5000))
        << "the menu did not rebuild on opening";
    QTest::qWait(300);
    screenshot(artifact(QStringLiteral("tray-menu.png")));
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return") });

    ASSERT_TRUE(app.waitForFinished(10000)) << "Quit Quillmot did not end the process";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = QString::fromUtf8(readFile(logFile()));
    EXPECT_TRUE(log.startsWith(QStringLiteral("\n=== Session "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("items=15 recentEntries=0"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] applicationWillTerminate\n"))) << log.toStdString();
}

TEST_F(TrayTest, WithoutATrayHostItStillStartsAndSaysSo)
{
    // A bare X server of its own: no window manager, no tray.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return xvfb.canReadLine(); }, 10000)) << "Xvfb did not report its display";
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();

    QProcessEnvironment bare = environment();
    bare.insert(QStringLiteral("DISPLAY"), display);
    app.setProcessEnvironment(bare);
    app.start(QStringLiteral(QUILLMOT_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return readFile(logFile()).contains("no system tray is available"); }, 15000))
        << readFile(logFile()).constData();
    EXPECT_EQ(app.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
