// Helper creation as the controller does it: a new helper from a written prompt (its name, symbol
// and accent from the draft, a template, a suggestion or the prompt itself), saved to disk; and
// the create-helper wizard the helpers panel opens, whose create answers whether it saved.
#include "app/ControllerFixture.h"

#include "panels/HelpersPanelController.h"
#include "panels/HelpersPanelModel.h"
#include "panels/StatusPanelController.h"
#include "windows/WindowControllers.h"

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// A random symbol can't be compared with one expected value, so tests ask whether it belongs to
// this set.
const QSet<QString> createdRandomSymbols = [] {
    QSet<QString> symbols;
    for (const char *symbol : HelperCreationAppearance::randomSymbolNames)
        symbols.insert(QString::fromLatin1(symbol));
    return symbols;
}();

// Starts each test from a launched controller with two saved helpers, Fix and Draft Helper. Their
// names, orders (0 and 1) and the one shortcut are what the expected numbering, ordering and
// shortcut clashes are worked out from, so changing them here changes results in nearly every test
// below.
class CreateHelperTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The defaults, key, settings and helper files all have to be in place before launch(),
        // which starts the app on them.
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        keyStore->key = QStringLiteral("sk-test");
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        // A helper whose name the fallback name takes first.
        writeFile(helpersFolder() + QStringLiteral("/fix.md"),
            "---\nname: Fix\nsource: selectedText\norder: 0\npressHotkey: command + shift + g\n---\nFix it.\n");
        // Takes the name that create() passes as fallback, so an unnamed helper has to become
        // "Draft Helper 2". Its order 1 is the largest, which makes 2 the next free one.
        writeFile(helpersFolder() + QStringLiteral("/draft-helper.md"),
            "---\nname: Draft Helper\nsource: selectedText\norder: 1\n---\nDraft.\n");
        make();
        // Has to sit between make(), which creates the delegate, and launch(), which keeps an
        // existing one. Each opening gets a record of its own, unlike the fixture's shared window
        // records, so a test can tell a replaced wizard from its successor.
        delegate->windows.makeCreateHelperWizardWindow = [this](CreateHelperWizardModel &) {
            wizardWindows << std::make_shared<FakeAppWindow::Record>();
            return std::make_unique<FakeAppWindow>(clock, wizardWindows.last());
        };
        launch();
        // Lets timers the launch set for the first five virtual seconds run out, so they don't
        // fire in the middle of a test.
        clock.advance(5s);
        processEvents();
    }

    // A draft as the wizard hands it on: nothing named, a text helper on no shortcut.
    static CreateHelperDraft draft(const QString &name = QString(), const QString &symbolName = QString())
    {
        // The amber accent counts only together with a name: in the precedence cases below, a
        // named draft stays amber, while an unnamed one takes the accent of the template, the
        // suggestion or the prompt.
        CreateHelperDraft draft;
        draft.source = Helper::Source::selectedText;
        draft.name = name;
        draft.symbolName = symbolName;
        draft.accent = Helper::Accent::amber;
        draft.outputMode = Helper::OutputMode::automatic;
        draft.hotkeyMode = Helper::HotkeyMode::press;
        return draft;
    }

    // Creates from `result` as the wizard does and answers the helper that was added, if any.
    std::optional<Helper> create(const GeneratedPromptResult &result,
        const std::optional<PromptTemplate> &sourceTemplate = std::nullopt, bool allowEmptyPrompt = true,
        std::optional<HelperSaveProblem> *problem = nullptr)
    {
        // The controller answers only a problem, not the helper, so the new one is found by
        // comparing ids with this earlier list. Names would not do, since a name in use gets
        // numbered.
        const QList<Helper> before = delegate->shell.helpers;
        const std::optional<HelperSaveProblem> answer = delegate->createHelperFromGeneratedResult(
            result, sourceTemplate, QStringLiteral("Draft Helper"), allowEmptyPrompt, false);
        // Written on success too, so a problem left from an earlier call is cleared.
        if (problem)
            *problem = answer;
        // Empty when nothing was added, which covers both a failed save and a prompt that was
        // silently turned down; `problem` tells the two apart.
        for (const Helper &helper : delegate->shell.helpers) {
            if (std::none_of(before.cbegin(), before.cend(), [&](const Helper &old) { return old.id == helper.id; }))
                return helper;
        }
        return std::nullopt;
    }

    // The controller pointer may still be null, which counts as not visible.
    bool panelVisible() const
    {
        return delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible();
    }
    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }
    // settings.json cannot be replaced while a folder stands in its place.
    void makeSettingsUnwritable()
    {
        // The file has to go first, as mkpath can't make a folder where a file stands. It stays
        // this way for the rest of the test, so saves that must succeed come before this call.
        ASSERT_TRUE(QFile::remove(settingsFile()));
        ASSERT_TRUE(QDir().mkpath(settingsFile()));
    }

    QList<std::shared_ptr<FakeAppWindow::Record>> wizardWindows;
};

} // namespace

