// The Prompt Sandbox as the controller opens and answers it, against the fake model server: the
// one window and what it starts on, its runs through the sandbox run, the prompt saved as a
// helper (named after its template, its generated identity or the model's classification), the
// clipboard, the Activity Log and prompt generation, and callbacks that outlive the controller.
#include "app/ControllerFixture.h"

#include "panels/HelpersPanelController.h"
#include "panels/HelpersPanelModel.h"
#include "panels/StatusPanelController.h"
#include "windows/PromptSandbox/PromptSandboxModel.h"
#include "windows/WindowControllers.h"
#include "workflows/PromptGenerationRules.h"

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// What a sandbox run ended with: its answer, or its error's message.
struct SandboxRunOutcome {
    // Stays empty when the run throws, which tells a failure from an answer that is an empty
    // string.
    std::optional<QString> answer;
    QString error;
    bool done = false;
};

// Takes the task and the outcome by value, so the coroutine's frame owns both across every
// suspension. A reference to a caller's local could dangle once run() returns after a timeout.
QCoro::Task<void> collectSandboxRun(QCoro::Task<QString> task, std::shared_ptr<SandboxRunOutcome> outcome)
{
    // An exception is turned into its message here; otherwise it would stay inside the stored
    // task, where the tests do not look.
    try {
        outcome->answer = co_await std::move(task);
    } catch (...) {
        outcome->error = describeError(std::current_exception());
    }
    // Set last and on both paths, so whoever sees it true finds the answer or the error already in
    // place.
    outcome->done = true;
}

// The id and the category are the same for each template made here; the cases differ only in title
// and body.
PromptTemplate routedTemplate(const QString &title, const QString &body)
{
    PromptTemplate promptTemplate;
    promptTemplate.id = QStringLiteral("writing::polish::1");
    promptTemplate.categoryTitle = QStringLiteral("Writing");
    promptTemplate.title = title;
    promptTemplate.body = body;
    return promptTemplate;
}

class PromptSandboxRoutingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Set before the controller is made, so that its requests go to the fake server. The
        // variable belongs to the whole process, which is why TearDown() removes it again.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        // Together with the stored key this keeps the setup wizard from opening at the launch.
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(
            configFolder() + QStringLiteral("/library.md"), "## Writing\n### Polish\n```text\nPolish the text.\n```\n");
        // Makes the controller without launching it, which leaves room to replace the window
        // factory below before launch() runs.
        make();
        // Every window gets a record of its own, so a second one would be told apart.
        delegate->windows.makePromptSandboxWindow = [this](PromptSandboxModel &) {
            // The list and the window share the record, so a test can still read it after the
            // window is gone.
            sandboxWindows << std::make_shared<FakeAppWindow::Record>();
            return std::make_unique<FakeAppWindow>(clock, sandboxWindows.last());
        };
        launch();
        clock.advance(5s);
        processEvents();
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    // Null until the first opening, so tests check it before they use the model.
    PromptSandboxWindowController *sandbox() const { return delegate->windows.promptSandbox.get(); }
    // Returns a copy, so a state taken before an action can be compared with the one after it.
    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }

    // Goes through the tray's signal, as a click in the menu does, and not through a direct call
    // to the controller.
    void openFromTray()
    {
        emit tray.actionTriggered(StatusMenuAction::openPromptLibrary, 0);
        processEvents();
    }
    // A finished run on `input`, a second after the one before.
    void record(const QString &input)
    {
        // Gives each entry its own time, so which one is the newest is never in doubt.
        clock.advance(1s);
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock.now();
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = input;
        entry.prompt = QStringLiteral("Fix the grammar.");
        entry.outputText = QStringLiteral("Fixed.");
        delegate->appendRunHistoryEntry(entry, true);
    }
    // Compares the whole name and keeps the history's order.
    QList<RunHistoryEntry> entriesNamed(const QString &helperName) const
    {
        QList<RunHistoryEntry> found;
        for (const RunHistoryEntry &entry : delegate->history.entries()) {
            if (entry.helperName == helperName)
                found << entry;
        }
        return found;
    }
    // Answers a copy of the first match, which stays valid when the list of helpers changes
    // afterwards.
    std::optional<Helper> helperNamed(const QString &name) const
    {
        for (const Helper &helper : delegate->shell.helpers) {
            if (helper.name == name)
                return helper;
        }
        return std::nullopt;
    }

    // Asks for the run and waits until it has ended either way. On a timeout the test is marked as
    // failed, but the outcome is still returned with done false, since a fatal assertion cannot be
    // used in a function that returns a value.
    std::shared_ptr<SandboxRunOutcome> run(
        const PromptSandboxCallbacks &callbacks, const QString &source, const QString &prompt)
    {
        auto outcome = std::make_shared<SandboxRunOutcome>();
        // The task is kept in the fixture, so it is not destroyed while its run is still going on.
        tasks.push_back(collectSandboxRun(callbacks.onRun(source, prompt), outcome));
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return outcome;
    }
    // Saves as the window does; answers how often the window was told the save is over.
    std::shared_ptr<int> save(const PromptSandboxCallbacks &callbacks, const PromptSandboxSaveAsHelperContext &context)
    {
        // A counter rather than a flag, so a second notification would be noticed. It is shared
        // with the callback, which may outlive the caller's scope.
        auto done = std::make_shared<int>(0);
        callbacks.onSaveAsHelper(context, [done] { ++*done; });
        return done;
    }
    // The mode is compared with one for this very id, so an editor open for another helper does
    // not count. The panel's controller may not exist on the first polls, hence the null check.
    bool editorOpenFor(const QUuid &helperID)
    {
        return waitUntil([&] {
            // The panel shows, then grows into its editor, on the clock.
            clock.advance(50ms);
            processEvents();
            return delegate->panels.helpersPanelController
                && delegate->panels.helpersPanelController->model().mode() == HelpersPanelMode::edit(helperID);
        });
    }

    FakeOpenAIServer model;
    QList<std::shared_ptr<FakeAppWindow::Record>> sandboxWindows;
    // Declared last, so the tasks are destroyed before the fake server and before the controller
    // in the base fixture.
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(PromptSandboxRoutingTest, TheFirstOpeningStartsOnTheNewestInputAndOffersTheWholeHistory)
{
    struct Case {
        const char *name;
        QStringList recordedInputs; // oldest first, added to what the cases before recorded
        QString expectedSource;
    };
    // The history grows from case to case and holds zero, two and three entries. In the second
    // case the newest input is empty, and the window starts empty: it falls back neither to "older
    // text" nor to the sample text.
    const QList<Case> cases {
        { "empty history", {}, QStringLiteral("Paste source text here and run a prompt.") },
        { "newest input empty", { QStringLiteral("older text"), QString() }, QString() },
        { "newest input kept as it was", { QStringLiteral("  newest text \n") }, QStringLiteral("  newest text \n") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &input : c.recordedInputs)
            record(input);
        // Each case stands for the first opening of a process.
        delegate->windows.promptSandbox.reset();
        openFromTray();
        ASSERT_NE(sandbox(), nullptr);
        ASSERT_NE(sandbox()->model(), nullptr);
        EXPECT_EQ(sandbox()->model()->sourceText(), c.expectedSource);
        // The recent entries are the full history, not only the one whose input was taken over.
        EXPECT_EQ(sandbox()->model()->recentEntries(), delegate->history.entries());
        EXPECT_TRUE(sandboxWindows.last()->visible);
    }
}

