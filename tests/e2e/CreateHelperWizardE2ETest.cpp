// The "Create Helper" wizard of the real binary on the test desktop, reached from the helpers
// panel's Create button: a text helper's prompt written, improved by the model from the fake
// server while the user names the helper, a shortcut recorded with xdotool, and the helper's file
// then on the disk and its shortcut at work in a GTK field. Controls are found on the
// accessibility bus; xdotool runs beside our event loop. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/AccessibleStates.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/ImmutableFolder.h"
#include "e2e/support/WindowE2ETest.h"
#include "model/HelperMarkdownParser.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString wizardE2ETitle = QStringLiteral("Create Helper");
const QString wizardE2EPanelTitle = QStringLiteral("Quillmot helpers");

// The user's text of a Responses request.
QString wizardE2EUserText(const RecordedRequest &request)
{
    const QJsonArray input = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("input")).toArray();
    return input.at(1)
        .toObject()
        .value(QStringLiteral("content"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

class CreateHelperWizardE2ETest : public WindowE2ETest {
protected:
    CreateHelperWizardE2ETest()
        : WindowE2ETest(wizardE2ETitle)
    {
    }

    void TearDown() override
    {
        if (immutable)
            setFolderImmutable(helpersFolder(), false);
        WindowE2ETest::TearDown();
    }

    QString helpersFolder() const { return app->configFolder() + QStringLiteral("/helpers"); }
    QList<RecordedRequest> responsesRequests() const { return requestsTo(QStringLiteral("/v1/responses")); }

    void launch() { WindowE2ETest::launch(QStringLiteral("window:helpersPanel=Super+Shift+H")); }

    // Super+Shift+H, then the panel's Create (clicked, or Ctrl+N from the keyboard); until the
    // wizard is mapped, holding the keyboard, with the panel gone.
    void openWizardFromHelpersPanel(bool keyboard = false)
    {
        ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst)));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(wizardE2EPanelTitle).isEmpty(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(wizardE2EPanelTitle); }, 5000));
        // Drawn at full strength once the panel's fade has ended.
        ASSERT_TRUE(app->waitForLog(QStringLiteral("] helpers panel controller show complete: ")));
        if (keyboard)
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+n") }));
        else
            ASSERT_NO_FATAL_FAILURE(click(wizardE2EPanelTitle, QStringLiteral("Create")));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(wizardE2ETitle).isEmpty(); }, 10000))
            << "no \"Create Helper\" window";
        EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(wizardE2EPanelTitle).isEmpty(); }, 5000))
            << "the helpers panel stayed up under the wizard";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(wizardE2ETitle); }, 5000))
            << "the wizard did not get the keyboard";
    }

    // The wizard's "Create Helper" button: the element of that name that is not the window itself.
    void clickCreateHelper()
    {
        QList<QRect> named;
        ASSERT_TRUE(waitUntil(
            [&] {
                named = accessibleElementRects(pid(), wizardE2ETitle, wizardE2ETitle);
                named.removeIf([](const QRect &rect) { return rect.width() >= 800; });
                return !named.isEmpty();
            },
            5000))
            << "no \"Create Helper\" button";
        const QPoint at = named.constLast().center();
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") }));
    }

    // On the prompt step: a click into its editor, then `text` typed.
    void typePrompt(const QString &text)
    {
        ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Prompt")));
        ASSERT_TRUE(keys({ QStringLiteral("type"), text }));
        ASSERT_TRUE(waitUntil([&] { return accessibleTexts(pid(), wizardE2ETitle).contains(text); }, 5000))
            << "the typing did not reach the prompt editor";
    }

    // The one helper file written since the folder held `before`, read as the application reads
    // it; none when no file, or more than one, came within 10 s.
    std::optional<Helper> newHelper(const QStringList &before) const
    {
        QStringList created;
        waitUntil(
            [&] {
                created = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
                created.removeIf([&](const QString &file) { return before.contains(file); });
                return !created.isEmpty();
            },
            10000);
        if (created.size() != 1)
            return std::nullopt;
        std::printf("[seen] new helper file %s\n", qPrintable(created.constFirst()));
        return HelperMarkdownParser::parse(
            QString::fromUtf8(readFile(helpersFolder() + QLatin1Char('/') + created.constFirst())),
            QFileInfo(created.constFirst()).completeBaseName());
    }

    bool immutable = false;
};

} // namespace

