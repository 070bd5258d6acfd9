// The Settings window of the real binary on the test desktop: the tray menu's "Settings" row
// opens it at its fixed size, and once open it reports what it cost; a key typed into it is
// verified against the model server, stored, and used by the next helper run; the Voice section's
// microphone menu offers the desktop's microphone and writes the choice to settings.json; the
// System section plays a chosen sound and turns the window dark at once; a status's "Add API Key"
// opens it with the keyboard in the key's field; Ctrl+, opens it and Ctrl+Q quits, from the tray
// menu and from the window. Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/StatusPanelNotice.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"
#include "ui/ThemeColors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// xdotool's answer (window ids, geometry).
// Presses Tab, each time until the bus names another focused element, until the one named `name`
// has the focus (60 presses at most); the element focused last. The next stop may share its
// neighbour's name: the caller tells a stop that never changes.
std::optional<QString> tabUntilFocused(qint64 pid, const QString &title, const QString &name)
{
    std::optional<QString> focused;
    for (int tab = 0; tab < 60 && focused != name; ++tab) {
        const std::optional<QString> previous = accessibleFocusedName(pid, title);
        if (!runXdotool({ QStringLiteral("key"), QStringLiteral("Tab") }))
            return focused;
        waitUntil(
            [&] {
                focused = accessibleFocusedName(pid, title);
                return focused && focused != previous;
            },
            2000);
    }
    return focused;
}

QString visibleWindowNamed(const QString &pattern)
{
    return xdotoolOutput(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .section(QLatin1Char('\n'), 0, 0);
}

QSize windowSize(const QString &window)
{
    const auto match = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))"))
                           .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), window }));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Where the key row's field and its check button are, in the window's 840 x 740.
const QPoint keyFieldInWindow(683, 116);
const QPoint checkButtonInWindow(788, 116);

class SettingsWindowE2ETest : public TempHomeTest {
protected:
    // Where the page puts things, in the window's coordinates: the sidebar's second row, and the
    // microphone menu once its section is at the top of the page.
    static constexpr int sidebarX = 88;
    static constexpr int voiceRowY = 60;
    static constexpr int microphoneMenuX = 700;
    static constexpr int microphoneMenuY = 120;

    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        if (HasFailure() && app)
            printLogTail(app->log(), 40);
        app.reset();
    }

    void launch(ApplicationUnderTest::Key key, const QString &launchTitle)
    {
        app = std::make_unique<ApplicationUnderTest>(home.documents(), QStringLiteral("autoPaste"), key);
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady(20000, launchTitle));
    }

    // Opens the tray icon's menu as a person does, with a right click; false when it did not show.
    bool trayMenuOpens()
    {
        std::optional<QRect> icon;
        if (!waitUntil(
                [&] {
                    icon = dockedIconGeometry();
                    return icon && icon->x() >= 0 && icon->y() >= 0;
                },
                15000))
            return false;
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = app->log().count(rebuilt);
        const QPoint centre = icon->center();
        if (!keys({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                QStringLiteral("click"), QStringLiteral("3") }))
            return false;
        if (!waitUntil([&] { return app->log().count(rebuilt) > before; }, 5000))
            return false;
        QTest::qWait(300);
        return true;
    }

    void openTrayMenu() { ASSERT_TRUE(trayMenuOpens()) << "the menu did not open"; }

    // Opens Settings from the tray icon's menu; the window's id, empty when it did not show.
    QString openFromTray()
    {
        if (!trayMenuOpens())
            return {};
        // "Settings" is the row above the separator over "Quit Quillmot".
        keys({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });
        return waitForSettingsWindow();
    }

    // The "voice" object of settings.json as the application wrote it last.
    QJsonObject storedVoice() const
    {
        QFile file(app->configFolder() + QStringLiteral("/settings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("voice")).toObject();
    }

    QString waitForSettingsWindow()
    {
        QString window;
        waitUntil(
            [&] {
                window = visibleWindowNamed(QStringLiteral("^Quillmot Settings$"));
                return !window.isEmpty();
            },
            10000);
        return window;
    }

    QJsonObject savedWindowHotkey(const QString &target) const
    {
        const QJsonObject document
            = QJsonDocument::fromJson(readFile(app->configFolder() + QStringLiteral("/settings.json"))).object();
        return document.value(QStringLiteral("windowHotkeys")).toObject().value(target).toObject();
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

// Where things are in the Settings window's content, for a click. The sidebar lists the sections
// in page order, one row every 34 points from 26; once the sidebar has scrolled the page to the
// Hotkeys section, its first row's field sits at the right edge of the card.
constexpr int hotkeysSidebarRow = 3;
const QPoint hotkeysSidebarRowCentre(88, 26 + 34 * hotkeysSidebarRow);
const QPoint helpersPanelFieldCentre(695, 111);

} // namespace

TEST_F(SettingsWindowE2ETest, TheTrayRowOpensSettingsAtItsSizeAndEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty()) << "made at launch";

    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    EXPECT_EQ(windowSize(window), QSize(840, 740));
    // For a look at it after the run. The launch's status panel floats above ordinary windows
    // for its first seconds, and a grab of a window returns black where another one covers it.
    EXPECT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("status dismiss reset")); }, 10000));
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, testBuildPath(QStringLiteral("settings-window.png")) });
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("perf: window shown name=Quillmot.SettingsWindow")); }, 5000));

    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty(); }, 5000))
        << "Escape did not close it";
    // The window's smoothness went to the log while it was open, its last report on the close.
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("settings: sampler stop reason=windowWillClose")); }, 5000));
    const QString log = app->log();
    EXPECT_EQ(log.count(QStringLiteral("settings: sampler start")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("settings: showWindow requested helpers=")));
    EXPECT_TRUE(log.contains(QStringLiteral("settings: sampler report reason=windowWillClose fps=")));
}

