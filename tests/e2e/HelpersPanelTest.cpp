// The helpers panel of the real binary on the test desktop: where the shortcut shows it, that it
// takes the keyboard and gives it back to the window that was in front, that a helper picked by
// typing runs on that window's selection, that a click outside closes it, and that a row's Edit
// opens the edit window, whose edit reaches that helper's file and no other. Run inside the test desktop
// (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleStates.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/StatusPanelNotice.h"
#include "e2e/support/WriterPausingHalfWay.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/KeyboardHold.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sys/resource.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h> // after Qt: Xlib's macros clash with Qt's names

using namespace quillmot;
using namespace quillmot::test;

namespace {

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Whether a process's main thread sleeps in a timed sleep (a debugger's call of sleep()), rather
// than in its event loop's wait.
bool mainThreadAsleep(pid_t pid)
{
    QFile syscall(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    // clock_nanosleep on x86-64, nanosleep elsewhere
    const QByteArray number = syscall.readAll().split(' ').value(0);
    return number == "230" || number == "35";
}

// Whether any client holds the keyboard now: a grab of the test's own is granted (and let go at
// once) only when none does.
bool keyboardFree()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int status
        = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return status == GrabSuccess;
}

// Whether a process runs rather than stands stopped (by a signal, or for a debugger).
bool running(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(status.readAll());
    const QString state = QRegularExpression(QStringLiteral("State:\\s*(\\S)")).match(text).captured(1);
    return !state.isEmpty() && state != QLatin1String("t") && state != QLatin1String("T");
}

class HelpersPanelE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        server.setDefaultReply(QStringLiteral("/feed.xml"),
            FakeReply::raw(
                200, "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel></channel></rss>\n", "application/rss+xml"));
        // A user who finished the onboarding, with two helpers and no built-in Ask row.
        OpenAIAPIKeyStore(configFolder()).saveAPIKey(QStringLiteral("sk-e2e-key"));
        UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf"));
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        defaults.sync();
        writeFile(configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        writeFile(helperFile(QStringLiteral("fix.md")),
            "---\nname: Fix\nsource: selectedText\norder: 0\n---\nFix the grammar.\n");
        writeFile(helperFile(QStringLiteral("summarize.md")),
            "---\nname: Summarize\nsource: selectedText\noutputMode: autoPaste\norder: 1\n---\nSummarize the text.\n");
    }

    void TearDown() override
    {
        target.reset();
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString helperFile(const QString &name) const { return configFolder() + QStringLiteral("/helpers/") + name; }
    QString log() const { return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log"))); }

    ::testing::AssertionResult waitForLog(const QString &text, int timeoutMs = 15000)
    {
        if (waitUntil([&] { return log().contains(text); }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not logged: " << text.toStdString() << "\n--- log:\n"
                                             << log().toStdString();
    }

    // Started, and ready once its shortcuts are `registrations` (as the log lists them).
    void launch(const QString &registrations = QStringLiteral("window:helpersPanel=Super+Shift+H"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.url().toString());
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.url().toString() + QStringLiteral("/feed.xml"));
        app.setProcessEnvironment(environment);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));
        ASSERT_TRUE(waitForLog(QStringLiteral("registrations=") + registrations + QLatin1Char('\n')));
    }

    // A GTK 3 entry in front holding the keyboard, with `text` in it, `selected` of it selected
    // (all of it when not given).
    void openFieldInFront(const QString &text, const QString &selected = {})
    {
        ASSERT_NO_FATAL_FAILURE(openField(target, text, selected));
    }
    void openField(std::unique_ptr<TargetApplication> &field, const QString &text, const QString &selected = {})
    {
        TargetApplication::Options options;
        options.kind = TargetApplication::Kind::gtkEntry;
        options.text = text;
        options.selectStart = selected.isEmpty() ? 0 : int(text.indexOf(selected));
        options.selectLength = int(selected.isEmpty() ? text.size() : selected.size());
        field = std::make_unique<TargetApplication>(options);
        ASSERT_TRUE(field->waitUntilReady()) << field->output().toStdString();
        ASSERT_EQ(activeWindow(), field->window());
    }

    // xdotool in a process of its own; our event loop (and the fake server) keep running.
    void xdotool(const QStringList &arguments)
    {
        const auto tool = startXdotool(arguments);
        ASSERT_TRUE(waitUntil([&] { return tool->state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(tool->exitCode(), 0);
    }

    quint32 activeWindow() { return output(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }).toUInt(); }

    // The panel's window once mapped; 0 when it did not appear.
    quint32 panelWindow(int timeoutMs = 10000)
    {
        QString id;
        waitUntil(
            [&] {
                id = output(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Quillmot helpers$") });
                return !id.isEmpty();
            },
            timeoutMs);
        return id.section(QLatin1Char('\n'), 0, 0).toUInt();
    }

    // The visible window titled `title` once it holds the keyboard; 0 when it did not in time.
    quint32 windowWithTheKeyboard(const QString &title, int timeoutMs = 10000)
    {
        quint32 window = 0;
        const bool holds = waitUntil(
            [&] {
                window = output(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + title + QLatin1Char('$') })
                             .section(QLatin1Char('\n'), 0, 0)
                             .toUInt();
                return window != 0 && activeWindow() == window;
            },
            timeoutMs);
        return holds ? window : 0;
    }

    bool panelVisible()
    {
        return !output(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Quillmot helpers$") })
                    .isEmpty();
    }

    QRect geometry(quint32 window)
    {
        const QString text
            = output(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QString::number(window) });
        const auto match = QRegularExpression(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
            QRegularExpression::DotMatchesEverythingOption)
                               .match(text);
        if (!match.hasMatch())
            return {};
        return QRect(
            match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    }

    // Shows the panel with its shortcut and waits until it holds the keyboard.
    quint32 showPanel()
    {
        const int shown = int(log().count(QStringLiteral("] helpers panel controller show complete: ")));
        xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
        const quint32 window = panelWindow();
        EXPECT_NE(window, 0u) << log().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return log().count(QStringLiteral("] helpers panel controller show complete: ")) > shown; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000)) << "the panel did not get the keyboard";
        return window;
    }

    // gdb stops the main thread for `seconds` where the panel starts to show, the other threads
    // running on; returns once the process runs on towards that point. Wait for mainThreadAsleep
    // to know the stall has begun.
    void stallThePanelsShow(QProcess &debugger, int seconds)
    {
        const pid_t pid = static_cast<pid_t>(app.processId());
        const QString letGo = home.path() + QStringLiteral("/gdb-continues");
        QFile::remove(letGo);
        debugger.start(QStringLiteral("gdb"),
            { QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                QStringLiteral("-iex"), QStringLiteral("set auto-load off"), QStringLiteral("-ex"),
                QStringLiteral("break quillmot::HelpersPanelController::show"), QStringLiteral("-ex"),
                QStringLiteral("shell touch ") + letGo, QStringLiteral("-ex"), QStringLiteral("continue"),
                QStringLiteral("-ex"), QStringLiteral("call (unsigned int)sleep(%1)").arg(seconds),
                QStringLiteral("-ex"), QStringLiteral("detach") });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(letGo) && running(pid); }, 30000))
            << "gdb did not let the process go on\n"
            << debugger.readAll().toStdString();
    }

    // Opens the tray menu with a right click on the docked icon, as a person does, and picks a row
    // with `keys` (arrow keys, then Return).
    void chooseTrayRow(const QStringList &keys)
    {
        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntil(
            [&] {
                icon = dockedIconGeometry();
                return icon && icon->x() >= 0 && icon->y() >= 0;
            },
            15000))
            << "the tray icon never docked";
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype menus = log().count(rebuilt);
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("mousemove"), QString::number(icon->center().x()),
            QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("3") }));
        ASSERT_TRUE(waitUntil([&] { return log().count(rebuilt) > menus; }, 5000)) << "the tray menu did not open";
        pump(300);
        ASSERT_NO_FATAL_FAILURE(
            xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") } + keys));
    }

    FakeOpenAIServer server;
    QProcess app;
    std::unique_ptr<TargetApplication> target;
};

} // namespace

