// The real binary from start to quit: what the launch shows, reloads after outside edits, the
// autostart entry, update checks against a local feed, global shortcuts and a clean exit on
// signals. Run inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/HotKeyCenter.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Platform.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"
#include "system/HotKeyManager.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

QByteArray feed(const QList<std::pair<QString, QString>> &displayAndBuild)
{
    QByteArray xml
        = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:quillmot=\"https://quillmot.org/xml/updates\">"
          "<channel>";
    for (const auto &[display, build] : displayAndBuild) {
        xml += "<item><title>Quillmot " + display.toUtf8() + "</title><link>https://quillmot.org/download</link>"
            + "<quillmot:displayVersion>" + display.toUtf8() + "</quillmot:displayVersion><quillmot:buildVersion>"
            + build.toUtf8() + "</quillmot:buildVersion></item>";
    }
    return xml + "</channel></rss>\n";
}

// The time a log line was written ("[2026-…Z] text").
std::optional<QDateTime> lineTime(const QString &log, const QString &text, int occurrence)
{
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = log.indexOf(text, at + 1);
        if (at < 0)
            return std::nullopt;
    }
    const qsizetype start = log.lastIndexOf(QLatin1Char('['), at);
    const qsizetype end = log.indexOf(QLatin1Char(']'), start);
    return QDateTime::fromString(log.mid(start + 1, end - start - 1), Qt::ISODateWithMs);
}

// Watches the root window's _NET_ACTIVE_WINDOW from a connection of the test's own.
class ActiveWindowWatch {
public:
    ActiveWindowWatch()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
        XSync(m_display, False);
    }
    ~ActiveWindowWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // The active windows the announcements named since the last drain, for a failure's message.
    QString trail() const { return m_trail.join(QStringLiteral(" -> ")); }

    // Forgets the changes seen so far.
    void drain()
    {
        m_trail.clear();
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // When the window manager announced a window of this class as the active one.
    std::optional<QDateTime> waitForActive(const QByteArray &instanceName, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != PropertyNotify || event.xproperty.atom != m_active)
                    continue;
                const QDateTime arrived = QDateTime::currentDateTimeUtc();
                const QByteArray active = activeInstanceName();
                m_trail << QString::fromLatin1(active.isEmpty() ? QByteArray("(none)") : active);
                if (active == instanceName)
                    return arrived;
            }
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&descriptor, 1, 20);
        }
        return std::nullopt;
    }

private:
    QByteArray activeInstanceName()
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        Window window = 0;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), m_active, 0, 1, False, XA_WINDOW, &type,
                &format, &items, &after, &data)
                == Success
            && data && items == 1)
            window = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        XClassHint hint {};
        if (!window || !XGetClassHint(m_display, window, &hint))
            return {};
        const QByteArray name(hint.res_name ? hint.res_name : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }

    Display *m_display = nullptr;
    Atom m_active = 0;
    QStringList m_trail;
};

class LifecycleTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        server.setDefaultReply(QStringLiteral("/feed.xml"), FakeReply::raw(200, feed({}), "application/rss+xml"));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString settingsFile() const { return configFolder() + QStringLiteral("/settings.json"); }
    QString logFile() const { return configFolder() + QStringLiteral("/logs/quillmot.log"); }
    QString log() const { return QString::fromUtf8(readFile(logFile())); }

    // A configuration of the user's own: these settings and an empty helpers folder.
    void writeSettings(const QByteArray &json)
    {
        writeFile(settingsFile(), json);
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
    }

    // `wrapper`: a program that starts the binary (with its arguments before the binary's path).
    void launch(const QStringList &wrapper = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.url().toString());
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.url().toString() + QStringLiteral("/feed.xml"));
        app.setProcessEnvironment(environment);
        if (wrapper.isEmpty())
            app.start(quillmotExecutable(), {});
        else
            app.start(wrapper.first(), wrapper.mid(1) + QStringList { quillmotExecutable() });
        ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
    }

    ::testing::AssertionResult waitForLog(const QString &text, int timeoutMs = 15000)
    {
        if (waitUntil([&] { return log().contains(text); }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not logged: " << text.toStdString() << "\n--- log:\n"
                                             << log().toStdString() << "--- stderr:\n"
                                             << app.readAllStandardError().toStdString();
    }

    // Ends the process with a signal; it must shut down and exit 0 with everything logged.
    void endWith(int signal, const char *name)
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), signal), 0);
        ASSERT_TRUE(app.waitForFinished(15000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
        const QString text = log();
        EXPECT_TRUE(
            text.contains(QStringLiteral("] Received ") + QLatin1String(name) + QStringLiteral(", quitting\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("] applicationWillTerminate\n")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("] Event loop ended, exiting with status 0\n"))) << text.toStdString();
    }

    FakeOpenAIServer server;
    QProcess app;
};

} // namespace