TEST_F(SettingsWindowE2ETest, TheMicrophoneMenuOffersTheDesktopMicrophoneAndNoMonitor)
{
    // The desktop has an output, so the sound server has its monitor: the menu must leave it out.
    QProcess pactl;
    pactl.start(
        QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") });
    ASSERT_TRUE(pactl.waitForFinished(10000));
    const QString sources = QString::fromUtf8(pactl.readAllStandardOutput());
    ASSERT_TRUE(sources.contains(QStringLiteral("testmic")) && sources.contains(QStringLiteral(".monitor")))
        << sources.toStdString();

    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    EXPECT_FALSE(storedVoice().contains(QStringLiteral("selectedMicrophoneID")));

    // The sidebar's Voice row brings the section to the top of the page.
    ASSERT_TRUE(clickInWindow(window, QPoint(sidebarX, voiceRowY)));
    QTest::qWait(500);
    const auto saves = [this] { return app->log().count(QStringLiteral("settings: save end")); };
    // Opens the menu, moves the highlight `rows` down (up when negative) and takes that row.
    const auto pick = [&](int rows) {
        const qsizetype before = saves();
        if (!clickInWindow(window, QPoint(microphoneMenuX, microphoneMenuY)))
            return false;
        QTest::qWait(300);
        const QString key = rows < 0 ? QStringLiteral("Up") : QStringLiteral("Down");
        QStringList keys { QStringLiteral("key") };
        for (int step = 0; step < std::abs(rows); ++step)
            keys << key;
        keys << QStringLiteral("Return");
        xdotool(keys);
        return waitUntil([&] { return saves() > before; }, 5000);
    };

    // Under the system default, the first device: the desktop's microphone.
    ASSERT_TRUE(pick(1)) << "choosing a microphone saved nothing";
    EXPECT_EQ(storedVoice().value(QStringLiteral("selectedMicrophoneID")).toString(), QStringLiteral("testmic"));
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, testBuildPath(QStringLiteral("settings-voice.png")) });

    // Nothing comes after it: no monitor of an output.
    ASSERT_TRUE(pick(1));
    EXPECT_EQ(storedVoice().value(QStringLiteral("selectedMicrophoneID")).toString(), QStringLiteral("testmic"));

    // The first row is the system default, which stores no microphone.
    ASSERT_TRUE(pick(-1));
    EXPECT_FALSE(storedVoice().contains(QStringLiteral("selectedMicrophoneID")));
}

namespace {

// One pixel of the window's content, read from the X server.
QColor pixelOf(const QString &window, QPoint inWindow)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(window.toULongLong()), inWindow.x(), inWindow.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

// Where the System section's controls are once its sidebar row has scrolled it to the top of
// the page (window coordinates, measured on the test desktop's fonts).
const QPoint soundMenu(740, 111);
const QPoint autoSegment(643, 224); // beside its title
const QPoint darkSegment(771, 224);
// Sidebar rows are 28 high, 6 apart, from 12 below the top.
QPoint sidebarRow(int index)
{
    return QPoint(60, 12 + 34 * index + 14);
}
// The page's own background, in the margin beside the cards.
const QPoint pageBackground(176 + 14, 200);

} // namespace

// Choosing a completion sound in the System section plays it through the speakers at once and
// stores it; choosing the Dark appearance turns the open window dark at once and stores it.
TEST_F(SettingsWindowE2ETest, AChosenSoundIsHeardAndDarkTurnsTheOpenWindowDarkAtOnce)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test desktop's PulseAudio";
    SpeakerRecording speakers;
    ASSERT_TRUE(speakers.waitUntilRecording()) << "parec records nothing";
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    // The System row is the one that brings the appearance picker, "Auto" selected, to its place.
    const auto pickerShown = [&] {
        const QColor segment = pixelOf(window, autoSegment);
        const QColor accent = ThemeColors::selection();
        return std::abs(segment.red() - accent.red()) + std::abs(segment.green() - accent.green())
            + std::abs(segment.blue() - accent.blue())
            < 3 * 16;
    };
    bool found = false;
    for (int row = 0; row < 7 && !found; ++row) {
        ASSERT_TRUE(clickInWindow(window, sidebarRow(row)));
        found = waitUntil(pickerShown, 500);
    }
    ASSERT_TRUE(found) << "no sidebar row shows the System section";
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, testBuildPath(QStringLiteral("settings-system.png")) });

    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const auto stored = [&](const char *key) {
        return QJsonDocument::fromJson(readFile(settings)).object().value(QLatin1String(key)).toString();
    };

    // The sound: the menu opens, the next entry after "Click Zero" is "Air Pop".
    const qsizetype from = speakers.mark();
    ASSERT_TRUE(clickInWindow(window, soundMenu));
    QTest::qWait(300);
    xdotool({ QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return speakers.audibleSpan(from).has_value(); }, 5000))
        << "nothing audible reached the speakers";
    EXPECT_TRUE(waitUntil([&] { return stored("completionSoundID") == QStringLiteral("airPop"); }, 5000))
        << readFile(settings).toStdString();

    // The appearance: the page's background goes from light to dark without reopening.
    const QColor before = pixelOf(window, pageBackground);
    EXPECT_GT(before.lightness(), 200) << before.name().toStdString();
    ASSERT_TRUE(clickInWindow(window, darkSegment));
    QColor after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = pixelOf(window, pageBackground);
            return after.lightness() < 80;
        },
        2000))
        << after.name().toStdString();
    EXPECT_TRUE(waitUntil([&] { return stored("appearancePreference") == QStringLiteral("dark"); }, 5000))
        << readFile(settings).toStdString();
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, testBuildPath(QStringLiteral("settings-system-dark.png")) });
}