TEST_F(HelpersPanelE2ETest, TheShortcutShowsItCentredBelowTheTopAndEscapeHandsTheKeyboardBack)
{
    launch();
    openFieldInFront(QStringLiteral("hello"));
    const quint32 panel = showPanel();
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: panel mapped name=helpers durationMs=")));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = geometry(panel);
    EXPECT_EQ(frame.width(), 670);
    EXPECT_EQ(frame.x(), area.x() + area.width() / 2 - 335);
    EXPECT_EQ(frame.y(), area.y() + qRound(0.15 * area.height()));
    EXPECT_GE(frame.height(), 180);
    // On every desktop, outside the taskbar.
    const QString hints = output(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(panel), QStringLiteral("_NET_WM_STATE"),
            QStringLiteral("_NET_WM_DESKTOP") });
    for (const char *hint : { "_NET_WM_STATE_SKIP_TASKBAR", "= 4294967295" })
        EXPECT_TRUE(hints.contains(QLatin1String(hint))) << hints.toStdString();

    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
    EXPECT_TRUE(waitForLog(QStringLiteral("] helpers panel focus return: window=")));
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == target->window(); }, 5000));
    // The keyboard is in the field again: what is typed lands there.
    xdotool({ QStringLiteral("type"), QStringLiteral("!") });
    EXPECT_TRUE(target->waitForText(QStringLiteral("!"))) << target->output().toStdString();
}

TEST_F(HelpersPanelE2ETest, TypingSumPicksSummarizeAndReturnRunsItOnTheSelectionInTheFieldInFront)
{
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A fox jumps.")));
    launch();
    openFieldInFront(QStringLiteral("The quick brown fox jumps over the lazy dog."));
    ASSERT_NE(showPanel(), 0u);

    xdotool({ QStringLiteral("type"), QStringLiteral("sum") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("] helpers panel run selected entry: entry=helper(")));
    ASSERT_TRUE(waitForLog(QStringLiteral("] helper run requested: helper=Summarize, ")));
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
    // The answer replaces the selection in the field that was in front.
    EXPECT_TRUE(target->waitForText(QStringLiteral("A fox jumps."), 20000))
        << "field: " << target->text().toStdString() << "\n--- log:\n"
        << log().toStdString();
    ASSERT_GE(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().constLast().body.contains("The quick brown fox jumps over the lazy dog."));
}

// A screen reader hears the search field: it has the keyboard on the bus when the panel opens, and
// what is typed into it is read back from there.
TEST_F(HelpersPanelE2ETest, TheSearchFieldHasTheFocusOnTheBusAndItsTextIsReadFromThere)
{
    launch();
    const qint64 pid = app.processId();
    // Listening from before the panel opens: the app learns of a new listener through the bus's
    // registry, some time after the registration returns, and tells it nothing until then.
    AccessibleSelectionWatch watch { pid };
    openFieldInFront(QStringLiteral("hello"));
    ASSERT_NE(showPanel(), 0u);
    const QString panel = QStringLiteral("Quillmot helpers");
    std::optional<QString> focused;
    EXPECT_TRUE(waitUntil(
        [&] {
            focused = accessibleFocusedName(pid, panel);
            return focused == QStringLiteral("Search helpers");
        },
        10000))
        << focused.value_or(QStringLiteral("(no focused element)")).toStdString();

    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("sum") });
    std::optional<QString> read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = accessibleEditorText(pid, panel, QStringLiteral("Search helpers"));
            return read == QStringLiteral("sum");
        },
        10000))
        << read.value_or(QStringLiteral("(no such element)")).toStdString();
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
}

// The arrows move the highlight while the keyboard stays in the search field: the highlighted row
// is the one selected element on the bus, and a screen reader hears the selection move, so it can
// tell which helper Return or Tab would run.
TEST_F(HelpersPanelE2ETest, DownMovesTheSelectionTheBusReportsAndTheFocusStaysInTheSearch)
{
    launch();
    const qint64 pid = app.processId();
    // Listening from before the panel opens: the app learns of a new listener through the bus's
    // registry, some time after the registration returns, and tells it nothing until then.
    AccessibleSelectionWatch watch { pid };
    openFieldInFront(QStringLiteral("hello"));
    ASSERT_NE(showPanel(), 0u);
    const QString panel = QStringLiteral("Quillmot helpers");
    QStringList selected;
    ASSERT_TRUE(waitUntil(
        [&] {
            selected = accessibleSelectedNames(pid, panel);
            return selected.size() == 1;
        },
        10000))
        << selected.join(QStringLiteral(" | ")).toStdString();
    const QString first = selected.constFirst();

    xdotool({ QStringLiteral("key"), QStringLiteral("Down") });
    EXPECT_TRUE(waitUntil(
        [&] {
            selected = accessibleSelectedNames(pid, panel);
            return selected.size() == 1 && selected.constFirst() != first;
        },
        5000))
        << selected.join(QStringLiteral(" | ")).toStdString();
    const QString second = selected.value(0);
    EXPECT_TRUE(waitUntil([&] { return watch.heard().contains(qMakePair(second, true)); }, 5000))
        << "the bus did not hear " << second.toStdString() << " become selected";
    EXPECT_TRUE(waitUntil([&] { return watch.heard().contains(qMakePair(first, false)); }, 5000))
        << "the bus did not hear " << first.toStdString() << " lose the selection";
    EXPECT_EQ(accessibleFocusedName(pid, panel), QStringLiteral("Search helpers"));

    xdotool({ QStringLiteral("key"), QStringLiteral("Up") });
    EXPECT_TRUE(waitUntil([&] { return accessibleSelectedNames(pid, panel) == QStringList { first }; }, 5000));
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
}

TEST_F(HelpersPanelE2ETest, ItsShortcutsLetterHeldDownNeverFillsTheSearchField)
{
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A fox jumps.")));
    launch();
    openFieldInFront(QStringLiteral("The quick brown fox jumps over the lazy dog."));
    // The modifiers go up first; the letter stays down long enough to repeat many times.
    const int shown = int(log().count(QStringLiteral("] helpers panel controller show complete: ")));
    xdotool({ "keydown", "super", "keydown", "shift", "keydown", "h", "sleep", "0.1", "keyup", "shift", "keyup",
        "super", "sleep", "1.5", "keyup", "h" });
    const quint32 panel = panelWindow();
    ASSERT_NE(panel, 0u) << log().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return log().count(QStringLiteral("] helpers panel controller show complete: ")) > shown; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == panel; }, 5000));

    // A search that an "h" before it would spoil finds the helper.
    xdotool({ QStringLiteral("type"), QStringLiteral("sum") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("] helper run requested: helper=Summarize, ")));
    EXPECT_TRUE(target->waitForText(QStringLiteral("A fox jumps."), 20000)) << target->text().toStdString();
}

