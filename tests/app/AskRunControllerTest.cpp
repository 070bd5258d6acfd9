// The Ask run through the controller: a real HTTP model server, fakes of the desktop. The
// request the server saw, the entry on disk before the answer, the output file, and the delivery
// by the action's output mode.
#include "ControllerFixture.h"

#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPanelController.h"
#include "storage/LogHistoryStore.h"
#include "workflows/AskCapture/AskRun.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// The auto-paste test counts the recorded strokes with this code, so one paste has to show up as
// exactly one stroke.
constexpr quint16 askKeyCodeV = 9;

// Each test queues replies on the model server, starts a run with runAsk and calls finish before
// it reads the final history entry, panel state or clipboard. Checks made before finish see the
// run while it is still waiting for the model.
class AskRunControllerTest : public ControllerFixture {
protected:
    // The server address, the key and the onboarding flag have to be in place before launch,
    // because the assertion after it expects the controller to have a model client already.
    // Without that client no Ask could reach the server.
    void SetUp() override
    {
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        // Stroke times come from the fixture's clock, the same one that finish moves forward, and
        // not from real time.
        keyboard.now = [this] { return clock.elapsedMs(); };
        launch();
        ASSERT_TRUE(delegate->openAI.client);
        clock.advance(5s);
        processEvents();
    }
    // An environment variable belongs to the whole process. Left set, it would point later tests
    // at a server that ended with this one.
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    // Returns true once no processing task is current and the Ask run has stopped, or false when
    // waitUntil gives up, so callers assert on it. Both conditions are needed for the run to count
    // as over.
    bool finish()
    {
        return waitUntil(
            [&] {
                // Each poll also moves the fake clock by 10 ms. Steps that wait on that clock
                // would otherwise never come due while the test waits in real time.
                clock.advance(10ms);
                return !delegate->workflows().processingTask().current() && !delegate->askRun().isRunning();
            },
            8000);
    }
    const StatusPanelState &panel() const { return delegate->panels.statusPanelController->state(); }
    // Relies on the history holding the newest entry first and on at least one entry being there,
    // since first() must not be called on an empty list.
    RunHistoryEntry newestEntry() const { return delegate->history.entries().first(); }

    FakeOpenAIServer model;
};

TEST_F(AskRunControllerTest, APopupAskSendsTheFrozenSelectionWaitsOnDiskAndOpensTheSavedAnswer)
{
    // The outer blanks are there to be trimmed: the request, the entry on disk and the final entry
    // all hold the 21 characters of "The quarterly numbers", the count the log line reports at the
    // end.
    delegate->askCaptureRuns().setFrozenSelection(QStringLiteral("  The quarterly numbers \n"));
    // The delay keeps the answer back long enough for the test to read the waiting entry from
    // disk.
    model.enqueue(FakeReply::responsesText(QStringLiteral("\n  Up 4 percent.  \n")).withDelay(400));
    // Passing no text as the last argument makes the run take the frozen selection. The other
    // tests pass a string there, even if it is empty.
    delegate->runAsk(QStringLiteral(" Summarize "), std::nullopt, std::nullopt);

    ASSERT_TRUE(model.waitForRequests(1));
    const RecordedRequest request = model.requests().at(0);
    // Part 1 of the request carries the input text and part 0 the instruction, so the selection
    // and the user's prompt are checked apart.
    EXPECT_EQ(request.inputText(1), QStringLiteral("The quarterly numbers"));
    EXPECT_TRUE(request.inputText(0).startsWith(QStringLiteral("Summarize"))) << request.inputText(0).toStdString();
    // Pending history writes are flushed first, because the store created on the next line reads
    // the folder afresh and knows nothing of the controller's entries in memory.
    delegate->flushRunHistoryWrites();
    const QList<RunHistoryEntry> onDisk = LogHistoryStore(configFolder()).load();
    ASSERT_FALSE(onDisk.isEmpty()) << "the entry is written before the answer";
    EXPECT_EQ(onDisk.first().outputText, QStringLiteral("Waiting for result."));
    EXPECT_EQ(onDisk.first().inputText, QStringLiteral("The quarterly numbers"));

    ASSERT_TRUE(finish());
    const RunHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(entry.helperName, QStringLiteral("Ask AI"));
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("Selected Text"));
    EXPECT_EQ(entry.inputText, QStringLiteral("The quarterly numbers"));
    EXPECT_EQ(entry.userPromptText, QStringLiteral("Summarize"));
    EXPECT_EQ(entry.outputText, QStringLiteral("Up 4 percent."));
    // An assertion and not an expectation, since the following lines dereference the path.
    ASSERT_TRUE(entry.outputFilePath);
    EXPECT_EQ(entry.artifactFilePaths, QStringList { *entry.outputFilePath });
    EXPECT_TRUE(QString::fromUtf8(readFile(*entry.outputFilePath)).contains(QStringLiteral("Up 4 percent.")));
    EXPECT_EQ(shownResultFiles, QStringList { *entry.outputFilePath });
    // A status that names its helper shows the name as its title.
    EXPECT_EQ(panel().title, QStringLiteral("Ask AI"));
    EXPECT_EQ(panel().detail, QStringLiteral("Result ready"));
    EXPECT_NE(pasteboard.readString(), std::optional(QStringLiteral("Up 4 percent.")))
        << "a popup answer is neither pasted nor copied";
    // A finished run lets go of its selection and its history entry, so the next Ask cannot pick
    // up either of them.
    EXPECT_TRUE(delegate->askCaptureRuns().frozenSelection().isEmpty());
    EXPECT_FALSE(delegate->askCaptureRuns().activeHistoryEntryID());
    EXPECT_TRUE(
        log().contains(QStringLiteral("ask action completed: frozenSelectionChars=21, outputMode=popupWindow")));
}

