// The create-helper wizard's real window offscreen: every step in both appearances without a QML
// warning and with nothing a screen reader or the keyboard cannot use, the header and footer as the
// step goes, the prompt taking the keyboard whenever its page shows, and a refused save shown
// over the footer.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each.
#include "windows/CreateHelperWizard/CreateHelperWizardModel.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"

#include "core/CancellableTask.h"
#include "support/AccessibleTree.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Drives the create-helper wizard through its real window while the test supplies the clock, the
// key monitor and the answers to the callbacks. The tests move the wizard through its model,
// through key presses or through accessible actions, then compare the drawn items with the model.
// Time for the wizard's requests is virtual, so a creation stays under way until a test advances
// the clock. Each window needs a call to make() first, and item pointers taken from it are dead
// once the controller is reset.
class CreateHelperWizardViewTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        // The controller goes first because it holds pointers to the clock and the key monitor.
        // The warnings are checked last, after the window has been taken down and the theme
        // switched back.
        controller.reset();
        // A request the wizard cancelled wakes up on the event loop: it does so while its clock lives.
        QCoreApplication::processEvents();
        // The theme is one shared instance, so a test that ends dark would otherwise hand its
        // appearance to the next one.
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    void make()
    {
        CreateHelperWizardWindowController::Setup setup;
        PromptTemplate grammar;
        grammar.id = QStringLiteral("writing::fix-grammar::1");
        grammar.title = QStringLiteral("Fix Grammar");
        grammar.body = QStringLiteral("Fix the grammar and spelling. Keep the tone.");
        setup.templates = QList<PromptTemplate> { grammar };
        // The prompt and the token are taken by value because the coroutine is suspended in the
        // sleep and still needs the prompt afterwards. It comes back unchanged after one second of
        // virtual time, or not before a test moves the clock.
        setup.callbacks.onImprovePrompt
            = [this](QString prompt, PromptLanguageMode, CancellationToken token) -> QCoro::Task<QString> {
            co_await sleepFor(std::chrono::seconds(1), token, clock);
            co_return prompt;
        };
        // Keeps what the wizard wanted to save and answers with the value saveAnswer has at the
        // time of the call. An empty optional accepts the save, a problem refuses it, and a test
        // may set it after make().
        setup.callbacks.onCreate = [this](const GeneratedPromptResult &result) {
            created = result;
            return saveAnswer;
        };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        // A fixed answer, so the result does not hang on the permissions of the machine running
        // the test.
        setup.environment.isAccessibilityTrusted = [] { return true; };
        setup.makeWindow = &CreateHelperWizardWindowController::makeQuickWindow;
        controller = std::make_unique<CreateHelperWizardWindowController>(std::move(setup));
        controller->showWindow();
        ASSERT_TRUE(quick().hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
    }
    // The cast is unchecked and holds because make() installs makeQuickWindow as the window
    // factory. It needs a live controller.
    QuickAppWindow &quick() const { return *static_cast<QuickAppWindow *>(controller->appWindow()); }
    CreateHelperWizardModel &model() const { return *controller->model(); }

    void picture(const QString &name) const
    {
        keepReviewPicture(quick().quickWindow(), QStringLiteral("create-helper"), name);
    }

    // Looks an item up by its objectName, at any depth. Hidden items are found too, so finding one
    // does not prove it is on screen. The result is null when there is no such item.
    QQuickItem *drawn(const char *name) const
    {
        return quick().quickWindow()->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
    }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    QmlWarnings warnings;
    std::optional<HelperSaveProblem> saveAnswer;
    std::optional<GeneratedPromptResult> created;
    // Declared last so that it is destroyed first: the setup gave it pointers to the clock and the
    // keys, and its callbacks use saveAnswer and created.
    std::unique_ptr<CreateHelperWizardWindowController> controller;
};

