// The "Quillmot Prompt Sandbox" window of the real binary on the test desktop, opened from the tray
// menu's row: the library's first template in the prompt, a run on a typed source answered by the
// fake server and kept in the Activity Log, a blank source refused, the prompt saved as a helper
// whose recorded shortcut then works in a GTK field, the window's texts kept across Escape, and a
// library file edited by hand while the application runs. Controls are found on the accessibility
// bus and driven with xdotool beside our event loop, so the fake server keeps answering. Run inside
// the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleStates.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowE2ETest.h"
#include "model/HelperMarkdownParser.h"
#include "model/PromptCatalogLoader.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString sandboxE2ETitle = QStringLiteral("Quillmot Prompt Sandbox");
// The new helper's editor opens in the helpers panel.
const QString sandboxE2EPanelTitle = QStringLiteral("Quillmot helpers");
// "Prompt Sandbox" is the fifth row from the bottom: Quit, Settings, Feedback, Generate Prompt,
// then it (a new home has no saved time to show between Generate Prompt and Feedback).
constexpr int sandboxE2EMenuRow = 5;
// What the source editor holds when the Activity Log is empty.
const QString sandboxE2EStartingSource = QStringLiteral("Paste source text here and run a prompt.");

QString sandboxE2EWindow()
{
    return visibleWindowTitled(sandboxE2ETitle);
}

class PromptSandboxE2ETest : public WindowE2ETest {
protected:
    PromptSandboxE2ETest()
        : WindowE2ETest(sandboxE2ETitle)
    {
    }

    QString libraryFile() const { return app->configFolder() + QStringLiteral("/library.md"); }
    QString helpersFolder() const { return app->configFolder() + QStringLiteral("/helpers"); }
    QList<RecordedRequest> responsesRequests() const { return requestsTo(QStringLiteral("/v1/responses")); }
    std::optional<QString> editorText(const QString &editor) const
    {
        return accessibleEditorText(pid(), sandboxE2ETitle, editor);
    }
    bool shows(const QString &text) const { return accessibleTexts(pid(), sandboxE2ETitle).contains(text); }

    void launch() { WindowE2ETest::launch(QStringLiteral("status dismiss reset")); }

    // The tray menu's "Prompt Sandbox" row, until the window is mapped, holds the keyboard and its
    // editors are on the bus.
    void openFromTray()
    {
        ASSERT_TRUE(chooseTrayMenuRow(*app, sandboxE2EMenuRow));
        ASSERT_TRUE(waitUntil([&] { return !sandboxE2EWindow().isEmpty(); }, 10000))
            << "no \"" << sandboxE2ETitle.toStdString() << "\" window";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == sandboxE2EWindow(); }, 5000))
            << "the window did not get the keyboard";
        ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")).has_value(); }, 5000))
            << "no editable \"Prompt\" editor on the accessibility bus";
    }

    // A click into the sandbox's editor of that name ("Source", "Prompt", "Result"), all of its
    // text selected, then `text` typed over it (nothing typed: the selection deleted).
    void replaceEditorText(const QString &editor, const QString &text)
    {
        std::optional<QPoint> at;
        ASSERT_TRUE(waitUntil(
            [&] {
                at = accessibleEditorCentre(pid(), sandboxE2ETitle, editor);
                return at.has_value();
            },
            5000))
            << "no editable \"" << editor.toStdString() << "\" editor on the accessibility bus";
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
        if (text.isEmpty())
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Delete") }));
        else
            ASSERT_TRUE(keys({ QStringLiteral("type"), text }));
        ASSERT_TRUE(waitUntil([&] { return editorText(editor) == text; }, 5000))
            << "the \"" << editor.toStdString() << "\" editor holds \""
            << editorText(editor).value_or(QStringLiteral("<none>")).toStdString() << "\" instead";
    }

    // The library's first template as the file on the disk gives it.
    std::optional<PromptTemplate> firstTemplateOnDisk() const
    {
        const QList<PromptTemplate> templates
            = PromptCatalogLoader::parse(QString::fromUtf8(readFile(libraryFile()))).allTemplates();
        if (templates.isEmpty())
            return std::nullopt;
        return templates.constFirst();
    }
};

} // namespace

