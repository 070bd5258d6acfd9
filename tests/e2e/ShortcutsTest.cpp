// Shortcuts acting in the real binary: the helpers-panel shortcut toggles the panel, a helper's
// press shortcut runs it once per press however long it is held, its letter never repeats into
// the field in front when the run cannot start, and a held key starts its helper after the hold
// delay. Run inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/ApplicationUnderTest.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// A keycode names a key position, not a symbol, so the hold test depends on the server's keymap
// having the right Control key at this number.
constexpr unsigned int rightControlKeycode = 105;

// The time a log line was written ("[2026-…Z] text").
std::optional<QDateTime> lineTime(const QString &log, const QString &text)
{
    // Only the first occurrence counts. Callers pass text that starts with "]", the bracket
    // closing the time stamp, so a match begins right where the message does.
    const qsizetype at = log.indexOf(text);
    if (at < 0)
        return std::nullopt;
    // The search runs backwards from the match to the stamp's opening bracket. In
    // "[2026-01-01T00:00:00.000Z] x" the brackets stand at 0 and 25, so the 24 characters between
    // them are parsed.
    const qsizetype start = log.lastIndexOf(QLatin1Char('['), at);
    const qsizetype end = log.indexOf(QLatin1Char(']'), start);
    return QDateTime::fromString(log.mid(start + 1, end - start - 1), Qt::ISODateWithMs);
}

class ShortcutsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, but TearDown() still runs. It finds
        // the process not running and returns.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        server.setDefaultReply(QStringLiteral("/feed.xml"),
            FakeReply::raw(
                200, "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel></channel></rss>\n", "application/rss+xml"));
        // A user who finished the onboarding: nothing covers the keys.
        if (sealsKey())
            OpenAIAPIKeyStore(configFolder()).saveAPIKey(QStringLiteral("sk-e2e-key"));
        // The defaults file lies under the generic config location, while the settings, helpers
        // and log lie under the documents folder of configFolder().
        UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf"));
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        // The application is another process, so the flag has to leave this object before launch()
        // starts it.
        defaults.sync();
        writeFile(configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
    }

    void TearDown() override
    {
        // Covers a skipped test, one that never launched and an application that has already
        // ended.
        if (app.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        // SIGTERM leaves the application ten seconds to end by itself. Only after that is it
        // killed, and the second wait collects it before the QProcess is destroyed.
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // SetUp() asks this after construction, so an override in a derived fixture decides whether a
    // key is stored.
    virtual bool sealsKey() const { return true; }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    // The whole file is read anew on each call, so searches and counts cover everything logged so
    // far, not just what the last key press caused.
    QString log() const { return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log"))); }
    int count(const QString &text) const { return int(log().count(text)); }

    // The tests write their helpers before launch(), so that the registrations they then wait for
    // include them.
    void addHelper(const QString &file, const QByteArray &markdown)
    {
        writeFile(configFolder() + QStringLiteral("/helpers/") + file, markdown);
    }

    // `ready` is the log text that ends the wait. A failed ASSERT in here leaves only this method,
    // and the calling test goes on to its own next ASSERT.
    void launch(const QString &ready = QStringLiteral("title=Ready to Help"))
    {
        // setProcessEnvironment() replaces the inherited environment, so the copy carries over
        // DISPLAY and the rest before the two server addresses are added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.url().toString());
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.url().toString() + QStringLiteral("/feed.xml"));
        app.setProcessEnvironment(environment);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
        ASSERT_TRUE(waitForLog(ready));
    }

    ::testing::AssertionResult waitForLog(const QString &text, int timeoutMs = 15000)
    {
        // Text logged before the call satisfies this at once. To wait for a second occurrence,
        // compare count() instead, as the held-shortcut test does.
        if (waitUntil([&] { return log().contains(text); }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not logged: " << text.toStdString() << "\n--- log:\n"
                                             << log().toStdString();
    }

    // xdotool in a process of its own; the event loop keeps running while it works.
    void xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        // The longest sequence, heldLetter(), sleeps 0.1 + 1.5 = 1.6 s, well inside this limit. A
        // longer one would need more time here.
        ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 5000));
        ASSERT_EQ(tool.exitCode(), 0);
    }

    // Declared before `app`, so it is destroyed after it and outlives the process object.
    FakeOpenAIServer server;
    QProcess app;
};

} // namespace

