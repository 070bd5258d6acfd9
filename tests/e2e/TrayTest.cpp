// The tray presence of the real binary: icon docked in the tray host, its menu, quitting from it,
// the icon's contrast with light and dark panels, its animations and its stillness when idle.
#include "app/StatusItemImages.h"
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/ThreadWakeups.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include <X11/Xlib.h> // after Qt: its macros clash with Qt's names
#include <X11/Xutil.h>

using quillmot::AppRuntimeMetadata;
using quillmot::contrastRatio;
using quillmot::test::dockedIconGeometry;
using quillmot::test::mainThreadSwitches;
using quillmot::test::quillmotExecutable;
using quillmot::test::readFile;
using quillmot::test::sealKeyAndFinishOnboarding;
using quillmot::test::TempHomeTest;
using quillmot::test::testBuildPath;
using quillmot::test::ThreadSwitches;
using quillmot::test::trayDriverExecutable;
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

QImage screenshot(
    const QString &path, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    run(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path }, environment);
    return QImage(path);
}

// A quick grab of part of this desktop's screen (the test runs on it).
QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// A quick grab of part of another X display's screen, straight from the X server.
class DisplayGrabber {
public:
    explicit DisplayGrabber(const QString &display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
    }
    ~DisplayGrabber()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }

    QImage grab(const QRect &wanted) const
    {
        const QRect screen(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
            DisplayHeight(m_display, DefaultScreen(m_display)));
        const QRect area = wanted & screen;
        QImage result(wanted.size(), QImage::Format_RGB32);
        result.fill(Qt::black);
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(), unsigned(area.width()),
            unsigned(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return result;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                result.setPixel(area.x() - wanted.x() + x, area.y() - wanted.y() + y,
                    0xff000000u | QRgb(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return result;
    }

private:
    Display *m_display;
};

// The colour that fills most of `area`: the panel behind the icon.
QColor dominantColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y))
                ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// How the icon in `area` stands out from the panel: the number of pixels with a contrast of at
// least 3:1 against the panel, and the best contrast among them.
struct IconContrast {
    QColor panel;
    int legiblePixels = 0;
    double best = 1;
};

IconContrast iconContrast(const QImage &image, const QRect &area)
{
    IconContrast result;
    result.panel = dominantColour(image, area);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!image.valid(x, y))
                continue;
            const double ratio = contrastRatio(image.pixelColor(x, y), result.panel);
            result.best = std::max(result.best, ratio);
            if (ratio >= 3)
                ++result.legiblePixels;
        }
    }
    return result;
}

// The bounding box of the pixels in `area` that stand out (3:1) from the colour filling most of it.
QRect inkedBox(const QImage &image, const QRect &area)
{
    const QColor panel = dominantColour(image, area);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && contrastRatio(image.pixelColor(x, y), panel) >= 3)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The figures side by side in `area` of `image`: runs of columns holding ink, told apart by a gap
// wider than the blank columns inside one figure.
int inkedFigures(const QImage &image, const QRect &area)
{
    const QColor panel = dominantColour(image, area);
    int figures = 0;
    int blankRun = 1000;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = image.valid(x, y) && contrastRatio(image.pixelColor(x, y), panel) >= 3;
        if (ink && blankRun >= 4)
            ++figures;
        blankRun = ink ? 0 : blankRun + 1;
    }
    return figures;
}

// The pixels of `image` whose hue is strong: the burst's stars (the icon itself is grey).
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).hsvSaturation() > 120 && image.pixelColor(x, y).value() > 120;
    return count;
}