// The tray row opens the window at its size on the library's first template, the template's body
// in the prompt and the empty Activity Log's starting text in the source. Escape hides it; the row
// shows the same window again with what was typed in it, neither texts nor library read anew.
TEST_F(PromptSandboxE2ETest, TheTrayRowOpensItOnTheFirstTemplateAndEscapeKeepsItsTextsForTheNextOpening)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const QString window = sandboxE2EWindow();
    EXPECT_EQ(windowGeometry(window).size(), QSize(1060, 680));

    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first) << "no template in " << libraryFile().toStdString();
    std::printf("[seen] first template \"%s\"\n", qPrintable(first->title));
    EXPECT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000))
        << "the prompt holds \"" << editorText(QStringLiteral("Prompt")).value_or(QString()).toStdString() << "\"";
    EXPECT_EQ(editorText(QStringLiteral("Source")), sandboxE2EStartingSource);
    EXPECT_EQ(editorText(QStringLiteral("Result")), QString());

    const QString source = QStringLiteral("Our team meets on thursday to plan the release.");
    const QString prompt = QStringLiteral("Rewrite the text as a headline.");
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Source"), source));
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Prompt"), prompt));
    // A library file changed now is not read by the window that is already made.
    writeFile(libraryFile(), QByteArray("## Later\n\n### Later Template\n```text\nRead too late.\n```\n"));

    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return sandboxE2EWindow().isEmpty(); }, 5000)) << "Escape left the window open";
    // A person's next click comes a moment after the window went. The application may be handing
    // back the keyboard in that moment (its last window is gone), and a tray menu opened in the
    // same instant loses its keys to that.
    pump(500);

    ASSERT_NO_FATAL_FAILURE(openFromTray());
    EXPECT_EQ(sandboxE2EWindow(), window) << "a new window was made";
    EXPECT_EQ(windowGeometry(sandboxE2EWindow()).size(), QSize(1060, 680));
    EXPECT_EQ(editorText(QStringLiteral("Source")), source);
    EXPECT_EQ(editorText(QStringLiteral("Prompt")), prompt);
    const QStringList texts = accessibleTexts(pid(), sandboxE2ETitle);
    EXPECT_TRUE(texts.filter(QRegularExpression(QStringLiteral("^Later"))).isEmpty()) << "the library was read again";
    EXPECT_TRUE(responsesRequests().isEmpty()) << "opening the window asked the model";
}

// Fix run by its shortcut on words selected in the sandbox's source: the source is the window the
// run began in, and it still has the keyboard, so the answer replaces the words there, as it would
// in any other application's field.
TEST_F(PromptSandboxE2ETest, FixRunOnTheSelectedSourcePastesItsAnswerIntoTheSource)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Source"), QStringLiteral("this sentense has erors")));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
    const QString answer = QStringLiteral("This sentence has no errors.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("shift"),
            QStringLiteral("keydown"), QStringLiteral("g"), QStringLiteral("keyup"), QStringLiteral("g"),
            QStringLiteral("keyup"), QStringLiteral("shift"), QStringLiteral("keyup"), QStringLiteral("super") }));
    EXPECT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Source")) == answer; }, 20000))
        << "the source holds \"" << editorText(QStringLiteral("Source")).value_or(QString()).toStdString() << "\"";
    const QList<RecordedRequest> asked = responsesRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.constFirst().inputText(1).contains(QStringLiteral("this sentense has erors")));
    EXPECT_EQ(activeWindow(), sandboxE2EWindow());
}

// A run on a typed source: "Running" while the fake server takes its time, then its answer in the
// result, the trimmed source and prompt in the request, and a "Prompt Sandbox" / "Prompt Library"
// entry in the Activity Log on the disk. Then a blank source: "The selected input was empty", no
// request, and the answer still in the result.
TEST_F(PromptSandboxE2ETest, ARunShowsRunningThenItsAnswerAndABlankSourceIsRefusedKeepingTheAnswer)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000));

    const QString source = QStringLiteral("  Teh meeting is tomorow at noon.  ");
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Source"), source));
    const QString answer = QStringLiteral("The meeting is tomorrow at noon.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer).withDelay(800));
    QElapsedTimer sinceRun;
    sinceRun.start();
    ASSERT_NO_FATAL_FAILURE(click(sandboxE2ETitle, QStringLiteral("Run")));
    bool sawRunning = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            sawRunning = sawRunning || shows(QStringLiteral("Running"));
            return editorText(QStringLiteral("Result")) == answer;
        },
        10000))
        << "the answer did not reach the result: \""
        << editorText(QStringLiteral("Result")).value_or(QStringLiteral("<none>")).toStdString() << "\"";
    std::printf("[measure] answer shown %lld ms after the click\n", static_cast<long long>(sinceRun.elapsed()));
    EXPECT_TRUE(sawRunning) << "the run button never read \"Running\"";
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Run")) && !shows(QStringLiteral("Running")); }, 5000))
        << "the run button did not come back";

    const QList<RecordedRequest> asked = responsesRequests();
    ASSERT_EQ(asked.size(), 1);
    // The source and the prompt go trimmed: the prompt leads the instructions, the source is the
    // user's text as it is.
    EXPECT_EQ(asked.constFirst().inputText(1), source.trimmed());
    EXPECT_TRUE(asked.constFirst().inputText(0).startsWith(first->body.trimmed() + QStringLiteral("\n\n")))
        << asked.constFirst().inputText(0).toStdString();

    // The Activity Log on the disk holds the run.
    QJsonObject recorded;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue &value : storedHistory(app->configFolder())) {
                if (value.toObject().value(QStringLiteral("helperName")).toString() == QStringLiteral("Prompt Sandbox"))
                    recorded = value.toObject();
            }
            return !recorded.isEmpty();
        },
        5000))
        << "no \"Prompt Sandbox\" entry in the Activity Log";
    EXPECT_EQ(recorded.value(QStringLiteral("sourceLabel")).toString(), QStringLiteral("Prompt Library"));
    EXPECT_EQ(recorded.value(QStringLiteral("inputText")).toString(), source.trimmed());
    EXPECT_EQ(recorded.value(QStringLiteral("prompt")).toString(), first->body.trimmed());
    EXPECT_EQ(recorded.value(QStringLiteral("outputText")).toString(), answer);
    EXPECT_TRUE(app->waitForLog(QStringLiteral("Prompt Sandbox completed")));

    // A blank source: refused before any request, the answer kept.
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Source"), QString()));
    ASSERT_NO_FATAL_FAILURE(click(sandboxE2ETitle, QStringLiteral("Run")));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("The selected input was empty")); }, 5000))
        << "the window did not say the input was empty";
    pump(300);
    EXPECT_EQ(editorText(QStringLiteral("Result")), answer) << "the refused run lost the previous answer";
    EXPECT_EQ(responsesRequests().size(), 1) << "a blank source was sent";
    EXPECT_EQ(storedHistory(app->configFolder()).size(), 1) << "the refused run was recorded";
    EXPECT_FALSE(sandboxE2EWindow().isEmpty());
}