TEST_F(ShortcutsTest, TheHelpersPanelShortcutTogglesThePanel)
{
    launch();
    // The text runs from "registrations=" to the line's end, so it matches only when the panel's
    // shortcut is the sole registration. That is why ID 1 is expected below.
    ASSERT_TRUE(waitForLog(QStringLiteral("registrations=window:helpersPanel=Super+Shift+H\n")));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] window hotkey pressed: registrationID=1, target=helpersPanel\n"), 5000));
    EXPECT_TRUE(waitForLog(QStringLiteral("] helpers panel show request: visibleBefore=false, "), 5000));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
    EXPECT_TRUE(waitForLog(QStringLiteral("] helpers panel hide request: visibleBefore=true, "), 5000));
}

TEST_F(ShortcutsTest, AHelperShortcutHeldDownRunsItOncePerPress)
{
    addHelper(QStringLiteral("fix.md"),
        "---\nname: Fix\nsource: selectedText\nhotkeyMode: press\npressHotkey: command + shift + g\n---\nFix it.\n");
    launch();
    // The helper is listed ahead of the panel, and the press is expected under ID 1. "command" in
    // the helper file appears as Super here.
    ASSERT_TRUE(waitForLog(QStringLiteral("registrations=helper:Fix=Super+Shift+G; window:helpersPanel")));

    const QString requested = QStringLiteral("] helper run requested: helper=Fix, ");
    // The keys stay down after this xdotool process ends, until the separate keyup below. Without
    // that keyup they would stay held for whatever runs next on the display.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("super+shift+g") });
    QTest::qWait(1500); // the keyboard's auto-repeat runs meanwhile
    xdotool({ QStringLiteral("keyup"), QStringLiteral("super+shift+g") });
    ASSERT_TRUE(waitForLog(requested, 5000));
    // An extra run could only show up late, so the counts are taken after a short pause.
    QTest::qWait(300);
    EXPECT_EQ(count(QStringLiteral("] hotkey pressed: registrationID=1, helper=Fix\n")), 1);
    EXPECT_EQ(count(requested), 1);

    xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+g") });
    // The log is cumulative: one request from the held press plus one from this press makes 2. It
    // also shows that the release made the shortcut ready again.
    EXPECT_TRUE(waitUntil([&] { return count(requested) == 2; }, 5000));
    EXPECT_EQ(count(QStringLiteral("helper run rejected")), 0);
}

TEST_F(ShortcutsTest, AHeldKeyStartsItsHelperAfterTheHoldDelayAndItsReleaseReachesTheHoldPath)
{
    addHelper(QStringLiteral("dictate.md"),
        "---\nname: Dictate\nsource: voice\nhotkeyMode: hold\nholdKey: right_control\n---\nClean it up.\n");
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("] hold monitor configured bindingsCount=1 bindings=Dictate{id=")));

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display, rightControlKeycode, True, CurrentTime);
    // Xlib buffers requests. Without this flush the press could sit in the buffer through the wait
    // and reach the server together with the release.
    XFlush(display);
    // Twice the 500 ms delay named in the log, so the run has time to start before the key is
    // released.
    QTest::qWait(1000);
    XTestFakeKeyEvent(display, rightControlKeycode, False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);

    // The release comes last, so once it is logged a single snapshot of the log serves for both
    // earlier times.
    ASSERT_TRUE(waitForLog(QStringLiteral("] hold monitor release binding=right_control helper=Dictate"), 5000));
    const QString text = log();
    const auto pressed = lineTime(text, QStringLiteral("] hold monitor press binding=right_control helper=Dictate"));
    const auto started = lineTime(text, QStringLiteral("] hold run starting: helper=Dictate delayMs=500\n"));
    ASSERT_TRUE(pressed && started) << text.toStdString();
    const qint64 delay = pressed->msecsTo(*started);
    std::printf("[measure] key down to hold run: %lld ms\n", static_cast<long long>(delay));
    // A press at .100 s and a start at .610 s give 510 ms, which passes. The range allows 20 ms
    // below the 500 ms delay and 300 ms above it.
    EXPECT_GE(delay, 480);
    EXPECT_LE(delay, 800);
    EXPECT_EQ(count(QStringLiteral("] hold run starting: helper=Dictate")), 1);
}

