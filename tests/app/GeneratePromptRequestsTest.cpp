// The Generate Prompt window as the controller opens and answers it, against the fake model
// server: one request per generate, the instructions it sends, the failures it shows, the helper
// identity it suggests, the copy, the language choice, dictation into the description, and the
// rule that a request acts only on the window that issued it.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "windows/WindowControllers.h"
#include "workflows/PromptGenerationRules.h"
#include "workflows/WorkflowError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// Two lines on purpose: the first test expects both, line break included, inside the instructions
// that are sent.
const QString generateTemplateBody = QStringLiteral("Write a prompt from the description.\nKeep it short.");

// The titled template comes second, after a decoy named "Other", so a lookup that simply took the
// first entry would send "Not this one." and fail the comparison.
QByteArray libraryWithTemplateTitled(const QString &title)
{
    return ("## Authoring\n### Other\n```text\nNot this one.\n```\n### " + title + "\n```text\n" + generateTemplateBody
        + "\n```\n")
        .toUtf8();
}

// What a coroutine ended with: its value, or its error's message.
template <typename T> struct Outcome {
    // A void task stores a bool here, because std::optional<void> does not compile. Once done is
    // true, an empty value means that the task threw.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QString error;
    bool done = false;
};

// Both parameters are taken by value, so the coroutine's frame owns them while it is suspended; a
// reference could outlive the caller's variable. Errors end up as text in the outcome, and done is
// set last on either path, so a waiter needs to watch only that flag.
template <typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        // Has to be decided at compile time: awaiting a void task gives nothing to assign, so the
        // other branch would not compile for it.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = describeError(std::current_exception());
    }
    outcome->done = true;
}

class GeneratePromptRequestsTest : public ControllerFixture {
protected:
    // The order matters. The server address, key, defaults and files are in place before make(),
    // and the window factory is replaced before launch(), so no Generate Prompt window opened by a
    // test is a real one.
    void SetUp() override
    {
        // The environment belongs to the whole process, so TearDown() has to unset this again or
        // later tests would inherit the address of a server that is gone.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(libraryFile(), libraryWithTemplateTitled(PromptGenerationRules::templateTitle()));
        make();
        // Every window gets a record of its own, so an older one is still told apart.
        delegate->generatePrompt.makeWindow = [this](GeneratePromptFlowModel &) {
            // The list shares ownership of the record, so a test can still read `visible` after
            // the window itself has been destroyed.
            windows << std::make_shared<FakeAppWindow::Record>();
            return std::make_unique<FakeAppWindow>(clock, windows.last());
        };
        launch();
        clock.advance(5s);
        processEvents();
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    QString libraryFile() const { return configFolder() + QStringLiteral("/library.md"); }
    // Null when no window is open. Look it up again after each opening, since an opening replaces
    // the controller.
    GeneratePromptWindowController *window() const { return delegate->windows.generatePrompt.get(); }
    GeneratePromptFlowModel *flow() const { return window() ? window()->model() : nullptr; }
    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }

    void openFromTray()
    {
        emit tray.actionTriggered(StatusMenuAction::openGeneratePrompt, 0);
        processEvents();
    }
    // Opens the window for an opener; what it receives is kept in `applied`.
    void openForApply()
    {
        // Passing a callback is what makes this an opening for an opener rather than a standalone
        // one: the window then gets the mode generatePromptTargetApply.
        delegate->openGeneratePromptPopup([this](const GeneratedPromptResult &result) { applied << result; });
        processEvents();
    }
    // Types the description and asks to generate, as Ctrl+Return does.
    QPointer<GeneratePromptFlowModel> generate(const QString &description)
    {
        // Needs an open window, as flow() would otherwise be null. The QPointer turns null by
        // itself if the window closes and takes the model with it, so callers can go on testing
        // it.
        QPointer<GeneratePromptFlowModel> model = flow();
        model->setDescriptionText(description);
        model->generate();
        return model;
    }
    // Until the model is ready again (or gone, when its window closed).
    bool settle(const QPointer<GeneratePromptFlowModel> &model)
    {
        // A model that is gone also counts as settled, so a test that needs the window to survive
        // must check the pointer itself. The second wait is true at its first try and is there to
        // process the events still queued once the model is ready.
        return waitUntil([&] { return !model || !model->isGenerating(); }) && waitUntil([&] {
            processEvents();
            return true;
        });
    }