// Run reached with Tab and pressed with Return dims while it runs and keeps the keyboard: what is
// typed meanwhile, Return among it, goes into no field, and once the answer is in the keyboard is
// back on Run, so Return runs the prompt again. Two requests, the prompt as it was typed.
TEST_F(PromptSandboxE2ETest, RunPressedByKeyboardKeepsTheKeyboardSoReturnRunsAgain)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const QString source = QStringLiteral("Teh meeting is tomorow.");
    const QString prompt = QStringLiteral("Correct the spelling.");
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Source"), source));
    ASSERT_NO_FATAL_FAILURE(replaceEditorText(QStringLiteral("Prompt"), prompt));
    const auto focused
        = [&] { return accessibleFocusedName(pid(), sandboxE2ETitle).value_or(QStringLiteral("(nothing)")); };
    const auto press = [&](const QString &key) { return keys({ QStringLiteral("key"), key }); };
    for (int tab = 0; tab < 30 && focused() != QStringLiteral("Run"); ++tab) {
        const QString before = focused();
        ASSERT_TRUE(press(QStringLiteral("Tab")));
        waitUntil([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), QStringLiteral("Run"));

    const QString answer = QStringLiteral("The meeting is tomorrow.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer).withDelay(1500));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Running")); }, 5000)) << "the run did not start";
    // A person holding Return, and typing on, while the answer is on its way.
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Return"),
        QStringLiteral("Return"), QStringLiteral("x"), QStringLiteral("space"), QStringLiteral("Return") }));
    EXPECT_EQ(focused(), QStringLiteral("Running")) << "the dimmed button gave the keyboard away";
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Result")) == answer; }, 10000))
        << "the answer did not reach the result";
    EXPECT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Run"); }, 3000))
        << "the keyboard is on " << focused().toStdString();
    EXPECT_EQ(responsesRequests().size(), 1) << "a key typed during the run sent another request";

    ASSERT_TRUE(press(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return responsesRequests().size() == 2; }, 5000))
        << "Return once the answer was in did not run the prompt again";
    EXPECT_EQ(editorText(QStringLiteral("Prompt")), prompt) << "the keys typed during the run went into the prompt";
    EXPECT_EQ(editorText(QStringLiteral("Source")), source);
    pump(500);
    EXPECT_EQ(responsesRequests().size(), 2);
}