TEST_F(AskRunControllerTest, AnAutoPasteHelperPastesTheAnswerIntoTheFocusedField)
{
    // Gives the paste an empty, focused text field to go to.
    accessibility.focusTextField(QString());
    AskPanelContext context;
    context.helperID = QUuid::createUuid();
    context.name = QStringLiteral("Explain");
    // The helper's prompt is trimmed and joined to the question by a blank line, which gives
    // "Explain simply.", an empty line and then "what is this?" at the start of the instruction.
    context.baselinePrompt = QStringLiteral("  Explain simply. ");
    context.outputMode = Helper::OutputMode::autoPaste;
    model.enqueue(FakeReply::responsesText(QStringLiteral("It is a cat.")));
    // The empty string means there is no input text. The request's input part is then empty, and
    // the history entry records the question as its input and the helper's name as its source.
    delegate->runAsk(QStringLiteral("what is this?"), context, QString());

    ASSERT_TRUE(finish());
    EXPECT_TRUE(model.requests().at(0).inputText(0).startsWith(QStringLiteral("Explain simply.\n\nwhat is this?")));
    EXPECT_TRUE(model.requests().at(0).inputText(1).isEmpty());
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("It is a cat."));
    // The clipboard alone would not prove a paste. Exactly one stroke shows that the answer was
    // pasted, and not pasted twice.
    EXPECT_EQ(std::count_if(keyboard.strokes.cbegin(), keyboard.strokes.cend(),
                  [](const FakeKeyboardSynthesizer::Stroke &s) { return s.keyCode == askKeyCodeV; }),
        1);
    const RunHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("Explain"));
    EXPECT_EQ(entry.inputText, QStringLiteral("what is this?"));
    EXPECT_EQ(panel().title, QStringLiteral("Explain"));
    EXPECT_EQ(panel().detail, QStringLiteral("Tap to view result"));
    EXPECT_TRUE(shownResultFiles.isEmpty());
}

// An answer of text and images whose images cannot be written warns instead of announcing a
// result: the text still opens, the first image is on the clipboard.
TEST_F(AskRunControllerTest, AMixedAnswerWhoseImagesCannotBeSavedWarnsAndShowsTheText)
{
    // A plain file takes the place of the output folder, so no file can be created beneath that
    // path, whatever permissions the user running the tests has.
    const QString outputs = delegate->history.outputStore().outputDirectory();
    ASSERT_TRUE(QDir(outputs).removeRecursively());
    writeFile(outputs, QByteArray("not a folder"));
    QList<QByteArray> images;
    // The widths differ so that the clipboard can tell the images apart: a size of 10 by 10 is the
    // first, 30 by 10 would be the second.
    for (const int width : { 10, 30 }) {
        QImage picture(width, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        images << png;
    }
    model.enqueue(FakeReply::responsesMixed(QStringLiteral("Two blue boxes."), images));
    delegate->runAsk(QStringLiteral("Draw boxes"), std::nullopt, QString());
    ASSERT_TRUE(finish());

    EXPECT_EQ(newestEntry().outputText, QStringLiteral("Two blue boxes."));
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().detail,
        QStringLiteral(
            "The 2 images could not be saved. Ask AI done. The first one is on the clipboard. The text is shown."));
    EXPECT_EQ(pasteboard.image().size(), QSize(10, 10));
    // The shown file is read back, so the text must have reached a readable file even though the
    // output folder is blocked.
    ASSERT_EQ(shownResultFiles.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(readFile(shownResultFiles.first())).contains(QStringLiteral("Two blue boxes.")));
}

