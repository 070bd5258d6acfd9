// Handing a result over to the chat service, against the fake model server and a fake URL
// opener: which of the shorter and shorter prompts reaches the page, what the status says, what
// the model is asked, and the failures after which the result viewer reopens the result.
#include "app/ControllerFixture.h"

#include "core/Error.h"
#include "openai/OpenAIClient.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "panels/StatusPanelController.h"

#include <QUrlQuery>

namespace quillmot::test {
namespace {

namespace Renderer = MarkdownResultRenderer;

// Shared by the coroutine and the test, so either side can end first without leaving the other a
// dangling reference. An empty error means that nothing was thrown.
struct HandoffOutcome {
    bool opened = false;
    bool done = false;
    QString error;
};

// Both parameters are taken by value, which keeps them in the coroutine's frame across the wait.
// An exception becomes text in the outcome, so a test can compare it after the task has ended.
QCoro::Task<void> collectHandoff(QCoro::Task<bool> task, std::shared_ptr<HandoffOutcome> outcome)
{
    try {
        outcome->opened = co_await std::move(task);
    } catch (...) {
        outcome->error = describeError(std::current_exception());
    }
    // Set last and on both paths, because the tests poll this flag and read the other fields as
    // soon as it is true.
    outcome->done = true;
}

// A result file as the output store writes it: the header with the encoded request and context,
// then the answer.
QString resultFile(const QString &request, const QString &context, const QString &answer)
{
    // A request or context that is empty gets no line at all. The blank line added at the end
    // separates the header from the answer.
    QString header = QStringLiteral("> **Quillmot output** · Ask\n");
    if (!request.isEmpty())
        header += QStringLiteral("> Question: ") + request + QLatin1Char('\n');
    if (!context.isEmpty())
        header += QStringLiteral("> Context: ") + context + QLatin1Char('\n');
    return header + QLatin1Char('\n') + answer;
}

QString words(int count)
{
    // The trim removes only the last space: words(900) is 900 times 5 characters less one, or
    // 4499.
    return QStringLiteral("word ").repeated(count).trimmed();
}

// The "q" value of a link, decoded.
QString promptOf(const QUrl &url)
{
    // Decoding fully lets the tests compare plain text. A link without the value gives an empty
    // string.
    return QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

// Tests run a hand-off through a launched controller and then look at the opened links, the
// requests the server received, the status panel and the error entries in the history.
class ChatHandoffSequenceTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Server address, key and settings are all written before launch, since the client is
        // expected to exist right after it.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        launch();
        processEvents();
        ASSERT_TRUE(delegate->openAI.client) << "the key configures a client";
        // What the status panel said when each model request arrived.
        QObject::connect(&model, &FakeOpenAIServer::requestReceived, &model, [this](const RecordedRequest &) {
            // The status is noted as each request arrives, because by the end of the hand-off the
            // final status has replaced it.
            const StatusPanelState state = status();
            statusDuringRequests << state.title + QStringLiteral(" / ") + state.detail;
        });
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }
    // Tests compare this count before and after a hand-off, so entries left by earlier cases do
    // not matter.
    qsizetype errorEntries() const
    {
        const QList<RunHistoryEntry> &entries = delegate->history.entries();
        return std::count_if(entries.cbegin(), entries.cend(), [](const RunHistoryEntry &entry) {
            return entry.kind == RunHistoryEntry::EntryKind::error
                && entry.helperName == QStringLiteral("System Error");
        });
    }