// The panel's letter held down past the hold, Super and Shift let go first, while a helper has the
// same letter with other modifiers (Super+Alt+H: a grab of our own, as another program's would be):
// its auto-repeat reaches neither the word selected in the field in front nor the panel's search,
// whether the panel's show is stalled past the hold or not. Once the letter is up it is the
// person's again, and the helper's shortcut on it still runs.
TEST_F(HelpersPanelE2ETest, ItsLetterHeldWhileAnotherShortcutHasTheSameLetterRepeatsIntoNothing)
{
    writeFile(helperFile(QStringLiteral("shout.md")),
        "---\nname: Shout\nsource: selectedText\noutputMode: autoPaste\nhotkeyMode: press\n"
        "pressHotkey: command + option + h\norder: 2\n---\nShout it.\n");
    launch(QStringLiteral("helper:Shout=Super+Alt+H; window:helpersPanel=Super+Shift+H"));
    const pid_t pid = static_cast<pid_t>(app.processId());
    const QStringList heldLetter = { "keydown", "super", "keydown", "shift", "keydown", "h", "sleep", "0.1", "keyup",
        "shift", "keyup", "super", "sleep", "2.5", "keyup", "h" };
    for (const bool stalled : { true, false }) {
        SCOPED_TRACE(stalled ? "the panel's show stalled past the hold" : "the panel shows at once");
        target.reset();
        openFieldInFront(QStringLiteral("alpha beta omega"), QStringLiteral("beta"));
        const int shown = int(log().count(QStringLiteral("] helpers panel controller show complete: ")));
        if (stalled) {
            QProcess debugger;
            ASSERT_NO_FATAL_FAILURE(stallThePanelsShow(debugger, 4));
            const auto keys = startXdotool(heldLetter);
            ASSERT_TRUE(waitUntil([&] { return mainThreadAsleep(pid); }, 10000)) << "the panel's show was not reached";
            ASSERT_TRUE(waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 10000));
            // Up, the letter is the person's: it replaces the selected word. Typing it is going on
            // without the panel, which then never comes.
            xdotool({ QStringLiteral("type"), QStringLiteral("h") });
            EXPECT_TRUE(target->waitForText(QStringLiteral("alpha h omega"), 3000))
                << "field: " << target->text().toStdString();
            ASSERT_TRUE(waitUntil([&] { return debugger.state() == QProcess::NotRunning; }, 30000));
            pump(1500);
            EXPECT_EQ(target->text().toStdString(), "alpha h omega");
            EXPECT_FALSE(panelVisible());
            continue;
        }
        xdotool(heldLetter);
        const quint32 panel = panelWindow();
        ASSERT_NE(panel, 0u) << log().toStdString();
        ASSERT_TRUE(waitUntil(
            [&] { return log().count(QStringLiteral("] helpers panel controller show complete: ")) > shown; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == panel; }, 5000));
        pump(300);
        EXPECT_EQ(accessibleEditorText(pid, QStringLiteral("Quillmot helpers"), QStringLiteral("Search helpers"))
                      .value_or("(none)")
                      .toStdString(),
            "")
            << "the letter's repeats reached the search";
        xdotool({ QStringLiteral("type"), QStringLiteral("h") });
        EXPECT_TRUE(waitUntil(
            [&] {
                return accessibleEditorText(pid, QStringLiteral("Quillmot helpers"), QStringLiteral("Search helpers"))
                    == QStringLiteral("h");
            },
            3000))
            << "the letter typed after its release did not reach the search";
        xdotool({ QStringLiteral("key"), QStringLiteral("BackSpace"), QStringLiteral("Escape") });
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == target->window(); }, 5000));
        EXPECT_EQ(target->text().toStdString(), "alpha beta omega");
    }
    // For whoever reads the test's output: how the letter's repeats were caught.
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("] keyboard hold: the repeats of key")))
            std::cout << line.toStdString() << '\n';
    }
    // The helper's own shortcut on the letter runs as ever.
    const int runs = int(log().count(QStringLiteral("] helper run requested: helper=Shout, ")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("OMEGA")));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+alt+h") });
    EXPECT_TRUE(
        waitUntil([&] { return log().count(QStringLiteral("] helper run requested: helper=Shout, ")) > runs; }, 10000))
        << log().toStdString();
}

TEST_F(HelpersPanelE2ETest, AClickOutsideClosesIt)
{
    launch();
    openFieldInFront(QStringLiteral("hello"));
    const quint32 panel = showPanel();
    ASSERT_NE(panel, 0u);
    QTest::qWait(400); // clicks in the first quarter second are let through
    const QRect frame = geometry(panel);
    // The GTK window lies to the left, below the panel's top.
    xdotool({ QStringLiteral("mousemove"), QString::number(std::max(5, frame.x() - 40)),
        QString::number(frame.y() + frame.height() + 40), QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitForLog(QStringLiteral("outside click close\n"), 5000));
    EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
}

// Only the edited helper's file changes, and in it only the prompt; a link in the folder to a
// file of the user's elsewhere is no helper and its target stays as it was.
TEST_F(HelpersPanelE2ETest, ARowsEditorSavesAChangedPromptIntoTheHelpersFileAndNothingElse)
{
    QTemporaryDir dotfiles;
    const QString notes = dotfiles.path() + QStringLiteral("/notes.md");
    const QByteArray notesText = "---\nname: Notes\norder: 2\n---\nMy own notes.\n";
    writeFile(notes, notesText);
    ASSERT_TRUE(QFile::link(notes, helperFile(QStringLiteral("notes.md"))));
    const QByteArray summarize = readFile(helperFile(QStringLiteral("summarize.md")));
    const QDateTime summarizeWritten = QFileInfo(helperFile(QStringLiteral("summarize.md"))).lastModified();
    launch();
    openFieldInFront(QStringLiteral("hello"));
    const quint32 panel = showPanel();
    ASSERT_NE(panel, 0u);
    const QRect frame = geometry(panel);
    // The Edit button shows on the hovered row; Fix is the first row. It opens the edit window in
    // the panel's place.
    const QPoint editButton = frame.topLeft() + QPoint(12 + 646 - 10 - 24, 14 + 48 + 22 + 29);
    xdotool({ QStringLiteral("mousemove"), QString::number(editButton.x()), QString::number(editButton.y()) });
    QTest::qWait(200);
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit shown: session=")));
    const qint64 pid = app.processId();
    std::optional<QPoint> prompt;
    ASSERT_TRUE(waitUntil(
        [&] {
            prompt = accessibleTextCentre(pid, QStringLiteral("Edit Helper"), QStringLiteral("Fix the grammar."));
            return prompt.has_value();
        },
        10000))
        << accessibleTexts(pid, QStringLiteral("Edit Helper")).join(QStringLiteral(" | ")).toStdString();

    xdotool({ QStringLiteral("mousemove"), QString::number(prompt->x()), QString::number(prompt->y()),
        QStringLiteral("click"), QStringLiteral("1") });
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
    xdotool({ QStringLiteral("type"), QStringLiteral("Fix the spelling only.") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }); // closes the window, saving the edit
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit return: showing helpers panel session=")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(helperFile(QStringLiteral("fix.md"))).trimmed().endsWith("---\nFix the spelling only.");
        },
        5000))
        << readFile(helperFile(QStringLiteral("fix.md"))).toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("helper edit debounced save issue")));
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))),
        QByteArray("---\nname: Fix\nsource: selectedText\norder: 0\n---\nFix the spelling only.\n"));
    EXPECT_EQ(readFile(helperFile(QStringLiteral("summarize.md"))), summarize);
    EXPECT_EQ(QFileInfo(helperFile(QStringLiteral("summarize.md"))).lastModified(), summarizeWritten);
    EXPECT_EQ(readFile(notes), notesText);
    EXPECT_TRUE(QFileInfo(helperFile(QStringLiteral("notes.md"))).isSymLink());
}