TEST_F(LifecycleTest, WithoutAKeySetupIsRequiredAndWithOneTheLaunchIsReady)
{
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: terminal status begin phase=success title=Setup required")));
    EXPECT_TRUE(log().contains(QStringLiteral("] OpenAI client not configured: missing API key\n")));
    EXPECT_TRUE(waitForLog(QStringLiteral("] onboarding: presenting wizard reason=launch\n"), 5000));
    endWith(SIGTERM, "SIGTERM");

    // The user finished the onboarding and stored a key.
    OpenAIAPIKeyStore(configFolder()).saveAPIKey(QStringLiteral("sk-e2e-key"));
    UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf"));
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    defaults.sync();
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: terminal status begin phase=success title=Ready to Help")));
    EXPECT_TRUE(log().contains(
        QStringLiteral("] OpenAI client configured: model=gpt-5.4, transcriptionModel=gpt-4o-transcribe\n")));
    EXPECT_FALSE(log().contains(QStringLiteral("onboarding: presenting wizard")));
    endWith(SIGHUP, "SIGHUP");
}

TEST_F(LifecycleTest, AnotherWindowsActivationIsSeenAtOnceWithoutPolling)
{
    ActiveWindowWatch watch;
    ASSERT_TRUE(watch.isOpen());
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Setup required")));
    // The setup wizard a first start opens is closed: the probes' windows are the only ones.
    ASSERT_TRUE(closeSetupWizard());
    QProcess first, second;
    const auto open = [&](QProcess &window, const QString &name) {
        watch.drain();
        window.start(QStringLiteral("xmessage"), { QStringLiteral("-name"), name, name });
        return window.waitForStarted(5000) && watch.waitForActive(name.toLatin1(), 10000)
            && waitForLog(QStringLiteral("activation: app=") + name);
    };
    ASSERT_TRUE(open(first, QStringLiteral("probeone"))) << watch.trail().toStdString();
    ASSERT_TRUE(open(second, QStringLiteral("probetwo"))) << watch.trail().toStdString();

    // Back and forth between the two: the window manager announces each activation on the root
    // window, and the controller must have it within 50 ms of that announcement (seen by a
    // client of our own, so neither xdotool's start nor its exit is counted). How soon the window
    // manager obeys is not the controller's business: a request it has not acted on is made again.
    QList<qint64> latencies;
    for (int i = 0; i < 6; ++i) {
        const QString name = i % 2 == 0 ? QStringLiteral("probeone") : QStringLiteral("probetwo");
        const QString line = QStringLiteral("activation: app=") + name;
        const qsizetype seen = log().count(line);
        watch.drain();
        std::optional<QDateTime> announced;
        QStringList requests;
        for (int attempt = 0; attempt < 3 && !announced; ++attempt) {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--classname"), name, QStringLiteral("windowactivate") });
            announced = watch.waitForActive(name.toLatin1(), 4000);
            xdotool.waitForFinished(5000);
            requests << QStringLiteral("exit %1 %2")
                            .arg(xdotool.exitCode())
                            .arg(QString::fromLocal8Bit(xdotool.readAllStandardError()).trimmed());
        }
        ASSERT_TRUE(announced) << "the window manager did not activate " << name.toStdString()
                               << "; it announced: " << watch.trail().toStdString()
                               << "; xdotool: " << requests.join(QStringLiteral("; ")).toStdString();
        ASSERT_TRUE(waitUntil([&] { return log().count(line) > seen; }, 5000)) << log().toStdString();
        const auto logged = lineTime(log(), line, int(seen));
        ASSERT_TRUE(logged);
        latencies << announced->msecsTo(*logged);
    }
    first.kill();
    second.kill();
    first.waitForFinished(2000);
    second.waitForFinished(2000);

    QStringList shown;
    for (qint64 latency : latencies)
        shown << QString::number(latency);
    std::printf("[measure] activation announced to the controller's log line: %s ms\n", qPrintable(shown.join(u' ')));
    // On a machine busier than its cores both this test and the app wait for a core now and then,
    // which puts single figures off by tens of milliseconds either way; a poller would put half of
    // them beyond its period. The middle figure tells the two apart.
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LE(latencies.at(latencies.size() / 2), 50) << shown.join(u' ').toStdString();
}