    template <typename T> std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        // Kept in the fixture, so the task object outlives this call even if the wait below gives
        // up.
        tasks.push_back(collect(std::move(task), outcome));
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. After a timeout the outcome still comes back, with neither
        // value nor error.
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    FakeOpenAIServer model;
    QList<std::shared_ptr<FakeAppWindow::Record>> windows;
    QList<GeneratedPromptResult> applied;
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(GeneratePromptRequestsTest, TheTrayRowOpensTheWindowAndAGeneratedPromptReplacesTheDescription)
{
    openFromTray();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->mode(), GeneratePromptWindowController::Mode::generatePromptStandalone);
    EXPECT_TRUE(windows.last()->visible);

    // The delay keeps the first request running while generate() is called a second time. Only one
    // reply is queued, and the count below shows that the second call sent nothing.
    model.enqueue(FakeReply::responsesText(QStringLiteral("You fix grammar.")).withDelay(50));
    QPointer<GeneratePromptFlowModel> flowModel = generate(QStringLiteral("  fix my grammar \n"));
    flowModel->generate();
    ASSERT_TRUE(settle(flowModel));

    ASSERT_EQ(model.requestCount(), 1);
    const RecordedRequest request = model.requests().at(0);
    // The second input is the person's text with its outer blanks removed: "  fix my grammar \n"
    // goes out as "fix my grammar". The first input holds the instructions.
    EXPECT_EQ(request.inputText(1), QStringLiteral("fix my grammar"));
    const QString sent = request.inputText(0);
    const QString expected = PromptGenerationRules::languageBlock(PromptLanguageMode::keepInputLanguage)
        + QStringLiteral("\n\n") + generateTemplateBody;
    // Only the beginning is pinned: the language block, an empty line, the template body and
    // another empty line. What comes after them is not compared.
    EXPECT_TRUE(sent.startsWith(expected + QStringLiteral("\n\n"))) << sent.toStdString();

    EXPECT_EQ(flowModel->descriptionText(), QStringLiteral("You fix grammar."));
    EXPECT_TRUE(flowModel->hasStandaloneGeneratedResult());
    EXPECT_TRUE(windows.last()->visible);
    EXPECT_FALSE(delegate->windows.isGeneratingPromptFromPopup);
}

TEST_F(GeneratePromptRequestsTest, EveryOpeningReplacesTheWindowBefore)
{
    openFromTray();
    GeneratePromptWindowController *first = window();
    // Gives the first window a text that the second one must not take over. The `first` pointer is
    // not used after the next opening, which replaces its controller.
    first->model()->setDescriptionText(QStringLiteral("draft"));
    openForApply();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_FALSE(windows.first()->visible);
    EXPECT_TRUE(windows.last()->visible);
    EXPECT_EQ(window()->mode(), GeneratePromptWindowController::Mode::generatePromptTargetApply);
    EXPECT_TRUE(window()->model()->descriptionText().isEmpty());
}

TEST_F(GeneratePromptRequestsTest, AFailedRequestIsShownAndTheWindowIsReadyAgain)
{
    // `arrange` breaks one thing after the loop has restored the library. `requests` is how many
    // calls may reach the server: 0 where the failure comes before sending, 1 where the reply
    // itself is the failure.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString detail;
        int requests;
    };
    const QString missing
        = QStringLiteral("Prompt template 'Turn My Thought Into a Prompt' is missing in Prompt Library.");
    const QList<Case> cases {
        { "title in another case",
            [this] {
                // The title is matched with its case, so the same words in lower case do not count
                // as the template.
                writeFile(libraryFile(), libraryWithTemplateTitled(QStringLiteral("Turn my thought into a prompt")));
            },
            missing, 0 },
        { "title with trailing text",
            [this] {
                writeFile(libraryFile(), libraryWithTemplateTitled(QStringLiteral("Turn My Thought Into a Prompt!")));
            },
            missing, 0 },
        { "unreadable library",
            [this] {
                // A folder at the library's path exists but cannot be read as a file. The person
                // gets the same message as for a missing template.
                QFile::remove(libraryFile());
                QDir().mkpath(libraryFile());
            },
            missing, 0 },
        { "service error", [this] { model.enqueue(FakeReply::apiError(400, QStringLiteral("Bad prompt"))); },
            QStringLiteral("OpenAI API error: Bad prompt"), 1 },
        { "image instead of text", [this] { model.enqueue(FakeReply::responsesImage("png-bytes")); },
            QStringLiteral("OpenAI returned an image where text was expected"), 1 },
        { "no API key",
            [this] {
                // Keep this case last: the loop restores the library and the server, but not the
                // key. The client was set up with the earlier key, so it is configured again after
                // the key is taken away.
                keyStore->key.reset();
                delegate->configureOpenAIClient();
            },
            QStringLiteral("OpenAI API key is missing"), 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two removals, because the unreadable case leaves a folder at this path: QFile::remove()
        // deletes only a file, removeRecursively() only a folder. Without the second, the library
        // could not be written for the next case.
        QFile::remove(libraryFile());
        QDir(libraryFile()).removeRecursively();
        writeFile(libraryFile(), libraryWithTemplateTitled(PromptGenerationRules::templateTitle()));
        model.clear();
        c.arrange();

        openFromTray();
        QPointer<GeneratePromptFlowModel> flowModel = generate(QStringLiteral("describe"));
        ASSERT_TRUE(settle(flowModel));
        EXPECT_EQ(model.requestCount(), c.requests);
        EXPECT_EQ(status().title, QStringLiteral("Prompt generation failed"));
        EXPECT_EQ(status().detail, c.detail);
        // settle() also succeeds when the model is gone, so this is the check that a failure
        // leaves the window open. The lines below then use the model.
        ASSERT_TRUE(flowModel);
        EXPECT_FALSE(flowModel->isGenerating());
        EXPECT_FALSE(flowModel->hasStandaloneGeneratedResult());
        EXPECT_EQ(flowModel->descriptionText(), QStringLiteral("describe"));
        EXPECT_FALSE(delegate->windows.isGeneratingPromptFromPopup);
    }
}