    // Runs a whole hand-off and returns when it has ended or the wait has given up. The check is
    // an expectation because a fatal assertion cannot be used in a function that returns a value.
    std::shared_ptr<HandoffOutcome> handOff(const QString &markdown)
    {
        auto outcome = std::make_shared<HandoffOutcome>();
        tasks.push_back(collectHandoff(delegate->continueOutputInChatGPT(markdown), outcome));
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    FakeOpenAIServer model;
    QStringList statusDuringRequests;
    // Holds the started tasks for as long as the fixture lives, so a task is not dropped while its
    // hand-off is still waiting.
    std::vector<QCoro::Task<void>> tasks;
};

} // namespace

TEST_F(ChatHandoffSequenceTest, TheLongestPromptThatFitsIsSent)
{
    // Serves three roles below: an answer too long for a link, a model reply that is still too
    // long, and a result that has no header.
    const QString tooLongForALink = QStringLiteral("x").repeated(4000);
    const QString shortened = QStringLiteral("Original conversation language: English\nSummarise the notes.");
    // The doubled backslash puts a literal backslash and an n into the file, which keeps a request
    // of two lines on one header line.
    const QString shortResult = resultFile(QStringLiteral("Fix this\\nplease"), QString(), QStringLiteral("Fixed."));
    const QString longAnswer = resultFile(QStringLiteral("Summarise"), QStringLiteral("Notes"), tooLongForALink);
    // Here the request itself, at 4499 characters, is what overflows, so leaving out the answer is
    // not enough and the text has to be shortened.
    const QString longRequest = resultFile(words(900), QStringLiteral("Notes"), QStringLiteral("Summary."));
    const QString noInputs = tooLongForALink;

    // One hand-off with its scripted replies and all that should follow from it. The limits also
    // fix how many requests the model gets: an empty list means it is not asked.
    struct Case {
        const char *name;
        QString markdown;
        bool withKey;
        QList<FakeReply> replies;
        // What opened: none for nothing; else the prompt in "q".
        std::optional<QString> sentPrompt;
        QString title;
        QString detail;
        QList<int> limits; // the limit of each model request, in order
        QString logged; // a line the debug log must hold
    };
    const QString opened = QStringLiteral("ChatGPT opened");
    const QString failed = QStringLiteral("Continue failed");
    const QString tooLong = QStringLiteral("Request is too long to be transferred automatically. The result popup will "
                                           "reopen so the source can be copied manually.");
    const QString compressionFailed = QStringLiteral("Failed to compress ChatGPT continuation context: ");
    // Taken from the same renderer as the hand-off's own link, so the cases test which prompt is
    // chosen and not how the previews are worded.
    const QString compact = promptOf(*Renderer::chatGPTContinuationCompactURL(longRequest));
    // The cases go down the fallbacks in order: the whole result, the inputs alone, a shortening
    // to 1200, one to 800, then the compact previews. A reply that is too long leads to the next
    // limit, while an image, an API error or a blank reply goes straight to the previews, so 800
    // is never asked for.
    const QList<Case> cases {
        { "a short result goes whole", shortResult, true, {}, Renderer::chatGPTContinuationPrompt(shortResult), opened,
            QStringLiteral("Context sent"), {}, {} },
        { "a long answer leaves the inputs", longAnswer, true, {},
            Renderer::chatGPTContinuationPrimaryInputPrompt(longAnswer), opened,
            QStringLiteral("Original request sent"), {}, {} },
        { "without a key the previews go", longRequest, false, {}, compact, opened,
            QStringLiteral("Shortened context sent"), {}, {} },
        { "the first shortening fits", longRequest, true,
            { FakeReply::responsesText(QStringLiteral("\n ") + shortened) }, shortened, opened,
            QStringLiteral("Compressed request sent"), { 1200 }, {} },
        { "the second shortening fits", longRequest, true,
            { FakeReply::responsesText(tooLongForALink), FakeReply::responsesText(shortened) }, shortened, opened,
            QStringLiteral("Compressed request sent"), { 1200, 800 }, {} },
        { "no shortening fits", longRequest, true,
            { FakeReply::responsesText(tooLongForALink), FakeReply::responsesText(tooLongForALink) }, compact, opened,
            QStringLiteral("Shortened context sent"), { 1200, 800 }, {} },
        { "an image reply ends the shortening", longRequest, true, { FakeReply::responsesImage("png bytes") }, compact,
            opened, QStringLiteral("Shortened context sent"), { 1200 },
            compressionFailed + QStringLiteral("OpenAI returned an image where text was expected") },
        { "a refused request ends the shortening", longRequest, true,
            { FakeReply::apiError(400, QStringLiteral("Bad request")) }, compact, opened,
            QStringLiteral("Shortened context sent"), { 1200 },
            compressionFailed + QStringLiteral("OpenAI API error") },
        // A blank reply would open an empty chat page and call it a success.
        { "a blank reply ends the shortening", longRequest, true, { FakeReply::responsesText(QStringLiteral(" \n ")) },
            compact, opened, QStringLiteral("Shortened context sent"), { 1200 }, compressionFailed },
        { "a result without inputs cannot be shortened", noInputs, true, {}, std::nullopt, failed, tooLong, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. Links, requests or statuses left by the case before would
        // shift the counts and indexes checked below.
        openedURLs.clear();
        model.clear();
        statusDuringRequests.clear();
        for (const FakeReply &reply : c.replies)
            model.enqueue(reply);
        // The client is kept here and put back after the hand-off, so a case that runs without a
        // key does not take it from the cases that follow.
        const std::shared_ptr<OpenAIClient> client = delegate->openAI.client;
        if (!c.withKey)
            delegate->openAI.client.reset();
        const qsizetype errorsBefore = errorEntries();

        const auto outcome = handOff(c.markdown);
        delegate->openAI.client = client;

        EXPECT_EQ(outcome->error, QString());
        EXPECT_EQ(outcome->opened, c.sentPrompt.has_value());
        if (c.sentPrompt) {
            ASSERT_EQ(openedURLs.size(), 1);
            EXPECT_EQ(openedURLs.first().host(), Renderer::chatGPTContinuationBaseURL().host());
            EXPECT_EQ(promptOf(openedURLs.first()), *c.sentPrompt);
            // The limit applies to the encoded link, which can be much longer than its prompt: a
            // space, for one, may take three characters as %20.
            EXPECT_LE(openedURLs.first().toEncoded().size(), Renderer::maximumContinuationURLLength);
            EXPECT_EQ(errorEntries(), errorsBefore);
        } else {
            EXPECT_TRUE(openedURLs.isEmpty());
            EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
            // A failed hand-off leaves exactly one error entry, while falling back to a shorter
            // prompt leaves none.
            EXPECT_EQ(errorEntries(), errorsBefore + 1);
        }
        EXPECT_EQ(status().title, c.title);
        EXPECT_EQ(status().detail, c.detail);

        // Fatal on a mismatch, because the loop below reads one request for each limit.
        ASSERT_EQ(model.requestCount(), c.limits.size());
        const std::optional<QString> inputs = Renderer::chatGPTContinuationPrimaryInputPrompt(c.markdown);
        for (qsizetype i = 0; i < c.limits.size(); ++i) {
            const RecordedRequest request = model.requests().at(i);
            // Every attempt starts again from the inputs, never from the shortening before it, and
            // never carries the answer.
            EXPECT_EQ(request.inputText(1), inputs.value_or(QString()));
            // The whole instruction is compared, with its limit, so asking for 1200 twice would
            // fail where 1200 and then 800 is expected.
            EXPECT_TRUE(request.inputText(0).startsWith(
                AppDelegate::chatGPTCompressionInstruction(c.limits[i]) + QStringLiteral("\n\n")));
            // An active status is titled with its helper's name: "Quillmot" for the hand-off.
            EXPECT_EQ(statusDuringRequests.value(i), QStringLiteral("Quillmot / Compressing context"));
        }
        if (!c.logged.isEmpty())
            EXPECT_TRUE(log().contains(c.logged)) << c.logged.toStdString();
    }
}

TEST_F(ChatHandoffSequenceTest, ABrowserThatDoesNotOpenFailsTheHandOff)
{
    // The result is short enough to go whole, so the model is not needed and the only thing that
    // can fail is opening the link.
    browserAvailable = false;
    const qsizetype errorsBefore = errorEntries();
    const auto outcome = handOff(resultFile(QStringLiteral("Fix this"), QString(), QStringLiteral("Fixed.")));

    EXPECT_FALSE(outcome->opened) << "the viewer reopens the result";
    EXPECT_EQ(openedURLs.size(), 1) << "asked of the desktop's URL opener, once";
    EXPECT_EQ(status().title, QStringLiteral("Continue failed"));
    EXPECT_EQ(status().detail, QStringLiteral("Could not open ChatGPT. The result popup will reopen."));
    EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
    EXPECT_EQ(errorEntries(), errorsBefore + 1);
}

TEST_F(ChatHandoffSequenceTest, TheCompressionInstructionNamesItsLimitOnItsLastLine)
{
    const QStringList lines = AppDelegate::chatGPTCompressionInstruction(800).split(QLatin1Char('\n'));
    // Fatal on a mismatch, since the checks below read lines by position.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.first(),
        QStringLiteral(
            "Shorten the Quillmot handoff source and prompt so they can be sent to ChatGPT in a URL query."));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.last(), QStringLiteral("- Maximum length: 800 characters."));
}

// The model's reply comes after a quit: nothing is opened and nothing touches the controller.
TEST_F(ChatHandoffSequenceTest, AReplyAfterTheControllerIsGoneOpensNothing)
{
    // The delay leaves time to destroy the controller while the request is still under way.
    model.enqueue(FakeReply::responsesText(QStringLiteral("Shortened.")).withDelay(200));
    auto outcome = std::make_shared<HandoffOutcome>();
    // Started without handOff, which would wait for the end and leave no moment to quit in
    // between.
    tasks.push_back(collectHandoff(
        delegate->continueOutputInChatGPT(resultFile(words(900), QString(), QStringLiteral("Answer."))), outcome));
    ASSERT_TRUE(model.waitForRequests(1));
    delegate->applicationWillTerminate();
    delegate.reset();
    // The task must still come to an end with its controller gone. The outcome stays valid because
    // the test holds a share of it.
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->opened);
    EXPECT_TRUE(openedURLs.isEmpty());
}

} // namespace quillmot::test