// A text helper from start to end: Transform, a prompt typed with blanks after it (a first key that
// is a blank would switch the improvement off), a name, a shortcut recorded letter first. Leaving
// the prompt step asks the model once to improve the trimmed prompt; the new helper's file holds the improved prompt,
// the name and the shortcut, which is registered at once and, let go modifiers first, runs the helper on a GTK field's
// word.
TEST_F(CreateHelperWizardE2ETest, ACompletedWizardWritesTheHelperAndItsShortcutRunsIt)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(openWizardFromHelpersPanel());
    const QString window = visibleWindowTitled(wizardE2ETitle);
    EXPECT_EQ(windowGeometry(window).size(), QSize(820, 700));

    // Type: Transform, then Next.
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Transform")));
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Next")));

    // Prompt: the editor takes the typing; Next sends the improvement in the background.
    const QString improved = QStringLiteral("Correct the spelling of the text. Keep everything else as it is.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(improved).withDelay(800));
    ASSERT_NO_FATAL_FAILURE(typePrompt(QStringLiteral("Fix the spelling  ")));
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Next")));
    ASSERT_TRUE(waitUntil([&] { return !responsesRequests().isEmpty(); }, 5000))
        << "leaving the prompt step asked for no improvement";
    EXPECT_EQ(wizardE2EUserText(responsesRequests().constFirst()), QStringLiteral("Fix the spelling"));

    // Setup: a name of its own in place of "Text Helper", and Super+Alt+J let go letter first.
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTextCentre(pid(), wizardE2ETitle, QStringLiteral("Text Helper")).has_value(); }, 5000))
        << "no name field holding \"Text Helper\"";
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Name")));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Speller") }));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTextCentre(pid(), wizardE2ETitle, QStringLiteral("Speller")).has_value(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Shortcut")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleElementDescription(pid(), wizardE2ETitle, QStringLiteral("Shortcut"))
                == QStringLiteral("Press shortcut...");
        },
        5000))
        << "the recorder did not start listening";
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("alt"),
            QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("j"),
            QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("super") }));
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleElementDescription(pid(), wizardE2ETitle, QStringLiteral("Shortcut"))
                != QStringLiteral("Press shortcut...");
        },
        5000))
        << "the recorder kept listening";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000))
        << "the recorder did not give the keyboard back";

    // Create: the wizard goes and the helper's file is there, shortcut registered.
    const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
    const qsizetype registered = logCount(QStringLiteral("hotkey registration complete: "));
    ASSERT_NO_FATAL_FAILURE(clickCreateHelper());
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(wizardE2ETitle).isEmpty(); }, 10000))
        << "the wizard stayed open";
    const std::optional<Helper> created = newHelper(before);
    ASSERT_TRUE(created) << "no new helper file";
    const Helper &helper = *created;
    EXPECT_EQ(helper.name, QStringLiteral("Speller"));
    EXPECT_EQ(helper.prompt.trimmed(), improved);
    EXPECT_EQ(helper.source, Helper::Source::selectedText);
    EXPECT_EQ(helper.pressKey, QStringLiteral("j"));
    EXPECT_EQ(
        helper.effectivePressModifiers(), (QList<HotkeyModifier> { HotkeyModifier::command, HotkeyModifier::option }));
    EXPECT_EQ(responsesRequests().size(), 1) << "the improvement was asked for again";
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList lines = app->logSinceStart().split(QLatin1Char('\n'));
            return logCount(QStringLiteral("hotkey registration complete: ")) > registered
                && lines.filter(QStringLiteral("hotkey registration complete: "))
                       .constLast()
                       .contains(QStringLiteral("helper:Speller=Super+Alt+J"));
        },
        5000))
        << "Super+Alt+J was not registered for Speller";

    // The helpers panel comes back to show the new helper; its Escape hands the keyboard back.
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(wizardE2EPanelTitle).isEmpty(); }, 5000))
        << "the helpers panel did not come back";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(wizardE2EPanelTitle); }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            return accessibleTexts(pid(), wizardE2EPanelTitle)
                       .filter(QRegularExpression(QStringLiteral("^Speller\\b")))
                       .size()
                > 0;
        },
        5000))
        << accessibleTexts(pid(), wizardE2EPanelTitle).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(wizardE2EPanelTitle).isEmpty(); }, 5000));

    // The new shortcut, let go modifiers first, runs the new helper on the selected word.
    field.reset();
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("recieve")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("receive")));
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("alt"),
            QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("alt"),
            QStringLiteral("keyup"), QStringLiteral("super"), QStringLiteral("keyup"), QStringLiteral("j") }));
    EXPECT_TRUE(field->waitForText(QStringLiteral("receive end"), 20000)) << field->text().toStdString();
    EXPECT_TRUE(app->logSinceStart().contains(QStringLiteral("] helper run requested: helper=Speller")));
    const QList<RecordedRequest> asked = responsesRequests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.constLast().body.contains("recieve"));
    EXPECT_TRUE(asked.constLast().body.contains("Keep everything else as it is."));
}