// Each case leaves out the source that won before it, which walks down the order: draft, template,
// suggestion, keywords in the prompt, its first line, then the fallback name.
TEST_F(CreateHelperTest, TheNameSymbolAndAccentComeFromTheDraftTheTemplateTheSuggestionOrThePrompt)
{
    PromptTemplate polish;
    polish.id = QStringLiteral("writing::polish-email::1");
    polish.categoryTitle = QStringLiteral("Writing");
    // The padding shows that a template's title is trimmed before it becomes the name. The body is
    // never expected as the helper's prompt; that comes from the result.
    polish.title = QStringLiteral("  Polish Email  ");
    polish.body = QStringLiteral("Polish the email.");
    const GeneratedHelperSuggestion translator { QStringLiteral("Translator"), QStringLiteral("globe"),
        Helper::Accent::sage };
    // The cut at 32 falls right after "old", giving "Zebra quilts wobble past the old". The long
    // draft name in the cases is cut just after a space instead, so trimming leaves 31 characters.
    const QString longLine = QStringLiteral("Zebra quilts wobble past the old mill at noon");
    // Matches no keyword suggestion, so a case using it can't get its name or symbol that way.
    const QString noKeyword = QStringLiteral("Be a zebra.");
    // A null string serves as the mark, since no case expects an empty symbol.
    const QString random; // the symbol is one of the random ones

    const struct {
        const char *name;
        CreateHelperDraft draft;
        std::optional<PromptTemplate> sourceTemplate;
        std::optional<GeneratedHelperSuggestion> suggestion;
        QString prompt;
        QString expectedName;
        QString expectedSymbol;
        std::optional<Helper::Accent> expectedAccent; // none: a random one
    } cases[] = {
        { "the draft's name and symbol over everything", draft(QStringLiteral("  Mine  "), QStringLiteral("star")),
            polish, translator, noKeyword, QStringLiteral("Mine"), QStringLiteral("star"), Helper::Accent::amber },
        { "a draft name cut at 32",
            draft(QStringLiteral("An exceedingly long helper name for tests"), QStringLiteral("star")), std::nullopt,
            std::nullopt, noKeyword, QStringLiteral("An exceedingly long helper name"), QStringLiteral("star"),
            Helper::Accent::amber },
        { "a draft name in use is numbered", draft(QStringLiteral("Fix"), QStringLiteral("star")), std::nullopt,
            std::nullopt, noKeyword, QStringLiteral("Fix 2"), QStringLiteral("star"), Helper::Accent::amber },
        { "a draft name without a symbol keeps its accent and takes the template's symbol",
            draft(QStringLiteral("Mine")), polish, translator, noKeyword, QStringLiteral("Mine"),
            QStringLiteral("envelope"), Helper::Accent::amber },
        { "the template's title, symbol and accent", draft(), polish, translator, noKeyword,
            QStringLiteral("Polish Email"), QStringLiteral("envelope"), Helper::Accent::blue },
        { "the suggestion", draft(), std::nullopt, translator, noKeyword, QStringLiteral("Translator"),
            QStringLiteral("globe"), Helper::Accent::sage },
        { "the keyword suggestion of the prompt", draft(), std::nullopt, std::nullopt,
            QStringLiteral("Summarize this."), QStringLiteral("Summarize Content"), QStringLiteral("text.alignleft"),
            Helper::Accent::stone },
        { "the first meaningful line cut at 32", draft(), std::nullopt, std::nullopt,
            QStringLiteral("\n   \n  ") + longLine + QStringLiteral("\nsecond line"), longLine.left(32).trimmed(),
            random, std::nullopt },
        { "the fallback name, numbered", draft(), std::nullopt, std::nullopt, QStringLiteral(" \n "),
            QStringLiteral("Draft Helper 2"), random, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GeneratedPromptResult result;
        result.prompt = c.prompt;
        result.suggestion = c.suggestion;
        result.draft = c.draft;
        // Relies on create() allowing empty prompts by default: the last case has only white space
        // and would otherwise add nothing.
        const std::optional<Helper> helper = create(result, c.sourceTemplate);
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->name, c.expectedName);
        EXPECT_EQ(helper->prompt, c.prompt.trimmed());
        if (c.expectedSymbol == random)
            EXPECT_TRUE(createdRandomSymbols.contains(helper->symbolName)) << helper->symbolName.toStdString();
        else
            EXPECT_EQ(helper->symbolName, c.expectedSymbol);
        // A random accent has no expected value here; the next test checks how two of them relate.
        if (c.expectedAccent)
            EXPECT_EQ(helper->accent, *c.expectedAccent);
        // The file name comes from the final, numbered name, so "Draft Helper 2" is looked for as
        // draft-helper-2.md and doesn't meet the file of the helper already there.
        EXPECT_TRUE(QFile::exists(helpersFolder() + QLatin1Char('/') + Helper::defaultStorageFileName(c.expectedName)))
            << "written to its own file";
        // Take it out again, so every case meets the same names.
        AppConfig without = delegate->shell.config;
        // Removed by id from a copy of the configuration, then saved. Without this the second case
        // that expects "Mine" would get "Mine 2".
        without.helpers.removeIf([&](const Helper &h) { return h.id == helper->id; });
        delegate->saveConfiguration(without);
    }
}