TEST_F(GeneratePromptRequestsTest, ABlankDescriptionIsRefusedWithoutARequest)
{
    // Called on the controller directly, with no window involved. The description is nothing but
    // spaces, a tab and a line break, and is refused as empty.
    const auto outcome = run(
        delegate->generatePromptFromDescription(QStringLiteral("  \n\t "), PromptLanguageMode::translateToEnglish));
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(outcome->error, QStringLiteral("The selected input was empty"));
    EXPECT_EQ(model.requestCount(), 0);
}

TEST_F(GeneratePromptRequestsTest, TheClassificationNamesTheHelperOrFallsBackToTheKeywords)
{
    const QString prompt = QStringLiteral("Summarize the text in three bullet points.");
    const std::optional<GeneratedHelperSuggestion> keywords = HelperCreationAppearance::suggestFromPromptText(prompt);
    const std::optional<GeneratedHelperSuggestion> translation
        = GeneratedHelperSuggestion::suggest(GeneratedHelperSuggestion::Intent::translation);
    ASSERT_TRUE(keywords);
    // If both suggestions were equal, the cases below could not tell a classified answer from the
    // fallback.
    ASSERT_NE(keywords, translation);
    // The first two replies show what is tolerated: any letter case, blanks around the value, CRLF
    // line ends, other lines before it, and a low confidence. The others give no usable intent, by
    // an unlisted or empty value, a missing label, an error or an image, and so fall back to the
    // keywords.
    const QList<std::pair<FakeReply, std::optional<GeneratedHelperSuggestion>>> cases {
        { FakeReply::responsesText(QStringLiteral("CONFIDENCE: low\n\nintent: Translation")), translation },
        { FakeReply::responsesText(QStringLiteral("Sure.\r\n  INTENT:  TRANSLATION  \nCONFIDENCE: high")),
            translation },
        { FakeReply::responsesText(QStringLiteral("INTENT: other\nCONFIDENCE: high")), keywords },
        { FakeReply::responsesText(QStringLiteral("INTENT: poetry\nCONFIDENCE: high")), keywords },
        { FakeReply::responsesText(QStringLiteral("INTENT:\nCONFIDENCE: high")), keywords },
        { FakeReply::responsesText(QStringLiteral("translation")), keywords },
        { FakeReply::apiError(500, QStringLiteral("Overloaded")), keywords },
        { FakeReply::responsesImage("png-bytes"), keywords },
    };
    for (const auto &[reply, expected] : cases) {
        SCOPED_TRACE(reply.body.toStdString());
        model.clear();
        model.enqueue(reply);
        // The blanks added around the prompt must be gone from the request, whose second input is
        // compared with the bare prompt below.
        const auto outcome = run(delegate->suggestHelperMetadata(QStringLiteral("\n") + prompt + QStringLiteral("  ")));
        ASSERT_TRUE(outcome->value);
        // The value is an optional inside an optional: the outer one says that the task ended
        // without an error, the inner one is the suggestion. A failed classification is therefore
        // a normal result here, not an error.
        EXPECT_EQ(*outcome->value, expected);
        // One request also for the 500 reply: the fallback is used without trying again.
        ASSERT_EQ(model.requestCount(), 1);
        EXPECT_EQ(model.requests().at(0).inputText(1), prompt);
        EXPECT_TRUE(model.requests().at(0).inputText(0).startsWith(PromptGenerationRules::classificationInstruction()));
    }
    // A blank prompt asks nothing.
    model.clear();
    const auto blank = run(delegate->suggestHelperMetadata(QStringLiteral(" \n ")));
    ASSERT_TRUE(blank->value);
    // The outer optional is set and the inner one is empty: the call succeeded and has nothing to
    // suggest.
    EXPECT_FALSE(*blank->value);
    EXPECT_EQ(model.requestCount(), 0);
}