// A screen reader reaches the System section through its sidebar row's press action, without the
// pointer: the page brings the appearance picker to its place as a click on the row does.
TEST_F(SettingsWindowE2ETest, TheSystemRowPressedThroughTheAccessibilityBusShowsTheSystemSection)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    const auto pickerShown = [&] {
        const QColor segment = pixelOf(window, autoSegment);
        const QColor accent = ThemeColors::selection();
        return std::abs(segment.red() - accent.red()) + std::abs(segment.green() - accent.green())
            + std::abs(segment.blue() - accent.blue())
            < 3 * 16;
    };
    EXPECT_FALSE(waitUntil(pickerShown, 500)) << "the page opened at the System section";
    const qint64 pid = app->process().processId();
    ASSERT_TRUE(waitUntil(
        [&] { return accessiblePress(pid, QStringLiteral("Quillmot Settings"), QStringLiteral("System")); }, 5000))
        << "no sidebar row \"System\" that can be pressed";
    EXPECT_TRUE(waitUntil(pickerShown, 3000)) << "the press did not bring the System section";
}

// With ducking off, a screen reader meets the dimmed "Ducked Output Volume" as a disabled spin
// button with nothing to step, and every label as text to read: asking the first node of a name
// for the keyboard lands on the label beside its control, and the label refuses it.
TEST_F(SettingsWindowE2ETest, TheDimmedSpinButtonOffersNothingAndNoLabelTakesTheKeyboard)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::sealed);
    writeFile(app->configFolder() + QStringLiteral("/settings.json"),
        R"({"askHelperMigrationCompleted": true, "voice": {"ducksOutputWhileRecording": false}})");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Ready to Help")));
    ASSERT_FALSE(openFromTray().isEmpty());
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString ducked = QStringLiteral("Ducked Output Volume");
    QList<AccessibleElement> elements;
    const auto spin = [&]() -> std::optional<AccessibleElement> {
        for (const AccessibleElement &element : elements) {
            if (element.name == ducked && element.role.contains(QLatin1String("spin")))
                return element;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            elements = accessibleElements(pid, title);
            return spin().has_value();
        },
        5000));
    EXPECT_FALSE(spin()->enabled);
    EXPECT_EQ(spin()->actions, QStringList()) << "a step through the bus would report a success";

    int labels = 0;
    for (const AccessibleElement &element : elements) {
        if (element.role != QLatin1String("label") && element.role != QLatin1String("static"))
            continue;
        ++labels;
        EXPECT_FALSE(element.focusable) << element.name.toStdString();
        EXPECT_FALSE(element.actions.contains(QStringLiteral("SetFocus"))) << element.name.toStdString();
    }
    EXPECT_GT(labels, 20);
    // The section's title comes before its switch of the same name.
    const QString duck = QStringLiteral("Duck Output While Recording");
    EXPECT_FALSE(accessibleFocus(pid, title, duck)) << "the label took the keyboard";
    EXPECT_NE(accessibleFocusedName(pid, title), std::optional<QString>(duck));
}

// A stepper is one spin button, one Tab stop named by its setting. Held down from 0.5 s, Down takes
// the hold delay to 0 and no further, and Return and Space on it change nothing; Up held past the
// ducked volume's end leaves the ducking switch and every other setting as they were. The keyboard
// stays on the spin button throughout, never reaching the next control.
TEST_F(SettingsWindowE2ETest, AStepperHeldPastItsEndChangesNothingElseAndKeepsTheKeyboard)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::sealed);
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    writeFile(settings, R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0.5,
        "ducksOutputWhileRecording": true, "duckedOutputVolume": 0.56}})");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const auto focused = [&] { return accessibleFocusedName(pid, title).value_or(QStringLiteral("(nothing)")); };
    const auto voice = [&](const char *key) { return storedVoice().value(QLatin1String(key)).toDouble(-1); };
    const auto saves = [&] { return app->log().count(QStringLiteral("settings: save end")); };
    // What a few keys did, once the window had the time to save and hand the keyboard on.
    const auto settled = [&] { QTest::qWait(700); };

    const QString delay = QStringLiteral("Hold Delay");
    ASSERT_EQ(tabUntilFocused(pid, title, delay).value_or(QString()).toStdString(), delay.toStdString());
    const QByteArray untouched = readFile(settings);
    qsizetype saved = saves();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("space"),
        QStringLiteral("Return"), QStringLiteral("space") }));
    settled();
    EXPECT_EQ(saves(), saved) << "Return or Space on the spin button saved something";
    EXPECT_EQ(readFile(settings), untouched);
    EXPECT_EQ(focused().toStdString(), delay.toStdString());

    ASSERT_TRUE(keys(repeated(QStringLiteral("Down"), 8)));
    EXPECT_TRUE(waitUntil([&] { return voice("holdActivationDelaySeconds") == 0; }, 5000))
        << readFile(settings).toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("space") }));
    settled();
    EXPECT_EQ(voice("holdActivationDelaySeconds"), 0) << readFile(settings).toStdString();
    EXPECT_EQ(focused().toStdString(), delay.toStdString());

    // Everything but the ducked volume, as stored before the steps.
    const auto allButTheVolume = [&] {
        QJsonObject document = QJsonDocument::fromJson(readFile(settings)).object();
        QJsonObject voiceObject = document.value(QStringLiteral("voice")).toObject();
        voiceObject.remove(QStringLiteral("duckedOutputVolume"));
        document.insert(QStringLiteral("voice"), voiceObject);
        return document;
    };
    const QString ducked = QStringLiteral("Ducked Output Volume");
    ASSERT_EQ(tabUntilFocused(pid, title, ducked).value_or(QString()).toStdString(), ducked.toStdString());
    const QJsonObject before = allButTheVolume();
    ASSERT_TRUE(
        before.value(QStringLiteral("voice")).toObject().value(QStringLiteral("ducksOutputWhileRecording")).toBool());
    saved = saves();
    ASSERT_TRUE(keys(repeated(QStringLiteral("Up"), 6)));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("space"),
        QStringLiteral("Return"), QStringLiteral("space") }));
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(voice("duckedOutputVolume"), 0.6); }, 5000))
        << readFile(settings).toStdString();
    settled();
    EXPECT_GT(saves(), saved);
    EXPECT_EQ(allButTheVolume(), before) << readFile(settings).toStdString();
    EXPECT_EQ(focused().toStdString(), ducked.toStdString());
}