// With no name, template, suggestion or keyword to go by, both accents are drawn at random, and
// the second draw must avoid the first's result. The first helper stays saved, so the same first
// line is numbered for the second.
TEST_F(CreateHelperTest, TwoRandomAccentsInARowDiffer)
{
    GeneratedPromptResult result;
    result.prompt = QStringLiteral("Be a zebra.");
    result.draft = draft();
    const std::optional<Helper> first = create(result);
    const std::optional<Helper> second = create(result);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->accent, second->accent);
    EXPECT_EQ(second->name, QStringLiteral("Be a zebra. 2"));
}

// Helpers are kept from case to case here, so the expected order climbs 2, 3, 4.
TEST_F(CreateHelperTest, TheNewHelperComesLastWithTheDraftsSourceOutputAndShortcut)
{
    const struct {
        const char *name;
        Helper::Source source;
        Helper::HotkeyMode hotkeyMode;
        std::optional<QString> pressKey;
        std::optional<QString> holdKey;
        Helper::Workflow expectedWorkflow;
        std::optional<QString> expectedPressKey;
        std::optional<QString> expectedHoldKey;
    } cases[] = {
        { "voice dictates; a press key is trimmed and lower-cased", Helper::Source::voice, Helper::HotkeyMode::press,
            QStringLiteral(" K "), QStringLiteral(""), Helper::Workflow::dictate, QStringLiteral("k"), std::nullopt },
        { "selected text transforms; a blank press key is none", Helper::Source::selectedText, Helper::HotkeyMode::hold,
            QStringLiteral("  "), QStringLiteral(" Right_Control "), Helper::Workflow::transform, std::nullopt,
            QStringLiteral("right_control") },
        { "an assistant transforms", Helper::Source::assistant, Helper::HotkeyMode::press, std::nullopt, std::nullopt,
            Helper::Workflow::transform, std::nullopt, std::nullopt },
    };
    qint64 expectedOrder = 2; // one past the largest order
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GeneratedPromptResult result;
        result.prompt = QStringLiteral("  Write it down.  ");
        // The first 20 characters of the case names differ, so no helper is numbered and none
        // shares a file with another.
        result.draft = draft(QString::fromLatin1(c.name).left(20), QStringLiteral("star"));
        result.draft.source = c.source;
        result.draft.outputMode = Helper::OutputMode::popupWindow;
        result.draft.hotkeyMode = c.hotkeyMode;
        // Both keys are set whatever the mode, because each is cleaned up on its own: " K "
        // becomes "k", " Right_Control " becomes "right_control", and a blank one becomes no key
        // at all.
        result.draft.pressKey = c.pressKey;
        result.draft.pressModifiers = { HotkeyModifier::option, HotkeyModifier::shift };
        result.draft.holdKey = c.holdKey;
        const std::optional<Helper> helper = create(result);
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->order, expectedOrder++);
        EXPECT_EQ(helper->source, c.source);
        EXPECT_EQ(helper->workflow, c.expectedWorkflow);
        EXPECT_EQ(helper->prompt, QStringLiteral("Write it down."));
        EXPECT_EQ(helper->outputMode, Helper::OutputMode::popupWindow);
        EXPECT_EQ(helper->hotkeyMode, c.hotkeyMode);
        EXPECT_EQ(helper->pressKey, c.expectedPressKey);
        EXPECT_EQ(helper->holdKey, c.expectedHoldKey);
        EXPECT_EQ(helper->pressModifiers, result.draft.pressModifiers);
        // The draft's shortcut lands in the press and hold fields only; this separate key and its
        // modifiers stay empty.
        EXPECT_FALSE(helper->key);
        EXPECT_TRUE(helper->modifiers.isEmpty());
        EXPECT_FALSE(helper->isUniversal);
        EXPECT_TRUE(helper->showInPanel && helper->showInSystemMenu);
        // Checks the place in the list as well as the order number, since the two are stored
        // separately.
        EXPECT_EQ(delegate->shell.helpers.last().id, helper->id) << "appended at the end";
    }

    // With no helpers there is no largest order to add one to, so numbering has to start at 0.
    AppConfig empty = delegate->shell.config;
    empty.helpers.clear();
    delegate->saveConfiguration(empty);
    GeneratedPromptResult first;
    first.prompt = QStringLiteral("Be a zebra.");
    const std::optional<Helper> only = create(first);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->order, 0) << "the first helper";
}