// The CPU time a process has used so far (all its threads), in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command name in parentheses: state is field 3; utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The desktop portal's colour-scheme setting (1 dark, 2 light), answered from a thread of its
// own so that the test's blocking steps never hold up an answer.
class FakeColorSchemePortal {
public:
    explicit FakeColorSchemePortal(uint scheme)
        : m_object(new Settings(scheme))
    {
        m_thread.start();
        m_object->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_object,
            [this] {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName());
                m_registered = bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_object)
                    && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            Qt::BlockingQueuedConnection);
    }

    ~FakeColorSchemePortal()
    {
        QMetaObject::invokeMethod(
            m_object,
            [this] {
                QDBusConnection bus(connectionName());
                bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
                bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
                QDBusConnection::disconnectFromBus(connectionName());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_object; // its thread has ended
    }

    bool isRegistered() const { return m_registered; }

private:
    class Settings final : public QDBusVirtualObject {
    public:
        explicit Settings(uint scheme)
            : m_scheme(scheme)
        {
        }
        QString introspect(const QString &) const override { return {}; }
        bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
        {
            if (message.interface() != QLatin1String("org.freedesktop.portal.Settings")
                || message.member() != QLatin1String("Read"))
                return false;
            const QList<QVariant> arguments = message.arguments();
            if (arguments.size() == 2 && arguments[0].toString() == QLatin1String("org.freedesktop.appearance")
                && arguments[1].toString() == QLatin1String("color-scheme")) {
                // Wrapped twice, as the portal's older Read answers.
                connection.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme))))));
            } else {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            }
            return true;
        }

    private:
        uint m_scheme;
    };

    static QString connectionName() { return QStringLiteral("fake-color-scheme-portal"); }

    QThread m_thread;
    Settings *m_object;
    bool m_registered = false;
};

qint64 trayResidentKiB(qint64 pid)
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
        // The tray as a person who finished setup has it: a first start's wizard would stand over
        // the small screens' trays and take the focus.
        sealKeyAndFinishOnboarding(home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName());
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

    QString artifact(const QString &name) const { return testBuildPath(name); }

    QProcess app;
};

} // namespace

TEST_F(TrayTest, IconDocksInTheTrayAndQuitFromTheMenuEndsCleanly)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.start(quillmotExecutable(), {});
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

    // The mascot stands out from the panel (no colour scheme here: the ink follows the palette).
    ASSERT_TRUE(waitUntil(
        [&] {
            // The geometry is read again: the tray host may still be laying its icons out.
            return placed() && iconContrast(screenshot(artifact(QStringLiteral("tray.png"))), *icon).legiblePixels > 20;
        },
        5000))
        << "icon at " << icon->x() << "," << icon->y();

    QTest::qWait(1000);
    ASSERT_TRUE(placed()); // where it settled
    // The figure fills its cell's height, centred in it (not a quarter of it in a corner).
    const QRect box = inkedBox(screenshot(artifact(QStringLiteral("tray.png"))), *icon);
    std::printf("[measure] XEmbed icon cell %dx%d, figure %dx%d at +%d+%d\n", icon->width(), icon->height(),
        box.width(), box.height(), box.x() - icon->x(), box.y() - icon->y());
    EXPECT_GE(box.height(), icon->height() * 7 / 10);
    EXPECT_LE(std::abs(box.center().x() - icon->center().x()), 2);
    EXPECT_LE(std::abs(box.center().y() - icon->center().y()), 2);
    std::printf("[measure] resident memory one second after start: %lld KiB\n",
        static_cast<long long>(trayResidentKiB(app.processId())));

    // Once the launch status has gone the icon stands still and the process sleeps.
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("status dismiss reset"); }, 15000));
    // The tray host may still be redrawing the last change when the log says so: the icon has to
    // settle, and then stay the same for a whole second.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage before = grab(*icon);
            QTest::qWait(1000);
            return grab(*icon) == before;
        },
        6000))
        << "the idle icon kept changing";
    const double cpuBefore = cpuSeconds(app.processId());
    QTest::qWait(10000);
    const double idleCpu = cpuSeconds(app.processId()) - cpuBefore;
    std::printf("[measure] CPU time over 10 s idle: %.3f s\n", idleCpu);
    EXPECT_LT(idleCpu, 0.1);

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