// The library reached by Tab: Down hands the keyboard to the next category's row, named on the
// bus, and Return opens that category; no request goes out and the result stays as it was.
TEST_F(PromptSandboxE2ETest, DownThenReturnInTheLibraryOpensTheNextCategoryAndRunsNothing)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const auto focused
        = [&] { return accessibleFocusedName(pid(), sandboxE2ETitle).value_or(QStringLiteral("(nothing)")); };
    const auto press = [&](const QString &key) { return keys({ QStringLiteral("key"), key }); };
    const QString firstCategory = QStringLiteral("Writing & Editing");
    const QString secondCategory = QStringLiteral("Email & Messages");
    for (int tab = 0; tab < 30 && focused() != firstCategory; ++tab) {
        const QString before = focused();
        ASSERT_TRUE(press(QStringLiteral("Tab")));
        waitUntil([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), firstCategory);
    const std::optional<QString> resultBefore = editorText(QStringLiteral("Result"));
    ASSERT_TRUE(resultBefore.has_value());
    // Were the prompt run, its answer would show.
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A paid answer.")));

    ASSERT_TRUE(press(QStringLiteral("Down")));
    EXPECT_TRUE(waitUntil([&] { return focused() == secondCategory; }, 3000))
        << "after Down the keyboard is on " << focused().toStdString();
    ASSERT_TRUE(press(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Reply to Email")); }, 3000))
        << "Return did not open \"" << secondCategory.toStdString() << "\"";
    pump(1000);
    EXPECT_EQ(responsesRequests().size(), 0) << "Return in the library sent a request";
    EXPECT_EQ(editorText(QStringLiteral("Result")).value_or(QStringLiteral("(none)")).toStdString(),
        resultBefore->toStdString())
        << "the result was replaced";
    EXPECT_EQ(focused().toStdString(), secondCategory.toStdString());
}

// "Save as Helper" on the first template: a new helper file named after the template's title with
// its prompt, and no model request (the template names it); the helpers panel opens on the new
// helper's editor. The file then given a shortcut works: the shortcut runs the new helper on a GTK
// field's selected word through the fake server.
TEST_F(PromptSandboxE2ETest, SaveAsHelperWritesAHelperFileWhoseShortcutThenRunsIt)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000));

    const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
    ASSERT_NO_FATAL_FAILURE(click(sandboxE2ETitle, QStringLiteral("Save as Helper")));
    QStringList created;
    ASSERT_TRUE(waitUntil(
        [&] {
            created = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
            created.removeIf([&](const QString &file) { return before.contains(file); });
            return !created.isEmpty();
        },
        10000))
        << "no new helper file";
    ASSERT_EQ(created.size(), 1) << created.join(' ').toStdString();
    const QString file = helpersFolder() + QLatin1Char('/') + created.constFirst();
    std::printf("[seen] new helper file %s\n", qPrintable(created.constFirst()));
    const Helper saved
        = HelperMarkdownParser::parse(QString::fromUtf8(readFile(file)), QFileInfo(file).completeBaseName());
    EXPECT_EQ(saved.name, first->title);
    EXPECT_EQ(saved.prompt.trimmed(), first->body.trimmed());
    EXPECT_EQ(saved.source, Helper::Source::selectedText);
    if (first->symbolName)
        EXPECT_EQ(saved.symbolName, *first->symbolName);
    EXPECT_TRUE(responsesRequests().isEmpty()) << "a template's prompt asked the model for a name";

    // The helpers panel opens in front on the new helper's editor.
    static const QRegularExpression savedID(QStringLiteral("create helper: saved helperID=(\\S+) name="));
    const QString helperID = savedID.match(app->logSinceStart()).captured(1);
    ASSERT_FALSE(helperID.isEmpty()) << "the log does not say which helper was saved";
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(sandboxE2EPanelTitle).isEmpty(); }, 10000))
        << "the helpers panel did not open";
    const QString panel = visibleWindowTitled(sandboxE2EPanelTitle);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == panel; }, 5000))
        << "the helpers panel did not get the keyboard";
    ASSERT_TRUE(app->waitForLog(QStringLiteral("[enter-complete]: mode=edit(%1)").arg(helperID)))
        << "the helpers panel did not open the new helper's editor";

    // The panel's editor has no shortcut recorder; the shortcut is given the other way a person
    // has, in the helper's file, once the panel is closed: Super+Alt+J, taken in by the automatic
    // reload.
    for (int tries = 0; tries < 3 && !visibleWindowTitled(sandboxE2EPanelTitle).isEmpty(); ++tries) {
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
        waitUntil([&] { return visibleWindowTitled(sandboxE2EPanelTitle).isEmpty(); }, 2000);
    }
    ASSERT_TRUE(visibleWindowTitled(sandboxE2EPanelTitle).isEmpty()) << "Escape did not close the helpers panel";
    pump(500);
    const qsizetype registered = logCount(QStringLiteral("hotkey registration complete: "));
    QByteArray withShortcut = readFile(file);
    const qsizetype headerEnd = withShortcut.indexOf("\n---", 3);
    ASSERT_GT(headerEnd, 0) << withShortcut.toStdString();
    withShortcut.insert(headerEnd + 1, "pressHotkey: command + option + j\n");
    writeFile(file, withShortcut);
    const QString registration = QStringLiteral("helper:%1=Super+Alt+J").arg(first->title);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList lines = app->logSinceStart().split(QLatin1Char('\n'));
            return logCount(QStringLiteral("hotkey registration complete: ")) > registered
                && lines.filter(QStringLiteral("hotkey registration complete: ")).constLast().contains(registration);
        },
        5000))
        << registration.toStdString() << " was not registered";

    // In a GTK field, the shortcut let go modifiers first runs the new helper on the selected word.
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("recieve")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("receive")));
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("alt"),
            QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("alt"),
            QStringLiteral("keyup"), QStringLiteral("super"), QStringLiteral("keyup"), QStringLiteral("j") }));
    EXPECT_TRUE(field->waitForText(QStringLiteral("receive end"), 20000)) << field->text().toStdString();
    EXPECT_TRUE(app->logSinceStart().contains(QStringLiteral("] helper run requested: helper=") + first->title));
    const QList<RecordedRequest> asked = responsesRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.constFirst().inputText(1).contains(QStringLiteral("recieve")));
    EXPECT_TRUE(asked.constFirst().inputText(0).startsWith(first->body.trimmed())) << "not the new helper's prompt";
}