TEST_F(CreateHelperTest, AfterTheSaveTheHelpersPanelShowsWithTheNewHelper)
{
    GeneratedPromptResult result;
    result.prompt = QStringLiteral("Be a zebra.");
    result.draft = draft(QStringLiteral("Zebra"), QStringLiteral("star"));
    ASSERT_TRUE(create(result));
    // Creating only schedules the panel, so it must still be hidden when the call returns.
    EXPECT_FALSE(panelVisible()) << "on the next turn";
    // Advancing by 0 ms fires timers already due on the virtual clock, and processEvents delivers
    // what is queued in Qt; neither does the other's work.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0ms);
        processEvents();
        return panelVisible();
    }));
    const QList<Helper> shown = delegate->panels.helpersPanelController->model().helpers();
    EXPECT_TRUE(std::any_of(
        shown.cbegin(), shown.cend(), [](const Helper &helper) { return helper.name == QStringLiteral("Zebra"); }));
}

// White space alone counts as empty. Neither a helper nor a problem comes back, so a caller that
// sees no problem can't conclude that a helper was made.
TEST_F(CreateHelperTest, NothingIsMadeOfAnEmptyPromptWhenEmptyPromptsAreNotAllowed)
{
    GeneratedPromptResult result;
    result.prompt = QStringLiteral(" \n\t ");
    result.draft = draft(QStringLiteral("Empty"), QStringLiteral("star"));
    std::optional<HelperSaveProblem> problem;
    EXPECT_FALSE(create(result, std::nullopt, false, &problem));
    EXPECT_FALSE(problem);
    EXPECT_EQ(status().phase, StatusPanelPhase::idle) << "silently";
}