TEST_F(TrayTest, WithoutATrayHostItStartsSaysSoAndDocksOnceOneStarts)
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
    app.start(quillmotExecutable(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_TRUE(waitUntil([&] { return readFile(logFile()).contains("no system tray is available"); }, 15000))
        << readFile(logFile()).constData();
    EXPECT_EQ(app.state(), QProcess::Running);

    // The tray starts later: the icon docks in it.
    QProcess tray;
    tray.setProcessEnvironment(bare);
    tray.start(QStringLiteral("trayer"),
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
            QStringLiteral("28") });
    ASSERT_TRUE(tray.waitForStarted(5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto icon = dockedIconGeometry(QStringLiteral("quillmot"), bare);
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000))
        << readFile(logFile()).constData();
    EXPECT_TRUE(readFile(logFile()).contains("status item: icon made (a system tray started), speaking XEmbed"));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    tray.terminate();
    tray.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

// The icon sampled from screenshots of a tray whose panel is light, then dark, with the desktop's
// colour scheme saying the same.
TEST_F(TrayTest, IdleIconStandsOutOnLightAndDarkPanels)
{
    struct Case {
        const char *name;
        uint scheme; // 0: no portal answers
        const char *tint;
        const char *inkFrom;
    };
    for (const Case &c : { Case { "light", 2, "0xe0e0e0", "from the colour scheme" },
             Case { "dark", 1, "0x202020", "from the colour scheme" },
             Case { "dark-without-portal", 0, "0x202020", "from the tray background" } }) {
        SCOPED_TRACE(c.name);
        std::optional<FakeColorSchemePortal> portal;
        if (c.scheme != 0) {
            portal.emplace(c.scheme);
            ASSERT_TRUE(portal->isRegistered()) << "the session bus refused the portal's name";
        }

        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("640x200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        ASSERT_TRUE(xvfb.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return xvfb.canReadLine(); }, 10000)) << "Xvfb did not report its display";
        QProcessEnvironment desktop = environment();
        desktop.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed());

        QProcess tray;
        tray.setProcessEnvironment(desktop);
        tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("28"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"),
                QStringLiteral("--tint"), QString::fromLatin1(c.tint) });
        ASSERT_TRUE(tray.waitForStarted(5000));

        QFile::remove(logFile());
        app.setProcessEnvironment(desktop);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("status item: icon ink"); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return readFile(logFile()).contains(c.inkFrom); }, 5000))
            << readFile(logFile()).constData();

        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntil(
            [&] {
                icon = dockedIconGeometry(QStringLiteral("quillmot"), desktop);
                return icon && icon->x() >= 0 && icon->y() >= 0;
            },
            15000));
        const QString shot = artifact(QStringLiteral("tray-%1.png").arg(QLatin1String(c.name)));
        IconContrast contrast;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Read again: the tray host may still be laying its icons out.
                if (const auto placed = dockedIconGeometry(QStringLiteral("quillmot"), desktop))
                    icon = placed;
                contrast = iconContrast(screenshot(shot, desktop), *icon);
                return contrast.legiblePixels > 20;
            },
            5000))
            << "panel " << contrast.panel.name().toStdString() << ", best contrast " << contrast.best;
        std::printf("[measure] idle icon on the %s panel %s: contrast up to %.2f:1, %d pixels at 3:1 or more\n", c.name,
            qPrintable(contrast.panel.name()), contrast.best, contrast.legiblePixels);

        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        EXPECT_TRUE(app.waitForFinished(10000));
        tray.terminate();
        tray.waitForFinished(5000);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
}

