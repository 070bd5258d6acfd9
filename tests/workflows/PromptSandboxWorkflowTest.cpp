// The sandbox run headless: fakes of its status and history ports, a real HTTP model server,
// virtual waits. What each port is told, what is sent, and when nothing is.
#include "workflows/PromptSandbox/PromptSandboxWorkflow.h"
#include "core/Error.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "support/FakeOpenAIServer.h"
#include "support/FakeWorkflow.h"
#include "support/VirtualClock.h"
#include "workflows/PromptSandbox/PromptSandboxError.h"
#include "workflows/PromptSandbox/PromptSandboxRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"


#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;

// Stands in for both the status and the history port and logs what it is told. Calls are kept in
// order in one list of strings, so a test can compare the whole sequence and notice a call too
// many as well as one missing.
struct SandboxPorts final : PromptSandboxStatus, HistorySink {
    QStringList said; // "running:…", "completed:…", "failed:…", "cancelled", "refused"
    QList<RunHistoryEntry> entries;

    void running(const QString &title, const QString &detail, const QString &helperName) override
    {
        said << QStringList { QStringLiteral("running"), title, detail, helperName }.join(QLatin1Char(':'));
    }
    void completed(const QString &title, const QString &detail) override
    {
        said << QStringList { QStringLiteral("completed"), title, detail }.join(QLatin1Char(':'));
    }
    void failed(const QString &title, const QString &detail) override
    {
        said << QStringList { QStringLiteral("failed"), title, detail }.join(QLatin1Char(':'));
    }
    void cancelled(const RunHistoryEntry &) override { said << QStringLiteral("cancelled"); }
    void refused() override { said << QStringLiteral("refused"); }

    void append(const RunHistoryEntry &entry) override { entries << entry; }
    // Does nothing, and entry() below finds nothing: these tests look only at entries that are
    // added.
    void update(const std::optional<QUuid> &, const RunHistoryPipelineUpdate &) override { }
    std::optional<RunHistoryEntry> entry(const QUuid &) const override { return std::nullopt; }
    // Fills in the id and the cancelled kind itself and returns the finished entry, as the port's
    // signature asks. A test that finds a cancelled entry in the list therefore checks that the
    // run reported its cancel here, while the texts come from the record.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override
    {
        RunHistoryEntry entry = record;
        entry.id = QUuid::createUuid();
        entry.kind = RunHistoryEntry::EntryKind::cancelled;
        entries << entry;
        return entry;
    }
};

// What a run ended with, once it has.
struct SandboxOutcome {
    // Set last, after either the text or the failure is stored, so whoever sees it true can read
    // the other two.
    bool done = false;
    std::optional<QString> text;
    std::exception_ptr failure;
};

class PromptSandboxWorkflowTest : public ::testing::Test {
protected:
    // Points the client at the local model server and hands the workflow plain pointers to the
    // fixture's own clock, coordinator and ports. The two ports are the same object seen through
    // two interfaces.
    PromptSandboxWorkflowTest()
        : coordinator(clock)
    {
        OpenAIClientOptions options;
        options.baseURL = model.url();
        client = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        PromptSandboxWorkflow::Environment environment;
        environment.clock = &clock;
        environment.coordinator = &coordinator;
        environment.status = &ports;
        environment.history = &ports;
        // Reads the member when it is called instead of copying it now, so a test can swap the
        // client or set it to null after the workflow has been built.
        environment.client = [this] { return client; };
        runs = std::make_unique<PromptSandboxWorkflow>(std::move(environment));
    }

    // Starts a run without waiting for it. The task begins at once and goes on until its first
    // real wait, so a run that is refused straight away is already done when this returns. The
    // outcome is shared between the test and the coroutine, and either may let go of it first.
    std::shared_ptr<SandboxOutcome> start(const QString &source, const QString &prompt)
    {
        auto outcome = std::make_shared<SandboxOutcome>();
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, while captures would live in the temporary closure, which is gone
        // after this statement although the coroutine may still be waiting.
        [](PromptSandboxWorkflow &runs, std::shared_ptr<SandboxOutcome> outcome, QString source,
            QString prompt) -> QCoro::Task<void> {
            try {
                outcome->text = co_await runs.run(std::move(source), std::move(prompt));
            } catch (...) {
                // Nobody awaits this task, so an exception that left it would reach no test. It is
                // kept here for the test to examine.
                outcome->failure = std::current_exception();
            }
            outcome->done = true;
        }(*runs, outcome, source, prompt);
        return outcome;
    }
    // Moves the virtual clock on by 10 ms at each poll, so waits on that clock run out without
    // real time passing for them. The result is false if the run doesn't end within the limit,
    // hence the ASSERT around the calls.
    bool finish(const SandboxOutcome &outcome)
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return outcome.done;
            },
            8000);
    }
    static QString message(const std::exception_ptr &failure) { return describeError(failure); }
    // The system and the user text of a Responses request.
    static std::pair<QString, QString> sent(const RecordedRequest &request)
    {
        return { request.inputText(0), request.inputText(1) };
    }

    // Declaration order matters: members are destroyed in reverse, so the workflow goes before the
    // client, ports, coordinator and clock that it points to. The clock also has to exist before
    // the coordinator, which is built from it.
    VirtualClock clock;
    FakeOpenAIServer model;
    WorkflowCoordinator coordinator;
    SandboxPorts ports;
    std::shared_ptr<OpenAIClient> client;
    std::unique_ptr<PromptSandboxWorkflow> runs;
};