// The user's library.md edited by hand after the application started, before the sandbox's first
// opening, and saved with CR LF line ends: the sandbox shows its new first category, and the
// template's two lines reach the prompt as two lines, not with an empty line between them. The
// file stays as the user wrote it.
// "Save as Helper" pressed from the keyboard (Tab to it, Return, Return again as a person's second
// press): the helpers panel comes back on the new helper with the keyboard in its editor, so what is
// typed next renames it; Escape saves and leaves the editor for the list, where the new helper is
// selected, the keyboard on it: Down moves the selection on. Nothing runs.
TEST_F(PromptSandboxE2ETest, SaveAsHelperComesBackWithTheKeyboardOnTheNewHelper)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000));
    const auto sandboxFocus
        = [&] { return accessibleFocusedName(pid(), sandboxE2ETitle).value_or(QStringLiteral("(none)")); };
    for (int tab = 0; tab < 30 && sandboxFocus() != QStringLiteral("Save as Helper"); ++tab) {
        keys({ QStringLiteral("key"), QStringLiteral("Tab") });
        waitUntil([&] { return sandboxFocus() == QStringLiteral("Save as Helper"); }, 300);
    }
    ASSERT_EQ(sandboxFocus(), QStringLiteral("Save as Helper"));
    const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"), QStringLiteral("0.45"),
        QStringLiteral("key"), QStringLiteral("Return") }));
    static const QRegularExpression savedID(QStringLiteral("create helper: saved helperID=(\\S+) name="));
    ASSERT_TRUE(waitUntil([&] { return savedID.match(app->logSinceStart()).hasMatch(); }, 10000)) << "no helper saved";
    const QString helperID = savedID.match(app->logSinceStart()).captured(1);
    ASSERT_TRUE(app->waitForLog(QStringLiteral("[enter-complete]: mode=edit(%1)").arg(helperID)))
        << "the helpers panel did not open the new helper's editor";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(sandboxE2EPanelTitle); }, 5000))
        << "the helpers panel did not get the keyboard";

    // The keyboard is in the new helper's name: typed there, it is the helper's name once saved.
    ASSERT_TRUE(
        keys({ QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("type"), QStringLiteral(" Mine") }));
    pump(300);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    const QString renamed = first->title + QStringLiteral(" Mine");
    QStringList selected;
    ASSERT_TRUE(waitUntil(
        [&] {
            selected = accessibleSelectedNames(pid(), sandboxE2EPanelTitle);
            return selected.size() == 1 && selected.constFirst().startsWith(renamed);
        },
        5000))
        << "the list does not come back on the renamed helper: " << selected.join(" | ").toStdString();
    QStringList made = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
    made.removeIf([&](const QString &file) { return before.contains(file); });
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    EXPECT_EQ(
        HelperMarkdownParser::parse(QString::fromUtf8(readFile(helpersFolder() + QLatin1Char('/') + made.first())),
            QFileInfo(made.first()).completeBaseName())
            .name,
        renamed);

    // Down moves the selection off it: the keyboard is on the list.
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
    EXPECT_TRUE(waitUntil(
        [&] {
            selected = accessibleSelectedNames(pid(), sandboxE2EPanelTitle);
            return selected.size() == 1 && !selected.constFirst().startsWith(renamed);
        },
        3000))
        << "Up left the selection on " << selected.join(" | ").toStdString();
    EXPECT_EQ(logCount(QStringLiteral("helpers panel key run")), 0) << "a key ran a helper";
    EXPECT_TRUE(responsesRequests().isEmpty());
}