// Thirteen helpers need more height than the screen gives below the panel's top (on the shared
// desktop's 800 rows, and on 1080 rows where ctest runs this test once more): the panel stays
// within the usable area, and the arrow keys reach the last helper, scrolled into view.
TEST_F(HelpersPanelE2ETest, ThirteenHelpersStayOnTheScreenAndTheArrowsReachTheLastOne)
{
    for (int i = 3; i <= 13; ++i) {
        writeFile(helperFile(QStringLiteral("helper-%1.md").arg(i)),
            QStringLiteral("---\nname: Helper %1\nsource: selectedText\norder: %1\n---\nDo step %1.\n")
                .arg(i)
                .toUtf8());
    }
    launch();
    openFieldInFront(QStringLiteral("hello"));
    const quint32 panel = showPanel();
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(waitForLog(QStringLiteral("] perf: panel mapped name=helpers durationMs=")));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole list would need 13 rows of 58 with 14 between them, and 124 around them.
    ASSERT_GT(area.y() + qRound(0.15 * area.height()) + 13 * 58 + 12 * 14 + 124, area.bottom())
        << "this screen is tall enough for the whole list";
    QRect frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = geometry(panel);
            return frame.height() > 180 && frame.bottom() <= area.bottom();
        },
        5000))
        << "panel " << frame.y() << "+" << frame.height() << ", usable area ends at " << area.bottom();
    EXPECT_GE(frame.top(), area.top());

    // Twelve steps down from the first row select the last one; it is drawn, selected, at the
    // bottom of the list (the selection's strong blue below the search field).
    QStringList keys { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40") };
    for (int i = 0; i < 12; ++i)
        keys << QStringLiteral("Down");
    xdotool(keys);
    QTest::qWait(400);
    frame = geometry(panel);
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .toImage();
    shot.save(testBuildPath(QStringLiteral("helpers-panel-scrolled-e2e.png")));
    const auto selectionRows = [&] {
        QList<int> rows;
        for (int y = 14 + 48 + 22; y < shot.height() - 30; ++y) {
            for (int x = 20; x < shot.width() - 20; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() - c.red() > 120 && c.blue() - c.green() > 50) {
                    rows << y;
                    break;
                }
            }
        }
        return rows;
    }();
    ASSERT_FALSE(selectionRows.isEmpty()) << "no selected row drawn; see helpers-panel-scrolled-e2e.png";
    EXPECT_GT(selectionRows.last(), shot.height() - 30 - 12 - 14 - 58 - 10)
        << "the selected row is not at the bottom of the list; see helpers-panel-scrolled-e2e.png";
    // And it is the last helper: Return runs it.
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] helper run requested: helper=Helper 13, ")));
}

// Busy loops on every core the machine shows, for as long as this lives; at `nice`, below the
// person's own programs when it is above 0.
class BusyMachine {
public:
    explicit BusyMachine(int loops, int nice = 0)
    {
        for (int i = 0; i < loops; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("nice"),
                { QStringLiteral("-n"), QString::number(nice), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("while :; do :; done") });
            m_loops.push_back(std::move(loop));
        }
    }
    ~BusyMachine()
    {
        for (auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// A practised hand presses the shortcut and, with its letter still down or as it comes up, the
// digit of the row it wants: the panel is not on screen yet (its first show takes a while), but
// the digit is the panel's all the same, however busy the machine is. It never reaches the field
// in front, whose selected words stay for the row to work on. Return, which runs the selected row
// (the first), goes the same way.
TEST_F(HelpersPanelE2ETest, ADigitPressedWithTheShortcutRunsItsRowAndNeverReachesTheFieldInFront)
{
    launch();
    const QStringList shortcutDown = { "keydown", "super", "keydown", "shift", "keydown", "h" };
    const QStringList shortcutUp = { "keyup", "h", "keyup", "shift", "keyup", "super" };
    const struct {
        const char *name;
        QStringList keys;
    } ways[] = {
        { "1 before the letter comes up",
            shortcutDown + QStringList { "keyup", "shift", "keyup", "super", "key", "1", "keyup", "h" } },
        { "1 30 ms after the keys come up", shortcutDown + shortcutUp + QStringList { "sleep", "0.03", "key", "1" } },
        { "Return 30 ms after the keys come up",
            shortcutDown + shortcutUp + QStringList { "sleep", "0.03", "key", "Return" } },
    };
    for (const int busyLoops : { 0, 8 }) {
        const BusyMachine busy(busyLoops);
        for (const auto &way : ways) {
            SCOPED_TRACE(way.name + std::string(busyLoops ? ", machine busy" : ""));
            server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("ALPHA BETA")));
            const qsizetype requests = server.requests().size();
            target.reset();
            openFieldInFront(QStringLiteral("alpha beta"));
            const int runs = int(log().count(QStringLiteral("] helper run requested: helper=Fix, ")));
            const int pasted = int(log().count(QStringLiteral("] delivery: text auto-paste succeeded; ")));
            xdotool(way.keys);
            ASSERT_TRUE(waitUntil(
                [&] { return log().count(QStringLiteral("] helper run requested: helper=Fix, ")) > runs; }, 10000))
                << "the row did not run; field: " << target->text().toStdString() << "\n--- log:\n"
                << log().toStdString();
            // The answer replaces the selection: the key never did.
            EXPECT_TRUE(target->waitForText(QStringLiteral("ALPHA BETA"), 20000))
                << "field: " << target->text().toStdString();
            ASSERT_EQ(server.requests().size(), requests + 1);
            EXPECT_TRUE(server.requests().constLast().body.contains("alpha beta"));
            EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
            // The run is over before the next shortcut: a busy app opens no panel for it.
            ASSERT_TRUE(waitUntil(
                [&] { return log().count(QStringLiteral("] delivery: text auto-paste succeeded; ")) > pasted; },
                10000));
        }
    }
}