// A person walking the page with Tab reaches "Start on login", far below the part the window shows
// when it opens: the page scrolls it into the window, so Space then toggles a switch they can see.
TEST_F(SettingsWindowE2ETest, TabOntoAControlBelowThePageScrollsItIntoTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString target = QStringLiteral("Start on login");
    const QRect shown = windowGeometry(window);
    ASSERT_FALSE(shown.isEmpty());
    const auto where = [&] { return accessibleElementRects(pid, title, target).value(0); };
    // The bus lists only what lies on the window: once the sidebar is there, the switch is not.
    ASSERT_TRUE(
        waitUntil([&] { return !accessibleElementRects(pid, title, QStringLiteral("System")).isEmpty(); }, 5000))
        << "the window is not on the bus";
    EXPECT_TRUE(where().isEmpty()) << "it was on the window before any Tab";

    const std::optional<QString> focused = tabUntilFocused(pid, title, target);
    // The bus reports the focus only on what lies on the window: a switch focused below it is never
    // found there.
    ASSERT_EQ(focused.value_or(QString()).toStdString(), target.toStdString())
        << "Tab never brought it onto the window";
    QRect after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = where();
            return shown.contains(after);
        },
        3000))
        << "focused at " << after.x() << "," << after.y() << " " << after.width() << "x" << after.height()
        << ", the window shows " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
}

// A person with no key yet types one into Settings, verifies it against the service and then runs
// a helper in another program with it: no key is put on disk by the test.
TEST_F(SettingsWindowE2ETest, AKeyTypedInSettingsIsVerifiedStoredTrimmedAndTheNextHelperRunUsesIt)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::none, QStringLiteral("Setup required")));
    // Without a key the setup wizard opens too; this person closes it and goes to Settings.
    ASSERT_TRUE(closeSetupWizard());
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    QTest::qWait(300);

    // With no key stored the key field is open; the check button is right of it (OpenAI is the
    // first section, its key row the card's first row).
    ASSERT_TRUE(clickInWindow(window, keyFieldInWindow));
    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("  sk-typed-e2e  ") });
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(clickInWindow(window, checkButtonInWindow));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key test verified")); }, 10000))
        << "the key was not verified";

    QList<RecordedRequest> checks;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == QStringLiteral("/v1/models"))
            checks << request;
    }
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].header("Authorization"), QByteArray("Bearer sk-typed-e2e"));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), QStringLiteral("sk-typed-e2e"))
        << "stored without the spaces around it";

    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty(); }, 5000));

    TargetApplication field({ QStringLiteral("helo world"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Hello")));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    EXPECT_TRUE(field.waitForText(QStringLiteral("Hello world"), 10000)) << field.text().toStdString();
    keys->waitForFinished(5000);
    QList<RecordedRequest> runs;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == QStringLiteral("/v1/responses"))
            runs << request;
    }
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].header("Authorization"), QByteArray("Bearer sk-typed-e2e"));
}