// The helpers panel's editor as a screen reader meets it, read from outside over the bus the moment
// it shows: its fields named, with the new helper's name and prompt, the back, Revert and Delete
// buttons, and the keyboard reported in Name, with the focus heard going there. Both ways the
// editor comes: "Save as Helper" pressed from the keyboard (the panel comes up on it), and pressed
// again through the bus while the panel shows its list in front (the editor replaces the list).
TEST_F(PromptSandboxE2ETest, TheHelpersPanelsEditorIsOnTheBusWithTheKeyboardInItsName)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000));
    static const QRegularExpression saved(QStringLiteral("create helper: saved helperID=(\\S+) name=(.+) order="));
    const auto savedHelpers = [&] {
        QList<QRegularExpressionMatch> all;
        for (auto it = saved.globalMatch(app->logSinceStart()); it.hasNext();)
            all << it.next();
        return all;
    };
    // The editor of the helper saved `saves` helpers in, read once it has come on screen.
    const auto expectEditorOnBus = [&](qsizetype saves, const AccessibleEventTextsWatch &heard) {
        QList<QRegularExpressionMatch> made;
        ASSERT_TRUE(waitUntil([&] { return (made = savedHelpers()).size() == saves; }, 10000)) << "no helper saved";
        const QString helperID = made.constLast().captured(1);
        const QString name = made.constLast().captured(2);
        ASSERT_TRUE(app->waitForLog(QStringLiteral("[enter-complete]: mode=edit(%1)").arg(helperID)))
            << "the helpers panel did not open the new helper's editor";
        QList<AccessibleElement> elements;
        const auto find = [&](const QString &role, const QString &elementName) -> std::optional<AccessibleElement> {
            for (const AccessibleElement &element : elements) {
                if (element.role == role && element.name == elementName)
                    return element;
            }
            return std::nullopt;
        };
        const auto describe = [&] {
            QStringList lines;
            for (const AccessibleElement &element : elements)
                lines << element.role + QStringLiteral(" \"") + element.name + QStringLiteral("\"")
                        + (element.focused ? QStringLiteral(" (focused)") : QString());
            return lines.join(QStringLiteral(" | ")).toStdString();
        };
        // The bus answers in its own time; the editor is complete on it at once, nothing waits for it.
        waitUntil(
            [&] {
                elements = accessibleElements(pid(), sandboxE2EPanelTitle);
                const std::optional<AccessibleElement> field = find(QStringLiteral("text"), QStringLiteral("Name"));
                return field && field->focused;
            },
            1000);
        const std::optional<AccessibleElement> nameField = find(QStringLiteral("text"), QStringLiteral("Name"));
        const std::optional<AccessibleElement> promptField = find(QStringLiteral("text"), QStringLiteral("Prompt"));
        ASSERT_TRUE(nameField) << "no \"Name\" field on the bus: " << describe();
        ASSERT_TRUE(promptField) << "no \"Prompt\" field on the bus: " << describe();
        EXPECT_EQ(nameField->text.toStdString(), name.toStdString());
        EXPECT_TRUE(nameField->focused) << "the keyboard is not reported in \"Name\": " << describe();
        EXPECT_EQ(accessibleEditorText(pid(), sandboxE2EPanelTitle, QStringLiteral("Prompt"))
                      .value_or(QString())
                      .trimmed()
                      .toStdString(),
            first->body.trimmed().toStdString());
        EXPECT_FALSE(promptField->focused);
        for (const QString &button :
            { QStringLiteral("All helpers"), QStringLiteral("Revert"), QStringLiteral("Delete") })
            EXPECT_TRUE(find(QStringLiteral("push button"), button))
                << "no \"" << button.toStdString() << "\" button: " << describe();
        if (const std::optional<AccessibleElement> revert
            = find(QStringLiteral("push button"), QStringLiteral("Revert")))
            EXPECT_FALSE(revert->enabled) << "nothing to revert yet";
        EXPECT_TRUE(waitUntil([&] { return heard.texts().contains(QStringLiteral("focus:: Name")); }, 1000))
            << "no screen reader heard the keyboard go to \"Name\"";
    };

    // From the keyboard: Tab to "Save as Helper", Return.
    const auto sandboxFocus
        = [&] { return accessibleFocusedName(pid(), sandboxE2ETitle).value_or(QStringLiteral("(none)")); };
    for (int tab = 0; tab < 30 && sandboxFocus() != QStringLiteral("Save as Helper"); ++tab) {
        keys({ QStringLiteral("key"), QStringLiteral("Tab") });
        waitUntil([&] { return sandboxFocus() == QStringLiteral("Save as Helper"); }, 300);
    }
    ASSERT_EQ(sandboxFocus(), QStringLiteral("Save as Helper"));
    {
        const AccessibleEventTextsWatch heard(pid());
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
        ASSERT_NO_FATAL_FAILURE(expectEditorOnBus(1, heard));
    }

    // Escape saves and gives the list, the panel in front; the sandbox's button pressed through the
    // bus saves another helper, whose editor takes the list's place.
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleFocusedName(pid(), sandboxE2EPanelTitle) == QStringLiteral("Search helpers"); }, 5000))
        << "Escape did not give the list";
    ASSERT_EQ(activeWindow(), visibleWindowTitled(sandboxE2EPanelTitle));
    {
        const AccessibleEventTextsWatch heard(pid());
        ASSERT_TRUE(accessiblePress(pid(), sandboxE2ETitle, QStringLiteral("Save as Helper")));
        ASSERT_NO_FATAL_FAILURE(expectEditorOnBus(2, heard));
    }
    EXPECT_TRUE(responsesRequests().isEmpty());
}