TEST_F(PromptSandboxRoutingTest, ALaterOpeningShowsTheSameWindowAsItWasLeft)
{
    record(QStringLiteral("first input"));
    openFromTray();
    PromptSandboxWindowController *first = sandbox();
    ASSERT_NE(first, nullptr);
    PromptSandboxModel *firstModel = first->model();
    firstModel->setSourceText(QStringLiteral("my own text"));
    // Closing only hides the window; the controller and its model stay, which the checks after the
    // second opening rely on.
    first->closeWindow();
    ASSERT_FALSE(sandboxWindows.last()->visible);
    record(QStringLiteral("second input"));

    // Calls the controller directly this time; the tray was used for the first opening.
    delegate->openPromptLibrary();
    EXPECT_EQ(sandbox(), first);
    EXPECT_EQ(sandbox()->model(), firstModel);
    // A second window would have added a record of its own.
    EXPECT_EQ(sandboxWindows.size(), 1);
    EXPECT_TRUE(sandboxWindows.last()->visible);
    EXPECT_EQ(firstModel->sourceText(), QStringLiteral("my own text"));
    ASSERT_EQ(firstModel->recentEntries().size(), 1) << "the entries of the first opening";
    EXPECT_EQ(firstModel->recentEntries().first().inputText, QStringLiteral("first input"));
}