// A stored key replaced by keyboard alone: Return on "Change API Key" hands the keyboard to the
// field that opens (named as its label says), the key typed there is verified with Return on
// Verify; a read-only key file first keeps it from being stored and the line under the key says
// why, then, writable again, the same press stores it.
TEST_F(SettingsWindowE2ETest, TheKeyIsChangedByKeyboardAloneAndAReadOnlyKeyFileSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const auto focused = [&] { return accessibleFocusedName(pid, title).value_or(QStringLiteral("(nothing)")); };
    const auto focusGoesTo = [&](const QString &name) { return waitUntil([&] { return focused() == name; }, 3000); };
    const auto press = [&](const QString &key) { return keys({ QStringLiteral("key"), key }); };
    ASSERT_TRUE(waitUntil([&] { return !accessibleTexts(pid, title).isEmpty(); }, 5000)) << "not on the bus";

    for (int tab = 0; tab < 30 && focused() != QStringLiteral("Change API Key"); ++tab) {
        const QString before = focused();
        ASSERT_TRUE(press(QStringLiteral("Tab")));
        waitUntil([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), QStringLiteral("Change API Key"));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("OpenAI API Key"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("sk-keyboard-e2e") }));
    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("Cancel Editing API Key"))) << focused().toStdString();
    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("Verify API Key"))) << focused().toStdString();

    const QString secrets = app->configFolder() + QStringLiteral("/secrets.json");
    const QByteArray stored = readFile(secrets);
    ASSERT_TRUE(
        QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key save failed")); }, 10000));
    const QString reason
        = QStringLiteral("Could not write \"%1\": it is read-only (make it writable to save changes to it)")
              .arg(secrets);
    EXPECT_TRUE(waitUntil([&] { return accessibleTexts(pid, title).contains(reason); }, 5000))
        << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(accessibleElementDescription(pid, title, QStringLiteral("Verify API Key")), reason);
    EXPECT_EQ(readFile(secrets), stored);

    ASSERT_TRUE(QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Verify dimmed itself while the key was checked: the keyboard waited in the key's field.
    ASSERT_TRUE(focusGoesTo(QStringLiteral("OpenAI API Key"))) << focused().toStdString();
    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("Verify API Key"))) << focused().toStdString();
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key test verified")); }, 10000));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), QStringLiteral("sk-keyboard-e2e"));
    // The field closed under the keyboard's feet: it is on the button that opens it again.
    EXPECT_TRUE(focusGoesTo(QStringLiteral("Change API Key"))) << focused().toStdString();
}

// A key typed and pasted into the secure field reaches no accessibility client: a listener on the
// bus from before the field opened hears no four characters in a row of it, neither in what the
// events carry nor in what their sources say then, and the window reads none of it while it is
// typed; the field tells its length in bullets. The key typed is still the one verified and stored.
TEST_F(SettingsWindowE2ETest, TheKeyTypedInTheSecureFieldNeverReachesTheAccessibilityBus)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString fieldName = QStringLiteral("OpenAI API Key");
    const auto focused = [&] { return accessibleFocusedName(pid, title).value_or(QStringLiteral("(nothing)")); };
    const auto focusGoesTo = [&](const QString &name) { return waitUntil([&] { return focused() == name; }, 3000); };
    const auto press = [&](const QString &key) { return keys({ QStringLiteral("key"), key }); };
    ASSERT_TRUE(waitUntil([&] { return !accessibleTexts(pid, title).isEmpty(); }, 5000)) << "not on the bus";

    const QStringList chunks { QStringLiteral("sk-proj-Qx7V"), QStringLiteral("w2Lm9Tb4"), QStringLiteral("Rk8Zp3"),
        QStringLiteral("Hy6Jc5") };
    const QString key = chunks.join(QString());
    QStringList runs;
    for (qsizetype at = 0; at + 4 <= key.size(); ++at)
        runs << key.mid(at, 4);
    // Each text holding a run of the key, with the first run it holds; empty when none does.
    const auto leaks = [&](const QStringList &texts) {
        QStringList found;
        for (const QString &text : texts) {
            for (const QString &run : std::as_const(runs)) {
                if (text.contains(run)) {
                    found << QStringLiteral("\"%1\" in \"%2\"").arg(run, text);
                    break;
                }
            }
        }
        found.removeDuplicates();
        return found.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_EQ(leaks(accessibleReadableTexts(pid, title)), "") << "the window says these before the typing";

    const AccessibleEventTextsWatch watch(pid);
    for (int tab = 0; tab < 30 && focused() != QStringLiteral("Change API Key"); ++tab) {
        const QString before = focused();
        ASSERT_TRUE(press(QStringLiteral("Tab")));
        waitUntil([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), QStringLiteral("Change API Key"));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(focusGoesTo(fieldName)) << focused().toStdString();

    // The window as a reader finds it after each part of the key.
    QStringList read;
    qsizetype typed = 0;
    // The third part comes from the clipboard with Ctrl+V, the last from the selection with the
    // middle button at the field's end, each held by another program as a person's copy is.
    QProcess holder;
    const auto hold = [&](const QString &selection, const QString &text) {
        holder.kill();
        holder.waitForFinished(2000);
        holder.start(QStringLiteral("xclip"), { QStringLiteral("-quiet"), QStringLiteral("-selection"), selection });
        if (!holder.waitForStarted(5000))
            return false;
        holder.write(text.toUtf8());
        holder.closeWriteChannel();
        return waitUntil([&] { return xclipRead(selection, QStringLiteral("UTF8_STRING")) == text.toUtf8(); }, 5000);
    };
    for (qsizetype part = 0; part < chunks.size(); ++part) {
        const QString &chunk = chunks.at(part);
        if (part == 2) {
            ASSERT_TRUE(hold(QStringLiteral("clipboard"), chunk));
            ASSERT_TRUE(press(QStringLiteral("ctrl+v")));
        } else if (part == 3) {
            ASSERT_TRUE(hold(QStringLiteral("primary"), chunk));
            const std::optional<QPoint> centre = accessibleEditorCentre(pid, title, fieldName);
            ASSERT_TRUE(centre.has_value());
            // Right of the centred bullets, where a press puts the caret after the last one.
            ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(centre->x() + 70),
                QString::number(centre->y()), QStringLiteral("click"), QStringLiteral("2") }));
        } else {
            ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), chunk }));
        }
        typed += chunk.size();
        EXPECT_TRUE(waitUntil(
            [&] { return accessibleEditorText(pid, title, fieldName).value_or(QString()).size() == typed; }, 3000))
            << "the field tells " << accessibleEditorText(pid, title, fieldName).value_or(QString()).size()
            << " characters after " << typed;
        read << accessibleReadableTexts(pid, title);
    }
    QTest::qWait(300); // the last events of the typing
    holder.kill();
    holder.waitForFinished(2000);
    EXPECT_EQ(accessibleEditorText(pid, title, fieldName).value_or(QString()).toStdString(),
        QString(key.size(), QChar(0x2022)).toStdString());
    EXPECT_GE(watch.heard(QStringLiteral("object:text-caret-moved")), int(key.size()))
        << "the listener heard the typing";
    EXPECT_EQ(leaks(read), "") << "read from the window while the key was typed";
    EXPECT_EQ(leaks(watch.texts()), "") << "heard on the bus while the key was typed";

    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("Cancel Editing API Key"))) << focused().toStdString();
    ASSERT_TRUE(press(QStringLiteral("Tab")));
    ASSERT_TRUE(focusGoesTo(QStringLiteral("Verify API Key"))) << focused().toStdString();
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key test verified")); }, 10000));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), key);
    const QList<RecordedRequest> asked = server.requests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().header("Authorization"), QByteArray("Bearer ") + key.toUtf8());
    EXPECT_EQ(leaks(watch.texts() + accessibleReadableTexts(pid, title)), "") << "after the check";
}