TEST_F(PromptSandboxWorkflowTest, AnAnswerIsRecordedAsOneSandboxEntryAndReturnedAsGiven)
{
    // The white space around the reply is there to show who trims: the client does, and the
    // workflow passes on what it gets.
    model.enqueue(FakeReply::responsesText(QStringLiteral("  Bonjour.\n")));
    // Read from the virtual clock, the same one the entry's time is compared with at the end.
    const QDateTime sentAt = clock.now();
    const auto outcome = start(QStringLiteral("\n  Hello.  \n"), QStringLiteral("  Translate to French. "));
    // No event has been processed since start, so the run must have claimed its place before its
    // first wait. Were it claimed later, a second run could slip in between.
    EXPECT_TRUE(coordinator.isBusy()) << "the run holds the processing task while it waits";
    EXPECT_TRUE(runs->isActive());
    ASSERT_TRUE(finish(*outcome));

    ASSERT_FALSE(outcome->failure) << message(outcome->failure).toStdString();
    ASSERT_EQ(model.requestCount(), 1);
    // The system text begins with the trimmed prompt and a blank line, and only that start is
    // checked, so what follows it may change freely.
    const auto [system, user] = sent(model.requests().at(0));
    EXPECT_EQ(user, QStringLiteral("Hello.")) << "the trimmed source, as it is: no markers around it";
    EXPECT_TRUE(system.startsWith(QStringLiteral("Translate to French.\n\n"))) << system.toStdString();
    // The 6 characters are those of "Hello." after trimming; the source as typed has 12, with its
    // line breaks and spaces.
    EXPECT_EQ(ports.said,
        (QStringList { QStringLiteral("running:Running Prompt Sandbox:Transforming 6 characters:Prompt Sandbox"),
            QStringLiteral("completed:Prompt Sandbox completed:Result ready") }));
    ASSERT_EQ(ports.entries.size(), 1);
    // One entry in all, added when the run completed. It carries no pipeline state, unlike the
    // entries of voice runs, and holds the trimmed source and prompt, which are also the texts
    // that were sent.
    const RunHistoryEntry &entry = ports.entries.first();
    EXPECT_EQ(entry.kind, RunHistoryEntry::EntryKind::workflow);
    EXPECT_FALSE(entry.pipelineState);
    EXPECT_EQ(entry.helperName, QStringLiteral("Prompt Sandbox"));
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("Prompt Library"));
    EXPECT_EQ(entry.inputText, QStringLiteral("Hello."));
    EXPECT_EQ(entry.prompt, QStringLiteral("Translate to French."));
    EXPECT_FALSE(entry.userPromptText);
    EXPECT_FALSE(entry.outputFilePath);
    EXPECT_GE(entry.createdAt, sentAt) << "made when the answer came";
    EXPECT_LE(entry.createdAt, clock.now());
    // The client trims what it parses; what it hands over is recorded and returned unchanged.
    EXPECT_EQ(entry.outputText, *outcome->text);
    EXPECT_EQ(*outcome->text, QStringLiteral("Bonjour."));
    EXPECT_FALSE(runs->isActive());
    EXPECT_FALSE(coordinator.isBusy());
}

