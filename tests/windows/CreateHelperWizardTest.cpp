// The create-helper wizard: its rules as tables, its model with an improvement request that ends
// on a virtual clock (one request per unchanged prompt, a failure that never blocks creation, a
// save the application refused that keeps the wizard open), and its controller with a fake
// window (Escape like the close button, the close after a saved helper only).
#include "windows/CreateHelperWizard/CreateHelperWizardModel.h"
#include "windows/CreateHelperWizard/CreateHelperWizardRules.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

using Step = CreateHelperWizardStep;

// Tests advance the virtual clock by exactly this amount to make a pending improvement answer, so
// no test waits in real time.
constexpr std::chrono::milliseconds wizardImproveTime { 100 };

// The id is built from the title, so "Fix Grammar" becomes "writing::fix grammar::1" and two
// templates with the same title would share an id. Leaving `accent` empty makes the code under
// test find one itself.
PromptTemplate wizardTemplate(const QString &title, const QStringList &tags = {},
    std::optional<Helper::Accent> accent = std::nullopt, const QString &body = QStringLiteral("Do the thing."))
{
    PromptTemplate made;
    made.id = QStringLiteral("writing::") + title.toLower() + QStringLiteral("::1");
    made.categoryTitle = QStringLiteral("Writing");
    made.title = title;
    made.tags = tags;
    made.symbolName = QStringLiteral("doc.text");
    made.accent = accent;
    made.body = body;
    return made;
}

// Source, universal flag and name are the fields replaced here. Symbol, accent and workflow stay
// those of the initial helper even for a voice source, so a test that expects other values there
// is checking that a rule set them.
Helper wizardHelper(Helper::Source source, bool universal = false, const QString &name = QStringLiteral("Mine"))
{
    Helper helper = createHelperWizardInitialHelper();
    helper.source = source;
    helper.isUniversal = universal;
    helper.name = name;
    return helper;
}