// Ctrl+, is the menu's key for Settings: it acts in the open tray menu and in the app's windows.
TEST_F(SettingsWindowE2ETest, CtrlCommaOpensSettingsFromTheTrayMenuAndFromItsOwnWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    openTrayMenu();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    const QString window = waitForSettingsWindow();
    ASSERT_FALSE(window.isEmpty()) << "Ctrl+, in the menu did not open Settings";
    EXPECT_TRUE(app->log().contains(QStringLiteral("settings: open requested target=openAI existingController=false")));
    EXPECT_TRUE(app->log().contains(QStringLiteral("settings: scroll target requested target=openAI")));

    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return app->log().contains(
                QStringLiteral("settings: open requested target=openAI existingController=true"));
        },
        5000))
        << "Ctrl+, in the Settings window did not reach the command";
}

// Ctrl+Q, shown beside "Quit Quillmot", quits where Ctrl+, works: in the open tray menu and in the
// app's windows; the process ends cleanly each time.
TEST_F(SettingsWindowE2ETest, CtrlQQuitsFromTheTrayMenuAndFromAWindow)
{
    struct Case {
        const char *where;
        bool fromSettings;
    };
    for (const Case c : { Case { "the open tray menu", false }, Case { "the Settings window", true } }) {
        SCOPED_TRACE(c.where);
        ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
        if (c.fromSettings) {
            const QString window = openFromTray();
            ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
            ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
        } else {
            openTrayMenu();
        }
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+q") }));
        ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 10000))
            << "Ctrl+Q in " << c.where << " did not quit";
        EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->process().exitCode(), 0);
        app.reset();
    }
}

// Setup finished, the key gone: a hold's status says "No API key yet", and its "Add API Key" opens
// Settings with the keyboard in the key's field. A key typed at once goes there and is verified.
TEST_F(SettingsWindowE2ETest, AddAPIKeyOnTheStatusOpensSettingsWithTheKeyboardInTheKeyField)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone";
    SpeakingMicrophone microphone(home.path());
    ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::none);
    writeFile(app->configFolder() + QStringLiteral("/settings.json"),
        R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
    writeFile(app->configFolder() + QStringLiteral("/helpers/dictate.md"),
        "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
        "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    ASSERT_TRUE(closeSetupWizard());

    constexpr unsigned int rightControl = 105;
    microphone.start(2.0);
    pump(300);
    fakeKeycode(rightControl, true);
    pump(2000);
    fakeKeycode(rightControl, false);
    const qint64 pid = app->process().processId();
    std::optional<QPoint> button;
    ASSERT_TRUE(waitUntil(
        [&] {
            button = accessibleElementCentre(pid, QStringLiteral("Quillmot status"), QStringLiteral("Add API Key"));
            return button.has_value();
        },
        15000))
        << accessibleTexts(pid, QStringLiteral("Quillmot status")).join(u" | ").toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(button->x()), QString::number(button->y()),
        QStringLiteral("click"), QStringLiteral("1") }));

    // The window in front is all a person waits for before typing.
    const QString window = waitForSettingsWindow();
    ASSERT_FALSE(window.isEmpty()) << "Add API Key did not open Settings";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000)) << "Settings did not take the keyboard";
    const QString title = QStringLiteral("Quillmot Settings");
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("sk-typed-at-once") }));
    const QString focused = accessibleFocusedName(pid, title).value_or(QStringLiteral("(nothing)"));
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(accessiblePress(pid, title, QStringLiteral("Verify API Key")));
    EXPECT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key test verified")); }, 10000))
        << "the keyboard was on \"" << focused.toStdString() << "\"";
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), QStringLiteral("sk-typed-at-once"));
}