TEST_F(CreateHelperTest, ASaveThatFailsOrIsRefusedCreatesNothingAndSaysSo)
{
    GeneratedPromptResult taken;
    taken.prompt = QStringLiteral("Fix it twice.");
    taken.draft = draft(QStringLiteral("Twice"), QStringLiteral("star"));
    // Command, Shift and G is the shortcut SetUp gives Fix, so this save is refused before the
    // settings file is made unwritable. The order matters: afterwards any save would fail and hide
    // the reason.
    taken.draft.pressKey = QStringLiteral("g");
    taken.draft.pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift };
    std::optional<HelperSaveProblem> problem;
    EXPECT_FALSE(create(taken, std::nullopt, true, &problem));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->isShortcutIssue()) << "the shortcut of Fix";
    EXPECT_EQ(status().title, QStringLiteral("Could not save helper"));
    EXPECT_EQ(delegate->shell.helpers.size(), 2);

    makeSettingsUnwritable();
    GeneratedPromptResult result;
    result.prompt = QStringLiteral("Be a zebra.");
    result.draft = draft(QStringLiteral("Zebra"), QStringLiteral("star"));
    EXPECT_FALSE(create(result, std::nullopt, true, &problem));
    ASSERT_TRUE(problem);
    // Tells a failed write from a refused shortcut, as both carry the same title.
    EXPECT_FALSE(problem->isShortcutIssue());
    EXPECT_EQ(problem->title(), QStringLiteral("Could not save helper"));
    EXPECT_EQ(status().phase, StatusPanelPhase::error);
    EXPECT_EQ(status().title, QStringLiteral("Could not save helper"));
    // The panel and the returned problem have to tell the user the same thing.
    EXPECT_EQ(status().detail, problem->detail());
    EXPECT_FALSE(status().detail.isEmpty());
    EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
    // A failed save must leave no trace: the list in memory is back to two helpers and no file for
    // Zebra remains on disk.
    EXPECT_EQ(delegate->shell.helpers.size(), 2);
    EXPECT_FALSE(QFile::exists(helpersFolder() + QStringLiteral("/zebra.md")));
    EXPECT_TRUE(log().contains(QStringLiteral("create helper: save failed name=Zebra")));
}

TEST_F(CreateHelperTest, ADraftsShortcutIsCheckedInPlaceOfItsSavedHelperOrAsANewOne)
{
    // Dereferenced without a check, so it depends on SetUp having written a helper named Fix.
    Helper fix = *std::find_if(delegate->shell.helpers.cbegin(), delegate->shell.helpers.cend(),
        [](const Helper &helper) { return helper.name == QStringLiteral("Fix"); });
    // The draft carries the saved helper's id and so stands in for it; otherwise Fix would clash
    // with its own shortcut.
    EXPECT_FALSE(delegate->shortcutIssueForDraftHelper(fix)) << "replaced, not met twice";

    Helper draftHelper = fix;
    // A new id makes it an additional helper. Name and file change too, leaving the shortcut as
    // the one thing it shares with Fix.
    draftHelper.id = QUuid::createUuid();
    draftHelper.name = QStringLiteral("Other");
    draftHelper.storageFileName = QStringLiteral("other.md");
    const std::optional<ShortcutRecordingIssue> issue = delegate->shortcutIssueForDraftHelper(draftHelper);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->title(), QStringLiteral("Super+Shift+G is already used by Fix"));
    EXPECT_EQ(delegate->shell.helpers.size(), 2) << "nothing saved";
}