// Whatever the application is doing, the desktop's keyboard is kept from the person no longer than
// the hold's limit: with the application's main thread blocked (a stall, a debugger's call) the
// field in front takes what is typed once the limit is past; with the process stopped (Ctrl+Z, a
// debugger) it takes it at once. When the application comes back seconds later, the press is past:
// nothing comes up to take the keyboard from the person who typed on, nothing typed is played
// into a panel, and no helper runs ("2" and "3" are digits of rows).
TEST_F(HelpersPanelE2ETest, AStalledAppKeepsTheKeyboardNoLongerThanTheHoldAndTakesNothingWhenItComesBack)
{
    enum class Stall { mainThreadBlocked, processStopped };
    launch();
    for (const Stall stall : { Stall::mainThreadBlocked, Stall::processStopped }) {
        SCOPED_TRACE(stall == Stall::mainThreadBlocked ? "main thread blocked" : "process stopped");
        target.reset();
        openFieldInFront(QStringLiteral("pear"));
        const qsizetype requests = server.requests().size();
        const int shows = int(log().count(QStringLiteral("] helpers panel controller show complete: ")));
        const pid_t pid = static_cast<pid_t>(app.processId());
        std::unique_ptr<QProcess> debugger;
        constexpr int stallMs = 8000;
        if (stall == Stall::mainThreadBlocked) {
            // The other threads go on meanwhile, as under a debugger's call.
            debugger = std::make_unique<QProcess>();
            debugger->start(QStringLiteral("gdb"),
                { QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                    QStringLiteral("-iex"), QStringLiteral("set auto-load off"), QStringLiteral("-ex"),
                    QStringLiteral("call (unsigned int)sleep(%1)").arg(stallMs / 1000) });
            ASSERT_TRUE(waitUntil([&] { return mainThreadAsleep(pid); }, 30000)) << "gdb did not block the main thread";
        } else {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        }
        QElapsedTimer stalled;
        stalled.start();
        xdotool({ "keydown", "super", "keydown", "shift", "keydown", "h", "keyup", "h", "keyup", "shift", "keyup",
            "super" });
        // The hold's limit runs from the press as the X server stamped it, which lies behind once
        // xdotool has ended, however long a busy machine took to start xdotool: counted from here,
        // the limit has passed by the server's clock too.
        QElapsedTimer sincePress;
        sincePress.start();
        xdotool({ "type", "--delay", "40", "2 ap" });
        if (stall == Stall::processStopped) {
            EXPECT_TRUE(target->waitForText(QStringLiteral("2 ap"), 1000))
                << "a stopped process kept the keyboard; field: " << target->text().toStdString();
        }
        // Past the hold's limit the keyboard is the desktop's, however long the stall lasts.
        const qint64 limitMs = keyboardHoldLimit.count();
        waitUntil([&] { return sincePress.elapsed() > limitMs + 150; }, int(limitMs) + 500);
        xdotool({ "type", "--delay", "40", "ples" });
        const QString expected = stall == Stall::processStopped ? QStringLiteral("2 apples") : QStringLiteral("ples");
        EXPECT_TRUE(target->waitForText(expected, 1500)) << "field: " << target->text().toStdString();
        EXPECT_LT(stalled.elapsed(), stallMs - 500) << "the checks above ran after the stall";

        if (stall == Stall::processStopped) {
            waitUntil([&] { return stalled.elapsed() > stallMs; }, stallMs);
            ::kill(pid, SIGCONT);
        } else {
            ASSERT_TRUE(waitUntil([&] { return debugger->state() == QProcess::NotRunning; }, 30000));
        }
        // Back, the application takes up the press late; the person types on once a late panel
        // would have come up.
        pump(2000);
        xdotool({ "type", "--delay", "40", " 3 pears" });
        EXPECT_TRUE(target->waitForText(expected + QStringLiteral(" 3 pears"), 3000))
            << "field: " << target->text().toStdString();
        EXPECT_EQ(log().count(QStringLiteral("] helpers panel controller show complete: ")), shows)
            << "the panel came up after the stall";
        EXPECT_FALSE(panelVisible());
        EXPECT_EQ(server.requests().size(), requests) << "a helper ran on what was typed during or after the stall";
        EXPECT_EQ(activeWindow(), target->window());
    }
}

// The keyboard held for the panel never stays held: whether another program holds the keyboard
// when the shortcut is pressed, or the process quits or dies while it holds it, the field in front
// takes what is typed afterwards.
TEST_F(HelpersPanelE2ETest, NoWayOfGoingLeavesTheKeyboardHeld)
{
    enum class Way { anotherProgramHoldsTheKeyboard, quit, crash };
    for (const Way way : { Way::anotherProgramHoldsTheKeyboard, Way::quit, Way::crash }) {
        SCOPED_TRACE(int(way));
        if (app.state() == QProcess::NotRunning)
            launch();
        target.reset();
        openFieldInFront(QStringLiteral("alpha"));
        const int holds = int(log().count(QStringLiteral("] keyboard hold taken: ")));
        if (way == Way::anotherProgramHoldsTheKeyboard) {
            Display *other = XOpenDisplay(nullptr);
            ASSERT_NE(other, nullptr);
            ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
                GrabSuccess);
            XSync(other, False);
            xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                QStringLiteral("super+shift+h"), QStringLiteral("1") });
            QTest::qWait(500);
            XUngrabKeyboard(other, CurrentTime);
            XCloseDisplay(other);
            // The app went on: the shortcut works once the keyboard is free.
            ASSERT_NE(showPanel(), 0u);
            xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
            EXPECT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
            EXPECT_TRUE(waitUntil([&] { return activeWindow() == target->window(); }, 5000));
        } else {
            // Gone at the moment the shortcut is pressed: before, during or after its hold.
            const auto keys = startXdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                QStringLiteral("super+shift+h"), QStringLiteral("1") });
            ASSERT_TRUE(waitUntil([&] { return log().count(QStringLiteral("] keyboard hold taken: ")) > holds; }, 5000))
                << log().toStdString();
            ::kill(static_cast<pid_t>(app.processId()), way == Way::quit ? SIGTERM : SIGKILL);
            ASSERT_TRUE(app.waitForFinished(10000));
            waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 5000);
            // No window of ours takes the keyboard any more; the field in front keeps it.
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target->window()) });
        }
        xdotool({ QStringLiteral("key"), QStringLiteral("End") });
        xdotool({ QStringLiteral("type"), QStringLiteral("!") });
        EXPECT_TRUE(waitUntil([&] { return target->text().endsWith(QLatin1Char('!')); }, 5000))
            << "field: " << target->text().toStdString();
    }
}

// Many helpers and a busy machine: the panel's first show takes longer than the hold, which lets
// go of the keyboard at its limit. The digit typed with the shortcut was the panel's all the same:
// the press was taken up at once, so the panel runs its row once it is there, and the field in
// front never gets the digit. A fresh start each time: only the first show is slow.
TEST_F(HelpersPanelE2ETest, ADigitTypedWithTheShortcutActsInThePanelHoweverLongItsFirstShowTakes)
{
    for (int i = 0; i < 198; ++i) {
        writeFile(helperFile(QStringLiteral("many-%1.md").arg(i)),
            QStringLiteral("---\nname: Helper %1\nsource: selectedText\norder: %2\n---\nSay it again.\n")
                .arg(i)
                .arg(i + 2)
                .toUtf8());
    }
    const QStringList keys = { "keydown", "super", "keydown", "shift", "keydown", "h", "keyup", "h", "keyup", "shift",
        "keyup", "super", "sleep", "0.03", "key", "1" };
    // Its main thread's share of a core, against the busy loops: a few hundredths.
    constexpr int mainThreadNice = 19;
    int slowShows = 0;
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        QFile::remove(configFolder() + QStringLiteral("/logs/quillmot.log"));
        launch();
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("ALPHA BETA")));
        target.reset();
        openFieldInFront(QStringLiteral("alpha beta"));
        {
            // A machine busier than its cores, where the application's main thread is the one
            // that loses; its other threads (the keyboard's among them) and the person's keys
            // (xdotool) keep their share.
            const BusyMachine busy(2 * QThread::idealThreadCount(), 5);
            ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(app.processId()), mainThreadNice), 0);
            xdotool(keys);
            ASSERT_TRUE(waitForLog(QStringLiteral("] helper run requested: helper=Fix, "), 30000))
                << "field: " << target->text().toStdString();
        }
        EXPECT_TRUE(target->waitForText(QStringLiteral("ALPHA BETA"), 20000))
            << "field: " << target->text().toStdString();
        if (log().contains(QStringLiteral("] keyboard hold let go by itself after 1500 ms: keysKept=2")))
            ++slowShows;
        // The figures, for whoever reads the test's output: when the hold was taken, what the panel's
        // first show cost, and when the hold ended.
        for (const QString &line : log().split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("] keyboard hold ")) || line.contains(QLatin1String("perf: panel "))
                || line.contains(QLatin1String("helpers panel keyboard hold handed over")))
                std::cout << "start " << start << ": " << line.toStdString() << '\n';
        }
        ASSERT_TRUE(waitForLog(QStringLiteral("] delivery: text auto-paste succeeded; ")));
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(10000));
    }
    // The point of it: at least one first show outlasted the hold.
    EXPECT_GT(slowShows, 0) << "no first show took longer than the hold here";
}

