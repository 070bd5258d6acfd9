// The Prompt Sandbox's real window offscreen, in both appearances, without a QML warning: what
// it shows at the first opening, the buttons as the prompt, the result and the busy flags go, a
// card clicked and the prompt typed over, the search field's arrows, a failed run's message, an
// unreadable library, and Escape hiding a window that comes back as it was.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each state.
#include "windows/PromptSandbox/PromptSandboxModel.h"
#include "windows/PromptSandbox/PromptSandboxWindowController.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "model/PromptCatalogLoader.h"
#include "support/AccessibleTree.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Builds a template from plain UTF-8 literals, so the catalog below reads as a table. The fields
// not set here keep their defaults. Nothing checks that `id` and `category` agree with the
// category the template is put in, so keep them in step by hand.
PromptTemplate promptTemplate(
    const char *id, const char *category, const char *title, const char *body, QStringList tags = {})
{
    PromptTemplate t;
    t.id = QString::fromUtf8(id);
    t.categoryTitle = QString::fromUtf8(category);
    t.title = QString::fromUtf8(title);
    t.body = QString::fromUtf8(body);
    t.tags = std::move(tags);
    return t;
}

// Built afresh at each call, so the tests use it both to open the window and to look up the
// expected bodies. They do so by position (writing 0, tone 1, coding 2, and the template's place
// within), so reordering the catalog moves what they expect.
PromptCatalog sampleCatalog()
{
    PromptCategory writing { QStringLiteral("writing-editing"), QStringLiteral("Writing & Editing"), {} };
    // The first body is also the prompt the window opens with. Its six tags are raw on purpose:
    // one sits in backticks, one in curly quotes with spaces around it, and there are more than
    // the four a card shows.
    writing.templates = {
        promptTemplate("writing-editing::fix-grammar::1", "Writing & Editing", "Fix Grammar",
            "Fix the grammar and spelling of the text below.\nKeep its tone and its line breaks.",
            { "grammar", "`editing`", " \u2018proofreading\u2019 ", "clarity", "style", "extra" }),
        promptTemplate("writing-editing::summarize::2", "Writing & Editing", "Summarize",
            "Summarize the text below in three short bullet points.", { "summary" }),
    };
    PromptCategory tone { QStringLiteral("tone-style"), QStringLiteral("Tone & Style"), {} };
    // The second template has a blank body and a tag made of quotes only. The blank body is what
    // brings up "No preview available." in the search below.
    tone.templates = {
        promptTemplate("tone-style::friendlier::1", "Tone & Style", "Make It Friendlier",
            "Rewrite the text below so it sounds warm and friendly."),
        promptTemplate("tone-style::formal::2", "Tone & Style", "Make It Formal", "   ", { "''" }),
    };
    PromptCategory coding { QStringLiteral("coding"), QStringLiteral("Coding"), {} };
    coding.templates = { promptTemplate("coding::explain::1", "Coding", "Explain Code",
        "Explain what the code below does, step by step, for a reader new to the language.", { "code" }) };
    return PromptCatalog { { writing, tone, coding } };
}

// The items named `name` under `item` as the scene holds them (a list's rows and an open menu's
// rows are not the QObject children of the page).
void sandboxNamedItems(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // Goes depth first and takes a parent before its children, so the items come out in the order
    // the scene holds them. Hidden items are collected too, and callers that want only what is
    // seen must check for it.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            found << child;
        sandboxNamedItems(child, name, found);
    }
}

// Dates the entry back from now: 5 gives a time 300 seconds ago, so a larger number is an older
// entry.
RunHistoryEntry recentEntry(const char *input, int minutesAgo)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    entry.inputText = QString::fromUtf8(input);
    return entry;
}