TEST_F(CreateHelperWizardViewTest, EveryStepDrawsInBothAppearances)
{
    // One step to draw: reach brings a fresh wizard there through the model, every text in shown
    // must appear, none in absent may, and primary is the label of the footer's main button.
    struct Case {
        const char *name;
        std::function<void(CreateHelperWizardModel &)> reach;
        QStringList shown;
        QStringList absent;
        const char *primary;
    };
    const QList<Case> cases = {
        { "type", [](CreateHelperWizardModel &) {},
            { "Type", "Prompt", "Setup", "Choose helper type", "TEXT & DICTATE", "CONVERSATION", "Transform", "Dictate",
                "Universal", "Assistant", "Quick answers with text or pictures", "Next" },
            { "Back", "Create Helper" }, "Next" },
        { "prompt-blank",
            [](CreateHelperWizardModel &m) {
                // Emptied explicitly, so the case is blank whatever text the page starts with.
                m.goNext();
                m.editPrompt(QString());
            },
            { "Helper prompt", "Import", "Improve with AI", "Back", "Next" }, { "Choose helper type" }, "Next" },
        { "prompt-voice",
            [](CreateHelperWizardModel &m) {
                // Cards count from 0, so 1 is Dictate, the card the arrow reaches in the keyboard
                // test.
                m.chooseType(1);
                m.goNext();
            },
            { "Helper prompt", "Improve with AI" }, {}, "Next" },
        { "prompt-written",
            [](CreateHelperWizardModel &m) {
                m.goNext();
                m.editPrompt(QStringLiteral("Rewrite the selected text so it reads clearly.\nKeep the meaning."));
            },
            { "Helper prompt", "Improve with AI" }, {}, "Next" },
        { "setup",
            [](CreateHelperWizardModel &m) {
                // Each goNext moves one step: 0 to 1, the prompt is written there, then 1 to 2.
                m.goNext();
                m.editPrompt(QStringLiteral("Fix it."));
                m.goNext();
            },
            { "Set identity and behavior", "NAME", "STYLE", "OUTPUT", "HOTKEY", "Back", "Create Helper" }, { "Next" },
            "Create Helper" },
    };
    // Five cases in two appearances make ten windows, each with a new model that starts at the
    // first step.
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            make();
            EXPECT_EQ(quick().quickWindow()->title(), QStringLiteral("Create Helper"));
            EXPECT_EQ(quick().quickWindow()->size(), QSize(820, 700));
            c.reach(model());
            QTest::qWait(40);
            const QStringList texts = shownTexts(quick().quickWindow()->contentItem());
            // contains() compares whole strings, so "Choose helper type" does not count as "Type",
            // nor "Create Helper" as "Next".
            for (const QString &text : c.shown)
                EXPECT_TRUE(texts.contains(text)) << text.toStdString();
            for (const QString &text : c.absent)
                EXPECT_FALSE(texts.contains(text)) << text.toStdString();
            QQuickItem *primary = drawn("primaryButton");
            ASSERT_NE(primary, nullptr);
            EXPECT_EQ(primary->property("text").toString(), QString::fromLatin1(c.primary));
            // Compared with the model rather than a fixed value, so the button must follow the
            // rule in each case, blank prompt included.
            EXPECT_EQ(primary->isEnabled(), model().canGoNext());
            const QStringList faults = accessibilityFaults(quick().quickWindow());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            picture(QString::fromLatin1(c.name));
            // Closes this case's window before make() builds the next; primary must not be used
            // after it.
            controller.reset();
        }
    }
}

TEST_F(CreateHelperWizardViewTest, ACreationUnderWayAndARefusedSaveShowInTheFooter)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        make();
        model().goNext();
        model().editPrompt(QStringLiteral("Fix it."));
        model().goNext();
        // On the last step the same call starts the creation instead of moving on: 0 to 1, 1 to 2,
        // then create.
        model().goNext();
        // This wait is real time and lets the window redraw. The virtual clock stands still, so
        // the creation cannot finish during it.
        QTest::qWait(40);
        QQuickItem *progress = drawn("progress");
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_FALSE(drawn("primaryButton")->isEnabled());
        EXPECT_FALSE(shownTexts(quick().quickWindow()->contentItem()).contains(QStringLiteral("Back")));
        picture(QStringLiteral("creating"));

        // Set before the clock moves, because onCreate reads the answer only when the creation
        // gets as far as saving.
        saveAnswer = HelperSaveProblem::saveFailed(QStringLiteral("No space left on device"));
        clock.advance(std::chrono::seconds(1));
        QTest::qWait(40);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(quick().quickWindow()->isVisible());
        const QStringList texts = shownTexts(quick().quickWindow()->contentItem());
        EXPECT_TRUE(texts.contains(QStringLiteral("Could not save helper")));
        EXPECT_TRUE(texts.contains(QStringLiteral("No space left on device")));
        picture(QStringLiteral("save-problem"));
        controller.reset();
        saveAnswer.reset();
    }
}

} // namespace