// The program starts no run by itself, so the animations are driven through its own controller
// and tray icon in a small driver that calls the status-item operations the way the statuses do.
TEST_F(TrayTest, IconAnimatesWhileWorkingAndIsStillOnceIdle)
{
    QProcess driver;
    driver.setProcessEnvironment(environment());
    driver.start(trayDriverExecutable(), {});
    ASSERT_TRUE(driver.waitForStarted(10000));
    const auto send = [&](const char *command) {
        driver.write(QByteArray(command) + '\n');
        const QByteArray answer = QByteArray("ok ") + command;
        return waitUntil(
            [&] {
                while (driver.canReadLine()) {
                    if (driver.readLine().trimmed() == answer)
                        return true;
                }
                return false;
            },
            10000);
    };
    const auto stop = qScopeGuard([&] {
        driver.write("quit\n");
        if (!driver.waitForFinished(5000))
            driver.kill();
    });

    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = dockedIconGeometry(QStringLiteral("quillmot-tray-driver"));
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000))
        << driver.readAllStandardError().constData();
    QTest::qWait(500); // settled
    const QImage idle = grab(*icon);

    // The model at work: two screenshots 200 ms apart differ.
    ASSERT_TRUE(send("animate sparkles"));
    QTest::qWait(100);
    const QImage first = grab(*icon);
    QTest::qWait(200);
    const QImage second = grab(*icon);
    EXPECT_NE(first, idle);
    EXPECT_NE(first, second) << "the icon did not move while working";
    const double cpuAnimating = cpuSeconds(driver.processId());
    QTest::qWait(2000);
    std::printf(
        "[measure] CPU time of 2 s of the working animation: %.3f s\n", cpuSeconds(driver.processId()) - cpuAnimating);

    // Success: the stars of the burst show in the icon (no compositor here to show a window over it).
    int stars = 0;
    for (int attempt = 0; attempt < 5 && stars == 0; ++attempt) {
        ASSERT_TRUE(send("succeed"));
        QElapsedTimer burst;
        burst.start();
        while (stars == 0 && burst.elapsed() < 700) {
            QTest::qWait(15);
            stars = colouredPixels(grab(*icon));
        }
    }
    EXPECT_GT(stars, 0) << "no burst seen";

    // Idle: still between two screenshots a second apart, and asleep.
    ASSERT_TRUE(send("idle"));
    QTest::qWait(800);
    const QImage still = grab(*icon);
    EXPECT_EQ(still, idle);
    QTest::qWait(1000);
    EXPECT_EQ(grab(*icon), still) << "the idle icon changed within a second";
    const double cpuBefore = cpuSeconds(driver.processId());
    QTest::qWait(10000);
    const double idleCpu = cpuSeconds(driver.processId()) - cpuBefore;
    std::printf("[measure] CPU time over 10 s idle after animating: %.3f s\n", idleCpu);
    EXPECT_LT(idleCpu, 0.1);
}

// Where a compositor shows translucent windows, the burst flies out of the icon in a window of
// its own over the tray.
TEST_F(TrayTest, BurstFliesOutOfTheIconWhereACompositorRuns)
{
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("640x200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return xvfb.canReadLine(); }, 10000)) << "Xvfb did not report its display";
    QProcessEnvironment desktop = environment();
    desktop.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed());
    const auto startOn = [&](QProcess &process, const QString &program, const QStringList &arguments) {
        process.setProcessEnvironment(desktop);
        process.start(program, arguments);
        return process.waitForStarted(5000);
    };
    QProcess compositor, tray, driver;
    ASSERT_TRUE(startOn(compositor, QStringLiteral("xcompmgr"), {}));
    ASSERT_TRUE(startOn(tray, QStringLiteral("trayer"),
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("28"),
            QStringLiteral("--SetDockType"), QStringLiteral("true") }));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList search
                = { QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^trayer$") };
            return !run(QStringLiteral("xdotool"), search, desktop).trimmed().isEmpty();
        },
        10000))
        << "trayer did not start";
    ASSERT_TRUE(startOn(driver, trayDriverExecutable(), {}));
    const auto stop = qScopeGuard([&] {
        driver.write("quit\n");
        if (!driver.waitForFinished(5000))
            driver.kill();
        for (QProcess *process : { &tray, &compositor, &xvfb }) {
            process->terminate();
            process->waitForFinished(5000);
        }
    });

    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = dockedIconGeometry(QStringLiteral("quillmot-tray-driver"), desktop);
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000))
        << driver.readAllStandardError().constData();
    QTest::qWait(500);

    // Stars outside the icon: the area around it, the icon itself left out. Grabbed straight
    // from the X server, often, while the burst lasts.
    const DisplayGrabber grabber(desktop.value(QStringLiteral("DISPLAY")));
    ASSERT_TRUE(grabber.isOpen());
    const QRect around = icon->adjusted(-30, -30, 30, 30);
    const QRect iconInside = icon->translated(-around.topLeft());
    int outside = 0;
    for (int attempt = 0; attempt < 5 && outside == 0; ++attempt) {
        driver.write("succeed\n");
        QElapsedTimer burst;
        burst.start();
        while (outside == 0 && burst.elapsed() < 700) {
            QTest::qWait(15);
            const QImage shot = grabber.grab(around);
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor colour = shot.pixelColor(x, y);
                    outside += !iconInside.contains(x, y) && colour.hsvSaturation() > 120 && colour.value() > 120;
                }
            }
            if (outside > 0)
                shot.save(artifact(QStringLiteral("tray-burst.png")));
        }
    }
    EXPECT_GT(outside, 0) << "no star seen outside the icon; " << driver.readAllStandardError().constData();
}