TEST_F(GeneratePromptRequestsTest, TheOpenerReceivesThePromptItsSuggestionAndTheDefaultDraft)
{
    openForApply();
    // Replies are used in the order they are queued: this one answers the generation, the next one
    // the classification of the prompt it produced.
    model.enqueue(FakeReply::responsesText(QStringLiteral("Translate the text into French.")));
    model.enqueue(FakeReply::responsesText(QStringLiteral("INTENT: translation\nCONFIDENCE: high")));
    QPointer<GeneratePromptFlowModel> flowModel = generate(QStringLiteral("french please"));
    // Waits for the opener's callback, not for the model, because the result is complete only
    // after the second request has been answered.
    ASSERT_TRUE(waitUntil([&] { return !applied.isEmpty(); }));
    processEvents();

    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].prompt, QStringLiteral("Translate the text into French."));
    EXPECT_EQ(
        applied[0].suggestion, GeneratedHelperSuggestion::suggest(GeneratedHelperSuggestion::Intent::translation));
    EXPECT_EQ(applied[0].draft, CreateHelperDraft());
    // Pins the default symbol by its literal name too, since the comparison above would still hold
    // if the default itself changed.
    EXPECT_EQ(applied[0].draft.symbolName, QStringLiteral("sparkles"));
    EXPECT_EQ(model.requestCount(), 2);
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(windows.last()->visible);
    EXPECT_FALSE(delegate->windows.isGeneratingPromptFromPopup);
}

// A request whose window was closed and replaced while it ran never fills, closes or unlocks the
// new window; an opener still gets its result.
TEST_F(GeneratePromptRequestsTest, ARequestActsOnlyOnTheWindowThatIssuedIt)
{
    for (const bool firstApplies : { false, true }) {
        SCOPED_TRACE(firstApplies ? "apply" : "standalone");
        model.clear();
        applied.clear();
        if (firstApplies)
            openForApply();
        else
            openFromTray();
        model.enqueue(FakeReply::responsesText(QStringLiteral("Old prompt.")).withDelay(150));
        QPointer<GeneratePromptFlowModel> old = generate(QStringLiteral("old"));
        // The old request must have reached the server before the next reply is queued, so that it
        // takes "Old prompt." and the new window's request takes the hanging reply.
        ASSERT_TRUE(model.waitForRequests(1));

        openFromTray();
        GeneratePromptWindowController *replacement = window();
        // Never answered, so the new window stays busy for the rest of the round. If it were
        // filled or unlocked, that could only come from the old request.
        model.enqueue(FakeReply::hang());
        QPointer<GeneratePromptFlowModel> current = generate(QStringLiteral("new"));
        ASSERT_TRUE(model.waitForRequests(2));
        // The classification of the old prompt, when its opener waits for one.
        model.enqueue(FakeReply::responsesText(QStringLiteral("INTENT: other")));
        ASSERT_TRUE(delegate->windows.isGeneratingPromptFromPopup);

        ASSERT_TRUE(waitUntil([&] {
            processEvents();
            // With an opener there are three requests: the old prompt, the new one and the
            // classification. Standalone there are two, and the classification reply stays unused
            // until the next clear(). The old model may have gone with its window, so a null
            // pointer is accepted.
            return model.requestCount() == (firstApplies ? 3 : 2) && (!old || !old->isGenerating())
                && (!firstApplies || !applied.isEmpty());
        }));
        processEvents();
        EXPECT_EQ(applied.size(), firstApplies ? 1 : 0);
        EXPECT_EQ(window(), replacement);
        EXPECT_TRUE(windows.last()->visible);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->descriptionText(), QStringLiteral("new"));
        EXPECT_TRUE(current->isGenerating());
        EXPECT_TRUE(delegate->windows.isGeneratingPromptFromPopup);

        // The hanging request never ends by itself, so closing its window has to clear the busy
        // flag.
        window()->closeWindow();
        processEvents();
        EXPECT_FALSE(delegate->windows.isGeneratingPromptFromPopup);
    }
}