TEST_F(CreateHelperTest, ThePanelsCreateOpensOneWizardAndItsCloseLetsItGo)
{
    delegate->showAllHelpers();
    ASSERT_TRUE(waitUntil([&] {
        processEvents();
        return panelVisible();
    }));
    delegate->panels.helpersPanelController->model().createHelper();
    ASSERT_TRUE(delegate->windows.createHelperWizard);
    // Stops the test before the indexing below if no window was made.
    ASSERT_EQ(wizardWindows.size(), 1);
    EXPECT_TRUE(wizardWindows[0]->visible);
    EXPECT_FALSE(panelVisible()) << "the panel makes way for the wizard";

    // A second opening closes the first, whose late close leaves the new one alone.
    delegate->openCreateHelperPopup();
    ASSERT_EQ(wizardWindows.size(), 2);
    EXPECT_FALSE(wizardWindows[0]->visible);
    EXPECT_TRUE(wizardWindows[1]->visible);
    // The first wizard's close arrives after the second is in place. Had it cleared this pointer,
    // the new wizard would be gone while its window still showed.
    ASSERT_TRUE(delegate->windows.createHelperWizard);
    EXPECT_TRUE(log().contains(QStringLiteral("create helper wizard: close of a replaced wizard ignored")));

    // This time the wizard closing is the current one, so the pointer is cleared. Don't use it
    // after this call.
    delegate->windows.createHelperWizard->closeWindow();
    EXPECT_FALSE(delegate->windows.createHelperWizard);
    EXPECT_FALSE(wizardWindows[1]->visible);
    // Runs whatever the close left queued while the fixture is still whole.
    processEvents();
}

TEST_F(CreateHelperTest, TheWizardsCreateSavesADraftHelperOrHandsTheResultToItsOpener)
{
    GeneratedPromptResult result;
    result.prompt = QString();
    result.draft = draft();

    // Without an opener's callback: a helper, even of an empty prompt, under the fallback name.
    const CreateHelperWizardCallbacks own = delegate->makeCreateHelperWizardCallbacks(nullptr);
    // No problem in the answer means the helper was saved. The draft is unnamed and the prompt
    // empty, so the name falls through to "Draft Helper", which is taken and becomes "Draft Helper
    // 2".
    EXPECT_FALSE(own.onCreate(result));
    EXPECT_EQ(delegate->shell.helpers.last().name, QStringLiteral("Draft Helper 2"));
    EXPECT_TRUE(QFile::exists(helpersFolder() + QStringLiteral("/draft-helper-2.md")));

    // A failed save answers its problem, so the wizard stays open with its draft.
    makeSettingsUnwritable();
    const std::optional<HelperSaveProblem> problem = own.onCreate(result);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title(), QStringLiteral("Could not save helper"));
    // Two from SetUp and the one just saved; the failed attempt adds none.
    EXPECT_EQ(delegate->shell.helpers.size(), 3);

    // Declared before the callbacks because the lambda holds a reference to it.
    QList<GeneratedPromptResult> handed;
    const CreateHelperWizardCallbacks forOpener
        = delegate->makeCreateHelperWizardCallbacks([&](const GeneratedPromptResult &r) { handed << r; });
    // The settings file is still unwritable, so an answer without a problem also shows that no
    // save was tried.
    EXPECT_FALSE(forOpener.onCreate(result));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0], result);
    EXPECT_EQ(delegate->shell.helpers.size(), 3) << "the opener decides";
}

} // namespace quillmot::test