namespace {

// The same tray checks where a StatusNotifier host shows the icons (the test desktop's second
// flavour: QUILLMOT_TEST_TRAY_HOST=statusnotifier). The host draws the icon in its own bar,
// so the icon is found in screenshots of the bar.
class StatusNotifierTrayTest : public TrayTest {
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") != QLatin1String("statusnotifier"))
            GTEST_SKIP()
                << "needs the test desktop with a StatusNotifier host (QUILLMOT_TEST_TRAY_HOST=statusnotifier)";
    }

    // The items the watcher on the session bus of `environment` knows, as dbus-send prints them
    // (one `string "…"` per item).
    static QString registeredItems(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        return run(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                QStringLiteral("string:RegisteredStatusNotifierItems") },
            environment);
    }

    // The host's bar on the screen: the visible window of gtk-sni-tray-standalone with the
    // largest area (its menus are windows of the same program).
    static std::optional<QRect> hostBar(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        std::optional<QRect> best;
        const QStringList windows = run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                QStringLiteral("^gtk-sni-tray-standalone$") },
            environment)
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &window : windows) {
            const QString text = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window }, environment);
            auto field = [&](const char *name) {
                return QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"))
                    .match(text)
                    .captured(1)
                    .toInt();
            };
            const QRect rect(
                field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
            if (rect.width() > 1 && (!best || rect.width() * rect.height() > best->width() * best->height()))
                best = rect;
        }
        return best;
    }

    // The icon in a screenshot of the bar: what stands out from the bar's own colour.
    static QRect iconIn(const QImage &shot, const QRect &bar) { return inkedBox(shot, bar); }

    static int visibleHostWindows()
    {
        return int(run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                QStringLiteral("^gtk-sni-tray-standalone$") })
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                       .size());
    }
};

} // namespace

TEST_F(StatusNotifierTrayTest, TheIconFillsItsCellInLightAndDarkBarsAndItsMenuOpens)
{
    // A second, dark bar at the bottom shows the same icons.
    QProcess darkBar;
    darkBar.setProcessEnvironment(environment());
    darkBar.start(QStringLiteral("gtk-sni-tray-standalone"),
        { QStringLiteral("--bottom"), QStringLiteral("--end"), QStringLiteral("--size"), QStringLiteral("28"),
            QStringLiteral("--color"), QStringLiteral("#202020") });
    ASSERT_TRUE(darkBar.waitForStarted(5000));
    const auto stopBar = qScopeGuard([&] {
        darkBar.terminate();
        darkBar.waitForFinished(5000);
    });

    app.setProcessEnvironment(environment());
    app.start(quillmotExecutable(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return registeredItems().contains(QStringLiteral("string \"")); }, 15000))
        << readFile(logFile()).constData();
    // The icon comes before the launch names the log's folder: its line reaches the file with the launch.
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(logFile()).contains(
                "status item: icon made (a StatusNotifier host runs), speaking StatusNotifier");
        },
        15000))
        << readFile(logFile()).constData();
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("status dismiss reset"); }, 15000));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Bar {
        const char *name;
        QRect area;
    };
    const Bar bars[] = { { "light", QRect(screen.left(), screen.top(), screen.width(), 28) },
        { "dark", QRect(screen.left(), screen.bottom() - 27, screen.width(), 28) } };
    QRect topIcon;
    for (const Bar &bar : bars) {
        SCOPED_TRACE(bar.name);
        QRect icon;
        QImage shot;
        // The host may still be laying the icon out: it has to stay put for a moment.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QRect before = icon;
                QTest::qWait(300);
                shot = screenshot(artifact(QStringLiteral("sni-tray-%1.png").arg(QLatin1String(bar.name))));
                icon = iconIn(shot, bar.area);
                return icon.isValid() && icon == before;
            },
            10000))
            << "no icon in the " << bar.name << " bar";
        shot.copy(bar.area.adjusted(bar.area.width() - 120, 0, 0, 0))
            .save(artifact(QStringLiteral("sni-icon-%1-idle.png").arg(QLatin1String(bar.name))));
        std::printf("[measure] StatusNotifier icon in the %s bar (28 px): %dx%d at +%d+%d\n", bar.name, icon.width(),
            icon.height(), icon.x(), icon.y() - bar.area.y());
        // A quarter-size icon was 11 px tall at the top left of its 22 px cell.
        EXPECT_GE(icon.height(), 18);
        EXPECT_LE(std::abs(icon.center().y() - bar.area.center().y()), 3);
        if (bar.area.top() == screen.top())
            topIcon = icon;
    }

    // The host asks for the menu when the icon is clicked, and shows it.
    const int rebuilds = int(readFile(logFile()).count("perf: status menu rebuild end"));
    const int windows = visibleHostWindows();
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(topIcon.center().x()), QString::number(topIcon.center().y()),
            QStringLiteral("click"), QStringLiteral("3") });
    EXPECT_TRUE(waitUntil([&] { return readFile(logFile()).count("perf: status menu rebuild end") > rebuilds; }, 5000))
        << "the menu was not asked for";
    EXPECT_TRUE(waitUntil([&] { return visibleHostWindows() > windows; }, 5000)) << "no menu window showed";
    QTest::qWait(300);
    screenshot(artifact(QStringLiteral("sni-tray-menu.png")));
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
}

