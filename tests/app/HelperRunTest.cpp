// Helper runs on fakes of the desktop and a real HTTP model server: routing, the transform and
// universal runs, their failure handling, and the delivery by output mode.
#include "ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "storage/LogHistoryStore.h"
#include "storage/OutputStore.h"
#include "workflows/HelperRunRules.h"

#include <QDirIterator>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

constexpr quint16 keyCodeV = 9;
constexpr quint16 keyCodeC = 8;

Helper helperNamed(const QString &name, Helper::Source source = Helper::Source::selectedText)
{
    Helper helper;
    helper.id = QUuid::createUuid();
    helper.name = name;
    helper.source = source;
    helper.prompt = QStringLiteral("Fix the grammar.");
    return helper;
}

class HelperRunTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        keyboard.now = [this] { return clock.elapsedMs(); };
        launch();
        ASSERT_TRUE(delegate->openAI.client);
        settle();
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    // Real network, virtual waits: lets both move until `done`.
    bool drive(const std::function<bool()> &done, int timeoutMs = 8000)
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            timeoutMs);
    }
    // Until the run in flight has ended.
    bool finish() { return drive([&] { return !delegate->run.processingTask.current(); }); }
    void settle()
    {
        clock.advance(5s);
        processEvents();
    }

    std::optional<RunHistoryEntry> entryWithInput(const QString &input) const
    {
        for (const RunHistoryEntry &entry : delegate->history.entries) {
            if (entry.inputText == input)
                return entry;
        }
        return std::nullopt;
    }
    const StatusPanelState &panel() const { return delegate->panels.statusPanelController->state(); }
    int pasteStrokes() const
    {
        return int(std::count_if(keyboard.strokes.cbegin(), keyboard.strokes.cend(),
            [](const FakeKeyboardSynthesizer::Stroke &s) { return s.keyCode == keyCodeV; }));
    }
    QStringList outputFiles() const
    {
        QStringList files;
        QDirIterator it(delegate->history.outputStore->rootDirectory(), { QStringLiteral("*.md") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    FakeOpenAIServer model;
};

TEST_F(HelperRunTest, RoutingFollowsTheUniversalFlagThenTheSource)
{
    struct Case {
        Helper::Source source;
        bool universal;
        const char *logged;
    };
    const Case cases[] = {
        { Helper::Source::voice, true, "universal helper begin: helper=Route" },
        { Helper::Source::selectedText, false, "transform helper begin: helper=Route" },
        { Helper::Source::voice, false, "dictate helper begin voice-only: helper=Route" },
        { Helper::Source::assistant, false, "ask panel open seam: helper=Route" },
    };
    for (const Case &c : cases) {
        Helper helper = helperNamed(QStringLiteral("Route"), c.source);
        helper.isUniversal = c.universal;
        accessibility.focusTextField(QString());
        model.enqueue(FakeReply::responsesText(QStringLiteral("ok")));
        delegate->runSelectionFirstHelper(helper, VoiceTrigger::press);
        EXPECT_TRUE(log().contains(QLatin1String(c.logged))) << c.logged;
        finish();
        settle();
    }
    delegate->runSelectionFirstHelper(helperNamed(QStringLiteral("Shot"), Helper::Source::screenshot), VoiceTrigger::hold);
    EXPECT_EQ(panel().title, QStringLiteral("Screenshot helpers are not supported"));
    EXPECT_EQ(panel().detail, QStringLiteral("Use the Screenshot action instead."));
}

TEST_F(HelperRunTest, ATransformRunSendsTheTrimmedSelectionAndPastesTheAnswer)
{
    accessibility.focusTextField(QStringLiteral("  hello world \n"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("\n\nHello, world.\n")));
    delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
    ASSERT_TRUE(finish());

    ASSERT_EQ(model.requestCount(), 1);
    const QString body = QString::fromUtf8(model.requests().at(0).body);
    EXPECT_TRUE(body.contains(QStringLiteral("hello world")));
    EXPECT_FALSE(body.contains(QStringLiteral("  hello world")));
    EXPECT_EQ(pasteStrokes(), 1);
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Hello, world."));
    const auto entry = entryWithInput(QStringLiteral("hello world"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(entry->outputText, QStringLiteral("Hello, world."));
    ASSERT_EQ(outputFiles().size(), 1);
    EXPECT_EQ(entry->outputFilePath, outputFiles().first());
    EXPECT_TRUE(log().contains(QStringLiteral("transform helper selected text accepted: helper=Grammar, chars=11")));
    EXPECT_TRUE(log().contains(QStringLiteral("deliveryPlan=smartPasteAttempt")));
    // The task is gone: the next run may start.
    EXPECT_FALSE(delegate->isWorkflowActive());
}

TEST_F(HelperRunTest, NothingSelectedWarnsBeepsAndRecordsAFailedRunWithoutARequest)
{
    accessibility.focusTextField(QStringLiteral("  \n "));
    keyboard.onStroke = [](const FakeKeyboardSynthesizer::Stroke &) {}; // the copy brings nothing
    delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
    ASSERT_TRUE(finish());

    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Select text first"));
    EXPECT_EQ(panel().detail, QStringLiteral("Transform works on selected text only"));
    EXPECT_TRUE(log().contains(QStringLiteral("] beep\n")));
    const auto entry = entryWithInput(QStringLiteral("Select text first"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(entry->pipelineState, RunHistoryEntry::PipelineState::failed);
}

TEST_F(HelperRunTest, FailuresAndCancellationsEndTheRunTheirOwnWay)
{
    struct Case {
        const char *name;
        FakeReply reply;
        bool cancel;
        RunHistoryEntry::PipelineState state;
        const char *title;
        const char *detail;
    };
    const Case cases[] = {
        { "image answer", FakeReply::responsesImage("png-bytes"), false, RunHistoryEntry::PipelineState::failed,
            "Could not transform text", "OpenAI returned an image where text was expected" },
        { "server error", FakeReply::apiError(500, QStringLiteral("The server had an error")), false,
            RunHistoryEntry::PipelineState::failed, "Could not transform text", nullptr },
        { "escape during the request", FakeReply::hang(), true, RunHistoryEntry::PipelineState::cancelled, "Cancelled",
            "Open Log to retry." },
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString selection = QStringLiteral("selection %1").arg(++index);
        accessibility.focusTextField(selection);
        model.enqueue(c.reply);
        delegate->runTransformHelper(helperNamed(QStringLiteral("Grammar")), VoiceTrigger::press);
        if (c.cancel) {
            ASSERT_TRUE(model.waitForRequests(index));
            EXPECT_TRUE(delegate->handleEscapeForHoldWorkflow(53));
        }
        ASSERT_TRUE(finish()) << c.name;
        drive([&] { return panel().phase != StatusPanelPhase::applying; });
        const auto entry = entryWithInput(selection);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->pipelineState, c.state) << c.name;
        EXPECT_EQ(panel().title, QLatin1String(c.title)) << c.name;
        if (c.detail)
            EXPECT_EQ(panel().detail, QLatin1String(c.detail)) << c.name;
        if (c.cancel) {
            EXPECT_EQ(entry->outputText, QStringLiteral("Cancelled before a result was produced."));
            EXPECT_EQ(panel().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(entry->id));
        }
        EXPECT_EQ(pasteStrokes(), 0) << c.name;
        settle();
    }
}

TEST_F(HelperRunTest, ACancelledRunFinishingLateLeavesTheNewerRunItsTaskAndEntry)
{
    accessibility.focusTextField(QStringLiteral("first"));
    model.enqueue(FakeReply::hang());
    delegate->runTransformHelper(helperNamed(QStringLiteral("One")), VoiceTrigger::press);
    ASSERT_TRUE(model.waitForRequests(1));
    delegate->cancelCurrentWorkflow();

    // The second run starts before the first has noticed its cancellation.
    accessibility.focusTextField(QStringLiteral("second"));
    model.enqueue(FakeReply::hang());
    delegate->runTransformHelper(helperNamed(QStringLiteral("Two")), VoiceTrigger::press);
    const auto second = delegate->run.processingTask.currentRunId();
    ASSERT_TRUE(model.waitForRequests(2));
    ASSERT_TRUE(drive([&] {
        const auto first = entryWithInput(QStringLiteral("first"));
        return first && first->pipelineState == RunHistoryEntry::PipelineState::cancelled;
    }));

    EXPECT_EQ(delegate->run.processingTask.currentRunId(), second);
    const auto secondEntry = entryWithInput(QStringLiteral("second"));
    ASSERT_TRUE(secondEntry);
    EXPECT_EQ(delegate->run.activeTransformHistoryEntryID, secondEntry->id);
    EXPECT_TRUE(delegate->isWorkflowActive());
    delegate->cancelCurrentWorkflow();
    finish();
}

TEST_F(HelperRunTest, TheResultWindowModeCopiesNothingAndOpensTheAnswer)
{
    pasteboard.writeString(QStringLiteral("the user's clipboard"));
    const quint64 before = pasteboard.changeCount();
    Helper helper = helperNamed(QStringLiteral("Explain"));
    helper.outputMode = Helper::OutputMode::popupWindow;
    accessibility.focusTextField(QStringLiteral("what is this"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("# Answer")));
    delegate->runTransformHelper(helper, VoiceTrigger::press);
    ASSERT_TRUE(finish());

    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteStrokes(), 0);
    EXPECT_EQ(panel().title, QStringLiteral("Result ready"));
    ASSERT_EQ(shownResultFiles.size(), 1);
    EXPECT_EQ(shownResultFiles.first(), outputFiles().value(0));
}

TEST_F(HelperRunTest, WithNothingPastedOrCopiedTheStatusDoesNotClaimACopy)
{
    Helper helper = helperNamed(QStringLiteral("Grammar"));
    helper.outputMode = Helper::OutputMode::automatic;
    accessibility.focusTextField(QStringLiteral("some words"));
    model.enqueue(FakeReply::responsesText(QStringLiteral("Some words.")));
    pasteboard.refuseWrites = true;
    // Trusted at the start, no longer when the answer is pasted: the paste is refused at once.
    delegate->runTransformHelper(helper, VoiceTrigger::press);
    trusted = false;
    ASSERT_TRUE(finish());

    EXPECT_EQ(panel().title, QStringLiteral("Completed with warning"));
    EXPECT_EQ(panel().detail, QStringLiteral("Copy failed. Grammar done. Copy from Activity Log."));
}

TEST(HelperRunRulesTest, CancellationLikeErrorsAndTheSelectionRule)
{
    EXPECT_TRUE(isUserCancellationLikeError(std::make_exception_ptr(CancellationError())));
    EXPECT_TRUE(isUserCancellationLikeError(std::make_exception_ptr(Error(QStringLiteral("Request CANCELLED")))));
    EXPECT_TRUE(isUserCancellationLikeError(std::make_exception_ptr(Error(QStringLiteral("uncancellable")))));
    EXPECT_FALSE(isUserCancellationLikeError(std::make_exception_ptr(Error(QStringLiteral("timed out")))));

    EXPECT_EQ(resolveInvocationSelection(QStringLiteral("  a b \n"), true), QStringLiteral("a b"));
    EXPECT_EQ(resolveInvocationSelection(QStringLiteral(" \n"), false), QString());
    EXPECT_THROW(resolveInvocationSelection(QStringLiteral(" \n "), true), AutoPasteService::Error);

    Helper blank;
    blank.prompt = QStringLiteral("  \n");
    EXPECT_FALSE(dictatePrompt(blank));
    blank.prompt = QStringLiteral("  Summarise. ");
    EXPECT_EQ(dictatePrompt(blank), QStringLiteral("Summarise."));

    StatusPanelState state;
    const struct {
        StatusPanelPhase phase;
        const char *title;
        bool stale;
    } statuses[] = {
        { StatusPanelPhase::success, " Pasted result\n", true },
        { StatusPanelPhase::warning, "Completed with warning", true },
        { StatusPanelPhase::warning, "paste complete", false },
        { StatusPanelPhase::success, "Result copied", false },
        { StatusPanelPhase::error, "pasted result", false },
    };
    for (const auto &s : statuses) {
        state.phase = s.phase;
        state.title = QLatin1String(s.title);
        EXPECT_EQ(AppDelegate::shouldDismissStaleTerminalStatus(state), s.stale) << s.title;
    }
}

} // namespace
} // namespace quillmot::test