// A helpers folder that takes no writes when "Create Helper" is pressed: the status says "Could
// not save helper", the wizard stays open on its setup step with what was typed, and the same
// button writes the helper once the folder takes writes again.
// Without the pointer: Ctrl+N in the helpers panel opens the wizard, which takes the keyboard,
// and the search field was given no "n".
TEST_F(CreateHelperWizardE2ETest, CtrlNInTheHelpersPanelOpensTheWizard)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openWizardFromHelpersPanel(true));
    EXPECT_EQ(logCount(QStringLiteral("helpers panel key create helper")), 1);
    EXPECT_EQ(logCount(QStringLiteral("helpers panel key run")), 0) << "Ctrl+N ran a helper";
}

TEST_F(CreateHelperWizardE2ETest, AHelperThatCouldNotBeSavedKeepsTheWizardOpenWithItsDraft)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(openWizardFromHelpersPanel());
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Next")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Summarize the text.")));
    ASSERT_NO_FATAL_FAILURE(typePrompt(QStringLiteral("Summarize")));
    ASSERT_NO_FATAL_FAILURE(click(wizardE2ETitle, QStringLiteral("Next")));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTextCentre(pid(), wizardE2ETitle, QStringLiteral("Text Helper")).has_value(); }, 5000))
        << "no setup step";
    if (!setFolderImmutable(helpersFolder(), true))
        GTEST_SKIP() << "chattr +i needs root on a file system that has the attribute";
    immutable = true;
    const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);

    ASSERT_NO_FATAL_FAILURE(clickCreateHelper());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("error status: Could not save helper: ")));
    EXPECT_FALSE(visibleWindowTitled(wizardE2ETitle).isEmpty()) << "the wizard closed on a failed save";
    EXPECT_TRUE(accessibleTextCentre(pid(), wizardE2ETitle, QStringLiteral("Text Helper")).has_value())
        << "the setup step lost its draft";
    EXPECT_EQ(QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files), before);

    ASSERT_TRUE(setFolderImmutable(helpersFolder(), false));
    immutable = false;
    ASSERT_NO_FATAL_FAILURE(clickCreateHelper());
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(wizardE2ETitle).isEmpty(); }, 10000))
        << "the wizard stayed open after the save";
    const std::optional<Helper> helper = newHelper(before);
    ASSERT_TRUE(helper) << QDir(helpersFolder()).entryList().join(' ').toStdString();
    EXPECT_EQ(helper->name, QStringLiteral("Text Helper"));
    EXPECT_EQ(helper->prompt.trimmed(), QStringLiteral("Summarize the text."));
    EXPECT_EQ(responsesRequests().size(), 1) << "the kept draft asked for its improvement again";
}