// The window's own buttons reach the application through the callbacks of its opening, on the
// library of the user's configuration folder.
TEST_F(PromptSandboxRoutingTest, TheWindowsRunAndSaveGoThroughTheApplication)
{
    record(QStringLiteral("  the text  "));
    openFromTray();
    PromptSandboxModel *window = sandbox()->model();
    EXPECT_EQ(window->promptText(), QStringLiteral("Polish the text.")) << "the user's library, first template";

    model.enqueue(FakeReply::responsesText(QStringLiteral("Polished.")));
    window->run();
    ASSERT_TRUE(waitUntil([&] { return !window->isRunning(); }));
    EXPECT_EQ(window->resultText(), QStringLiteral("Polished."));
    EXPECT_EQ(window->errorMessageText(), QString());
    ASSERT_EQ(model.requestCount(), 1);
    ASSERT_EQ(entriesNamed(QStringLiteral("Prompt Sandbox")).size(), 1);
    // The recorded input has lost the spaces around it, although the window was filled with the
    // text as it was.
    EXPECT_EQ(entriesNamed(QStringLiteral("Prompt Sandbox")).first().inputText, QStringLiteral("the text"));

    // Only whitespace, so the run is refused before anything is sent and the request count below
    // stays at one.
    window->setSourceText(QStringLiteral(" \n "));
    window->run();
    ASSERT_TRUE(waitUntil([&] { return !window->isRunning(); }));
    EXPECT_EQ(window->errorMessageText(), QStringLiteral("The selected input was empty"));
    EXPECT_EQ(window->resultText(), QStringLiteral("Polished.")) << "the last result stays";
    EXPECT_EQ(model.requestCount(), 1);
    EXPECT_EQ(entriesNamed(QStringLiteral("Prompt Sandbox")).size(), 1);

    // The prompt was not edited since the window opened, so it still belongs to its template and
    // the helper takes the title "Polish".
    window->saveAsHelper();
    ASSERT_TRUE(waitUntil([&] { return !window->isSavingHelper(); }));
    EXPECT_EQ(model.requestCount(), 1) << "a template needs no classification";
    const std::optional<Helper> made = helperNamed(QStringLiteral("Polish"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->prompt, QStringLiteral("Polish the text."));
    EXPECT_TRUE(editorOpenFor(made->id));
}

TEST_F(PromptSandboxRoutingTest, ARunSendsTheTrimmedTextsAndRecordsTheAnswerAsTheModelGaveIt)
{
    openFromTray();
    // These are built here and not taken from the window, so the tests can pass any text and see
    // the outcome itself.
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    // The blank line and the indented second line would reveal any trimming or reflowing of the
    // answer.
    model.enqueue(FakeReply::responsesText(QStringLiteral("Bonjour,\n\n  le monde.")));
    const auto outcome = run(callbacks, QStringLiteral("\n  hello there  "), QStringLiteral(" Translate. "));

    ASSERT_TRUE(outcome->answer) << outcome->error.toStdString();
    EXPECT_EQ(*outcome->answer, QStringLiteral("Bonjour,\n\n  le monde."));
    ASSERT_EQ(model.requestCount(), 1);
    // The source text is the second input of the request and the prompt opens the first. More may
    // follow the prompt there, so only its start is compared.
    EXPECT_EQ(model.requests().at(0).inputText(1), QStringLiteral("hello there"));
    EXPECT_TRUE(model.requests().at(0).inputText(0).startsWith(QStringLiteral("Translate.")));
    const QList<RunHistoryEntry> recorded = entriesNamed(QStringLiteral("Prompt Sandbox"));
    ASSERT_EQ(recorded.size(), 1);
    // The new run stands first in the whole history, not only among the sandbox's own entries.
    EXPECT_EQ(delegate->history.entries().first().id, recorded.first().id);
    EXPECT_EQ(recorded.first().kind, RunHistoryEntry::EntryKind::workflow);
    EXPECT_EQ(recorded.first().sourceLabel, QStringLiteral("Prompt Library"));
    EXPECT_EQ(recorded.first().inputText, QStringLiteral("hello there"));
    EXPECT_EQ(recorded.first().prompt, QStringLiteral("Translate."));
    EXPECT_EQ(recorded.first().outputText, QStringLiteral("Bonjour,\n\n  le monde."));
    EXPECT_EQ(status().title, QStringLiteral("Prompt Sandbox completed"));
    EXPECT_EQ(status().detail, QStringLiteral("Result ready"));
}

TEST_F(PromptSandboxRoutingTest, ARunThatCannotStartOrFailsRecordsNoAnswer)
{
    struct Case {
        const char *name;
        QString source;
        QString prompt;
        // None also means that no request may be sent at all.
        std::optional<FakeReply> reply;
        QString error;
        std::optional<QString> statusTitle; // none: the status is left alone
    };
    const QString empty = QStringLiteral("The selected input was empty");
    const QList<Case> cases {
        { "blank source", QStringLiteral(" \n\t "), QStringLiteral("Fix."), std::nullopt, empty, std::nullopt },
        { "blank prompt", QStringLiteral("text"), QStringLiteral("  \n"), std::nullopt, empty, std::nullopt },
        { "service error", QStringLiteral("text"), QStringLiteral("Fix."),
            FakeReply::apiError(500, QStringLiteral("Overloaded")), QStringLiteral("OpenAI API error: Overloaded"),
            QStringLiteral("Could not transform text") },
    };
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so the count below belongs to this case alone.
        model.clear();
        if (c.reply)
            model.enqueue(*c.reply);
        const StatusPanelState before = status();
        const auto outcome = run(callbacks, c.source, c.prompt);
        EXPECT_FALSE(outcome->answer);
        EXPECT_EQ(outcome->error, c.error);
        EXPECT_EQ(model.requestCount(), c.reply ? 1 : 0);
        // The history is not cleared between the cases, so this also covers the ones already run.
        EXPECT_TRUE(entriesNamed(QStringLiteral("Prompt Sandbox")).isEmpty());
        if (c.statusTitle) {
            EXPECT_EQ(status().title, *c.statusTitle);
            EXPECT_EQ(status().detail, c.error);
        } else {
            // A blank text is reported through the error alone; the whole status has to be the
            // same as before the run.
            EXPECT_EQ(status(), before);
        }
    }
}