// The flush comes first so that messages still waiting to be written are in the file when it is
// read. A log that cannot be opened gives an empty string, which makes a `contains` check fail.
QString wizardDebugLog()
{
    DebugLogger::flush();
    QFile file(DebugLogger::logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CreateHelperWizardRulesTest, NextNeedsAPromptUnlessTheHelperListensOrAnswersAndTheLastStepAName)
{
    struct Case {
        const char *name;
        Step step;
        bool creating;
        Helper::Source source;
        const char *prompt;
        const char *helperName;
        bool next;
    };
    // Blank means nothing left after trimming: " \n\t " blocks the prompt step while " Fix it "
    // passes. Voice and assistant helpers may go on without a prompt, screenshot helpers may not.
    // The setup step checks the prompt again as well as the name, and a running creation blocks
    // Next even when both are filled in.
    const Case cases[] = {
        { "type step", Step::type, false, Helper::Source::selectedText, "", "Text Helper", true },
        { "blank text prompt", Step::prompt, false, Helper::Source::selectedText, " \n\t ", "Text Helper", false },
        { "written text prompt", Step::prompt, false, Helper::Source::selectedText, " Fix it ", "Text Helper", true },
        { "blank voice prompt", Step::prompt, false, Helper::Source::voice, "", "Voice Helper", true },
        { "blank assistant prompt", Step::prompt, false, Helper::Source::assistant, "", "A", true },
        { "blank screenshot prompt", Step::prompt, false, Helper::Source::screenshot, "", "A", false },
        { "setup with a blank name", Step::setup, false, Helper::Source::selectedText, "Fix it", "   ", false },
        { "setup without a prompt", Step::setup, false, Helper::Source::selectedText, "", "Mine", false },
        { "setup, voice, no prompt", Step::setup, false, Helper::Source::voice, "", "Mine", true },
        { "while creating", Step::setup, true, Helper::Source::selectedText, "Fix it", "Mine", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Helper draft = wizardHelper(c.source, false, QString::fromUtf8(c.helperName));
        EXPECT_EQ(createHelperWizardCanGoNext(c.step, c.creating, draft, QString::fromUtf8(c.prompt)), c.next);
    }
    // The first step has nothing before it. Setup normally allows Back, but not while a helper is
    // being created.
    EXPECT_FALSE(createHelperWizardCanGoBack(Step::type, false));
    EXPECT_TRUE(createHelperWizardCanGoBack(Step::setup, false));
    EXPECT_FALSE(createHelperWizardCanGoBack(Step::setup, true));
}

TEST(CreateHelperWizardRulesTest, AKindSetsItsLooksUnlessTheDraftCameFromALibraryPrompt)
{
    struct Case {
        Helper::DisplayType type;
        const char *name;
        const char *symbol;
        Helper::Accent accent;
        Helper::Source source;
        Helper::Workflow workflow;
        bool universal;
    };
    // Universal and transform share the same source and workflow, so the universal flag is what
    // separates those two kinds in the draft.
    const Case cases[] = {
        { Helper::DisplayType::transform, "Text Helper", "text.alignleft", Helper::Accent::blue,
            Helper::Source::selectedText, Helper::Workflow::transform, false },
        { Helper::DisplayType::dictate, "Voice Helper", "waveform", Helper::Accent::amber, Helper::Source::voice,
            Helper::Workflow::dictate, false },
        { Helper::DisplayType::universal, "Universal Helper", "wand.and.stars", Helper::Accent::sage,
            Helper::Source::selectedText, Helper::Workflow::transform, true },
        { Helper::DisplayType::assistant, "Assistant Helper", "sparkles", Helper::Accent::lilac,
            Helper::Source::assistant, Helper::Workflow::transform, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh draft for each row keeps the looks of the previous kind from leaking into the
        // next check.
        Helper draft = createHelperWizardInitialHelper();
        createHelperWizardSelectType(draft, c.type, false);
        EXPECT_EQ(draft.name, QString::fromUtf8(c.name));
        EXPECT_EQ(draft.symbolName, QString::fromUtf8(c.symbol));
        EXPECT_EQ(draft.accent, c.accent);
        EXPECT_EQ(draft.source, c.source);
        EXPECT_EQ(draft.workflow, c.workflow);
        EXPECT_EQ(draft.isUniversal, c.universal);
        // The round trip has to hold: the card worked out from the changed draft is the one that
        // was chosen, otherwise the wizard would highlight a different card than the user picked.
        EXPECT_EQ(createHelperWizardSelectedCard(draft), c.type);

        // The last argument says that the draft came from a library prompt. The name then survives
        // the change of kind, while the source still follows the chosen card.
        Helper fromTemplate = wizardHelper(Helper::Source::selectedText, false, QStringLiteral("Fix Grammar"));
        createHelperWizardSelectType(fromTemplate, c.type, true);
        EXPECT_EQ(fromTemplate.name, QStringLiteral("Fix Grammar"));
        EXPECT_EQ(fromTemplate.source, c.source);
    }
}

TEST(CreateHelperWizardRulesTest, ALibraryPromptAboutSpeechMakesAVoiceHelperAndAnAssistantStaysOne)
{
    struct Case {
        const char *name;
        PromptTemplate promptTemplate;
        Helper::Source from;
        Helper::Source source;
        Helper::Workflow workflow;
        Helper::Accent accent;
    };
    // Speech is recognised in the title or in a tag, whatever the case: "Clean DICTATION" and the
    // tag "Speech" both lead to a voice helper. The rows that start from voice and end on selected
    // text show that an earlier voice source is reset, not kept. An assistant keeps its source and
    // the transform workflow even for "Voice memo", yet still gets the inferred amber accent.
    const Case cases[] = {
        { "title, accent inferred", wizardTemplate(QStringLiteral("Clean DICTATION")), Helper::Source::selectedText,
            Helper::Source::voice, Helper::Workflow::dictate, Helper::Accent::amber },
        { "tag", wizardTemplate(QStringLiteral("Notes"), { QStringLiteral("Speech") }, Helper::Accent::amber),
            Helper::Source::selectedText, Helper::Source::voice, Helper::Workflow::dictate, Helper::Accent::amber },
        { "neither", wizardTemplate(QStringLiteral("Fix Grammar"), {}, Helper::Accent::sage), Helper::Source::voice,
            Helper::Source::selectedText, Helper::Workflow::transform, Helper::Accent::sage },
        { "assistant keeps its source", wizardTemplate(QStringLiteral("Voice memo")), Helper::Source::assistant,
            Helper::Source::assistant, Helper::Workflow::transform, Helper::Accent::amber },
        { "no accent to find: blue", wizardTemplate(QStringLiteral("Fix Grammar")), Helper::Source::voice,
            Helper::Source::selectedText, Helper::Workflow::transform, Helper::Accent::blue },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The draft starts with the name "Mine" and the initial looks, so the title, the symbol
        // and the accent checked below have to come from the template or from the accent rule.
        Helper draft = wizardHelper(c.from);
        createHelperWizardApplyTemplate(draft, c.promptTemplate);
        EXPECT_EQ(draft.name, c.promptTemplate.title);
        EXPECT_EQ(draft.symbolName, QStringLiteral("doc.text"));
        EXPECT_EQ(draft.source, c.source);
        EXPECT_EQ(draft.workflow, c.workflow);
        EXPECT_EQ(draft.accent, c.accent);
    }
}

TEST(CreateHelperWizardRulesTest, ExactlyOneCardIsChosenAndThePlaceholderFollowsTheSource)
{
    struct Case {
        const char *name;
        Helper draft;
        Helper::DisplayType card;
        const char *placeholderStart;
    };
    // The card and the placeholder follow different fields. A universal voice draft shows the
    // universal card because the flag wins over the source, but its placeholder is the one for
    // voice. Screenshot has no card of its own and falls under transform.
    const Case cases[] = {
        { "universal voice", wizardHelper(Helper::Source::voice, true), Helper::DisplayType::universal,
            "Optional: tell Quillmot how to refine dictated speech" },
        { "screenshot", wizardHelper(Helper::Source::screenshot), Helper::DisplayType::transform,
            "Write what this helper should do with its input" },
        { "voice", wizardHelper(Helper::Source::voice), Helper::DisplayType::dictate,
            "Optional: tell Quillmot how to refine dictated speech" },
        { "assistant", wizardHelper(Helper::Source::assistant), Helper::DisplayType::assistant,
            "Optional: shape how Assistant responds" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(createHelperWizardSelectedCard(c.draft), c.card);
        // Comparing the start of the text leaves the rest of the placeholder free to change
        // without breaking this table.
        EXPECT_TRUE(
            createHelperWizardPromptPlaceholder(c.draft.source).startsWith(QString::fromUtf8(c.placeholderStart)));
    }
}

TEST(CreateHelperWizardRulesTest, TheHandedOnDraftCarriesTheShortcutKeysAsTheyAreStored)
{
    Helper helper = wizardHelper(Helper::Source::voice, false, QStringLiteral(" Notes "));
    // The press key is trimmed and put in lower case, so " K " is handed on as "k". The hold key
    // of two blanks becomes no key at all instead of an empty one.
    helper.pressKey = QStringLiteral(" K ");
    helper.pressModifiers = { HotkeyModifier::control };
    helper.holdKey = QStringLiteral("  ");
    helper.outputMode = Helper::OutputMode::popupWindow;
    const CreateHelperDraft draft = createHelperWizardDraft(helper);
    EXPECT_EQ(draft.pressKey, QStringLiteral("k"));
    EXPECT_EQ(draft.holdKey, std::nullopt);
    EXPECT_EQ(draft.pressModifiers, QList<HotkeyModifier> { HotkeyModifier::control });
    EXPECT_EQ(draft.name, QStringLiteral(" Notes ")); // as typed: the application trims it
    EXPECT_EQ(draft.source, Helper::Source::voice);
    EXPECT_EQ(draft.outputMode, Helper::OutputMode::popupWindow);
}

TEST(CreateHelperWizardRulesTest, TheStepIndicatorTintsDoneCurrentAndUpcomingSteps)
{
    using State = CreateHelperWizardStepState;
    using Tone = CreateHelperWizardConnectorTone;
    struct Case {
        Step current;
        State states[3];
        Tone tones[2];
    };
    // A connector takes its tone from the step it leaves: done if that step is completed, active
    // if it is the current one, idle if it is still to come. With the prompt step current, the
    // line from type to prompt is done and the line from prompt to setup is active.
    const Case cases[] = {
        { Step::type, { State::current, State::upcoming, State::upcoming }, { Tone::active, Tone::idle } },
        { Step::prompt, { State::completed, State::current, State::upcoming }, { Tone::done, Tone::active } },
        { Step::setup, { State::completed, State::completed, State::current }, { Tone::done, Tone::done } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.current));
        // The order here must match the order of `states` in the table, since both are read with
        // the same index.
        const Step steps[] = { Step::type, Step::prompt, Step::setup };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(createHelperWizardStepState(steps[i], c.current), c.states[i]);
        EXPECT_EQ(createHelperWizardConnectorTone(Step::type, Step::prompt, c.current), c.tones[0]);
        EXPECT_EQ(createHelperWizardConnectorTone(Step::prompt, Step::setup, c.current), c.tones[1]);
    }
}

// The model, with an improvement that answers after `wizardImproveTime` on the virtual clock.
class CreateHelperWizardModelTest : public TempHomeTest {
protected:
    // The log goes into the temporary home, so the tests that search it read a file inside this
    // test's own directory.
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    // A request the wizard cancelled wakes up on the event loop: it does so while its clock lives.
    void TearDown() override
    {
        model.reset();
        QCoreApplication::processEvents();
    }

    // The callbacks capture the fixture by pointer and write into its lists, so whatever still
    // runs after a model is gone needs the fixture to be alive. This is why `TearDown` lets
    // pending work finish first.
    CreateHelperWizardCallbacks callbacks()
    {
        CreateHelperWizardCallbacks made;
        made.onImprovePrompt
            = [this](QString prompt, PromptLanguageMode, CancellationToken token) -> QCoro::Task<QString> {
            // The prompt is noted before the wait, so `requests` counts the requests that were
            // started, including those that are cancelled later. The parameters are taken by value
            // because the coroutine uses them after it has been suspended.
            requests << prompt;
            co_await sleepFor(wizardImproveTime, token, clock);
            // The flag is read after the wait, so its value at the moment of the answer decides
            // whether the request fails.
            if (improveFails)
                throw Error(QStringLiteral("The model could not be reached."));
            co_return QStringLiteral("Better: ") + prompt;
        };
        // Each attempt is recorded before the answer is given, refused ones included. An empty
        // `saveAnswer` means the helper was saved; a problem means the application refused it.
        made.onCreate = [this](const GeneratedPromptResult &result) {
            created << result;
            return saveAnswer;
        };
        made.onDraftChanged = [this](const std::optional<CreateHelperWizardDraftState> &state) { drafts << state; };
        // No shortcut is ever reported as a problem, so shortcut checks cannot hold up creation in
        // these tests.
        made.onValidateHelperShortcut = [](const Helper &) { return std::nullopt; };
        return made;
    }

    // Replaces an earlier model but leaves `requests`, `created`, `drafts` and `closes` as they
    // are. A test that builds several wizards has to clear what it counts, and `templates` has to
    // be filled before the call.
    void make(std::optional<CreateHelperWizardDraftState> initial = std::nullopt)
    {
        CreateHelperWizardEnvironment environment;
        // The model and the fake improvement share one clock, so a single advance moves both.
        environment.clock = &clock;
        model = std::make_unique<CreateHelperWizardModel>(
            templates, callbacks(), [this] { ++closes; }, std::move(initial), environment);
    }

    // Type step to setup with `prompt` written on the way.
    void walkToSetup(const QString &prompt)
    {
        // The wizard must be on the type step. For a text helper the prompt must not be blank, or
        // the second `goNext` stays where it is. With the improvement on, that second step also
        // starts a request.
        model->goNext();
        model->editPrompt(prompt);
        model->goNext();
        // A failed assertion here returns from this helper only; the calling test runs on.
        ASSERT_EQ(model->step(), Step::setup);
    }

    // Declared before `model` so that it is destroyed after it. The lists below `model` would be
    // destroyed before it, which is one more reason for `TearDown` to reset the model explicitly.
    VirtualClock clock;
    QList<PromptTemplate> templates;
    std::unique_ptr<CreateHelperWizardModel> model;
    QStringList requests;
    bool improveFails = false;
    QList<GeneratedPromptResult> created;
    std::optional<HelperSaveProblem> saveAnswer;
    // An empty entry means that the wizard told the application to drop the stored draft.
    QList<std::optional<CreateHelperWizardDraftState>> drafts;
    int closes = 0;
};

TEST_F(CreateHelperWizardModelTest, ANewWizardStartsOnTheTypeStepWithATextHelperAndTakesAnInitialDraft)
{
    make();
    EXPECT_EQ(model->step(), Step::type);
    EXPECT_EQ(model->draftHelper().name, QStringLiteral("Text Helper"));
    EXPECT_EQ(model->draftHelper().symbolName, QStringLiteral("text.alignleft"));
    EXPECT_EQ(model->draftHelper().accent, Helper::Accent::blue);
    EXPECT_EQ(model->draftHelper().source, Helper::Source::selectedText);
    EXPECT_EQ(model->draftHelper().storageFileName, QStringLiteral("text-helper.md"));
    EXPECT_TRUE(model->prompt().isEmpty());
    EXPECT_TRUE(model->improveWithAI());
    EXPECT_FALSE(model->canGoBack());
    EXPECT_TRUE(drafts.isEmpty()); // showing the wizard persists nothing

    CreateHelperWizardDraftState initial { Step::setup, QStringLiteral("Fix it"), wizardHelper(Helper::Source::voice),
        QStringLiteral("gone::1"), false, PromptLanguageMode::translateToEnglish };
    make(initial);
    // The stored state comes back unchanged, including the template id that no longer matches
    // anything. The missing template shows up only when it is looked up.
    EXPECT_EQ(model->draftState(), initial);
    EXPECT_EQ(model->selectedTemplate(), std::nullopt); // an id no template has
    EXPECT_EQ(model->style()->symbolName(), initial.draftHelper.symbolName);
}

TEST_F(CreateHelperWizardModelTest, EveryChangeIsHandedOnOnceAndEmptyingThePromptSwitchesTheImprovementOff)
{
    make();
    model->goNext();
    model->editPrompt(QStringLiteral("Fix it"));
    model->editPrompt(QStringLiteral("Fix it")); // no change
    // One entry for the step change and one for the first edit; the repeated edit adds none.
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts.last()->prompt, QStringLiteral("Fix it"));
    EXPECT_TRUE(model->improveWithAI());

    // One edit changes both the prompt and the switch, yet it is handed on as a single state that
    // already contains both changes.
    model->editPrompt(QStringLiteral("  \n"));
    EXPECT_FALSE(model->improveWithAI());
    EXPECT_FALSE(drafts.last()->improveWithAI);
    model->setImproveWithAI(true); // nothing to improve
    EXPECT_FALSE(model->improveWithAI());
    model->editPrompt(QStringLiteral("Fix it again"));
    EXPECT_FALSE(model->improveWithAI()); // typing never switches it back on
    model->setImproveWithAI(true);
    EXPECT_TRUE(model->improveWithAI());
    // The five are the step change, the first edit, the emptying, the new edit and the switch
    // turned on. The attempt to switch on with a blank prompt changed nothing and so added no
    // entry.
    EXPECT_EQ(drafts.size(), 5);
}

TEST_F(CreateHelperWizardModelTest, AnImportedPromptNamesTheHelperAndAKindChosenLaterKeepsThatName)
{
    templates = { wizardTemplate(QStringLiteral("Dictation Cleanup"), {}, Helper::Accent::amber,
        QStringLiteral("Clean up the dictated text.")) };
    make();
    model->goNext();
    // A blank prompt turns the improvement off first, so the check after the import shows that
    // choosing a template turns it back on.
    model->editPrompt(QStringLiteral("  "));
    ASSERT_FALSE(model->improveWithAI());
    model->importPicker()->choose(templates.first().id);
    EXPECT_EQ(model->prompt(), QStringLiteral("Clean up the dictated text."));
    EXPECT_EQ(model->selectedTemplateID(), templates.first().id);
    EXPECT_TRUE(model->improveWithAI());
    // The word "Dictation" in the title makes this a voice helper, although no kind was chosen by
    // hand.
    EXPECT_EQ(model->draftHelper().source, Helper::Source::voice);
    EXPECT_EQ(model->draftHelper().workflow, Helper::Workflow::dictate);
    EXPECT_EQ(model->style()->accent(), Helper::Accent::amber);

    // Cards are chosen by index, and 3 is the assistant. The template is still selected, so the
    // name and the accent stay as imported while the source changes.
    model->chooseType(3);
    EXPECT_EQ(model->draftHelper().source, Helper::Source::assistant);
    EXPECT_EQ(model->draftHelper().name, QStringLiteral("Dictation Cleanup"));
    EXPECT_EQ(model->draftHelper().accent, Helper::Accent::amber);
    // An index past the last card is ignored and leaves the draft as it was.
    model->chooseType(4); // no such card
    EXPECT_EQ(model->draftHelper().source, Helper::Source::assistant);
}

TEST_F(CreateHelperWizardModelTest, LeavingThePromptStepTwiceWithoutEditsAsksOnceAndAnEditAsksAgain)
{
    make();
    walkToSetup(QStringLiteral("  Fix the grammar.  "));
    model->goBack();
    model->goNext();
    // The request carries the trimmed prompt. The clock has not moved, so the first request is
    // still running when the setup step is entered again, and it is kept instead of being started
    // a second time.
    EXPECT_EQ(requests, QStringList { QStringLiteral("Fix the grammar.") });

    // The edit replaces the running request; its answer is never used.
    model->goBack();
    model->editPrompt(QStringLiteral("Fix the spelling."));
    model->goNext();
    EXPECT_EQ(requests.size(), 2);
    // Time passes for the first time here, so the answer that arrives belongs to the replacement
    // request.
    clock.advance(wizardImproveTime);
    model->goNext();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().prompt, QStringLiteral("Better: Fix the spelling."));
    // Creating uses the answer that is already there and does not ask again.
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(CreateHelperWizardModelTest, CreatingWaitsForTheImprovementThenHandsOnThePromptAndTheDraftAndCloses)
{
    make();
    model->chooseType(1);
    walkToSetup(QStringLiteral("Tidy it."));
    model->editName(QStringLiteral("My Voice"));
    model->chooseOutputMode(QStringLiteral("popupWindow"));
    // Earlier edits have filled the list; clearing it leaves just what creation itself hands on.
    drafts.clear();

    // The improvement began on the way into setup and has not answered yet, so this press starts a
    // creation that has to wait for it.
    model->goNext();
    EXPECT_TRUE(model->isCreating());
    EXPECT_FALSE(model->canGoBack());
    EXPECT_FALSE(model->canGoNext());
    model->goNext(); // a second press while creating does nothing
    EXPECT_TRUE(created.isEmpty());

    // This one advance carries the improvement, the save and the close through to the end.
    clock.advance(wizardImproveTime);
    ASSERT_EQ(created.size(), 1);
    const GeneratedPromptResult &result = created.first();
    EXPECT_EQ(result.prompt, QStringLiteral("Better: Tidy it."));
    EXPECT_EQ(result.suggestion, std::nullopt);
    EXPECT_EQ(result.draft.name, QStringLiteral("My Voice"));
    EXPECT_EQ(result.draft.source, Helper::Source::voice);
    EXPECT_EQ(result.draft.symbolName, QStringLiteral("waveform"));
    EXPECT_EQ(result.draft.accent, Helper::Accent::amber);
    EXPECT_EQ(result.draft.outputMode, Helper::OutputMode::popupWindow);
    // A saved helper makes the stored draft obsolete, so it is dropped, and exactly once.
    EXPECT_EQ(drafts, (QList<std::optional<CreateHelperWizardDraftState>> { std::nullopt }));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(model->isCreating());
}

TEST_F(CreateHelperWizardModelTest, WithoutImprovementOrWhenItFailsTheTypedPromptIsUsedTrimmed)
{
    struct Case {
        const char *name;
        bool improve;
        bool fails;
        int requests;
    };
    const Case cases[] = {
        { "switched off", false, false, 0 },
        { "failed", true, true, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // `make` does not reset these lists, so without clearing them the second row would count
        // the first row's results as well.
        requests.clear();
        created.clear();
        improveFails = c.fails;
        make();
        model->goNext();
        model->editPrompt(QStringLiteral("  Keep it short. \n"));
        // The switch has to be set before the next step, because leaving the prompt step is what
        // starts the request.
        model->setImproveWithAI(c.improve);
        model->goNext();
        model->goNext();
        // In the first row the helper already exists by now and nothing is waiting. In the second
        // row the request fails at this point, and creation goes on with the typed prompt.
        clock.advance(wizardImproveTime);
        EXPECT_EQ(requests.size(), c.requests);
        ASSERT_EQ(created.size(), 1);
        EXPECT_EQ(created.first().prompt, QStringLiteral("Keep it short."));
    }
    // The failure does not stop the user, but its reason has to reach the log.
    EXPECT_TRUE(wizardDebugLog().contains(QStringLiteral("The model could not be reached.")));
}

TEST_F(CreateHelperWizardModelTest, ASaveTheApplicationRefusedKeepsTheWizardOpenWithItsDraftUntilASaveSucceeds)
{
    make();
    walkToSetup(QStringLiteral("Fix it."));
    // Walking to setup has already started a request. Once the improvement is switched off,
    // creation no longer waits for it, which is why this test never advances the clock.
    model->setImproveWithAI(false);
    saveAnswer = HelperSaveProblem::saveFailed(QStringLiteral("No space left on device"));
    drafts.clear();
    model->goNext();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(model->isCreating());
    EXPECT_EQ(model->step(), Step::setup);
    EXPECT_EQ(model->prompt(), QStringLiteral("Fix it."));
    EXPECT_TRUE(model->hasCreateProblem());
    EXPECT_EQ(model->createProblemTitle(), QStringLiteral("Could not save helper"));
    EXPECT_EQ(model->createProblemDetail(), QStringLiteral("No space left on device"));
    EXPECT_TRUE(drafts.isEmpty()); // the draft is not dropped
    EXPECT_TRUE(wizardDebugLog().contains(QStringLiteral("No space left on device")));

    // The same press serves as the retry. The refused attempt was recorded too, so two results are
    // expected, and the success clears the problem that was shown.
    saveAnswer.reset();
    model->goNext();
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(model->hasCreateProblem());
}

TEST_F(CreateHelperWizardModelTest, AWizardClosedWhileItWaitsForTheImprovementStillHandsTheHelperOn)
{
    make();
    walkToSetup(QStringLiteral("Fix it."));
    model->goNext();
    // The model is destroyed while its creation is still waiting. The helper arrives all the same,
    // so the code that runs after that wait must not rely on the model being alive.
    model.reset();
    clock.advance(wizardImproveTime);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().prompt, QStringLiteral("Better: Fix it."));
}

// The controller with a fake window.
class CreateHelperWizardControllerTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    void TearDown() override
    {
        // The controller goes first, while the clock, the key monitor and the lists its callbacks
        // write to still exist; pending events are then handled before those members are
        // destroyed.
        controller.reset();
        QCoreApplication::processEvents();
    }

    // An empty list and no list differ: the default gives a wizard without templates, while
    // `std::nullopt` makes the controller read the library from the directory set below.
    void make(std::optional<QList<PromptTemplate>> templates = QList<PromptTemplate>())
    {
        CreateHelperWizardWindowController::Setup setup;
        setup.templates = std::move(templates);
        // Creating and closing write into the same list, so a test can check their order as well
        // as their number.
        setup.callbacks.onCreate = [this](const GeneratedPromptResult &) {
            events << QStringLiteral("create");
            return saveAnswer;
        };
        setup.onClose = [this] { events << QStringLiteral("close"); };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        setup.environment.promptLibraryDirectory = home.path() + QStringLiteral("/library");
        setup.makeWindow = [this](CreateHelperWizardModel &) { return std::make_unique<FakeAppWindow>(clock, record); };
        controller = std::make_unique<CreateHelperWizardWindowController>(std::move(setup));
    }
    // The cast is valid because `makeWindow` above builds nothing but a `FakeAppWindow`. A
    // controller must have been made before this is called.
    FakeAppWindow &window() { return *static_cast<FakeAppWindow *>(controller->appWindow()); }

    // Needs a new wizard on the type step. The three `goNext` calls enter the prompt step, enter
    // setup and create the helper. No improvement callback is set in this fixture, so the
    // improvement is switched off before the prompt step is left.
    void create()
    {
        CreateHelperWizardModel &model = *controller->model();
        model.goNext();
        model.editPrompt(QStringLiteral("Fix it."));
        model.setImproveWithAI(false);
        model.goNext();
        model.goNext();
    }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    // Shared with the fake window, so visibility can still be read after the controller has closed
    // or released it.
    std::shared_ptr<FakeAppWindow::Record> record = std::make_shared<FakeAppWindow::Record>();
    std::unique_ptr<CreateHelperWizardWindowController> controller;
    std::optional<HelperSaveProblem> saveAnswer;
    QStringList events;
};

TEST_F(CreateHelperWizardControllerTest, EscapeAndTheCloseButtonCloseTheWizardOnce)
{
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        events.clear();
        make();
        controller->showWindow();
        EXPECT_TRUE(controller->isWindowVisible());
        if (escape)
            ASSERT_TRUE(window().pressEscape());
        else
            window().close();
        // Closing a window that is already closed must not report a second close, whichever way
        // the first one happened.
        window().close();
        EXPECT_FALSE(record->visible);
        EXPECT_EQ(events, QStringList { QStringLiteral("close") });
    }
}