// What is typed in the helpers panel's editor is in the helper's file however the panel goes: its
// own shortcut, a helper's shortcut, the session's end (SIGTERM), and Escape, which leaves the
// editor for the list. A line another program appends to the helper's prompt meanwhile stays in the
// file beside the typed name, whether the application read the file before the editor went
// (Escape waits for that) or not. A helper file another program deletes while an edit waits is
// told in the editor, the text kept, and never made again. Each case edits a helper "Save as
// Helper" has just made, the keyboard in its name.
TEST_F(PromptSandboxE2ETest, ThePanelsEditorsEditReachesTheFileHoweverThePanelGoes)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const std::optional<PromptTemplate> first = firstTemplateOnDisk();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return editorText(QStringLiteral("Prompt")) == first->body; }, 5000));
    static const QRegularExpression saved(QStringLiteral("create helper: saved helperID=(\\S+) name=(.+) order="));
    const auto panelShown = [&] { return !visibleWindowTitled(sandboxE2EPanelTitle).isEmpty(); };
    const auto nameOnBus
        = [&] { return accessibleEditorText(pid(), sandboxE2EPanelTitle, QStringLiteral("Name")).value_or(QString()); };
    const auto inFile = [&](const QString &file) {
        return HelperMarkdownParser::parse(QString::fromUtf8(readFile(file)), QFileInfo(file).completeBaseName());
    };
    const auto nameInFile = [&](const QString &file) { return inFile(file).name; };
    // Another program appends a line to the helper's prompt in its file: the prompt the file should
    // then keep.
    int appended = 0;
    const auto appendElsewhere = [&](const QString &file) {
        const QString line = QStringLiteral("Appended elsewhere %1.").arg(++appended);
        const QString prompt = inFile(file).prompt + u'\n' + line;
        // The file as the app writes it may end without a line break.
        const QByteArray ending = readFile(file).endsWith('\n') ? "" : "\n";
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::Append));
        in.write(ending + line.toUtf8() + "\n");
        return prompt;
    };
    const auto sandboxFocus
        = [&] { return accessibleFocusedName(pid(), sandboxE2ETitle).value_or(QStringLiteral("(none)")); };
    // "Save as Helper" pressed from the keyboard in the sandbox, the new helper's name typed on in
    // its editor: its id, its file, and the name typed.
    struct Edited {
        QString id;
        QString file;
        QString typed;
    };
    qsizetype made = 0;
    const auto editNewHelper = [&](Edited &edited) {
        if (activeWindow() != sandboxE2EWindow())
            ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), sandboxE2EWindow() }));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == sandboxE2EWindow(); }, 5000))
            << "the sandbox did not get the keyboard back";
        for (int tab = 0; tab < 30 && sandboxFocus() != QStringLiteral("Save as Helper"); ++tab) {
            keys({ QStringLiteral("key"), QStringLiteral("Tab") });
            waitUntil([&] { return sandboxFocus() == QStringLiteral("Save as Helper"); }, 300);
        }
        ASSERT_EQ(sandboxFocus(), QStringLiteral("Save as Helper"));
        const QStringList before = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
        QList<QRegularExpressionMatch> all;
        ASSERT_TRUE(waitUntil(
            [&] {
                all.clear();
                for (auto it = saved.globalMatch(app->logSinceStart()); it.hasNext();)
                    all << it.next();
                return all.size() > made;
            },
            10000))
            << "no helper saved";
        made = all.size();
        edited.id = all.constLast().captured(1);
        const QString name = all.constLast().captured(2);
        ASSERT_TRUE(app->waitForLog(QStringLiteral("[enter-complete]: mode=edit(%1)").arg(edited.id)))
            << "the helpers panel did not open the new helper's editor";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(sandboxE2EPanelTitle); }, 5000))
            << "the helpers panel did not get the keyboard";
        ASSERT_TRUE(waitUntil([&] { return nameOnBus() == name; }, 5000)) << nameOnBus().toStdString();
        QStringList created = QDir(helpersFolder()).entryList({ QStringLiteral("*.md") }, QDir::Files);
        created.removeIf([&](const QString &each) { return before.contains(each); });
        ASSERT_EQ(created.size(), 1) << created.join(' ').toStdString();
        edited.file = helpersFolder() + QLatin1Char('/') + created.constFirst();
        edited.typed = name + QStringLiteral(" typed");
        ASSERT_TRUE(
            keys({ QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("type"), QStringLiteral(" typed") }));
        ASSERT_TRUE(waitUntil([&] { return nameOnBus() == edited.typed; }, 5000)) << nameOnBus().toStdString();
        EXPECT_EQ(nameInFile(edited.file).toStdString(), name.toStdString()) << "saved before the panel went";
    };
    Edited edited;
    const QString &file = edited.file;
    const QString &typed = edited.typed;
    QElapsedTimer took;

    QString prompt;
    // Escape, once the application has read the line appended: the editor leaves for the list.
    took.start();
    ASSERT_NO_FATAL_FAILURE(editNewHelper(edited));
    const qsizetype reloads = logCount(QStringLiteral("reloadConfiguration: "));
    prompt = appendElsewhere(file);
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("reloadConfiguration: ")) > reloads; }, 5000))
        << "the line appended was not read";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleFocusedName(pid(), sandboxE2EPanelTitle) == QStringLiteral("Search helpers"); }, 5000))
        << "Escape did not give the list";
    EXPECT_TRUE(waitUntil([&] { return nameInFile(file) == typed; }, 3000))
        << "Escape: the file holds " << nameInFile(file).toStdString();
    EXPECT_EQ(inFile(file).prompt.toStdString(), prompt.toStdString()) << "Escape";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+h") }));
    ASSERT_TRUE(waitUntil([&] { return !panelShown(); }, 5000));
    std::printf("[seen] Escape: %lld ms\n", took.restart());

    // The panel's own shortcut closes it, right after a line is appended.
    ASSERT_NO_FATAL_FAILURE(editNewHelper(edited));
    prompt = appendElsewhere(file);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+h") }));
    ASSERT_TRUE(waitUntil([&] { return !panelShown(); }, 5000)) << "the shortcut did not close the panel";
    EXPECT_TRUE(waitUntil([&] { return nameInFile(file) == typed; }, 3000))
        << "its shortcut: the file holds " << nameInFile(file).toStdString();
    EXPECT_EQ(inFile(file).prompt.toStdString(), prompt.toStdString()) << "its shortcut";
    std::printf("[seen] its shortcut: %lld ms\n", took.restart());

    // A helper's shortcut closes it as the helper runs.
    ASSERT_NO_FATAL_FAILURE(editNewHelper(edited));
    const qsizetype runs = logCount(QStringLiteral("] helper run requested: helper=Fix"));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+g") }));
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("] helper run requested: helper=Fix")) > runs; }, 5000))
        << "Fix did not run";
    ASSERT_TRUE(waitUntil([&] { return !panelShown(); }, 5000)) << "the helper's shortcut left the panel open";
    EXPECT_TRUE(waitUntil([&] { return nameInFile(file) == typed; }, 3000))
        << "a helper's shortcut: the file holds " << nameInFile(file).toStdString();
    std::printf("[seen] a helper's shortcut: %lld ms\n", took.restart());

    // The file deleted by another program while the edit waits: the editor says so, keeps the text;
    // neither leaving the editor nor closing the panel makes the file again.
    ASSERT_NO_FATAL_FAILURE(editNewHelper(edited));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList texts = accessibleTexts(pid(), sandboxE2EPanelTitle);
            return texts.contains(QStringLiteral("Could not save helper"))
                && texts.contains(QStringLiteral("The helper file '%1' was deleted or moved on disk, so this change "
                                                 "was not saved. Quillmot does not create the file again on its "
                                                 "own; to keep the helper, create it anew.")
                                      .arg(file));
        },
        5000))
        << "the editor does not tell: " << accessibleTexts(pid(), sandboxE2EPanelTitle).join(" | ").toStdString();
    EXPECT_EQ(nameOnBus().toStdString(), typed.toStdString()) << "the typed name is gone from the editor";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleFocusedName(pid(), sandboxE2EPanelTitle) == QStringLiteral("Search helpers"); }, 5000))
        << "Escape did not give the list";
    ASSERT_TRUE(app->waitForLog(
        QStringLiteral("] helpers panel edit not saved: reason=helperGone helperID=%1\n").arg(edited.id)));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+h") }));
    ASSERT_TRUE(waitUntil([&] { return !panelShown(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(file)) << "the deleted helper's file was made again";
    std::printf("[seen] deleted elsewhere: %lld ms\n", took.restart());

    // The session ends (SIGTERM) with the editor open, right after a line is appended.
    ASSERT_NO_FATAL_FAILURE(editNewHelper(edited));
    prompt = appendElsewhere(file);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid()), SIGTERM), 0);
    ASSERT_TRUE(app->process().waitForFinished(10000)) << "the application did not end";
    EXPECT_EQ(nameInFile(file).toStdString(), typed.toStdString()) << "SIGTERM";
    EXPECT_EQ(inFile(file).prompt.toStdString(), prompt.toStdString()) << "SIGTERM";
    EXPECT_EQ(QDir(helpersFolder()).entryList({ QStringLiteral("*.txt") }, QDir::Files), QStringList {})
        << "another version was kept where nothing clashed";
    std::printf("[seen] SIGTERM: %lld ms\n", took.restart());
}