// Drives the real window through its controller. A test calls open() first, then sends clicks and
// keys or calls the model, and reads the outcome from the drawn items, the model or what the
// callbacks stored in the members below.
class PromptSandboxWindowViewTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    void TearDown() override
    {
        // The window goes before anything else, so the event loop turn after it can no longer
        // change what is drawn, and warnings raised while it closes are still collected.
        controller.reset();
        // A run still asleep wakes on the event loop: it does so while its clock lives.
        QCoreApplication::processEvents();
        // The theme is one object for the whole process, so a dark appearance left here would
        // carry over into the next test.
        Theme::instance()->setDark(false);
        // Checked last, so it covers the whole life of the window, its closing included.
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    // With no catalog given as std::nullopt, the controller reads the library from disk itself, as
    // the unreadable library test needs. An ASSERT failing in here ends only this function, not
    // the test that called it.
    void open(std::optional<PromptCatalog> catalog = sampleCatalog())
    {
        PromptSandboxWindowController::Setup setup;
        setup.initialSourceText = QStringLiteral("hey team, the launch moved to thursday. can everyone update there "
                                                 "calendars and let me know if that dont work");
        // Given out of time order (5, 2 and 9 minutes old), with one text that begins with an
        // empty line and one that is empty, so the menu's order and its labels both have something
        // to get right.
        setup.recentEntries = { recentEntry("Quarterly numbers for the board", 5),
            recentEntry("\nMeeting notes\nsecond line", 2), recentEntry("", 9) };
        setup.catalog = std::move(catalog);
        setup.clock = &clock;
        // The strings are taken by value, so they live in the coroutine's own frame across the
        // wait. The source is noted before the wait, so `runSources` counts runs started, not only
        // runs finished.
        setup.callbacks.onRun = [this](QString source, QString) -> QCoro::Task<QString> {
            runSources << source;
            co_await sleepFor(1s, {}, clock);
            // Read after the wait, so what counts is the value at the moment the clock reaches the
            // second, not the one when the run began.
            if (failure)
                throw Error(*failure);
            co_return QString(answer);
        };
        setup.callbacks.onCopy = [this](const QString &text) { copies << text; };
        // Keeps the completion instead of calling it, so a save stays under way until the test
        // calls `saveDone`.
        setup.callbacks.onSaveAsHelper
            = [this](const PromptSandboxSaveAsHelperContext &, std::function<void()> done) { saveDone = done; };
        // Takes the request and drops it. The tests here look at whether the Generate Prompt
        // button is enabled and never press it.
        setup.callbacks.onRequestGeneratePrompt = [](std::function<void(const GeneratedPromptResult &)>) {};
        setup.callbacks.onOpenActivityLog = [this] { ++activityLogOpenings; };
        // The factory of the real window. quick() relies on it, because it casts the controller's
        // window to QuickAppWindow without a check.
        setup.makeWindow = &PromptSandboxWindowController::makeQuickWindow;
        controller = std::make_unique<PromptSandboxWindowController>(std::move(setup));
        controller->showWindow();
        ASSERT_TRUE(quick().hasContent());
        // The clicks, keys and pictures that follow all need a window that is on the screen, so
        // nothing goes on before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
    }

    // These accessors follow `controller`, so they hold only between open() and its reset.
    // References and items taken from them must not be kept past it.
    QuickAppWindow &quick() const { return *static_cast<QuickAppWindow *>(controller->appWindow()); }
    PromptSandboxModel &model() const { return *controller->model(); }
    QQuickWindow *window() const { return quick().quickWindow(); }
    QStringList texts() const { return shownTexts(window()->contentItem()); }
    QQuickItem *drawn(const char *name) const
    {
        // Gives the first match, or null when there is none. Rows of lists and menus have to be
        // looked up with named() instead.
        return window()->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
    }
    // The shown card or category row titled `title`.
    QList<QQuickItem *> named(const char *name) const
    {
        QList<QQuickItem *> found;
        sandboxNamedItems(window()->contentItem(), QLatin1String(name), found);
        return found;
    }
    // Null means that no such row is drawn, and the tests use just that to state that a category
    // is closed. Hidden items of the same name are passed over.
    QQuickItem *row(const char *kind, const QString &title) const
    {
        for (QQuickItem *item : named(kind)) {
            if (item->isVisible() && item->property("text").toString() == title)
                return item;
        }
        return nullptr;
    }
    // A null item is recorded as a failure and ends only this function, so the test carries on.
    // The press goes to the item's centre in scene coordinates, so the item must be in view. The
    // wait lets the change reach the rows before the next lookup.
    void click(QQuickItem *item) const
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(20);
    }
    // Sends one key at a time to whichever item has the keyboard. Only Latin-1 text works, since
    // toLatin1() gives 0 for any other character.
    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    QString editorText(const char *name) const { return drawn(name)->property("text").toString(); }
    // False also when the card is not drawn at all, for instance in a closed category, so a false
    // answer alone does not show that the card is there and unselected.
    bool isSelected(const QString &title) const
    {
        QQuickItem *card = row("templateCard", title);
        return card && card->property("selected").toBool();
    }
    void picture(const QString &name) const { keepReviewPicture(window(), QStringLiteral("prompt-sandbox"), name); }

    // Runs and the end of the flash wait on this clock and move only with advance(). The fades in
    // QML run in real time, so a test that needs both to be over advances the clock first and then
    // waits with qWait().
    VirtualClock clock;
    QmlWarnings warnings;
    QStringList runSources;
    QStringList copies;
    std::optional<QString> failure;
    QString answer = QStringLiteral("Hi team, the launch has moved to Thursday. Could everyone update their "
                                    "calendars and let me know if that does not work?");
    std::function<void()> saveDone;
    int activityLogOpenings = 0;
    // Declared last so that it is destroyed first: its callbacks write to the members above, and
    // its model holds a pointer to the clock.
    std::unique_ptr<PromptSandboxWindowController> controller;
};