// A window shortcut recorded with the keyboard: a helper's registered shortcut pressed while the
// field records runs nothing and names its owner, Escape ends the recording without closing the
// window, and Ctrl+Alt+A recorded for the helpers panel is saved and then opens the panel.
TEST_F(SettingsWindowE2ETest, ARecordedWindowShortcutIsSavedAndOpensItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    openTrayMenu();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    const QString window = waitForSettingsWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(clickInWindow(window, hotkeysSidebarRowCentre));
    QTest::qWait(400);

    // Fix's Super+Shift+G, pressed while the field records.
    ASSERT_TRUE(clickInWindow(window, helpersPanelFieldCentre));
    QTest::qWait(200);
    ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g"))));
    EXPECT_TRUE(waitUntil(
        [&] {
            return app->log().contains(
                QStringLiteral("hotkey recorder blocked by existing registration; shown duplicate shortcut banner "
                               "owner=Fix"));
        },
        5000));
    EXPECT_FALSE(app->log().contains(QStringLiteral("hotkey pressed: registrationID=")));
    EXPECT_FALSE(app->log().contains(QStringLiteral("window hotkey save begin")));

    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    QTest::qWait(500);
    EXPECT_FALSE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty())
        << "Escape that ended the recording closed the window";
    EXPECT_FALSE(app->log().contains(QStringLiteral("window hotkey save begin")));

    // Ctrl+Alt+A as a person types it: modifiers first, the letter let go first.
    ASSERT_TRUE(clickInWindow(window, helpersPanelFieldCentre));
    QTest::qWait(200);
    ASSERT_TRUE(keys({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"),
        QStringLiteral("0.02"), QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("sleep"),
        QStringLiteral("0.02"), QStringLiteral("keydown"), QStringLiteral("a"), QStringLiteral("sleep"),
        QStringLiteral("0.06"), QStringLiteral("keyup"), QStringLiteral("a"), QStringLiteral("keyup"),
        QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("ctrl") }));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: window hotkey save end")); }, 5000))
        << "nothing was saved";
    const QJsonObject saved = savedWindowHotkey(QStringLiteral("helpersPanel"));
    EXPECT_EQ(saved.value(QStringLiteral("key")).toString(), QStringLiteral("a"));
    EXPECT_EQ(saved.value(QStringLiteral("modifiers")).toArray(),
        (QJsonArray { QStringLiteral("option"), QStringLiteral("control") }));
    EXPECT_TRUE(saved.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(app->log().count(QStringLiteral("settings: window hotkey save begin")), 1);

    ASSERT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("window:helpersPanel=Alt+Ctrl+A")); }, 5000))
        << "the new shortcut was not registered";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+alt+a") }));
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("helpers panel show request: visibleBefore=false")); }, 5000))
        << "the recorded shortcut did not open the helpers panel";
}

// A shortcut cleared from the keyboard: Tab onto its clear button and Return removes the shortcut,
// and the keyboard stays on that row's field (where the next shortcut is recorded), not on the
// next row's.
TEST_F(SettingsWindowE2ETest, ReturnOnClearShortcutLeavesTheKeyboardOnItsField)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    writeFile(app->configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true,
        "windowHotkeys": {"helpersPanel": {"key": "j", "modifiers": ["command", "shift"], "enabled": true}}})");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString field = QStringLiteral("Helpers Panel");
    const QString clear = QStringLiteral("Clear shortcut");

    const std::optional<QString> focused = tabUntilFocused(pid, title, clear);
    ASSERT_EQ(focused.value_or(QString()).toStdString(), clear.toStdString()) << "Tab never reached it";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: window hotkey save end")); }, 5000))
        << "the shortcut was not cleared";
    EXPECT_TRUE(savedWindowHotkey(QStringLiteral("helpersPanel")).value(QStringLiteral("key")).toString().isEmpty());
    // The keyboard is handed on a moment after the button hides.
    waitUntil([&] { return accessibleFocusedName(pid, title) == field; }, 3000);
    EXPECT_EQ(
        accessibleFocusedName(pid, title).value_or(QStringLiteral("<nothing>")).toStdString(), field.toStdString());
}

// Another program (an editor, a sync tool) adds a dictionary word to settings.json a second after
// a Settings save, while the app still takes the file's events for its own: the app reads the word
// once that quiet time ends (the open Settings counts it), and the next Settings change, five
// seconds later, is written onto the file with the word in it.
TEST_F(SettingsWindowE2ETest, AWordAddedElsewhereASecondAfterASaveIsReadAndKeptByTheNextSave)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::sealed);
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    writeFile(settings, R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0.5},
        "dictionary": {"entries": [{"preferred": "Quillmot", "recognized": "quill mot"}]}})");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString delay = QStringLiteral("Hold Delay");
    const auto storedDelay
        = [&] { return storedVoice().value(QStringLiteral("holdActivationDelaySeconds")).toDouble(); };
    const auto storedWords = [&] {
        QStringList words;
        const QJsonArray entries = QJsonDocument::fromJson(readFile(settings))
                                       .object()
                                       .value(QStringLiteral("dictionary"))
                                       .toObject()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        for (const QJsonValue &entry : entries)
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
        return words;
    };
    const auto settingsShow = [&](const QString &text) {
        return waitUntil([&] { return accessibleTexts(pid, title).contains(text); }, 8000);
    };
    ASSERT_TRUE(settingsShow(QStringLiteral("1 word \u00B7 up to 30")))
        << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();

    ASSERT_EQ(tabUntilFocused(pid, title, delay).value_or(QString()).toStdString(), delay.toStdString());
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(storedDelay(), 0.6); }, 5000)) << readFile(settings).toStdString();

    QTest::qWait(1000);
    QJsonObject theirs = QJsonDocument::fromJson(readFile(settings)).object();
    QJsonObject dictionary = theirs.value(QStringLiteral("dictionary")).toObject();
    QJsonArray entries = dictionary.value(QStringLiteral("entries")).toArray();
    entries.append(QJsonObject { { QStringLiteral("preferred"), QStringLiteral("Zanzibar") } });
    dictionary.insert(QStringLiteral("entries"), entries);
    theirs.insert(QStringLiteral("dictionary"), dictionary);
    QSaveFile edit(settings); // written beside and renamed over it, as editors save
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
    edit.write(QJsonDocument(theirs).toJson());
    ASSERT_TRUE(edit.commit());
    QElapsedTimer sinceEdit;
    sinceEdit.start();

    EXPECT_TRUE(settingsShow(QStringLiteral("2 words \u00B7 up to 30")))
        << "the word never reached the app: " << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    std::printf("[measure] a word added 1 s after a save, read by the app after %lld ms\n",
        static_cast<long long>(sinceEdit.elapsed()));

    QTest::qWait(int(std::max<qint64>(0, 5000 - sinceEdit.elapsed())));
    if (accessibleFocusedName(pid, title) != delay)
        ASSERT_EQ(tabUntilFocused(pid, title, delay).value_or(QString()).toStdString(), delay.toStdString());
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(storedDelay(), 0.7); }, 5000)) << readFile(settings).toStdString();
    EXPECT_EQ(storedWords(), QStringList({ QStringLiteral("Quillmot"), QStringLiteral("Zanzibar") }))
        << readFile(settings).toStdString();
    EXPECT_TRUE(settingsShow(QStringLiteral("2 words \u00B7 up to 30")));
}