TEST_F(PromptSandboxE2ETest, ALibraryEditedByHandWhileTheApplicationRunsIsWhatTheSandboxShows)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const QByteArray added = "## Team Rituals\n\n### Standup Notes\n`meetings, notes`\nicon: person.3\n```text\n"
                             "Write the notes of a standup meeting from the text below.\n"
                             "Group them as Yesterday, Today and Blockers.\n```\n\n";
    QByteArray edited = readFile(libraryFile());
    const qsizetype firstCategory = edited.indexOf("\n## ");
    if (firstCategory < 0)
        edited = "# Prompt Library\n\n" + added;
    else
        edited.insert(firstCategory + 1, added);
    edited.replace("\r\n", "\n").replace("\n", "\r\n");
    writeFile(libraryFile(), edited);

    ASSERT_NO_FATAL_FAILURE(openFromTray());
    EXPECT_TRUE(waitUntil(
        [&] {
            return editorText(QStringLiteral("Prompt"))
                == QStringLiteral("Write the notes of a standup meeting from the text below.\n"
                                  "Group them as Yesterday, Today and Blockers.");
        },
        5000))
        << "the prompt holds \"" << editorText(QStringLiteral("Prompt")).value_or(QString()).toStdString() << "\"";
    EXPECT_TRUE(waitUntil(
        [&] {
            return !accessibleTexts(pid(), sandboxE2ETitle)
                        .filter(QRegularExpression(QStringLiteral("^Team Rituals")))
                        .isEmpty();
        },
        5000))
        << "the library pane does not show the new category";
    EXPECT_EQ(readFile(libraryFile()), edited) << "the user's library file was rewritten";
}