// One walk through the states in a fixed order, done once for each appearance. The later states
// build on the earlier ones: the failed run, for example, needs the answer of the run before it to
// show that the answer stays.
TEST_F(PromptSandboxWindowViewTest, EveryStateDrawsInBothAppearances)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the window is made, so it is drawn in this appearance from its first frame.
        Theme::instance()->setDark(dark);
        open();
        EXPECT_EQ(window()->title(), QStringLiteral("Quillmot Prompt Sandbox"));
        EXPECT_EQ(window()->size(), QSize(1060, 680));
        // Masking with the hint leaves nothing, which means the window has no minimize button.
        EXPECT_EQ(window()->flags() & Qt::WindowMinimizeButtonHint, Qt::WindowFlags());
        QTest::qWait(40);

        // The first opening: the first template's prompt, the categories closed.
        QStringList shown = texts();
        for (const char *text : { "Source", "Prompt", "Result", "Prompt Library", "Recent entries", "Generate Prompt",
                 "Copy Prompt", "Save as Helper", "Run", "Copy Result", "Writing & Editing", "Tone & Style", "Coding",
                 "Run the prompt to see output here." })
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
        EXPECT_EQ(editorText("promptEditor"), sampleCatalog().categories[0].templates[0].body);
        EXPECT_EQ(row("templateCard", QStringLiteral("Fix Grammar")), nullptr);
        picture(QStringLiteral("first-opening"));
        ASSERT_TRUE(test::tabTo(window(), QStringLiteral("runButton")));
        picture(QStringLiteral("focus-run"));
        // The faults are joined into one string and compared with an empty one, so a failure
        // prints all of them and not just their number.
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // A category open with its cards, one of them chosen.
        click(row("categoryRow", QStringLiteral("Writing & Editing")));
        // The card is drawn only once its category is open, so the click on the category has to
        // come first.
        click(row("templateCard", QStringLiteral("Summarize")));
        EXPECT_TRUE(isSelected(QStringLiteral("Summarize")));
        EXPECT_FALSE(isSelected(QStringLiteral("Fix Grammar")));
        shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("grammar")));
        EXPECT_TRUE(shown.contains(QStringLiteral("proofreading")));
        EXPECT_FALSE(shown.contains(QStringLiteral("style"))) << "a card shows four tags at most";
        // The pictures show the editor at rest, after its flash.
        clock.advance(PromptSandboxModel::promptHighlightTime);
        // The model has just ended the highlight on the virtual clock. The fade that follows takes
        // real time, and the 40 ms on top leave room for its last frame.
        QTest::qWait(Theme::promptSandboxFlashMs() + 40);
        picture(QStringLiteral("category-open"));
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // A search: the matching cards, each with its category.
        model().setSearchText(QStringLiteral("tone"));
        QTest::qWait(40);
        shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Make It Friendlier")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Tone & Style")));
        EXPECT_TRUE(shown.contains(QStringLiteral("No preview available.")));
        // A search lists matching cards without category headers, so "Coding" goes from the list
        // although it was there a moment ago.
        EXPECT_FALSE(shown.contains(QStringLiteral("Coding")));
        picture(QStringLiteral("search"));
        // Clearing the search brings the categories back before the pictures of the run are taken.
        model().setSearchText(QString());

        // A run under way, then its answer.
        model().run();
        QTest::qWait(40);
        shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Running")));
        // The list is searched for whole texts, so "Running" does not count as "Run".
        EXPECT_FALSE(shown.contains(QStringLiteral("Run")));
        picture(QStringLiteral("running"));
        clock.advance(1s);
        QTest::qWait(40);
        EXPECT_EQ(editorText("resultEditor"), answer);
        EXPECT_TRUE(texts().contains(QStringLiteral("Run")));
        // The answer is already in. This second and the wait after it let whatever is still timed
        // on either clock come to its end before the picture.
        clock.advance(1s);
        QTest::qWait(Theme::promptSandboxFlashMs() + 40);
        picture(QStringLiteral("result"));
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // A failed run: its message under the result, which stays.
        failure = QStringLiteral("The selected input was empty");
        model().run();
        clock.advance(1s);
        QTest::qWait(40);
        EXPECT_TRUE(drawn("errorMessage")->isVisible());
        EXPECT_TRUE(texts().contains(*failure));
        EXPECT_EQ(editorText("resultEditor"), answer);
        picture(QStringLiteral("error"));
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // The next run clears the message first.
        failure.reset();
        model().run();
        QTest::qWait(40);
        // Looked at before the clock moves, while the run is still out, so it is the start of the
        // run that clears the message and not its answer.
        EXPECT_FALSE(drawn("errorMessage")->isVisible());
        clock.advance(1s);
        controller.reset();
    }
}