TEST_F(LifecycleTest, ABrokenSettingsFileIsSetAsideAndTheLaunchSucceeds)
{
    writeSettings("{\"startOnLogin\": tru");
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Setup required")));
    EXPECT_EQ(
        readFile(configFolder() + QStringLiteral("/invalid.settings.json")), QByteArray("{\"startOnLogin\": tru"));
    EXPECT_TRUE(log().contains(QStringLiteral("] config load recovered settingsURL=") + settingsFile()));
    EXPECT_FALSE(log().contains(QStringLiteral("Startup failed")));
    endWith(SIGINT, "SIGINT");
}

TEST_F(LifecycleTest, OutsideEditsReloadAboutHalfASecondLaterAndABurstReloadsOnce)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    launch();
    const QString reloadLine = QStringLiteral("] reloadConfiguration: settingsURL=");
    ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Setup required")));
    // The first start's setup wizard is built first: the timing is the reload's alone.
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: window shown name=Quillmot.OnboardingWindow")));

    const QDateTime edited = QDateTime::currentDateTimeUtc();
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 4})");
    ASSERT_TRUE(waitUntil([&] { return log().count(reloadLine) == 2; }, 5000)) << log().toStdString();
    const auto reloaded = lineTime(log(), reloadLine, 1);
    ASSERT_TRUE(reloaded);
    const qint64 delay = edited.msecsTo(*reloaded);
    std::printf("[measure] outside edit to reload: %lld ms\n", static_cast<long long>(delay));
    EXPECT_GE(delay, 450);
    EXPECT_LE(delay, 1000);
    EXPECT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring unchanged\n"), 5000));

    // Two edits 0.25 s apart: the second replaces the first's pending reload.
    QTest::qWait(1000);
    const QDateTime first = QDateTime::currentDateTimeUtc();
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 5})");
    QTest::qWait(250);
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 6})");
    ASSERT_TRUE(waitUntil([&] { return log().count(reloadLine) == 3; }, 5000));
    QTest::qWait(1500);
    EXPECT_EQ(log().count(reloadLine), 3);
    const qint64 burstDelay = first.msecsTo(*lineTime(log(), reloadLine, 2));
    std::printf("[measure] first of two edits to the one reload: %lld ms\n", static_cast<long long>(burstDelay));
    EXPECT_GE(burstDelay, 700);
    EXPECT_LE(burstDelay, 1300);
    endWith(SIGTERM, "SIGTERM");
}

TEST_F(LifecycleTest, StartOnLoginWritesTheAutostartEntryAndTurningItOffRemovesIt)
{
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + AppRuntimeMetadata::bundleIdentifier() + QStringLiteral(".desktop");
    writeSettings(R"({"askHelperMigrationCompleted": true, "startOnLogin": true})");
    launch();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(entry); }, 15000)) << log().toStdString();
    const QString desktopEntry = QString::fromUtf8(readFile(entry));
    EXPECT_TRUE(desktopEntry.contains(
        QStringLiteral("\nExec=\"") + QFileInfo(quillmotExecutable()).canonicalFilePath() + QStringLiteral("\"\n")))
        << desktopEntry.toStdString();

    ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "startOnLogin": false})");
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(entry); }, 5000));
    endWith(SIGTERM, "SIGTERM");
}