TEST_F(StatusNotifierTrayTest, TheBusyIconMovesAtTenFramesASecondAtMost)
{
    // Every icon update reaches the host as a NewIcon signal on the session bus.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
        { QStringLiteral("--session"),
            QStringLiteral("type='signal',interface='org.kde.StatusNotifierItem',member='NewIcon'") });
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QProcess driver;
    driver.setProcessEnvironment(environment());
    driver.start(trayDriverExecutable(), {});
    ASSERT_TRUE(driver.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        driver.write("quit\n");
        if (!driver.waitForFinished(5000))
            driver.kill();
        monitor.terminate();
        monitor.waitForFinished(5000);
    });
    ASSERT_TRUE(waitUntil([&] { return registeredItems().contains(QStringLiteral("string \"")); }, 15000))
        << driver.readAllStandardError().constData();
    const QRect bar(QGuiApplication::primaryScreen()->geometry().topLeft(),
        QSize(QGuiApplication::primaryScreen()->geometry().width(), 28));
    QTest::qWait(500);
    const QImage idle = grab(bar);
    idle.copy(bar.adjusted(bar.width() - 120, 0, 0, 0))
        .save(artifact(QStringLiteral("sni-icon-light-idle-driver.png")));

    QByteArray seen;
    const auto signalsSoFar = [&] {
        seen += monitor.readAllStandardOutput();
        return int(seen.count("member=NewIcon"));
    };
    signalsSoFar();
    const int before = signalsSoFar();
    driver.write("animate sparkles\n");
    QElapsedTimer busy;
    busy.start();
    QTest::qWait(300);
    const QImage first = grab(bar);
    QTest::qWait(300);
    const QImage second = grab(bar);
    first.copy(bar.adjusted(bar.width() - 120, 0, 0, 0)).save(artifact(QStringLiteral("sni-icon-light-busy.png")));
    EXPECT_NE(first, idle) << "the icon did not change for the busy state";
    EXPECT_NE(first, second) << "the busy icon did not move";
    const double cpuBefore = cpuSeconds(driver.processId());
    const std::optional<ThreadSwitches> switchesBefore = mainThreadSwitches(driver.processId());
    QElapsedTimer measured;
    measured.start();
    QTest::qWait(int(10000 - busy.elapsed()));
    const std::optional<ThreadSwitches> switchesAfter = mainThreadSwitches(driver.processId());
    const int updates = signalsSoFar() - before;
    ASSERT_TRUE(switchesBefore && switchesAfter);
    const double wakeups
        = double(switchesAfter->wakeups - switchesBefore->wakeups) * 1000.0 / double(measured.elapsed());
    std::printf("[measure] icon updates sent to the StatusNotifier host in 10 s of the busy animation: %d; "
                "CPU of the driver over the last 9.4 s: %.3f s; its main thread woke %.1f times a second\n",
        updates, cpuSeconds(driver.processId()) - cpuBefore, wakeups);
    EXPECT_LE(updates, 100);
    EXPECT_GE(updates, 50) << "the busy icon hardly moved";
    // One wake-up a frame, the host's reads of it answered elsewhere; answered on the main thread
    // (three reads a frame) they woke it more than thirty times a second.
    EXPECT_LE(wakeups, 20);
}