// With the keyboard in an editor, a screen reader meets one node with the focus, the editor's
// text, named by the title over it (not also the unnamed view it scrolls in).
TEST_F(PromptSandboxWindowViewTest, AnEditorWithTheKeyboardIsOneFocusedNodeNamedByItsTitle)
{
    open();
    test::AccessibilityOn on;
    const struct {
        const char *editor;
        const char *title;
    } editors[] = { { "sourceEditor", "Source" }, { "promptEditor", "Prompt" }, { "resultEditor", "Result" } };
    for (const auto &editor : editors) {
        SCOPED_TRACE(editor.title);
        ASSERT_NE(drawn(editor.editor), nullptr);
        drawn(editor.editor)->forceActiveFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QList<AccessibleNode> focused;
        // Goes through the whole window and not just the editor, so a second node with the focus,
        // such as the view around the text, would make the count 2. The ASSERT also guards the
        // calls to first() after it.
        for (const AccessibleNode &node : accessibleNodes(window())) {
            if (node.accessible->state().focused)
                focused << node;
        }
        ASSERT_EQ(focused.size(), 1);
        EXPECT_EQ(focused.first().item, drawn(editor.editor));
        EXPECT_EQ(focused.first().role, QAccessible::EditableText);
        EXPECT_EQ(focused.first().name, QString::fromUtf8(editor.title));
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");
    }
}

// Return where no control takes it presses "Run", the window's default button; in the prompt it
// writes a new line.
TEST_F(PromptSandboxWindowViewTest, ReturnOutsideTheEditorsPressesRun)
{
    open();
    drawn("promptEditor")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    // The prompt has taken the key as a new line. Its text is still not blank, so the second
    // Return below finds something to run.
    EXPECT_FALSE(model().isRunning());
    // Takes the keyboard out of the editor and gives it to the first item of the window's content,
    // so that no control takes the next Return.
    window()->contentItem()->childItems().value(0)->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(model().isRunning());
    clock.advance(1s);
    QTest::qWait(20);
    EXPECT_EQ(editorText("resultEditor"), answer);
}