TEST_F(LifecycleTest, AnUpdateCheckFindsTheBestNewerBuildAndNothingOtherwise)
{
    const QString current = AppRuntimeMetadata::shortVersion();
    const int build = AppRuntimeMetadata::buildNumber().toInt();
    const QRegularExpression menuItems(QStringLiteral(R"(perf: status menu rebuild end durationMs=\S+ items=(\d+))"));
    const auto lastMenuSize = [&] {
        int items = -1;
        for (auto it = menuItems.globalMatch(log()); it.hasNext();)
            items = it.next().captured(1).toInt();
        return items;
    };

    // Nothing newer: an older display version and the running build itself.
    server.setDefaultReply(QStringLiteral("/feed.xml"),
        FakeReply::raw(200,
            feed({ { QStringLiteral("0.0.1"), QString::number(build + 9) }, { current, QString::number(build) } }),
            "application/rss+xml"));
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] Autoupdater did not find an update\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("] Autoupdater update ignored because display version is older: current=")
        + current + QStringLiteral(", update=0.0.1")));
    const int plainMenu = lastMenuSize();
    endWith(SIGTERM, "SIGTERM");
    EXPECT_GE(server.requestCount(), 1);

    // Two newer builds: the higher one is offered, and the menu gains its update rows.
    server.setDefaultReply(QStringLiteral("/feed.xml"),
        FakeReply::raw(200,
            feed({ { current, QString::number(build + 1) },
                { current + QStringLiteral(".2"), QString::number(build + 2) } }),
            "application/rss+xml"));
    launch();
    ASSERT_TRUE(
        waitForLog(QStringLiteral("] Autoupdater update available: version=") + current + QStringLiteral(".2\n")));
    ASSERT_TRUE(waitUntil([&] { return lastMenuSize() == plainMenu + 3; }, 5000))
        << "menu items: " << lastMenuSize() << " (without update: " << plainMenu << ")";
    EXPECT_TRUE(waitForLog(QStringLiteral("] Autoupdater scheduled next update check: delaySeconds=86400\n"), 5000));
    endWith(SIGTERM, "SIGTERM");
}

TEST_F(LifecycleTest, TheHelpersPanelShortcutIsTheOneRegistrationAndFiresFromTheKeyboard)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    // A helper on Super alone is not taken: the desktop uses those keys.
    writeFile(configFolder() + QStringLiteral("/helpers/grab.md"),
        "---\nname: Grab\nsource: selectedText\nhotkeyMode: press\npressHotkey: command + k\n---\nGrab it.\n");
    launch();
    ASSERT_TRUE(waitForLog(
        QStringLiteral("] hotkey registration complete: count=1, registrations=window:helpersPanel=Super+Shift+H\n")));
    EXPECT_TRUE(log().contains(
        QStringLiteral("] Skipped restricted hotkey for helper=Grab: Super+K (Super-only shortcuts are blocked)\n")));

    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+h") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] window hotkey pressed: registrationID=1, target=helpersPanel\n"), 5000));
    endWith(SIGTERM, "SIGTERM");
}

TEST_F(LifecycleTest, AShortcutHeldByAnotherProgramFailsTheStartAndTheCorrectedFileStillReloads)
{
    // This test process holds Super+Shift+H, as another program on the desktop would.
    const std::unique_ptr<HotKeyCenter> center = x11::createHotKeyCenter();
    HotKeyManager other(*center);
    other.registerHotKeys({ { 4, CarbonModifier::command | CarbonModifier::shift } }, {});

    writeSettings(R"({"askHelperMigrationCompleted": true})");
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] Startup failed: Failed to register hotkey Super+Shift+H, X error: ")));
    EXPECT_TRUE(waitForLog(QStringLiteral("] error status: Failed to start: Failed to register hotkey Super+Shift+H")));
    ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));

    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true,
        "windowHotkeys": {"helpersPanel": {"key": "j", "modifiers": ["command", "shift"], "enabled": true}}})");
    ASSERT_TRUE(waitForLog(
        QStringLiteral("] hotkey registration complete: count=1, registrations=window:helpersPanel=Super+Shift+J\n"),
        5000));
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("super+shift+j") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] window hotkey pressed: registrationID=1, target=helpersPanel\n"), 5000));
    endWith(SIGTERM, "SIGTERM");
}