// From the keyboard alone: the window opens with the chosen card focused, the cards are one Tab
// stop, an arrow moves the choice and the focus together, and Return goes on with the card the
// person sees; the prompt then has the keyboard, so the first words typed land in it. The same holds
// on a return to the page after Back (the focus back on the chosen card, Back being gone), and when
// Next is pressed through the screen reader instead. On the last step the name has the keyboard, an
// arrow moves the shortcut to Hold and Return creates the helper with that mode.
TEST_F(CreateHelperWizardViewTest, TheKeyboardMovesTheChoiceItSeesAndEveryPageTakesIt)
{
    make();
    QQuickWindow *window = quick().quickWindow();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Both cards are kept for the whole test. The check after Back compares the focus with this
    // same dictate pointer, so the page has to keep its items when the step changes.
    QQuickItem *transform = drawn("typeCard-transform");
    QQuickItem *dictate = drawn("typeCard-dictate");
    ASSERT_TRUE(transform && dictate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == transform; }, 2000))
        << "the window opens with the chosen card focused";
    // Only the chosen card may accept Tab. With Transform chosen the sum is 1 + 0 + 0 + 0; four
    // separate stops would give 4.
    int cardStops = 0;
    for (const char *card : { "typeCard-transform", "typeCard-dictate", "typeCard-universal", "typeCard-assistant" })
        cardStops += drawn(card)->activeFocusOnTab() ? 1 : 0;
    EXPECT_EQ(cardStops, 1);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(window->activeFocusItem(), dictate);
    EXPECT_EQ(model().selectedCard(), 1);
    // The chosen card with the keyboard on it, and without.
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        QTest::qWait(20);
        picture(QStringLiteral("type-focused"));
        // Takes the focus off the card for the second picture only. It is given back below, since
        // Return must be pressed with the card focused.
        dictate->setFocus(false);
        QTest::qWait(20);
        picture(QStringLiteral("type-chosen"));
        dictate->forceActiveFocus(Qt::TabFocusReason);
    }
    Theme::instance()->setDark(false);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(model().stepIndex(), 1);
    EXPECT_EQ(model().selectedCard(), 1) << "Return went on with another card than the one focused";

    QQuickItem *editor = drawn("promptEditor");
    ASSERT_NE(editor, nullptr);
    // The focus belongs to the text area inside the editor, which the editor hands out as its
    // "area" property. The check polls for up to two seconds, as focus may arrive after the page
    // change.
    const auto promptHasTheKeyboard = [&] {
        return QTest::qWaitFor([&] { return editor->property("area").value<QQuickItem *>()->hasActiveFocus(); }, 2000);
    };
    EXPECT_TRUE(promptHasTheKeyboard());
    // The string_view leaves out the literal's closing null: six keys are sent, where looping over
    // the literal itself would send a seventh.
    for (const char key : std::string_view("Fix it"))
        QTest::keyClick(window, key);
    EXPECT_EQ(model().prompt(), QStringLiteral("Fix it"));

    ASSERT_TRUE(pressAccessible(window, QStringLiteral("Back")));
    ASSERT_EQ(model().stepIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == dictate; }, 2000))
        << "Back left the focus nowhere";
    ASSERT_TRUE(pressAccessible(window, QStringLiteral("Next")));
    ASSERT_EQ(model().stepIndex(), 1);
    EXPECT_TRUE(promptHasTheKeyboard());
    for (const char key : std::string_view("!"))
        QTest::keyClick(window, key);
    // Asks only that the character arrived, leaving open where the caret stands on a return to the
    // page.
    EXPECT_TRUE(model().prompt().contains(u'!')) << model().prompt().toStdString();

    ASSERT_TRUE(pressAccessible(window, QStringLiteral("Next")));
    ASSERT_EQ(model().stepIndex(), 2);
    QQuickItem *name = drawn("nameField");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasActiveFocus(); }, 2000)) << "the last step took no focus";
    // Builds a test for an item's accessible name. The title is copied into the inner lambda
    // because that outlives the call that made it; an item with no accessible interface does not
    // match.
    const auto named = [](const QString &title) {
        return [title](QQuickItem *item) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            return accessible && accessible->text(QAccessible::Name) == title;
        };
    };
    // Stays in scope to the end of the test, since the checks below read accessible names.
    AccessibilityOn on;
    ASSERT_TRUE(tabUntil(window, named(QStringLiteral("Press to talk")))) << "Tab reaches the shortcut's mode";
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_TRUE(named(QStringLiteral("Hold to talk"))(window->activeFocusItem()));
    EXPECT_TRUE(model().hotkeyEditor()->isHoldMode());
    // Pressed with the focus still on the mode, not on the footer's button.
    QTest::keyClick(window, Qt::Key_Return);
    // Lets the one-second wait run out. The coroutine then resumes through the event loop, hence
    // the polling on created.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 2000)) << "Return did not create the helper";
    // Voice comes from the Dictate card chosen with the first arrow, hold from the Down press just
    // above, so both choices must survive every step between.
    EXPECT_EQ(created->draft.source, Helper::Source::voice);
    EXPECT_EQ(created->draft.hotkeyMode, Helper::HotkeyMode::hold);
}