// Reached by Tab, the library's rows pass the keyboard on with Up and Down, from one row's button
// to the next with its ring, one focused node on the bus; Return acts on the row that has it and
// never runs the prompt. Past the first row the keyboard stays.
TEST_F(PromptSandboxWindowViewTest, TheArrowsWalkTheLibrarysRowsAndReturnActsOnTheRowNeverRun)
{
    open();
    test::AccessibilityOn on;
    const auto focusedIs
        = [&](const char *kind, const QString &title) { return window()->activeFocusItem() == row(kind, title); };
    const QString firstCategory = QStringLiteral("Writing & Editing");
    // The number of Tabs is limited, so the loop ends even if the keyboard never gets to the row,
    // and the ASSERT after it reports that.
    for (int tab = 0; tab < 30 && !focusedIs("categoryRow", firstCategory); ++tab)
        QTest::keyClick(window(), Qt::Key_Tab);
    ASSERT_TRUE(focusedIs("categoryRow", firstCategory)) << "Tab never reached the first category";

    // A key to press, and the row that must have the keyboard afterwards.
    struct Step {
        Qt::Key key;
        const char *kind;
        const char *title;
    };
    // Opening "Tone & Style" puts its cards right below it, so the next Down reaches "Make It
    // Friendlier" and not "Coding". Return leaves the keyboard on its row both times. The last Up
    // is pressed on the first row and stays there.
    const Step steps[] = {
        { Qt::Key_Down, "categoryRow", "Tone & Style" },
        { Qt::Key_Return, "categoryRow", "Tone & Style" }, // opens it
        { Qt::Key_Down, "templateCard", "Make It Friendlier" },
        { Qt::Key_Return, "templateCard", "Make It Friendlier" }, // puts its prompt in
        { Qt::Key_Up, "categoryRow", "Tone & Style" },
        { Qt::Key_Up, "categoryRow", "Writing & Editing" },
        { Qt::Key_Up, "categoryRow", "Writing & Editing" },
    };
    // The focused item as "its name: its title", or its type when it has no name.
    const auto describe = [](const QQuickItem *item) -> std::string {
        if (!item)
            return "nothing";
        if (item->objectName().isEmpty())
            return item->metaObject()->className();
        return (item->objectName() + QStringLiteral(": ") + item->property("text").toString()).toStdString();
    };
    for (const Step &step : steps) {
        const std::string keyName = QKeySequence(step.key).toString().toStdString();
        SCOPED_TRACE(testing::Message() << "key " << keyName << " to " << step.title);
        QTest::keyClick(window(), step.key);
        QTest::qWait(20);
        QQuickItem *focused = window()->activeFocusItem();
        EXPECT_EQ(describe(focused), std::string(step.kind) + ": " + step.title);
        // For a Qt Quick control, visualFocus holds only when the focus came by the keyboard, so
        // an arrow that moves the focus without such a reason would fail here.
        EXPECT_TRUE(focused && focused->property("visualFocus").toBool()) << "no ring";
        QStringList focusedNodes;
        for (const AccessibleNode &node : accessibleNodes(window())) {
            if (node.accessible->state().focused)
                focusedNodes << node.name;
        }
        // Two focused nodes would read as "A|B" and differ from the title, so this checks the
        // number of nodes as well as the name.
        EXPECT_EQ(focusedNodes.join(u'|').toStdString(), step.title) << "what the bus reports focused";
        EXPECT_FALSE(model().isRunning()) << keyName << " ran the prompt";
        // Once Return went wrong, the steps after it tell nothing more.
        if (HasFailure() && step.key == Qt::Key_Return)
            break;
    }
    // The walk back up must not undo what the two Returns did: the category is still open and the
    // card still chosen.
    EXPECT_EQ(model().expandedCategoryID().value_or(QString()).toStdString(), "tone-style");
    EXPECT_EQ(model().selectedTemplateID().value_or(QString()).toStdString(), "tone-style::friendlier::1");
    EXPECT_EQ(model().promptText().toStdString(), sampleCatalog().categories[1].templates[0].body.toStdString());
    // Covers a run that began and ended between two looks at isRunning(), because a source is
    // noted as soon as its run starts.
    EXPECT_EQ(runSources.size(), 0) << "a run started";
}