TEST_F(AskRunControllerTest, EscapeDuringTheRequestCancelsAndASecondAskMeanwhileIsRefused)
{
    // The server never answers this request, so the run stays active until the test cancels it.
    model.enqueue(FakeReply::hang());
    delegate->runAsk(QStringLiteral("Summarize"), std::nullopt, QStringLiteral("some text"));
    // Waiting for the request to arrive makes sure that the second Ask and the cancel both fall in
    // the middle of the exchange.
    ASSERT_TRUE(model.waitForRequests(1));

    delegate->runAsk(QStringLiteral("Again"), std::nullopt, QString());
    EXPECT_EQ(panel().title, QStringLiteral("Ask AI is busy"));
    EXPECT_EQ(delegate->history.entries().size(), 1) << "a refused Ask records nothing";
    // Opening the panel is refused like a second run, with a detail text of its own.
    delegate->openAskPanel(std::nullopt, std::nullopt);
    EXPECT_EQ(panel().title, QStringLiteral("Ask AI is busy"));
    EXPECT_EQ(panel().detail, QStringLiteral("Finish the active workflow before opening Ask AI."));
    EXPECT_FALSE(panel().countdownSeconds) << "the busy warning waits for the user";

    delegate->cancelCurrentWorkflow();
    // The run may still be unwinding after the cancel, so the entry is read only once it has
    // stopped.
    ASSERT_TRUE(finish());
    const RunHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::cancelled);
    EXPECT_EQ(entry.inputText, QStringLiteral("some text"));
    EXPECT_EQ(entry.outputText, QStringLiteral("Cancelled before a result was produced."));
    EXPECT_EQ(panel().title, QStringLiteral("Cancelled"));
    // A cancel takes a different path from an error and must not be logged as a failed action.
    EXPECT_FALSE(log().contains(QStringLiteral("Ask action failed")));
}

TEST_F(AskRunControllerTest, AServerErrorLeavesTheFailedEntryAndTheSystemErrorEntry)
{
    model.enqueue(FakeReply::apiError(500, QStringLiteral("The server is down")));
    delegate->runAsk(QStringLiteral("Summarize"), std::nullopt, QString());
    ASSERT_TRUE(finish());

    EXPECT_EQ(panel().title, QStringLiteral("Ask AI failed"));
    EXPECT_TRUE(panel().detail.contains(QStringLiteral("The server is down")));
    // A failure leaves two entries: the run's own, marked failed with the question as its input,
    // and a system error whose input is the panel's title. The loop looks for both without
    // depending on their order.
    bool failedRun = false;
    bool systemError = false;
    for (const RunHistoryEntry &entry : delegate->history.entries()) {
        failedRun |= entry.helperName == QStringLiteral("Ask AI")
            && entry.pipelineState == RunHistoryEntry::PipelineState::failed && entry.inputText == "Summarize";
        systemError |= entry.helperName == QStringLiteral("System Error") && entry.inputText == "Ask AI failed";
    }
    EXPECT_TRUE(failedRun);
    EXPECT_TRUE(systemError);
    EXPECT_TRUE(log().contains(QStringLiteral("Ask action failed: ")));
}