namespace {

// Why a run cannot start when its shortcut is pressed.
enum class Refusal { noAPIKey, blankPrompt, busy };

class HeldShortcutTest : public ShortcutsTest, public ::testing::WithParamInterface<Refusal> {
protected:
    bool sealsKey() const override { return GetParam() != Refusal::noAPIKey; }
};

// The person presses the shortcut, lets go of the modifiers and keeps the letter down for
// 1.5 s: long enough for the keyboard to repeat it many times.
QStringList heldLetter(const QString &letter)
{
    // The letter goes down while both modifiers are held, which makes the shortcut. Once they are
    // up, each repeat is a plain letter that the field would accept if nothing held it back.
    return { "keydown", "super", "keydown", "shift", "keydown", letter, "sleep", "0.1", "keyup", "shift", "keyup",
        "super", "sleep", "1.5", "keyup", letter };
}

} // namespace

TEST_P(HeldShortcutTest, TheLetterOfARunThatCannotStartNeverReachesTheFieldInFront)
{
    const Refusal refusal = GetParam();
    addHelper(QStringLiteral("fix.md"),
        QByteArray("---\nname: Fix\nsource: selectedText\nhotkeyMode: press\npressHotkey: command + shift + g\n---\n")
            + (refusal == Refusal::blankPrompt ? "\n" : "Fix it.\n"));
    addHelper(QStringLiteral("slow.md"),
        "---\nname: Slow\nsource: selectedText\nhotkeyMode: press\npressHotkey: command + shift + k\n---\nSlow.\n");
    launch(refusal == Refusal::noAPIKey ? QStringLiteral("registrations=") : QStringLiteral("title=Ready to Help"));
    ASSERT_TRUE(waitForLog(QStringLiteral("helper:Fix=Super+Shift+G")));
    // Without a key the setup wizard opens and would take the letter: it is closed first.
    if (refusal == Refusal::noAPIKey)
        ASSERT_TRUE(closeSetupWizard());

    TargetApplication field({ QStringLiteral("word here"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady()) << field.output().toStdString();
    QString status = QStringLiteral("title=OpenAI client is not configured");
    if (refusal == Refusal::blankPrompt)
        status = QStringLiteral("title=Fix needs a prompt");
    if (refusal == Refusal::busy) {
        // Another helper's run waits for the model meanwhile.
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
        // The hanging reply is queued before this press, so the Slow run finds it waiting and
        // cannot finish early.
        xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        ASSERT_TRUE(waitUntil(
            [&] {
                // The local copy keeps both iterators on the same list.
                const auto requests = server.requests();
                return std::any_of(requests.cbegin(), requests.cend(),
                    [](const RecordedRequest &request) { return request.path == QStringLiteral("/v1/responses"); });
            },
            10000));
        status = QStringLiteral("title=Helper run blocked");
    }

    xdotool(heldLetter(QStringLiteral("g")));
    ASSERT_TRUE(waitForLog(status, 5000));
    EXPECT_TRUE(waitForLog(QStringLiteral("] hotkey pressed: registrationID=1, helper=Fix\n"), 5000));
    QTest::qWait(300); // a repeat that slipped through would show by now
    EXPECT_EQ(field.text(), QStringLiteral("word here"));

    // Let go, the letter types into the field again.
    xdotool({ QStringLiteral("key"), QStringLiteral("g") });
    // The entry starts with "word" selected, so a fresh "g" replaces it. This shows both that the
    // letter is let through again and that the selection survived the refused run.
    EXPECT_TRUE(field.waitForText(QStringLiteral("g here"))) << field.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Refusals, HeldShortcutTest,
    ::testing::Values(Refusal::noAPIKey, Refusal::blankPrompt, Refusal::busy), [](const auto &info) {
        // These become part of the test names, which must be unique and made of letters, digits or
        // underscores.
        switch (info.param) {
        case Refusal::noAPIKey:
            return std::string("NoAPIKey");
        case Refusal::blankPrompt:
            return std::string("BlankPrompt");
        case Refusal::busy:
            return std::string("Busy");
        }
        return std::string();
    });