// A settings file the program may not read is not broken: the launch reports it and changes
// nothing, and once it is readable again the next launch reads the user's settings. As root the
// test takes away the power to read any file, so that the permission bits hold.
TEST_F(LifecycleTest, AnUnreadableSettingsFileIsReportedAndKept)
{
    const QByteArray settings = R"({"askHelperMigrationCompleted": true, "startOnLogin": false,
        "logHistory": {"retentionDays": 12}})";
    writeSettings(settings);
    writeFile(configFolder() + QStringLiteral("/helpers/mine.md"), "---\nname: Mine\n---\nMy prompt.\n");
    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::WriteOwner));
    const QStringList asOrdinaryUser
        = { QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
              QStringLiteral("--inh-caps=-dac_override,-dac_read_search") };

    launch(::geteuid() == 0 ? asOrdinaryUser : QStringList {});
    ASSERT_TRUE(waitForLog(QStringLiteral("] Startup failed: Could not read '") + settingsFile()
        + QStringLiteral("': Permission denied. The settings file was left as it is.\n")));
    // What the user sees says so too.
    ASSERT_TRUE(waitForLog(QStringLiteral("] error status: Failed to start: Could not read '")));
    endWith(SIGTERM, "SIGTERM");
    const QStringList left = QDir(configFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.filter(QStringLiteral("invalid.settings")).isEmpty()) << left.join(u' ').toStdString();

    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFile(settingsFile()), settings);
    QFile::remove(logFile());
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));
    endWith(SIGTERM, "SIGTERM");
    EXPECT_FALSE(log().contains(QStringLiteral("Startup failed"))) << log().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(readFile(settingsFile())).object();
    EXPECT_EQ(
        read.value(QStringLiteral("logHistory")).toObject().value(QStringLiteral("retentionDays")), QJsonValue(12));
    EXPECT_TRUE(readFile(configFolder() + QStringLiteral("/helpers/mine.md")).contains("My prompt."));
}

// The history file is written off the main thread; a quit that comes right after an entry was
// added still leaves it on disk. The entry here is the one a failed reload adds.
TEST_F(LifecycleTest, AQuitRightAfterAnEntryIsAddedLeavesItOnDisk)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));
    // While the setup wizard shows, errors stay out of the Activity Log: it is closed first.
    ASSERT_TRUE(closeSetupWizard());

    // This test process holds Super+Shift+J, as another program would, and the settings ask for it.
    const std::unique_ptr<HotKeyCenter> center = x11::createHotKeyCenter();
    HotKeyManager other(*center);
    other.registerHotKeys({ { 38, CarbonModifier::command | CarbonModifier::shift } }, {});
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true,
        "windowHotkeys": {"helpersPanel": {"key": "j", "modifiers": ["command", "shift"], "enabled": true}}})");
    ASSERT_TRUE(waitForLog(QStringLiteral("] error status: Auto reload failed: ")));
    endWith(SIGTERM, "SIGTERM");

    const QJsonArray history = storedHistory(configFolder());
    ASSERT_EQ(history.size(), 1) << log().toStdString();
    const QJsonObject entry = history.first().toObject();
    EXPECT_EQ(entry.value(QStringLiteral("helperName")), QJsonValue(QStringLiteral("System Error")));
    EXPECT_EQ(entry.value(QStringLiteral("inputText")), QJsonValue(QStringLiteral("Auto reload failed")));
    EXPECT_FALSE(log().contains(QStringLiteral("changes not saved before quit")));
}