TEST_F(PromptSandboxWindowViewTest, TheButtonsFollowThePromptTheResultAndTheBusyFlags)
{
    open();
    QQuickItem *generate = drawn("generatePromptButton");
    QQuickItem *copyPrompt = drawn("copyPromptButton");
    QQuickItem *save = drawn("saveAsHelperButton");
    QQuickItem *run = drawn("runButton");
    QQuickItem *copyResult = drawn("copyResultButton");
    for (QQuickItem *button : { generate, copyPrompt, save, run, copyResult })
        ASSERT_NE(button, nullptr);

    // A prompt and a result, then whether the three buttons that need a prompt (copy, save and
    // run) and the one that copies the result should be enabled.
    struct Case {
        const char *prompt;
        const char *result;
        bool promptButtons;
        bool copyResult;
    };
    // White space alone counts as empty, so the first case disables all four. The other two fill
    // one side at a time, which shows that the result does not enable the prompt's buttons, nor
    // the prompt the result's.
    const Case cases[] = {
        { "  \n\t\n ", " \n ", false, false },
        { " Shorten it. ", "", true, false },
        { "", "  Done.\n", false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt);
        model().editPrompt(QString::fromUtf8(c.prompt));
        model().setResultText(QString::fromUtf8(c.result));
        QTest::qWait(20);
        EXPECT_TRUE(generate->isEnabled());
        EXPECT_EQ(copyPrompt->isEnabled(), c.promptButtons);
        EXPECT_EQ(save->isEnabled(), c.promptButtons);
        EXPECT_EQ(run->isEnabled(), c.promptButtons);
        EXPECT_EQ(copyResult->isEnabled(), c.copyResult);
    }

    // The copies are the texts as they stand, white space and all.
    model().editPrompt(QStringLiteral("  Shorten it.\n"));
    model().setResultText(QStringLiteral(" Short. "));
    QTest::qWait(20);
    click(copyPrompt);
    click(copyResult);
    EXPECT_EQ(copies, (QStringList { QStringLiteral("  Shorten it.\n"), QStringLiteral(" Short. ") }));

    // A run leaves the save enabled, and a save the run.
    click(run);
    EXPECT_EQ(run->property("text").toString(), QStringLiteral("Running"));
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    click(save);
    ASSERT_TRUE(saveDone);
    EXPECT_EQ(save->property("text").toString(), QStringLiteral("Saving..."));
    EXPECT_TRUE(save->findChild<QQuickItem *>(QStringLiteral("busyIndicator"))->isVisible());
    EXPECT_FALSE(save->isEnabled());
    picture(QStringLiteral("saving"));
    clock.advance(1s);
    QTest::qWait(20);
    // The run ends while the save is still out: Run is ready again and the save stays disabled, so
    // neither flag clears the other.
    EXPECT_EQ(run->property("text").toString(), QStringLiteral("Run"));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    saveDone();
    // Gives the event loop a turn, since the save may be marked as finished there and not inside
    // the call to `saveDone`.
    QTest::qWait(20);
    EXPECT_EQ(save->property("text").toString(), QStringLiteral("Save as Helper"));
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(PromptSandboxWindowViewTest, ACardClickedFillsThePromptAndTypingOverItDropsTheSelection)
{
    open();
    QQuickItem *prompt = drawn("promptEditor");
    // Looked up within the prompt's section, so a flash belonging to another section cannot be
    // taken for it.
    QQuickItem *flash = drawn("promptSection")->findChild<QQuickItem *>(QStringLiteral("flash"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->opacity(), 0.0) << "no flash at the first opening";

    click(row("categoryRow", QStringLiteral("Coding")));
    EXPECT_NE(row("templateCard", QStringLiteral("Explain Code")), nullptr);
    // One category open at a time; its row again closes it.
    click(row("categoryRow", QStringLiteral("Tone & Style")));
    EXPECT_EQ(row("templateCard", QStringLiteral("Explain Code")), nullptr);
    click(row("categoryRow", QStringLiteral("Tone & Style")));
    EXPECT_EQ(row("templateCard", QStringLiteral("Make It Friendlier")), nullptr);
    // The click before left every category closed, so "Coding" has to be opened again before its
    // card can be clicked.
    click(row("categoryRow", QStringLiteral("Coding")));

    click(row("templateCard", QStringLiteral("Explain Code")));
    const QString body = sampleCatalog().categories[2].templates[0].body;
    EXPECT_EQ(prompt->property("text").toString(), body);
    EXPECT_TRUE(isSelected(QStringLiteral("Explain Code")));
    EXPECT_EQ(model().selectedTemplateID(), QStringLiteral("coding::explain::1"));
    // The caret waits at the end of the prompt, for the user to go on writing.
    EXPECT_EQ(prompt->property("cursorPosition").toInt(), body.size());
    // The flash comes in over a few frames and stays until the model's time is up.
    QTest::qWait(Theme::promptSandboxFlashMs() + 60);
    // Full strength lasts however long the real wait is, because the model's highlight ends only
    // when the virtual clock is advanced.
    EXPECT_EQ(flash->opacity(), 1.0);
    clock.advance(PromptSandboxModel::promptHighlightTime);
    QTest::qWait(Theme::promptSandboxFlashMs() + 60);
    EXPECT_EQ(flash->opacity(), 0.0);

    // A character typed at the caret is the user's edit: the card lets go of its selection.
    prompt->forceActiveFocus();
    // Nothing moves the caret here, so the "!" lands after the last character only because putting
    // the template in left the caret there and taking the keyboard did not move it.
    QTest::keyClick(window(), Qt::Key_Exclam);
    QTest::qWait(20);
    EXPECT_EQ(model().promptText(), body + QStringLiteral("!"));
    EXPECT_FALSE(isSelected(QStringLiteral("Explain Code")));
    EXPECT_EQ(model().selectedTemplateID(), std::nullopt);
    EXPECT_EQ(prompt->property("text").toString(), body + QStringLiteral("!"));
}

TEST_F(PromptSandboxWindowViewTest, TheSearchFieldsArrowsWalkTheMatchesAndReturnDoesNothing)
{
    open();
    QQuickItem *search = drawn("searchField");
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus();
    const QString firstPrompt = model().promptText();

    // Outside a search the arrows change nothing.
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::qWait(20);
    EXPECT_EQ(model().promptText(), firstPrompt);

    // Only the two titles of "Tone & Style" match, "Make It Friendlier" and then "Make It Formal".
    // The lower case typed here shows that case does not count.
    type(QStringLiteral("make"));
    QTest::qWait(20);
    EXPECT_EQ(model().searchText(), QStringLiteral("make"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Make It Formal")));

    struct Step {
        Qt::Key key;
        const char *selected;
    };
    // The template chosen at the start is not among the matches, so the first Down goes to the
    // first match. The third Down is pressed on the last match and stays there, one Up goes back,
    // and Return leaves the choice as it is.
    const Step steps[] = {
        { Qt::Key_Down, "tone-style::friendlier::1" },
        { Qt::Key_Down, "tone-style::formal::2" },
        { Qt::Key_Down, "tone-style::formal::2" },
        { Qt::Key_Up, "tone-style::friendlier::1" },
        { Qt::Key_Return, "tone-style::friendlier::1" },
    };
    for (const Step &step : steps) {
        QTest::keyClick(window(), step.key);
        QTest::qWait(20);
        EXPECT_EQ(model().selectedTemplateID(), QString::fromLatin1(step.selected)) << step.key;
    }
    EXPECT_TRUE(isSelected(QStringLiteral("Make It Friendlier")));
    EXPECT_EQ(model().promptText(), sampleCatalog().categories[1].templates[0].body);
    // A card clicked leaves the keyboard in the field, so the arrows go on from that card.
    click(row("templateCard", QStringLiteral("Make It Formal")));
    EXPECT_TRUE(search->hasActiveFocus());
    // From "Make It Formal", the second match, one Up leads to "Make It Friendlier".
    QTest::keyClick(window(), Qt::Key_Up);
    QTest::qWait(20);
    EXPECT_EQ(model().selectedTemplateID(), QStringLiteral("tone-style::friendlier::1"));
    // The keys stayed in the field: its text and its caret are as typed.
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("make"));
    EXPECT_EQ(search->property("cursorPosition").toInt(), 4);
}

TEST_F(PromptSandboxWindowViewTest, TheRecentEntriesMenuReplacesTheSource)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        open();
        click(drawn("recentEntriesButton"));
        QStringList rows;
        // The entries are put before the log item by this line, so the comparison checks the order
        // among the entries but not where the menu places the log item.
        for (QQuickItem *item : named("recentEntry") + named("openActivityLogItem"))
            rows << item->property("text").toString();
        // Newest first: the ages given in open() as 5, 2 and 9 minutes come out as 2, 5 and 9. The
        // label of "\nMeeting notes\nsecond line" is its first line with text in it.
        EXPECT_EQ(rows,
            (QStringList { QStringLiteral("Meeting notes"), QStringLiteral("Quarterly numbers for the board"),
                QStringLiteral("No source text"), QStringLiteral("Open Activity Log\u2026") }));
        picture(QStringLiteral("recent-entries"));

        // The entry without input empties the source.
        QQuickItem *empty = nullptr;
        for (QQuickItem *item : named("recentEntry")) {
            if (item->property("text").toString() == QStringLiteral("No source text"))
                empty = item;
        }
        // If the row was not found, `empty` is still null, and click() records that as a failure.
        click(empty);
        EXPECT_EQ(model().sourceText(), QString());
        EXPECT_EQ(editorText("sourceEditor"), QString());
        EXPECT_TRUE(texts().filter(QStringLiteral("Paste or dictate source text here.")).size() == 1);

        // Choosing an entry closed the menu, so it has to be opened again to reach the log item.
        click(drawn("recentEntriesButton"));
        click(named("openActivityLogItem").value(0));
        EXPECT_EQ(activityLogOpenings, 1);
        // The fixture lives through both passes, so without this the second one would count 2.
        activityLogOpenings = 0;
        controller.reset();
    }
}

TEST_F(PromptSandboxWindowViewTest, AnUnreadableLibraryOpensEmptyAndSaysWhy)
{
    const QString folder = PromptCatalogLoader().resolveLibraryDirectory();
    // The bytes FF and FE never occur in valid UTF-8, so the file exists but cannot be decoded. It
    // must be written before the window opens, because that is when the library is read.
    writeFile(folder + QStringLiteral("/library.md"), QByteArray("## Writing\n### Fix \xff\xfe\n"));
    open(std::nullopt);
    EXPECT_EQ(model().libraryRows()->count(), 0);
    EXPECT_EQ(model().promptText(), QString());
    QQuickItem *notice = drawn("libraryNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->property("text").toString().contains(QStringLiteral("could not be read")));
    // The prompt is empty as there is no first template to start with, so its editor shows the
    // placeholder.
    EXPECT_TRUE(texts().contains(QStringLiteral("Write or replace prompt text.\n\nSelecting a template replaces "
                                                "the current prompt.")));
}

TEST_F(PromptSandboxWindowViewTest, EscapeHidesTheWindowAndTheNextShowKeepsItsState)
{
    open();
    // Three kinds of state are set up to be found again later: an open category, a result, and a
    // source the user has typed in.
    click(row("categoryRow", QStringLiteral("Tone & Style")));
    model().setResultText(QStringLiteral("An earlier answer."));
    QQuickItem *source = drawn("sourceEditor");
    source->forceActiveFocus();
    // Moves the caret to the end of the whole text, so that the typed words are added there.
    QTest::keyClick(window(), Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" Thanks!"));
    // Taken from the model as the text to expect after the window returns. The ASSERT makes sure
    // the typing arrived, or the later comparison would only show that the original source was
    // kept.
    const QString typed = model().sourceText();
    ASSERT_TRUE(typed.endsWith(QStringLiteral(" Thanks!")));

    // Escape typed in an editor is not text: it reaches the window, which hides.
    QTest::keyClick(window(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_FALSE(quick().isVisible());

    // Shows the same window again through the same controller: it was hidden and not destroyed, so
    // the model and the editors still hold their state.
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    EXPECT_EQ(editorText("sourceEditor"), typed);
    EXPECT_EQ(editorText("resultEditor"), QStringLiteral("An earlier answer."));
    EXPECT_NE(row("templateCard", QStringLiteral("Make It Friendlier")), nullptr);

    // The cancel command closes it the same way.
    QTest::keyClick(window(), Qt::Key_Period, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_FALSE(quick().isVisible());
}

} // namespace