// The panel's show held up past the hold's limit (a debugger stops the main thread for 4 s where
// the panel starts to show), with "1" typed with the shortcut: the hold lets the keyboard go at
// its limit and keeps the digit for the panel on its way. A person who types on in the field once
// the keyboard is theirs again has gone on without the panel: every letter stays in the field as
// typed, nothing runs, and the panel, if it comes at all, takes no keyboard; asked for afresh
// (the tray menu), it comes with the keyboard. A person who waits gets the panel with the
// keyboard, and the digit runs its row, as ever.
TEST_F(HelpersPanelE2ETest, ALatePanelTakesNothingFromAPersonWhoTypedOnAndRunsTheRowForOneWhoWaited)
{
    launch();
    const pid_t pid = static_cast<pid_t>(app.processId());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxy").repeated(2);
    for (const bool typesOn : { true, false }) {
        SCOPED_TRACE(typesOn ? "the person types on" : "the person waits");
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("ALPHA BETA")));
        target.reset();
        openFieldInFront(QStringLiteral("alpha beta"));
        const qsizetype requests = server.requests().size();
        const int runs = int(log().count(QStringLiteral("] helper run requested: ")));
        QProcess debugger;
        ASSERT_NO_FATAL_FAILURE(stallThePanelsShow(debugger, 4));
        xdotool({ "keydown", "super", "keydown", "shift", "keydown", "h", "keyup", "h", "keyup", "shift", "keyup",
            "super", "sleep", "0.03", "key", "1" });
        ASSERT_TRUE(waitUntil([&] { return mainThreadAsleep(pid); }, 10000)) << "the panel's show was not reached\n"
                                                                             << debugger.readAll().toStdString();
        QElapsedTimer stalled;
        stalled.start();
        if (typesOn) {
            // The keyboard is theirs again at the hold's limit, by the X server's time.
            ASSERT_TRUE(waitUntil([] { return keyboardFree(); }, 5000)) << "the keyboard stayed held";
            xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), letters });
            EXPECT_LT(stalled.elapsed(), 3800) << "the letters were typed after the stall";
        }
        ASSERT_TRUE(waitUntil([&] { return debugger.state() == QProcess::NotRunning; }, 30000));
        if (typesOn) {
            pump(2500);
            // For whoever reads the test's output: what became of the hold and the panel.
            for (const QString &line : log().split(QLatin1Char('\n'))) {
                if (line.contains(QLatin1String("] keyboard hold"))
                    || line.contains(QLatin1String("helpers panel closes"))
                    || line.contains(QLatin1String("helpers panel keyboard hold")))
                    std::cout << line.toStdString() << '\n';
            }
            EXPECT_EQ(target->text().toStdString(), letters.toStdString())
                << "the letters did not all stay in the field as typed\n--- log:\n"
                << log().toStdString();
            EXPECT_EQ(server.requests().size(), requests) << "a helper ran";
            EXPECT_EQ(log().count(QStringLiteral("] helper run requested: ")), runs) << "a helper ran";
            EXPECT_EQ(activeWindow(), target->window()) << "the late panel took the keyboard";
            // The panel asked for afresh, from the tray menu's first row, comes with the keyboard.
            ASSERT_NO_FATAL_FAILURE(chooseTrayRow({ QStringLiteral("Down"), QStringLiteral("Return") }));
            const quint32 panel = panelWindow();
            ASSERT_NE(panel, 0u) << "the tray menu's row opened no panel";
            EXPECT_TRUE(waitUntil([&] { return activeWindow() == panel; }, 5000))
                << "the panel asked for afresh did not get the keyboard";
            xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
            ASSERT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
            continue;
        }
        EXPECT_TRUE(target->waitForText(QStringLiteral("ALPHA BETA"), 20000))
            << "field: " << target->text().toStdString() << "\n--- log:\n"
            << log().toStdString();
        EXPECT_EQ(server.requests().size(), requests + 1);
        EXPECT_TRUE(waitForLog(QStringLiteral("] delivery: text auto-paste succeeded; ")));
    }
}

// A helper's answer due while the helpers panel has the keyboard (the person opened it meanwhile)
// is not typed into the panel's search: it is told as not pasted, and it waits on the clipboard.
// The field that was in front keeps its text.
TEST_F(HelpersPanelE2ETest, AnAnswerDueWhileThePanelHasTheKeyboardNeverReachesThePanel)
{
    writeFile(helperFile(QStringLiteral("summarize.md")),
        "---\nname: Summarize\nsource: selectedText\noutputMode: autoPaste\nhotkeyMode: press\n"
        "pressHotkey: command + shift + g\norder: 1\n---\nSummarize the text.\n");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("ANSWER")).withDelay(3000));
    launch(QStringLiteral("helper:Summarize=Super+Shift+G; window:helpersPanel=Super+Shift+H"));
    const qint64 pid = app.processId();
    openFieldInFront(QStringLiteral("word"));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+g") });
    ASSERT_TRUE(waitForLog(QStringLiteral("] OpenAI request started: ")));
    ASSERT_NE(showPanel(), 0u);
    ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("] delivery: text auto-paste ")); }, 15000));
    pump(300);
    EXPECT_EQ(
        accessibleEditorText(pid, QStringLiteral("Quillmot helpers"), QStringLiteral("Search helpers")), QString())
        << "the answer was typed into the panel";
    EXPECT_FALSE(log().contains(QStringLiteral("auto-paste succeeded"))) << "the paste was reported as done";
    EXPECT_TRUE(
        log().contains(QStringLiteral("error=A Quillmot window had the keyboard, so the result was not pasted.")))
        << log().toStdString();
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("ANSWER"));
    EXPECT_TRUE(panelVisible());
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == target->window(); }, 5000));
    EXPECT_EQ(target->text(), QStringLiteral("word"));
}

// A pasting helper's answer is due while the person is in the Activity Log, where they opened the
// helpers panel and closed it again. The panel read the selection there as it opened; that read is
// the panel's, not the run's, whose selection was read in the field: the answer is not typed into
// the Activity Log's search, it is told as not pasted and waits on the clipboard. The same run with
// the person staying in the field pastes there.
TEST_F(HelpersPanelE2ETest, AnAnswerDueInAWindowOfOursThePanelWasOpenedOverIsNotPastedThere)
{
    writeFile(configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true,
        "windowHotkeys": {"activityLog": {"key": "l", "modifiers": ["command", "shift"], "enabled": true}}})");
    writeFile(helperFile(QStringLiteral("shout.md")),
        "---\nname: Shout\nsource: selectedText\noutputMode: autoPaste\nhotkeyMode: press\n"
        "pressHotkey: command + shift + g\norder: 2\n---\nShout it.\n");
    launch(QStringLiteral(
        "helper:Shout=Super+Shift+G; window:helpersPanel=Super+Shift+H; window:activityLog=Super+Shift+L"));
    const qint64 pid = app.processId();
    const QString activityLog = QStringLiteral("Quillmot Activity Log");
    for (const bool staysInTheField : { true, false }) {
        SCOPED_TRACE(staysInTheField ? "the person stays in the field" : "the person goes to the Activity Log");
        target.reset();
        openFieldInFront(QStringLiteral("word"));
        server.enqueue(QStringLiteral("/v1/responses"),
            FakeReply::responsesText(QStringLiteral("REPLACED")).withDelay(staysInTheField ? 500 : 6000));
        const qsizetype attempts = log().count(QStringLiteral("] delivery: text auto-paste "));
        const qsizetype started = log().count(QStringLiteral("] OpenAI request started: "));
        xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+g") });
        ASSERT_TRUE(
            waitUntil([&] { return log().count(QStringLiteral("] OpenAI request started: ")) > started; }, 10000));
        if (staysInTheField) {
            EXPECT_TRUE(target->waitForText(QStringLiteral("REPLACED"), 15000))
                << "field: " << target->text().toStdString();
            ASSERT_TRUE(waitUntil(
                [&] { return log().count(QStringLiteral("] delivery: text auto-paste succeeded; helper=Shout")) == 1; },
                5000));
            continue;
        }
        xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+l") });
        const quint32 window = windowWithTheKeyboard(QStringLiteral("Quillmot Activity Log"));
        ASSERT_NE(window, 0u) << "the Activity Log did not come up with the keyboard";
        ASSERT_NE(showPanel(), 0u);
        xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
        ASSERT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000))
            << "the Activity Log did not get the keyboard back";
        ASSERT_TRUE(
            waitUntil([&] { return log().count(QStringLiteral("] delivery: text auto-paste ")) > attempts; }, 15000));
        pump(500);
        EXPECT_EQ(accessibleEditorText(pid, activityLog, QStringLiteral("Search")).value_or("(none)").toStdString(), "")
            << "the answer was typed into the Activity Log";
        EXPECT_EQ(log().count(QStringLiteral("] delivery: text auto-paste succeeded; helper=Shout")), 1)
            << "the paste was reported as done";
        EXPECT_TRUE(
            log().contains(QStringLiteral("error=A Quillmot window had the keyboard, so the result was not pasted.")))
            << log().toStdString();
        EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("REPLACED"));
        EXPECT_EQ(target->text().toStdString(), "word");
    }
}