TEST_F(PromptSandboxWorkflowTest, WhatCannotBeSentThrowsAtOnceWithNoStatusAndNothingRecorded)
{
    // Each case breaks a single condition and leaves the others in order, so the message shows
    // which check has spoken. Only the run already in flight is also told to the status port, as
    // refused; the other three just throw.
    struct Case {
        const char *name;
        QString source;
        QString prompt;
        bool withClient;
        bool otherRunActive;
        QString message;
        QStringList said;
    };
    const QString empty = QStringLiteral("The selected input was empty");
    const Case cases[] = {
        { "no client", QStringLiteral("text"), QStringLiteral("prompt"), false, false,
            QStringLiteral("OpenAI API key is missing"), {} },
        { "blank source", QStringLiteral(" \n\t "), QStringLiteral("prompt"), true, false, empty, {} },
        { "blank prompt", QStringLiteral("text"), QStringLiteral("\n  "), true, false, empty, {} },
        { "another run in flight", QStringLiteral("text"), QStringLiteral("prompt"), true, true,
            QStringLiteral("Another run is in progress"), { QStringLiteral("refused") } },
    };
    // Holds on to the real client, since the loop sets the member to null for the first case and
    // must put it back for the next ones.
    const std::shared_ptr<OpenAIClient> configured = client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ports = SandboxPorts();
        client = c.withClient ? configured : nullptr;
        // Lives for one pass of the loop, so an active run from one case can't block the next.
        FakeWorkflow other(coordinator);
        other.active = c.otherRunActive;
        const auto outcome = start(c.source, c.prompt);
        // Checked without finish, so neither the clock nor the server had a chance to move the run
        // along.
        ASSERT_TRUE(outcome->done) << "refused before anything waits";
        ASSERT_TRUE(outcome->failure);
        EXPECT_EQ(message(outcome->failure), c.message);
        EXPECT_EQ(ports.said, c.said);
        EXPECT_TRUE(ports.entries.isEmpty());
        EXPECT_EQ(other.cancels, 0) << "a refusal leaves the run in flight alone";
    }
    // Counted over the whole loop: none of the cases may reach the server, not even the one whose
    // client and texts are fine.
    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_FALSE(coordinator.isBusy());
}