// By keyboard alone: Ctrl+N in the helpers panel opens the wizard with its chosen card focused;
// Right moves the choice and the focus to Dictate together and Return goes on as Dictate. After the
// prompt, the setup step opens on the name; Tab reaches the shortcut's mode, Down moves it to
// "Hold to talk", a key comes from its menu; back on the mode, Up and Down move the choice over
// "Press to talk" and back, and Return on the mode creates the helper: a Dictate helper held down
// on the key chosen, in its file.
TEST_F(CreateHelperWizardE2ETest, TheKeyboardAloneMakesADictateHelperHeldDown)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openWizardFromHelpersPanel(true));
    const auto focused
        = [&] { return accessibleFocusedName(pid(), wizardE2ETitle).value_or(QStringLiteral("(none)")); };
    const auto focusReaches = [&](const QString &name) { return waitUntil([&] { return focused() == name; }, 5000); };
    // Tab, a step at a time, until the control of that name has the keyboard.
    const auto tabTo = [&](const QString &name, const QString &key = QStringLiteral("Tab")) {
        for (int tab = 0; tab < 30; ++tab) {
            if (!keys({ QStringLiteral("key"), key }))
                return false;
            if (waitUntil([&] { return focused() == name; }, 400))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(focusReaches(QStringLiteral("Transform"))) << "the wizard opened with " << focused().toStdString();

    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Right") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Dictate"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTexts(pid(), wizardE2ETitle).contains(QStringLiteral("Helper prompt")); }, 5000));

    server.enqueue(
        QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Clean up the dictation.")));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Clean up") }));
    ASSERT_TRUE(
        waitUntil([&] { return accessibleTexts(pid(), wizardE2ETitle).contains(QStringLiteral("Clean up")); }, 5000))
        << "the typing did not reach the prompt";
    ASSERT_TRUE(tabTo(QStringLiteral("Next"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Name"))) << "the setup step opened with " << focused().toStdString();

    ASSERT_TRUE(tabTo(QStringLiteral("Press to talk"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Down") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Hold to talk"))) << focused().toStdString();
    // The key from the hold key's menu (Space opens it, Tab walks its rows, Return picks); the
    // keyboard comes back to the menu's button, and Shift+Tab goes back to the mode.
    ASSERT_TRUE(tabTo(QStringLiteral("Hold key"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("space") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Tab") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Hold key")))
        << "the closed menu left the keyboard on " << focused().toStdString();
    const auto holdKeyShown
        = [&] { return accessibleElementDescription(pid(), wizardE2ETitle, QStringLiteral("Hold key")); };
    const std::optional<QString> key = holdKeyShown();
    std::printf("[seen] hold key %s\n", qPrintable(key.value_or(QStringLiteral("(none)"))));
    ASSERT_TRUE(key && *key != QStringLiteral("No Hotkey")) << "no hold key was chosen";
    ASSERT_TRUE(tabTo(QStringLiteral("Hold to talk"), QStringLiteral("shift+Tab"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Press to talk"))) << focused().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Down") }));
    ASSERT_TRUE(focusReaches(QStringLiteral("Hold to talk"))) << focused().toStdString();
    EXPECT_TRUE(waitUntil([&] { return holdKeyShown() == key; }, 5000))
        << "the hold key shows " << holdKeyShown().value_or(QStringLiteral("(nothing)")).toStdString();

    const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(wizardE2ETitle).isEmpty(); }, 10000))
        << "Return on the mode did not create the helper";
    const std::optional<Helper> helper = newHelper(before);
    ASSERT_TRUE(helper) << "no new helper file";
    EXPECT_EQ(helper->source, Helper::Source::voice);
    EXPECT_EQ(helper->hotkeyMode, Helper::HotkeyMode::hold);
    EXPECT_EQ(
        Helper::holdKeyTitle(helper->holdKey.value_or(QString())).value_or(QStringLiteral("(none)")).toStdString(),
        key->toStdString());
    EXPECT_FALSE(helper->pressKey.has_value());
}