// What the panel read as it opened is for the run started from it, and for no run after. A start
// from the panel that is refused (a helper without a prompt), or Edit Helper opened from a row,
// leaves nothing behind: a helper or an Ask helper run by its own shortcut in another field sends
// what is selected there and its answer replaces that, the first field untouched. A run from the
// panel over the first field still works on its selection and replaces it.
TEST_F(HelpersPanelE2ETest, WhatThePanelReadGoesOnlyToARunStartedFromIt)
{
    writeFile(helperFile(QStringLiteral("shout.md")),
        "---\nname: Shout\nsource: selectedText\noutputMode: autoPaste\nhotkeyMode: press\n"
        "pressHotkey: command + option + j\norder: 2\n---\nShout it.\n");
    writeFile(helperFile(QStringLiteral("blank.md")), "---\nname: Blank\nsource: selectedText\norder: 3\n---\n");
    writeFile(helperFile(QStringLiteral("asker.md")),
        "---\nname: Asker\nsource: assistant\noutputMode: autoPaste\naskLastInputMode: keyboard\nhotkeyMode: press\n"
        "pressHotkey: command + option + k\norder: 4\n---\nAnswer it.\n");
    launch(QStringLiteral("helper:Shout=Super+Alt+J; helper:Asker=Super+Alt+K; window:helpersPanel=Super+Shift+H"));
    const qint64 pid = app.processId();
    const QString first = QStringLiteral("alpha WORD omega");
    std::unique_ptr<TargetApplication> other;
    const struct {
        const char *name;
        bool refused; // Return on Blank, else Ctrl+Return (Edit) on Shout
        bool ask; // Asker's shortcut in the other field, else Shout's
    } cases[] = {
        { "a start refused from the panel, then Shout's shortcut", true, false },
        { "Edit Helper opened from a row, then Shout's shortcut", false, false },
        { "Edit Helper opened from a row, then Asker's shortcut", false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        other.reset();
        target.reset();
        ASSERT_NO_FATAL_FAILURE(openFieldInFront(first, QStringLiteral("WORD")));
        ASSERT_NE(showPanel(), 0u);
        const qsizetype edits = log().count(QStringLiteral("] helper edit shown: session="));
        xdotool({ QStringLiteral("type"), c.refused ? QStringLiteral("blank") : QStringLiteral("shout") });
        xdotool({ QStringLiteral("key"), c.refused ? QStringLiteral("Return") : QStringLiteral("ctrl+Return") });
        if (c.refused)
            ASSERT_TRUE(test::statusPanelTells(pid, QStringLiteral("Blank needs a prompt"), {}, 10000));
        else
            ASSERT_TRUE(
                waitUntil([&] { return log().count(QStringLiteral("] helper edit shown: session=")) > edits; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));

        ASSERT_NO_FATAL_FAILURE(openField(other, QStringLiteral("gamma THIRD delta"), QStringLiteral("THIRD")));
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("REPLACED")));
        const qsizetype requests = server.requests().size();
        if (c.ask) {
            xdotool({ QStringLiteral("key"), QStringLiteral("super+alt+k") });
            ASSERT_NE(windowWithTheKeyboard(QStringLiteral("Quillmot Assistant")), 0u)
                << "the Ask panel did not come up with the keyboard";
            xdotool({ QStringLiteral("type"), QStringLiteral("go") });
            xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        } else {
            xdotool({ QStringLiteral("key"), QStringLiteral("super+alt+j") });
        }
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() > requests; }, 10000)) << "nothing was sent";
        const QByteArray sent = server.requests().constLast().body;
        EXPECT_TRUE(sent.contains("THIRD")) << sent.toStdString();
        EXPECT_FALSE(sent.contains("WORD")) << "the panel's old selection was sent";
        EXPECT_TRUE(other->waitForText(QStringLiteral("gamma REPLACED delta"), 15000))
            << "other field: " << other->text().toStdString();
        EXPECT_EQ(target->text(), first);
    }

    // From the panel over the first field, the run works on its selection and replaces it there.
    other.reset();
    target.reset();
    ASSERT_NO_FATAL_FAILURE(openFieldInFront(first, QStringLiteral("WORD")));
    ASSERT_NE(showPanel(), 0u);
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("REPLACED")));
    xdotool({ QStringLiteral("type"), QStringLiteral("shout") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(target->waitForText(QStringLiteral("alpha REPLACED omega"), 15000))
        << "field: " << target->text().toStdString();
    EXPECT_TRUE(server.requests().constLast().body.contains("WORD"));
}

// Another client can change or destroy any window of ours and its properties: nothing of that may
// leave the keyboard's thread waiting. The shortcut still opens the panel, and a quit (a log-out's
// SIGTERM) ends the application at once.
TEST_F(HelpersPanelE2ETest, WhatAnotherClientDoesToOurWindowsStopsNeitherTheShortcutNorAQuit)
{
    launch();
    openFieldInFront(QStringLiteral("hello"));
    ASSERT_NE(showPanel(), 0u);
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000));

    // Every window of the desktop that carries a property named for the keyboard's hold gets it
    // rewritten in another format, as `xprop -f … 32i -set … 7` does.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Atom clock = XInternAtom(other, "_QUILLMOT_KEYBOARD_HOLD_CLOCK", True);
    int changed = 0;
    if (clock != None) {
        QList<Window> windows { DefaultRootWindow(other) };
        for (qsizetype i = 0; i < windows.size(); ++i) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(other, windows[i], &root, &parent, &children, &count)) {
                for (unsigned int c = 0; c < count; ++c)
                    windows << children[c];
                XFree(children);
            }
            int propertyCount = 0;
            Atom *properties = XListProperties(other, windows[i], &propertyCount);
            const bool carries
                = properties && std::find(properties, properties + propertyCount, clock) != properties + propertyCount;
            XFree(properties);
            if (carries) {
                const long seven = 7;
                XChangeProperty(other, windows[i], clock, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&seven), 1);
                ++changed;
            }
        }
    }
    XSync(other, False);
    XCloseDisplay(other);
    RecordProperty("windowsChanged", changed);

    ASSERT_NE(showPanel(), 0u) << "the shortcut no longer opens the panel";
    QElapsedTimer quitting;
    quitting.start();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(2000)) << "SIGTERM did not end the application within 2 s";
    EXPECT_EQ(app.exitCode(), 0);
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target->window()) });
    xdotool({ QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("exclam") });
    EXPECT_TRUE(target->waitForText(QStringLiteral("hello!"), 5000)) << "field: " << target->text().toStdString();
}