TEST_F(GeneratePromptRequestsTest, ARequestDroppedAsBusyFailsWithABusyError)
{
    openFromTray();
    model.enqueue(FakeReply::responsesText(QStringLiteral("First.")).withDelay(100));
    QPointer<GeneratePromptFlowModel> flowModel = generate(QStringLiteral("first"));
    ASSERT_TRUE(model.waitForRequests(1));

    // Goes straight to the controller for the current opening, past the window's model, so that
    // the controller's own refusal is what is tested.
    const auto second = run(delegate->generatePromptForWindow(
        delegate->generatePrompt.opening, nullptr, QStringLiteral("second"), PromptLanguageMode::keepInputLanguage));
    EXPECT_EQ(second->error, WorkflowError::messageFor(WorkflowError::Kind::promptGenerationBusy));
    EXPECT_EQ(status().title, QStringLiteral("Prompt generation failed"));
    EXPECT_EQ(status().detail, second->error);
    // The flag belongs to the first request, and the refused one must not clear it on its way out.
    EXPECT_TRUE(delegate->windows.isGeneratingPromptFromPopup);

    ASSERT_TRUE(settle(flowModel));
    EXPECT_EQ(model.requestCount(), 1);
    EXPECT_EQ(flowModel->descriptionText(), QStringLiteral("First."));
    EXPECT_FALSE(delegate->windows.isGeneratingPromptFromPopup);
}

TEST_F(GeneratePromptRequestsTest, CopyClosesTheWindowOnlyWhenTheClipboardTookThePrompt)
{
    for (const bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "copied");
        // Set in both rounds, as the pasteboard is shared between them. The first round closes its
        // window and the second keeps it, because the text was not copied.
        pasteboard.refuseWrites = refused;
        openFromTray();
        window()->model()->setDescriptionText(QStringLiteral("The prompt."));
        window()->model()->copyDescription();
        processEvents();
        if (refused) {
            EXPECT_EQ(status().title, QStringLiteral("Copy failed"));
            EXPECT_EQ(status().detail, QStringLiteral("Could not copy generated prompt to clipboard."));
            ASSERT_NE(window(), nullptr);
            EXPECT_TRUE(windows.last()->visible);
        } else {
            EXPECT_EQ(pasteboard.readString(), QStringLiteral("The prompt."));
            EXPECT_EQ(status().title, QStringLiteral("Ready to Paste"));
            EXPECT_EQ(status().detail, QStringLiteral("Generated prompt copied to clipboard"));
            EXPECT_EQ(window(), nullptr);
            EXPECT_FALSE(windows.last()->visible);
        }
    }
}

TEST_F(GeneratePromptRequestsTest, TheLanguageChoiceIsSavedAndUsedByTheNextWindow)
{
    openFromTray();
    EXPECT_EQ(window()->model()->languageMode(), PromptLanguageMode::keepInputLanguage);
    window()->model()->setLanguageMode(PromptLanguageMode::translateToEnglish);
    processEvents();
    // Read from the file while the window is still open: the choice is stored when it is made, not
    // when the window closes.
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(settingsFile()))
                    .object()
                    .value(QStringLiteral("promptGenerationTranslateToEnglish"))
                    .toBool());

    openFromTray();
    EXPECT_EQ(window()->model()->languageMode(), PromptLanguageMode::translateToEnglish);
    model.enqueue(FakeReply::responsesText(QStringLiteral("Prompt.")));
    ASSERT_TRUE(settle(generate(QStringLiteral("bonjour"))));
    ASSERT_EQ(model.requestCount(), 1);
    // Spelled out instead of calling languageBlock(), so a change to the wording of the English
    // rule fails here.
    EXPECT_TRUE(model.requests().at(0).inputText(0).startsWith(QStringLiteral(
        "LANGUAGE MODE (STRICT):\nOutput must be entirely in English.\nDo not keep source language text unless it is "
        "a proper noun, product name, or code token.\n\n")));
}

TEST_F(GeneratePromptRequestsTest, DictationLandsInTheOpenWindowsDescription)
{
    openFromTray();
    window()->model()->setDescriptionText(QStringLiteral("abc  "));
    delegate->deliverVoiceTextToGeneratePrompt(QStringLiteral("  hello \n"), voiceHelper(QStringLiteral("Dictate")),
        QStringLiteral("hello"), QString(), 1.0, std::nullopt);
    processEvents();
    // Dictation is trimmed and added on a line of its own, while the text already there keeps its
    // trailing blanks: "abc  " and "  hello \n" become "abc  \nhello".
    EXPECT_EQ(window()->model()->descriptionText(), QStringLiteral("abc  \nhello"));
}

} // namespace
} // namespace quillmot::test