// What a user wrote by hand or kept from an older version survives two launches of the real
// program: helpers named for capturing, a dictionary entry without an id, an old Ask shortcut
// that no helper file can carry, and a history holding a number too small for a double.
TEST_F(LifecycleTest, TwoLaunchesKeepEveryUserFile)
{
    const QByteArray ideas = "---\nname: Capture Ideas\nsource: voice\n---\nNote every idea.";
    const QByteArray meeting = "---\nname: Capture meeting notes\n---\nWrite the minutes.";
    const QByteArray shot = "---\nname: Shot\nsource: screenshot\n---\nDescribe the screen.";
    writeSettings(R"({
        "dictionary": {"entries": [
            {"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "Kubernetes", "recognized": "cube netties"},
            {"id": "0b7c2a9e-5d41-4f3a-8e6b-1c2d3e4f5a6b", "preferred": "Qt"},
            {"preferred": "Quillmot", "recognized": "quill mot"}]},
        "windowHotkeys": {"ask": {"key": "space", "modifiers": ["option"], "enabled": true}}})");
    const QString helpers = configFolder() + QStringLiteral("/helpers/");
    writeFile(helpers + QStringLiteral("capture-ideas.md"), ideas);
    writeFile(helpers + QStringLiteral("capture-meeting-notes.md"), meeting);
    writeFile(helpers + QStringLiteral("shot.md"), shot);
    // The history fixture, dated recently so that no retention applies.
    QByteArray history = readFile(testSourcePath(QStringLiteral("tests/storage/fixtures/history-tiny-duration.json")));
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-3600);
    history.replace("2026-03-05T14:07:09Z", now.toString(Qt::ISODate).toUtf8());
    history.replace("2026-03-04T09:00:00Z", now.addSecs(-60).toString(Qt::ISODate).toUtf8());
    writeFile(configFolder() + QStringLiteral("/log-history.json"), history);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(logFile()); // each launch starts its own log
        launch();
        ASSERT_TRUE(waitForLog(QStringLiteral("] configureFileMonitoring: watchedURLs=")));
        endWith(SIGTERM, "SIGTERM");
        const QString text = log();
        EXPECT_FALSE(text.contains(QStringLiteral("Skipping invalid helper file"))) << text.toStdString();
        EXPECT_TRUE(
            text.contains(QRegularExpression(QStringLiteral("log history store load end durationMs=\\S+ entries=2\n"))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("run history unavailable")));
    }

    QDir folder(helpers);
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    names.sort();
    EXPECT_EQ(names, QStringList({ "ask-ai.md", "capture-ideas.md", "capture-meeting-notes.md", "shot.md.removed" }));
    EXPECT_TRUE(readFile(helpers + QStringLiteral("capture-ideas.md")).contains("name: Capture Ideas\nsource: voice"));
    EXPECT_TRUE(readFile(helpers + QStringLiteral("capture-meeting-notes.md")).contains("Write the minutes."));
    EXPECT_EQ(readFile(helpers + QStringLiteral("shot.md.removed")), shot);
    EXPECT_FALSE(readFile(helpers + QStringLiteral("ask-ai.md")).contains("pressHotkey"));

    const QJsonObject settings = QJsonDocument::fromJson(readFile(settingsFile())).object();
    EXPECT_TRUE(settings.value(QStringLiteral("askHelperMigrationCompleted")).toBool());
    EXPECT_EQ(settings.value(QStringLiteral("windowHotkeys"))
                  .toObject()
                  .value(QStringLiteral("ask"))
                  .toObject()
                  .value(QStringLiteral("key")),
        QJsonValue(QStringLiteral("space")));
    const QJsonArray dictionary
        = settings.value(QStringLiteral("dictionary")).toObject().value(QStringLiteral("entries")).toArray();
    QStringList preferred;
    for (const QJsonValue &entry : dictionary) {
        preferred.append(entry.toObject().value(QStringLiteral("preferred")).toString());
        EXPECT_FALSE(QUuid::fromString(entry.toObject().value(QStringLiteral("id")).toString()).isNull());
    }
    EXPECT_EQ(preferred, QStringList({ "Kubernetes", "Qt", "Quillmot" }));

    EXPECT_EQ(readFile(configFolder() + QStringLiteral("/log-history.json")).count("\"id\""), 2);
}

// Settings that could not be read are set aside at every launch and every earlier copy is kept:
// a folder where the settings file belongs, then broken JSON.
TEST_F(LifecycleTest, EverySetAsideSettingsFileIsKept)
{
    QDir().mkpath(settingsFile());
    writeFile(settingsFile() + QStringLiteral("/notes.txt"), "first");
    QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
    const QString ready = QStringLiteral("] configureFileMonitoring: watchedURLs=");

    launch();
    ASSERT_TRUE(waitForLog(ready));
    endWith(SIGTERM, "SIGTERM");
    EXPECT_FALSE(log().contains(QStringLiteral("Startup failed"))) << log().toStdString();

    writeFile(settingsFile(), "{\"startOnLogin\": tru");
    QFile::remove(logFile()); // the second launch starts its own log
    launch();
    ASSERT_TRUE(waitForLog(ready));
    endWith(SIGTERM, "SIGTERM");
    EXPECT_FALSE(log().contains(QStringLiteral("Startup failed"))) << log().toStdString();
    EXPECT_EQ(
        readFile(configFolder() + QStringLiteral("/invalid.settings.json")), QByteArray("{\"startOnLogin\": tru"));
    const QStringList earlier
        = QDir(configFolder()).entryList({ QStringLiteral("invalid.settings.*T*.json") }, QDir::AllEntries);
    ASSERT_EQ(earlier.size(), 1) << earlier.join(u' ').toStdString();
    EXPECT_EQ(readFile(configFolder() + QLatin1Char('/') + earlier.first() + QStringLiteral("/notes.txt")),
        QByteArray("first"));
    EXPECT_TRUE(QFileInfo(settingsFile()).isFile());
}