TEST_F(StatusNotifierTrayTest, AnIconMadeBeforeTheHostStartedAppearsOnceItStarts)
{
    // A session bus of its own, with no watcher yet; the same X display.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + address });
    ASSERT_TRUE(bus.waitForStarted(5000));
    QProcessEnvironment own = environment();
    own.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    own.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("bus"))); }, 5000));

    app.setProcessEnvironment(own);
    app.start(quillmotExecutable(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("the icon appears when one starts"); }, 15000))
        << readFile(logFile()).constData();

    QProcess watcher, host;
    watcher.setProcessEnvironment(own);
    host.setProcessEnvironment(own);
    const auto stop = qScopeGuard([&] {
        for (QProcess *process : { &host, &watcher }) {
            process->terminate();
            process->waitForFinished(5000);
        }
    });
    watcher.start(QStringLiteral("status-notifier-watcher"), {});
    ASSERT_TRUE(watcher.waitForStarted(5000));
    host.start(QStringLiteral("gtk-sni-tray-standalone"),
        { QStringLiteral("--bottom"), QStringLiteral("--end"), QStringLiteral("--size"), QStringLiteral("28") });
    ASSERT_TRUE(host.waitForStarted(5000));
    EXPECT_TRUE(waitUntil([&] { return registeredItems(own).contains(QStringLiteral("string \"")); }, 15000))
        << readFile(logFile()).constData();
    EXPECT_TRUE(
        readFile(logFile()).contains("status item: icon made (a StatusNotifier host started), speaking StatusNotifier"))
        << readFile(logFile()).constData();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect bar(screen.left(), screen.bottom() - 27, screen.width(), 28);
    EXPECT_TRUE(waitUntil([&] { return iconIn(grab(bar), QRect(QPoint(0, 0), bar.size())).height() >= 18; }, 10000))
        << "the icon did not show in the host's bar";

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(10000));
    bus.terminate();
    bus.waitForFinished(5000);
}

// A host that starts after the app registers with the watcher and then reads the items it lists
// while it already hears of new ones: an icon that registered in between came up twice in its bar
// (the watcher listing one item). The host starts 5 s after the app, three times over.
TEST_F(StatusNotifierTrayTest, AHostStartedAfterTheAppShowsTheIconOnce)
{
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));
        QProcess bus, watcher, host;
        const auto stop = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
                app.waitForFinished(10000);
            }
            for (QProcess *process : { &host, &watcher, &bus }) {
                process->terminate();
                process->waitForFinished(5000);
            }
        });
        bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--address=") + address });
        ASSERT_TRUE(bus.waitForStarted(5000));
        QProcessEnvironment own = environment();
        own.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        own.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("bus"))); }, 5000));

        app.setProcessEnvironment(own);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        QTest::qWait(5000);

        watcher.setProcessEnvironment(own);
        host.setProcessEnvironment(own);
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        ASSERT_TRUE(watcher.waitForStarted(5000));
        host.start(QStringLiteral("gtk-sni-tray-standalone"),
            { QStringLiteral("--bottom"), QStringLiteral("--end"), QStringLiteral("--size"), QStringLiteral("28") });
        ASSERT_TRUE(host.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return registeredItems(own).contains(QStringLiteral("string \"")); }, 15000))
            << readFile(logFile()).constData();
        EXPECT_EQ(registeredItems(own).count(QStringLiteral("string \"")), 1);

        // The bar holds our icons alone; given a moment to lay out what it was told.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect bar(screen.left(), screen.bottom() - 27, screen.width(), 28);
        QImage shot;
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = grab(bar);
                return inkedFigures(shot, QRect(QPoint(0, 0), bar.size())) >= 1;
            },
            10000))
            << "the icon did not show in the host's bar";
        QTest::qWait(1500);
        shot = grab(bar);
        const int icons = inkedFigures(shot, QRect(QPoint(0, 0), bar.size()));
        if (icons != 1)
            shot.save(artifact(QStringLiteral("sni-late-host-%1.png").arg(round)));
        EXPECT_EQ(icons, 1) << "icons in the bar of a host started after the app";
    }
}