// Return pressed on Next in a person's rhythm (4 times, 0.45 s apart), or held there, makes at most
// the one helper a fresh Return on the last step asks for, and runs none: the helpers panel comes
// back on the new helper, and the Returns still coming in the moment after it shows run nothing on
// the GTK field's selection (the fake server is asked for no run).
TEST_F(CreateHelperWizardE2ETest, ReturnRepeatedOrHeldOnNextRunsNoHelper)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("on") }), 0);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    const auto focused
        = [&] { return accessibleFocusedName(pid(), wizardE2ETitle).value_or(QStringLiteral("(none)")); };
    const auto tabToNext = [&] {
        for (int tab = 0; tab < 30; ++tab) {
            if (focused() == QStringLiteral("Next"))
                return true;
            keys({ QStringLiteral("key"), QStringLiteral("Tab") });
            waitUntil([&] { return focused() == QStringLiteral("Next"); }, 400);
        }
        return false;
    };
    const struct {
        const char *how;
        QStringList keys;
    } presses[] = {
        { "four Returns 0.45 s apart",
            { QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45"),
                QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45"),
                QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45"),
                QStringLiteral("key"), QStringLiteral("Return") } },
        { "Return held 1.5 s",
            { QStringLiteral("keydown"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("1.5"),
                QStringLiteral("keyup"), QStringLiteral("Return") } },
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.how);
        const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
        ASSERT_NO_FATAL_FAILURE(openWizardFromHelpersPanel(true));
        // Transform, then the prompt.
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
        ASSERT_TRUE(waitUntil(
            [&] { return accessibleTexts(pid(), wizardE2ETitle).contains(QStringLiteral("Helper prompt")); }, 5000));
        ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Shout it") }));
        ASSERT_TRUE(tabToNext()) << focused().toStdString();
        const qsizetype runsBefore = logCount(QStringLiteral("helpers panel key run"));
        ASSERT_TRUE(keys(press.keys));
        pump(2500);
        QStringList made = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
        made.removeIf([&](const QString &file) { return before.contains(file); });
        EXPECT_LE(made.size(), 1) << made.join(' ').toStdString();
        // A run sends the field's selection; the prompt's improvement does not.
        QList<RecordedRequest> runs = responsesRequests();
        runs.removeIf([](const RecordedRequest &request) { return !request.body.contains("hello"); });
        EXPECT_TRUE(runs.isEmpty()) << "a helper ran on the selection " << runs.size() << " times";
        EXPECT_EQ(logCount(QStringLiteral("helpers panel key run")), runsBefore) << "a Return ran a helper";
        EXPECT_EQ(field->text(), QStringLiteral("hello end"));
        if (!made.isEmpty()) {
            // The panel is back on the helper just made.
            const Helper helper = HelperMarkdownParser::parse(
                QString::fromUtf8(readFile(helpersFolder() + QLatin1Char('/') + made.constFirst())),
                QFileInfo(made.constFirst()).completeBaseName());
            ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(wizardE2EPanelTitle).isEmpty(); }, 5000));
            // Read with its shortcut's number after its name.
            EXPECT_TRUE(waitUntil(
                [&] {
                    const QStringList selected = accessibleSelectedNames(pid(), wizardE2EPanelTitle);
                    return selected.size() == 1 && selected.constFirst().startsWith(helper.name + QLatin1Char(','));
                },
                3000))
                << "selected: " << accessibleSelectedNames(pid(), wizardE2EPanelTitle).join(", ").toStdString();
        }
        // Closed for the next way of pressing.
        for (int tries = 0; tries < 3; ++tries) {
            if (visibleWindowTitled(wizardE2EPanelTitle).isEmpty() && visibleWindowTitled(wizardE2ETitle).isEmpty())
                break;
            keys({ QStringLiteral("key"), QStringLiteral("Escape") });
            waitUntil(
                [&] {
                    return visibleWindowTitled(wizardE2EPanelTitle).isEmpty()
                        && visibleWindowTitled(wizardE2ETitle).isEmpty();
                },
                2000);
        }
        keys({ QStringLiteral("windowactivate"), QString::number(field->window()) });
        pump(1200);
    }
}