TEST_F(AskRunControllerTest, TheOpenActionRemembersItsInputModeAndLayoutAndSavesOnlyAChange)
{
    AskCaptureWorkflow &runs = delegate->askCaptureRuns();
    // Counts the saves through the log, so the checks compare it with an earlier count and not
    // with a fixed number.
    const auto saves = [&] { return logCount(QStringLiteral("settings: app save begin")); };

    // The built-in action, in the settings.
    runs.setActivePanelContext(delegate->askPanelContext(std::nullopt));
    EXPECT_EQ(delegate->activeAskInputMode(), RuntimeInputMode::voice);
    int before = saves();
    delegate->persistActiveAskInputMode(RuntimeInputMode::voice);
    delegate->persistActiveAskCompactView(false);
    EXPECT_EQ(saves(), before) << "what is already remembered is not written again";
    // Two real changes give two saves, one for each call.
    delegate->persistActiveAskInputMode(RuntimeInputMode::keyboard);
    delegate->persistActiveAskCompactView(true);
    EXPECT_EQ(saves(), before + 2);
    EXPECT_EQ(delegate->shell.config.windowActions.ask.lastInputMode, RuntimeInputMode::keyboard);
    EXPECT_TRUE(delegate->activeAskCompactViewPreference());

    // A helper that never chose: voice and the full layout; its first switch saves, even to voice,
    // while turning the compact bar off stays the default and saves nothing.
    Helper helper;
    helper.id = QUuid::createUuid();
    helper.name = QStringLiteral("Explain");
    helper.source = Helper::Source::assistant;
    helper.prompt = QStringLiteral("Explain.");
    AppConfig config = delegate->shell.config;
    config.helpers.append(helper);
    delegate->saveConfiguration(config);
    runs.setActivePanelContext(delegate->askPanelContext(helper));
    EXPECT_EQ(delegate->activeAskInputMode(), RuntimeInputMode::voice);
    EXPECT_FALSE(delegate->activeAskCompactViewPreference());
    before = saves();
    delegate->persistActiveAskCompactView(false);
    EXPECT_EQ(saves(), before);
    delegate->persistActiveAskInputMode(RuntimeInputMode::voice);
    EXPECT_EQ(saves(), before + 1);
    // Looks the helper up again by its id, because the local copy does not change when the
    // configuration is saved. If it is missing, a default helper comes back and the comparison
    // fails without a crash.
    const auto stored = [&] {
        for (const Helper &candidate : delegate->shell.helpers) {
            if (candidate.id == helper.id)
                return candidate;
        }
        return Helper();
    };
    EXPECT_EQ(stored().askLastInputMode, RuntimeInputMode::voice);
    EXPECT_EQ(delegate->shell.config.windowActions.ask.lastInputMode, RuntimeInputMode::keyboard)
        << "the built-in action keeps its own";

    // The helper deleted while its panel is open: the defaults, and nothing saved.
    config = delegate->shell.config;
    config.helpers.removeIf([&](const Helper &candidate) { return candidate.id == helper.id; });
    delegate->saveConfiguration(config);
    before = saves();
    // The active context still refers to the deleted helper, so there is no place to store these
    // choices. They must not end up in the built-in action's settings either.
    delegate->persistActiveAskInputMode(RuntimeInputMode::keyboard);
    delegate->persistActiveAskCompactView(true);
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(delegate->activeAskInputMode(), RuntimeInputMode::voice);
    EXPECT_FALSE(delegate->activeAskCompactViewPreference());
}

TEST_F(AskRunControllerTest, ClosingThePanelEndsTheOpenAskOrDropsTheWaitingImage)
{
    AskCaptureWorkflow &runs = delegate->askCaptureRuns();
    auto panel = std::make_shared<AskCaptureInstructionPanelController>();
    runs.setInstructionPanel(panel);

    // The mode the panel is showing decides what hiding does: in ask mode the context and the
    // selection go, in capture mode only the waiting image and its region.
    panel->show(AskCaptureInstructionMode::ask);
    runs.setActivePanelContext(delegate->askPanelContext(std::nullopt));
    runs.setFrozenSelection(QStringLiteral("frozen"));
    delegate->hideAskCaptureInstructionPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(runs.activePanelContext());
    EXPECT_TRUE(runs.frozenSelection().isEmpty());

    panel->show(AskCaptureInstructionMode::capture);
    runs.setActivePanelContext(delegate->askPanelContext(std::nullopt));
    runs.setPendingCaptureImage(ClipboardImage { QByteArray("png"), QStringLiteral("image/png"), "png" });
    runs.setPendingCaptureRegion(QRectF(0, 0, 10, 10));
    // A waiting image alone counts as an active workflow. If it stayed behind after the panel
    // closed, every later Ask would be turned away.
    EXPECT_TRUE(delegate->isWorkflowActive());
    delegate->hideAskCaptureInstructionPanel();
    EXPECT_FALSE(runs.pendingCaptureImage());
    EXPECT_FALSE(runs.pendingCaptureRegion());
    EXPECT_TRUE(runs.activePanelContext()) << "the Ask the image was taken for stays open";
    EXPECT_FALSE(delegate->isWorkflowActive()) << "the next Ask is not refused as busy";
    // Takes the test's panel out of the workflow again, so that it is not kept into teardown.
    runs.setInstructionPanel(nullptr);
}

} // namespace
} // namespace quillmot::test