TEST_F(PromptSandboxRoutingTest, ASavedPromptIsNamedByItsTemplateItsGeneratedIdentityOrTheClassification)
{
    // The expected name and symbol come from the application's own suggestion, so this test need
    // not repeat them.
    const std::optional<GeneratedHelperSuggestion> translation
        = GeneratedHelperSuggestion::suggest(GeneratedHelperSuggestion::Intent::translation);
    ASSERT_TRUE(translation);
    const GeneratedHelperSuggestion generated { QStringLiteral("Bug Hunter"), QStringLiteral("ant"),
        Helper::Accent::sage };
    struct Case {
        const char *name;
        PromptSandboxSaveAsHelperContext context;
        // Present only where the prompt has neither a template nor a generated identity; it also
        // decides whether a request is expected.
        std::optional<FakeReply> classification;
        QString expectedName;
        QString expectedSymbol;
    };
    // In the first case the prompt ends in a line break that the template's body lacks, and it
    // still takes the template's title without a request. Only the typed prompt is sent to the
    // model, whose answer "INTENT: translation" leads to the suggested name and symbol.
    const QList<Case> cases {
        { "template",
            { QStringLiteral("Polish the email.\n"),
                routedTemplate(QStringLiteral("Polish Email"), QStringLiteral("Polish the email.")), std::nullopt },
            std::nullopt, QStringLiteral("Polish Email"), QString() },
        { "generated prompt", { QStringLiteral("Find the bugs."), std::nullopt, generated }, std::nullopt,
            QStringLiteral("Bug Hunter"), QStringLiteral("ant") },
        { "typed prompt", { QStringLiteral("  Translate the text into French.\n"), std::nullopt, std::nullopt },
            FakeReply::responsesText(QStringLiteral("INTENT: translation\nCONFIDENCE: high")), translation->name,
            translation->symbolName },
    };
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.clear();
        if (c.classification)
            model.enqueue(*c.classification);
        const auto done = save(callbacks, c.context);
        ASSERT_TRUE(waitUntil([&] { return *done > 0; }));
        processEvents();
        EXPECT_EQ(*done, 1);

        ASSERT_EQ(model.requestCount(), c.classification ? 1 : 0);
        if (c.classification) {
            // The model gets the trimmed prompt: "  Translate the text into French.\n" arrives
            // without its leading spaces and line break.
            EXPECT_EQ(model.requests().at(0).inputText(1), c.context.prompt.trimmed());
            EXPECT_TRUE(
                model.requests().at(0).inputText(0).startsWith(PromptGenerationRules::classificationInstruction()));
        }
        const std::optional<Helper> made = helperNamed(c.expectedName);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->prompt, c.context.prompt.trimmed());
        // An empty expected symbol means that the case does not say which one the helper gets.
        if (!c.expectedSymbol.isEmpty())
            EXPECT_EQ(made->symbolName, c.expectedSymbol);
        ASSERT_TRUE(made->storageFileName);
        // The helper has to exist as a file too, not only in the shell's list.
        EXPECT_TRUE(QFile::exists(helpersFolder() + QLatin1Char('/') + *made->storageFileName));
        EXPECT_TRUE(editorOpenFor(made->id)) << "the new helper's editor opens";
    }
}

TEST_F(PromptSandboxRoutingTest, ABlankOrFailedSaveStillTellsTheWindowItIsOver)
{
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    const qsizetype helpers = delegate->shell.helpers.size();

    const auto blank = save(callbacks, { QStringLiteral(" \n\t "), std::nullopt, std::nullopt });
    // Read without waiting or processing events, so the callback must have run inside the call
    // itself.
    EXPECT_EQ(*blank, 1) << "at once";
    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_EQ(delegate->shell.helpers.size(), helpers);

    // A folder takes the place of the settings file under the same name, so the save cannot write
    // it. The prompt matches its template, so the failure comes from saving and not from a
    // classification.
    ASSERT_TRUE(QFile::remove(settingsFile()));
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    const auto failed = save(callbacks,
        { QStringLiteral("Polish it."), routedTemplate(QStringLiteral("Polish"), QStringLiteral("Polish it.")),
            std::nullopt });
    ASSERT_TRUE(waitUntil([&] { return *failed > 0; }));
    EXPECT_EQ(*failed, 1);
    EXPECT_EQ(status().title, QStringLiteral("Could not save helper"));
    EXPECT_FALSE(status().detail.isEmpty());
    // A failed save must not leave the new helper in the list.
    EXPECT_EQ(delegate->shell.helpers.size(), helpers);
    EXPECT_TRUE(log().contains(QStringLiteral("prompt sandbox: save as helper failed: ")));
}