TEST_F(PromptSandboxWorkflowTest, AFailedRequestSaysCouldNotTransformTextAndIsRethrownWithoutAnEntryOfItsOwn)
{
    struct Case {
        const char *name;
        FakeReply reply;
        QString message;
    };
    const Case cases[] = {
        { "server error", FakeReply::httpError(500), QStringLiteral("OpenAI request failed with HTTP 500") },
        { "refused by the provider", FakeReply::apiError(400, QStringLiteral("Bad prompt")),
            QStringLiteral("OpenAI API error: Bad prompt") },
        { "an image instead of text", FakeReply::responsesImage(QByteArray("not really a png")),
            QStringLiteral("OpenAI returned an image where text was expected") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty log, which makes index 1 below the second status of this
        // run and not a leftover.
        ports = SandboxPorts();
        model.enqueue(c.reply);
        const auto outcome = start(QStringLiteral("Hello."), QStringLiteral("Translate."));
        ASSERT_TRUE(finish(*outcome));
        ASSERT_TRUE(outcome->failure);
        // The caller gets the same words as the status port, where they follow the fixed title as
        // the detail.
        EXPECT_EQ(message(outcome->failure), c.message);
        // Running first, then failed. A cancelled or completed status on top would make the size
        // wrong.
        ASSERT_EQ(ports.said.size(), 2);
        EXPECT_EQ(ports.said.at(1), QStringLiteral("failed:Could not transform text:") + c.message);
        EXPECT_TRUE(ports.entries.isEmpty()) << "the error status records the failure, the run records nothing";
        EXPECT_FALSE(coordinator.isBusy());
    }
}

TEST_F(PromptSandboxWorkflowTest, TheUsersCancelEndsTheRunAsCancelledNeverAsAFailure)
{
    model.enqueue(FakeReply::hang());
    const auto outcome = start(QStringLiteral("Hello."), QStringLiteral("Translate."));
    // Waits until the request has arrived at the server, so that the cancel below hits a run in
    // the middle of its request and not one that is still getting ready.
    ASSERT_TRUE(model.waitForRequests(1));

    // A second run of the same workflow is refused just like one beside a foreign run, and the
    // first one goes on undisturbed.
    const auto second = start(QStringLiteral("Other."), QStringLiteral("Translate."));
    ASSERT_TRUE(second->done);
    ASSERT_TRUE(second->failure);
    EXPECT_EQ(message(second->failure), QStringLiteral("Another run is in progress"));

    // The cancel comes from the coordinator, not from the workflow, which is the path that must
    // end in a cancelled status and a recorded entry.
    coordinator.cancelAll();
    ASSERT_TRUE(finish(*outcome));
    EXPECT_TRUE(isCancellation(outcome->failure));
    // The refusal of the second run falls between the two statuses of the first, and the whole
    // list is compared to show that no failure was reported as well.
    EXPECT_EQ(ports.said,
        (QStringList { QStringLiteral("running:Running Prompt Sandbox:Transforming 6 characters:Prompt Sandbox"),
            QStringLiteral("refused"), QStringLiteral("cancelled") }));
    ASSERT_EQ(ports.entries.size(), 1);
    EXPECT_EQ(ports.entries.first().kind, RunHistoryEntry::EntryKind::cancelled);
    EXPECT_EQ(ports.entries.first().helperName, QStringLiteral("Prompt Sandbox"));
    EXPECT_EQ(ports.entries.first().inputText, QStringLiteral("Hello."));
    // Still the one request of the first run: the refused one sent nothing.
    EXPECT_EQ(model.requestCount(), 1);
    EXPECT_FALSE(coordinator.isBusy());
}

TEST_F(PromptSandboxWorkflowTest, ARunStillWaitingWhenTheRunsGoEndsWithoutReportingToAnything)
{
    model.enqueue(FakeReply::hang());
    const auto outcome = start(QStringLiteral("Hello."), QStringLiteral("Translate."));
    ASSERT_TRUE(model.waitForRequests(1));
    // Destroys the workflow while its run is suspended. The run still has to end, with a
    // cancellation for its caller, but unlike a cancel by the user it must not touch the status or
    // history port any more.
    runs.reset();
    ASSERT_TRUE(finish(*outcome));
    EXPECT_TRUE(isCancellation(outcome->failure));
    EXPECT_EQ(ports.said.size(), 1) << "only the running status, from before";
    EXPECT_TRUE(ports.entries.isEmpty());
}

TEST(PromptSandboxRulesTest, AnEntrysResultIsSavedUnderTheSourceItsLabelOrNameNames)
{
    struct Case {
        const char *label;
        const char *name;
        OutputSource expected;
    };
    // The label is compared trimmed and in any case, as " ASK " shows. An Ask, by name or by
    // label, comes before a capture, and whatever fits nothing, blank texts included, falls to
    // selectionTransform.
    const Case cases[] = {
        { "Screenshot", "Ask AI", OutputSource::ask }, // the name's test comes first
        { " ASK ", "Fix", OutputSource::ask },
        { "Image", "Describe", OutputSource::capture },
        { "Screen capture", "Describe", OutputSource::capture },
        { "Voice", "Dictate", OutputSource::voicePromptProcessing },
        { "Selected Text", "Fix", OutputSource::selectionTransform },
        { "Prompt Library", "Prompt Sandbox", OutputSource::selectionTransform },
        { "", "", OutputSource::selectionTransform },
    };
    for (const Case &c : cases) {
        RunHistoryEntry entry;
        entry.sourceLabel = QString::fromUtf8(c.label);
        entry.helperName = QString::fromUtf8(c.name);
        EXPECT_EQ(PromptSandboxRules::outputSource(entry), c.expected) << c.label << " / " << c.name;
    }
}

TEST(PromptSandboxRulesTest, AnAskRetryStartsFromTheInputOnlyWhenItWasSelectedText)
{
    RunHistoryEntry entry;
    entry.inputText = QStringLiteral("\n  the words \n");
    entry.sourceLabel = QStringLiteral("Selected Text");
    EXPECT_EQ(PromptSandboxRules::frozenAskSelection(entry), QStringLiteral("the words"));
    // The label must match exactly here, down to its capitals, so "selected text" gives an empty
    // selection although the input has words in it.
    for (const char *label : { "selected text", "Voice", "Clipboard", "" }) {
        entry.sourceLabel = QString::fromUtf8(label);
        EXPECT_EQ(PromptSandboxRules::frozenAskSelection(entry), QString()) << label;
    }
}

TEST(PromptSandboxRulesTest, AReRunWithoutSourceRecordsItsErrorUnderTheOptionOrRunPrompt)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const QUuid id = QUuid::createUuid();
    // Id and time are passed in, so the result depends on the arguments alone and can be compared
    // exactly.
    const RunHistoryEntry named
        = PromptSandboxRules::emptySourceEntry(QStringLiteral("  Fix grammar \n"), QStringLiteral("Fix it."), id, now);
    EXPECT_EQ(named.id, id);
    EXPECT_EQ(named.createdAt, now);
    EXPECT_EQ(named.kind, RunHistoryEntry::EntryKind::error);
    EXPECT_FALSE(named.pipelineState);
    EXPECT_EQ(named.helperName, QStringLiteral("Fix grammar"));
    EXPECT_EQ(named.sourceLabel, QStringLiteral("Activity Log"));
    EXPECT_EQ(named.inputText, QString());
    EXPECT_EQ(named.prompt, QStringLiteral("Fix it."));
    EXPECT_EQ(named.outputText, QStringLiteral("Source text is empty for the selected Activity Log entry."));
    // A name of nothing but white space is blank after trimming and gets the fallback name, so the
    // entry always has one to show.
    EXPECT_EQ(PromptSandboxRules::emptySourceEntry(QStringLiteral(" \n"), QString(), id, now).helperName,
        QStringLiteral("Run Prompt"));
}

} // namespace
} // namespace quillmot::test