// Tab in the empty search runs nothing (neither does Shift+Tab): the search keeps the keyboard, and
// what is typed next picks the helper that Return runs.
TEST_F(HelpersPanelE2ETest, TabInTheEmptySearchRunsNothing)
{
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A summary.")));
    launch();
    const qint64 pid = app.processId();
    openFieldInFront(QStringLiteral("some words"));
    ASSERT_NE(showPanel(), 0u);
    xdotool({ QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Tab") });
    pump(500);
    EXPECT_FALSE(log().contains(QStringLiteral("] helper run requested: "))) << "Tab ran a helper";
    EXPECT_TRUE(panelVisible());
    std::optional<QString> focused;
    EXPECT_TRUE(waitUntil(
        [&] {
            focused = accessibleFocusedName(pid, QStringLiteral("Quillmot helpers"));
            return focused == QStringLiteral("Search helpers");
        },
        5000))
        << focused.value_or(QStringLiteral("(no focused element)")).toStdString();
    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("sum") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] helper run requested: helper=Summarize, ")));
    EXPECT_TRUE(target->waitForText(QStringLiteral("A summary."), 20000)) << "field: " << target->text().toStdString();
}

// Another program writes settings.json in place and pauses 0.9 s half way through, the status's time
// changed in what it writes; meanwhile the person types on the name of a helper in the panel's
// editor (one "Save as Helper" has just made in the Prompt Sandbox, its editor opened in the panel
// with the keyboard in its name) and closes the panel with its shortcut, or the app is ended
// (SIGTERM, as at a log-out) half a second into the pause with the editor open. Once the other
// program has finished, the helper's file has the name and settings.json the other program's
// write, nothing set aside.
TEST_F(HelpersPanelE2ETest, ANameTypedInThePanelsEditorWhileAnotherProgramPausesHalfWayThroughTheSettingsFileIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString sandboxTitle = QStringLiteral("Quillmot Prompt Sandbox");
    const QString panelTitle = QStringLiteral("Quillmot helpers");
    const QString settings = configFolder() + QStringLiteral("/settings.json");
    const qint64 pid = app.processId();
    const auto windowNamed = [](const QString &title) {
        return output(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + title + QLatin1Char('$') })
            .section(QLatin1Char('\n'), 0, 0)
            .toUInt();
    };
    const auto nameOnBus
        = [&] { return accessibleEditorText(pid, panelTitle, QStringLiteral("Name")).value_or(QString()); };
    const auto nameInFile = [](const QString &file) {
        return QRegularExpression(QStringLiteral("^name: (.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(readFile(file)))
            .captured(1);
    };

    // The tray menu's "Prompt Sandbox", fifth row from its bottom in a new home.
    ASSERT_NO_FATAL_FAILURE(chooseTrayRow({ QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
        QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return windowNamed(sandboxTitle) != 0; }, 10000)) << "no Prompt Sandbox";
    ASSERT_TRUE(
        waitUntil([&] { return accessibleEditorText(pid, sandboxTitle, QStringLiteral("Prompt")).has_value(); }, 5000));

    // "Save as Helper" from the sandbox's keyboard: the new helper's editor, its name to type on.
    static const QRegularExpression saved(QStringLiteral("create helper: saved helperID=(\\S+) name=(.+) order="));
    qsizetype made = 0;
    const auto editNewHelper = [&](QString &file, QString &name) {
        const quint32 sandbox = windowNamed(sandboxTitle);
        if (activeWindow() != sandbox)
            ASSERT_NO_FATAL_FAILURE(
                xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(sandbox) }));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == sandbox; }, 5000));
        const auto sandboxFocus
            = [&] { return accessibleFocusedName(pid, sandboxTitle).value_or(QStringLiteral("(none)")); };
        for (int tab = 0; tab < 30 && sandboxFocus() != QStringLiteral("Save as Helper"); ++tab) {
            ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("key"), QStringLiteral("Tab") }));
            waitUntil([&] { return sandboxFocus() == QStringLiteral("Save as Helper"); }, 300);
        }
        ASSERT_EQ(sandboxFocus(), QStringLiteral("Save as Helper"));
        const QStringList before
            = QDir(configFolder() + QStringLiteral("/helpers")).entryList({ QStringLiteral("*.md") }, QDir::Files);
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        QList<QRegularExpressionMatch> all;
        ASSERT_TRUE(waitUntil(
            [&] {
                all.clear();
                for (auto it = saved.globalMatch(log()); it.hasNext();)
                    all << it.next();
                return all.size() > made;
            },
            10000))
            << "no helper saved";
        made = all.size();
        name = all.constLast().captured(2);
        ASSERT_TRUE(waitForLog(QStringLiteral("[enter-complete]: mode=edit(%1)").arg(all.constLast().captured(1))))
            << "the helpers panel did not open the new helper's editor";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowNamed(panelTitle); }, 5000))
            << "the helpers panel did not get the keyboard";
        ASSERT_TRUE(waitUntil([&] { return nameOnBus() == name; }, 5000)) << nameOnBus().toStdString();
        QStringList created
            = QDir(configFolder() + QStringLiteral("/helpers")).entryList({ QStringLiteral("*.md") }, QDir::Files);
        created.removeIf([&](const QString &each) { return before.contains(each); });
        ASSERT_EQ(created.size(), 1) << created.join(' ').toStdString();
        file = helperFile(created.constFirst());
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("key"), QStringLiteral("End") }));
    };

    const struct {
        const char *name;
        bool sigterm;
        int dismissAfter; // what the other program writes
    } cases[] = {
        { "the panel's shortcut", false, 8 },
        // Last: the app is gone after it.
        { "SIGTERM during the pause", true, 9 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString file;
        QString name;
        ASSERT_NO_FATAL_FAILURE(editNewHelper(file, name));
        pump(2500); // the quiet time after the helper's save is over
        WriterPausingHalfWay writer(
            settings, settingsWithTheirStatusTime(settings, c.dismissAfter), std::chrono::milliseconds(900));
        ASSERT_TRUE(writer.start());
        QElapsedTimer sinceHalf;
        sinceHalf.start();
        ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("type"), QStringLiteral(" typed") }));
        ASSERT_TRUE(waitUntil([&] { return nameOnBus() == name + QStringLiteral(" typed"); }, 5000))
            << nameOnBus().toStdString();
        if (c.sigterm) {
            ASSERT_TRUE(endedIntoThePause(app, sinceHalf, std::chrono::milliseconds(500)));
        } else {
            ASSERT_NO_FATAL_FAILURE(xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") }));
            ASSERT_TRUE(waitUntil([&] { return !panelVisible(); }, 5000)) << "the shortcut did not close the panel";
        }
        ASSERT_TRUE(writer.waitUntilFinished());
        EXPECT_TRUE(waitUntil([&] { return nameInFile(file) == name + QStringLiteral(" typed"); }, 5000))
            << readFile(file).toStdString();
        EXPECT_TRUE(theirWriteStayed(settings, c.dismissAfter));
        std::printf("[measure] %s: the name in the helper's file %lld ms after the other program's first half\n",
            c.name, static_cast<long long>(sinceHalf.elapsed()));
    }
}