TEST_F(CreateHelperWizardControllerTest, TheWindowClosesAfterASavedHelperOnlyAndTheLibraryIsTheDefault)
{
    // The file has to exist before the controller is made. It holds one category with two prompts,
    // hence the two templates and two options expected below.
    writeFile(home.path() + QStringLiteral("/library/library.md"),
        "## Writing\n### Fix Grammar\n```text\nFix the grammar.\n```\n### Shorten\n```text\nShorten it.\n```\n");
    make(std::nullopt);
    EXPECT_EQ(controller->model()->templates().size(), 2);
    EXPECT_EQ(controller->model()->importPicker()->options().size(), 2);
    controller->showWindow();

    saveAnswer = HelperSaveProblem::saveFailed(QStringLiteral("Permission denied"));
    create();
    EXPECT_TRUE(record->visible);
    EXPECT_EQ(events, QStringList { QStringLiteral("create") });

    saveAnswer.reset();
    // The refused save left the wizard on the setup step with its draft, so one press is enough to
    // try again.
    controller->model()->goNext();
    EXPECT_FALSE(record->visible);
    // The close comes after the second attempt, so the refused one did not close the window.
    EXPECT_EQ(events, (QStringList { QStringLiteral("create"), QStringLiteral("create"), QStringLiteral("close") }));
}

} // namespace
