// The Generate Prompt window's real QML offscreen in both appearances, without a QML warning:
// what it says before a request, while one runs and after its result, Ctrl+Return typed into the
// editor, the editor's focus 120 ms after the show and dictation reaching the editor.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each state.
#include "windows/GeneratePrompt/GeneratePromptFlowModel.h"
#include "windows/GeneratePrompt/GeneratePromptWindowController.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "support/AccessibleTree.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Drives one real controller and its Quick window through whole requests, with the application's
// side played by a coroutine inside open(). Two kinds of time run side by side: the request and
// the delayed focus wait on the virtual clock, while rendering, focus changes and animations need
// real turns of the event loop. A test therefore advances the clock to move the flow on, then
// waits briefly before it reads the items. The callback and the tests share `sent`, which holds
// each description the flow handed over.
class GeneratePromptWindowViewTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    void TearDown() override
    {
        // The controller goes first, so that a warning raised while its QML is torn down is still
        // in the list checked below. The theme is one shared instance, so dark must not leak into
        // the next test.
        controller.reset();
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    void open()
    {
        controller = std::make_unique<GeneratePromptWindowController>(
            GeneratePromptFlowModel::Mode::generatePromptStandalone, PromptLanguageMode::translateToEnglish,
            [this](QString description, PromptLanguageMode, CreateHelperDraft) -> QCoro::Task<void> {
                // Recorded before the first suspension, so a test can check `sent` right after the
                // key press without moving the clock.
                sent << description;
                co_await sleepFor(300ms, {}, clock);
                // The coroutine may wake after the test dropped its controller; the fixture's
                // pointer is null then and the result is discarded.
                if (controller)
                    controller->model()->replaceDescriptionText(QStringLiteral(
                        "You are a release notes editor.\n\nRewrite the rough notes below into concise Markdown "
                        "with a heading per version, one bullet per change, and every date kept as written."));
            },
            [](const QString &) {}, [](PromptLanguageMode) {}, [] {}, &GeneratePromptWindowController::makeQuickWindow,
            clock);
        controller->showWindow();
        ASSERT_TRUE(quick().hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
    }
    // The cast holds because open() passes makeQuickWindow as the window factory.
    QuickAppWindow &quick() const { return *static_cast<QuickAppWindow *>(controller->appWindow()); }
    QStringList texts() const { return shownTexts(quick().quickWindow()->contentItem()); }
    QQuickItem *editor() const
    {
        return quick().quickWindow()->contentItem()->findChild<QQuickItem *>(QStringLiteral("descriptionTextArea"));
    }

    void picture(const QString &name) const
    {
        keepReviewPicture(quick().quickWindow(), QStringLiteral("generate-prompt"), name);
    }

    VirtualClock clock;
    QmlWarnings warnings;
    QStringList sent;
    // Declared last and so destroyed first, while the clock and the list its callback uses still
    // exist.
    std::unique_ptr<GeneratePromptWindowController> controller;
};

TEST_F(GeneratePromptWindowViewTest, BeforeDuringAndAfterAResultInBothAppearances)
{
    const QString placeholderStart = QStringLiteral("Describe what prompt you need and what result you expect.");
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        // The check after the key presses compares the whole list, so the light pass must not
        // leave its description behind for the dark one.
        sent.clear();
        open();
        EXPECT_EQ(quick().quickWindow()->title(), QStringLiteral("Generate Prompt"));
        EXPECT_EQ(quick().quickWindow()->size(), QSize(560, 640));
        EXPECT_EQ(quick().quickWindow()->minimumSize(), quick().quickWindow()->maximumSize());
        // Fires the delayed focus step. The focus itself arrives through the real event loop,
        // hence the wait that follows.
        clock.advance(120ms);
        ASSERT_NE(editor(), nullptr);
        EXPECT_TRUE(waitUntil([this] { return editor()->hasActiveFocus(); }));

        QStringList shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Translate Everything to English")));
        // filter() matches parts of a string, so the placeholder may continue after this sentence;
        // a size of 1 means it is shown exactly once.
        EXPECT_TRUE(shown.filter(placeholderStart).size() == 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("Generate")));
        picture(QStringLiteral("empty"));
        // Joined into one string and compared with an empty one, so that a failure prints the
        // faults themselves.
        EXPECT_EQ(test::accessibilityFaults(quick().quickWindow()).join(u'\n').toStdString(), "");

        // Dictation lands in the editor; Ctrl+Return typed there sends one request.
        controller->appendDictatedText(QStringLiteral("  Turn my rough release notes into clean Markdown. \n"));
        QTest::qWait(20);
        EXPECT_EQ(
            editor()->property("text").toString(), QStringLiteral("Turn my rough release notes into clean Markdown."));
        EXPECT_TRUE(texts().filter(placeholderStart).isEmpty());
        picture(QStringLiteral("described"));
        ASSERT_TRUE(test::tabTo(quick().quickWindow(), QStringLiteral("generateButton")));
        picture(QStringLiteral("focus-generate"));
        // Tabbing to the button for its picture took the focus away, and the shortcut has to be
        // typed in the editor.
        editor()->forceActiveFocus();
        QTest::keyClick(quick().quickWindow(), Qt::Key_Return, Qt::ControlModifier);
        // With Shift added it is still the generate key, but the first request is running, so the
        // list below keeps its single entry.
        QTest::keyClick(quick().quickWindow(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(sent, QStringList { QStringLiteral("Turn my rough release notes into clean Markdown.") });
        // Long enough for the spinner to fade in.
        QTest::qWait(300);
        // The wait above was real time only. The virtual clock has not moved, so the request is
        // still asleep and the editor locked.
        EXPECT_TRUE(texts().contains(QStringLiteral("Generating prompt...")));
        EXPECT_TRUE(editor()->property("readOnly").toBool());
        picture(QStringLiteral("generating"));

        clock.advance(300ms);
        QTest::qWait(20);
        shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Generate again")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Copy")));
        // contains() on a list compares whole strings, so "Generate again" does not count as
        // "Generate".
        EXPECT_FALSE(shown.contains(QStringLiteral("Generate")));
        EXPECT_FALSE(editor()->property("readOnly").toBool());
        EXPECT_TRUE(
            editor()->property("text").toString().startsWith(QStringLiteral("You are a release notes editor.")));
        QTest::qWait(Theme::helperEditHighlightFadeMs() + 30);
        picture(QStringLiteral("result"));
        EXPECT_EQ(test::accessibilityFaults(quick().quickWindow()).join(u'\n').toStdString(), "");
        // Ends this window before the next pass changes the theme and builds another.
        controller.reset();
    }
}

// Return typed in the description writes a new line; typed anywhere else it presses "Generate",
// the window's default button, and only once a description waits.
TEST_F(GeneratePromptWindowViewTest, ReturnOutsideTheDescriptionPressesGenerate)
{
    open();
    QQuickWindow *window = quick().quickWindow();
    // Takes the focus out of the description by giving it to the first item of the window.
    window->contentItem()->childItems().value(0)->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << "nothing to generate from yet";

    controller->appendDictatedText(QStringLiteral("Fix my grammar."));
    QTest::qWait(20);
    editor()->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << "Return in the description is a new line";
    window->contentItem()->childItems().value(0)->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1);
    // Lets the request run to its end before the controller goes, or its suspended coroutine would
    // stay behind on the clock.
    clock.advance(300ms);
    controller.reset();
}

} // namespace