// Another program touches settings.json in the moment before a Settings save: it leaves the file
// half written (in place), or moves the helpers folder in it (written beside and renamed over it).
// The save is refused and the window says the change waits; once the app has read the file, the
// change is saved onto it: the hold delay is in the file with the other program's version, or,
// for the file that stays half written, with the settings last read, the person told where the
// file went. One app session, both cases.
TEST_F(SettingsWindowE2ETest, AChangeRefusedForAnOutsideWriteIsSavedOntoTheFileOnceItIsRead)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::sealed);
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    writeFile(settings,
        R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 7,
            "voice": {"holdActivationDelaySeconds": 0.5}})");
    const QString movedHelper = app->configFolder() + QStringLiteral("/moved/moved.md");
    const QByteArray movedHelperText = "---\nname: Moved\n---\nMoved here.\n";
    writeFile(movedHelper, movedHelperText);
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Ready to Help")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Quillmot Settings");
    const QString delay = QStringLiteral("Hold Delay");
    const auto storedDelay
        = [&] { return storedVoice().value(QStringLiteral("holdActivationDelaySeconds")).toDouble(); };
    const auto shown = [&](const QString &part) {
        for (const QString &text : accessibleTexts(pid, title)) {
            if (text.contains(part))
                return true;
        }
        return false;
    };

    const QByteArray halfWritten = R"({"askHelperMigrationCompleted": true, "voice": {"holdActiv)";
    QJsonObject moved = QJsonDocument::fromJson(readFile(settings)).object();
    moved.insert(QStringLiteral("helpersDirectoryPath"), QStringLiteral("moved"));
    moved.insert(QStringLiteral("statusAutoDismissSeconds"), 8);
    const struct {
        const char *name;
        std::function<void()> write;
        QString told; // a part of the banner's detail
    } cases[] = {
        { "half written", [&] { writeFile(settings, halfWritten); }, QStringLiteral("cannot be read") },
        { "the helpers folder moved",
            [&] {
                QSaveFile edit(settings);
                ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
                edit.write(QJsonDocument(moved).toJson());
                ASSERT_TRUE(edit.commit());
            },
            QStringLiteral("changed on disk while Quillmot was saving") },
    };
    double expected = 0.5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (accessibleFocusedName(pid, title) != delay)
            ASSERT_EQ(tabUntilFocused(pid, title, delay).value_or(QString()).toStdString(), delay.toStdString());
        expected += 0.1;
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
        c.write(); // well within the 350 ms before the save
        QElapsedTimer sinceWrite;
        sinceWrite.start();
        ASSERT_TRUE(waitUntil([&] { return shown(c.told); }, 5000))
            << "the save was not refused: " << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(shown(QStringLiteral("Settings not saved yet")));
        EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(storedDelay(), expected); }, 5000))
            << "the change was not saved after the reload: " << readFile(settings).toStdString();
        std::printf("[measure] %s: the refused change in settings.json %lld ms after the outside write\n", c.name,
            static_cast<long long>(sinceWrite.elapsed()));
        if (&c != &cases[0])
            continue;
        // The half-written file stayed so: it was set aside, and the change went onto the settings
        // last read, not onto defaults, with the person told where the file went.
        EXPECT_EQ(QJsonDocument::fromJson(readFile(settings))
                      .object()
                      .value(QStringLiteral("statusAutoDismissSeconds"))
                      .toInt(),
            7)
            << readFile(settings).toStdString();
        EXPECT_TRUE(statusPanelTells(pid, QStringLiteral("Data file set aside"),
            { QStringLiteral("so the settings last read stay in effect") }, 5000));
    }
    EXPECT_EQ(readFile(app->configFolder() + QStringLiteral("/invalid.settings.json")).toStdString(),
        halfWritten.toStdString());
    const QJsonObject stored = QJsonDocument::fromJson(readFile(settings)).object();
    EXPECT_EQ(stored.value(QStringLiteral("helpersDirectoryPath")).toString(), QStringLiteral("moved"))
        << readFile(settings).toStdString();
    EXPECT_EQ(stored.value(QStringLiteral("statusAutoDismissSeconds")).toInt(), 8);
    EXPECT_EQ(readFile(movedHelper).toStdString(), movedHelperText.toStdString());
}