TEST_F(PromptSandboxRoutingTest, CopyPutsTheTextOnTheClipboardQuietlyAndSaysSoWhenRefused)
{
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    // The successful copy comes first, so the status it is compared with carries no failure from
    // the refused one.
    for (const bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "copied");
        pasteboard.refuseWrites = refused;
        const StatusPanelState before = status();
        // The spaces and the line break are there to show that the text is copied untrimmed.
        callbacks.onCopy(QStringLiteral("  The result.\n"));
        processEvents();
        if (refused) {
            EXPECT_EQ(status().title, QStringLiteral("Copy failed"));
            EXPECT_EQ(status().detail, QStringLiteral("Could not copy text to clipboard."));
            EXPECT_TRUE(log().contains(QStringLiteral("prompt sandbox: copy failed")));
        } else {
            EXPECT_EQ(pasteboard.readString(), QStringLiteral("  The result.\n"));
            EXPECT_EQ(status(), before) << "no status for a copy";
        }
    }
}

TEST_F(PromptSandboxRoutingTest, TheWindowOpensTheActivityLogAndPromptGenerationForItsPrompt)
{
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    callbacks.onOpenActivityLog();
    processEvents();
    ASSERT_TRUE(delegate->windows.runHistory);
    EXPECT_TRUE(activityLogWindow->visible);

    // The handler does nothing, because only the window and the mode it opens in are checked here.
    callbacks.onRequestGeneratePrompt([](const GeneratedPromptResult &) {});
    processEvents();
    ASSERT_TRUE(delegate->windows.generatePrompt);
    EXPECT_EQ(
        delegate->windows.generatePrompt->mode(), GeneratePromptWindowController::Mode::generatePromptTargetApply);
    EXPECT_TRUE(generatePromptWindow->visible);
}

// The window may outlive the controller as the process shuts down: what it asks then is refused
// or dropped, and a save waiting for its classification ends without touching what is gone.
TEST_F(PromptSandboxRoutingTest, CallbacksThatOutliveTheControllerDoNothingHarmful)
{
    openFromTray();
    const PromptSandboxCallbacks callbacks = delegate->makePromptSandboxCallbacks();
    // The delay keeps the answer outstanding while the controller is destroyed.
    model.enqueue(FakeReply::responsesText(QStringLiteral("INTENT: other")).withDelay(100));
    const auto waiting = save(callbacks, { QStringLiteral("Count the words."), std::nullopt, std::nullopt });
    // Waits until the classification has really been sent; otherwise the controller could go
    // before there was anything to interrupt.
    ASSERT_TRUE(model.waitForRequests(1));
    delegate->applicationWillTerminate();
    delegate.reset();
    processEvents();

    // The run still ends, with an error, so a caller that awaits it is not left hanging.
    const auto outcome = run(callbacks, QStringLiteral("text"), QStringLiteral("Fix."));
    EXPECT_FALSE(outcome->answer);
    EXPECT_EQ(outcome->error, QStringLiteral("Invalid server response"));
    const auto late = save(callbacks, { QStringLiteral("Fix."), std::nullopt, std::nullopt });
    callbacks.onCopy(QStringLiteral("text"));
    callbacks.onOpenActivityLog();
    callbacks.onRequestGeneratePrompt([](const GeneratedPromptResult &) {});
    // The classification's answer arrives after the controller went.
    waitUntil([] { return false; }, 300);
    // Unlike a blank or failed save, neither of these tells the window that it is over: the one
    // was cut off while waiting, the other was asked for after the controller had gone.
    EXPECT_EQ(*waiting, 0);
    EXPECT_EQ(*late, 0);
    // The single request is the classification sent before the shutdown; the later run and save
    // reached no server.
    EXPECT_EQ(model.requestCount(), 1);
}

} // namespace
} // namespace quillmot::test
