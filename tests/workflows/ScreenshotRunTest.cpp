// The Screenshot run headless: fakes of its ports, a real HTTP model server, virtual waits. The
// entry and the image file before the request, the image on the wire, the refusals in their
// order, and how a cancel, a failure and a quit end the run, for both flavours.
#include "workflows/AskCapture/ScreenshotRun.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/ScreenshotRunPorts.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using namespace std::chrono_literals;
using State = RunHistoryEntry::PipelineState;
using Kind = RunHistoryEntry::EntryKind;

// One object plays all three ports, so a call on any of them lands in the same said list and the
// tests can compare the order of calls across ports. Entries are changed in place by update, as a
// real history would be, so a test reads a run's outcome from entries and its visible effects from
// said.
struct ScreenshotRunFakes final : StatusSink, HistorySink, ScreenshotRunHost {
    QStringList said; // statuses, beeps and panel calls, in order
    // Oldest first, since append adds at the end: first() is the entry of a test's first run,
    // last() that of its latest.
    QList<RunHistoryEntry> entries;
    QList<CaptureFinishRequest> finishedCaptures;
    QList<AskFinishRequest> finishedAsks;
    std::shared_ptr<OpenAIClient> model;
    std::optional<ClipboardImage> panelImage;
    bool recording = false;
    // When false, saveSourceImageArtifact still records the attempt but returns no path.
    bool sourceImageWritable = true;
    QList<std::pair<OutputSource, QString>> savedSources;

    // StatusSink
    void progress(const QString &title, const QString &, const QString &) override { said << "progress:" + title; }
    void warning(const QString &title, const QString &) override { said << "warning:" + title; }
    // Written as "error:title:detail:logged" or with "unlogged" at the end, whereas
    // errorWithDismiss ends in "dismiss". The ending tells which of the two ports showed the
    // error.
    void error(const QString &title, const QString &detail, ErrorAction, bool logToHistory) override
    {
        said << QStringLiteral("error:%1:%2:%3").arg(title, detail, logToHistory ? "logged" : "unlogged");
    }
    void cancelled(const RunHistoryEntry &entry) override { said << "cancelled:" + entry.inputText; }
    void clear(const QString &reason) override { said << "clear:" + reason; }

    // HistorySink
    void append(const RunHistoryEntry &entry) override { entries << entry; }
    // Absent optional fields leave the entry's own text alone, while the pipeline state is
    // overwritten on a match. A null or unknown id changes nothing and reports nothing, which is
    // what an update to a deleted entry meets.
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        for (RunHistoryEntry &entry : entries) {
            if (!id || entry.id != *id)
                continue;
            if (update.kind)
                entry.kind = *update.kind;
            entry.pipelineState = update.pipelineState;
            if (update.inputText)
                entry.inputText = *update.inputText;
            if (update.prompt)
                entry.prompt = *update.prompt;
            if (update.outputText)
                entry.outputText = *update.outputText;
        }
    }
    // Hands out a copy, so later updates don't show in it. An empty result is how a caller learns
    // that the entry has been deleted.
    std::optional<RunHistoryEntry> entry(const QUuid &id) const override
    {
        for (const RunHistoryEntry &entry : entries) {
            if (entry.id == id)
                return entry;
        }
        return std::nullopt;
    }
    // Adds nothing to entries: a call is visible in said alone, which lets the cancel test assert
    // that no substitute entry was asked for.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override
    {
        said << QStringLiteral("recordCancelled");
        return record;
    }

    // ScreenshotRunHost
    std::shared_ptr<OpenAIClient> client() const override { return model; }
    std::optional<ClipboardImage> panelCaptureImage() const override { return panelImage; }
    void panelNotRunning() override { said << QStringLiteral("panel:notRunning"); }
    // Drops the panel's image along with the panel. A run must therefore read panelCaptureImage
    // before it hides the panel, or it would find nothing there.
    void hidePanel() override
    {
        said << QStringLiteral("panel:hide");
        panelImage.reset();
    }
    void beep() override { said << QStringLiteral("beep"); }
    // Logs the detail too, unlike the status sink's warning, so the refusal test can check the
    // full wording.
    void busyWarning(const QString &title, const QString &detail) override
    {
        said << QStringLiteral("warning:%1:%2").arg(title, detail);
    }
    void errorWithDismiss(const QString &title, const QString &detail) override
    {
        said << QStringLiteral("error:%1:%2:dismiss").arg(title, detail);
    }
    void sendingRegion(const QString &title, const QString &helperName) override
    {
        said << QStringLiteral("sending:%1:%2").arg(title, helperName);
    }
    // This call and refreshPanels leave no trace in said, so the exact list comparisons don't
    // depend on when or how often they happen.
    void dismissStaleStatus() override { }
    void refreshPanels() override { }
    bool recordingInProgress() const override { return recording; }
    std::optional<QString> saveSourceImageArtifact(
        const ClipboardImage &, OutputSource source, const QString &helperName) override
    {
        // Recorded before the writable check, so a failed write still counts as an attempt.
        savedSources << std::pair { source, helperName };
        if (!sourceImageWritable)
            return std::nullopt;
        // The size already includes this call, so the first path is source-1.jpg. Clearing
        // savedSources starts the numbering again.
        return QStringLiteral("/outputs/source-%1.jpg").arg(savedSources.size());
    }
    // The request is recorded only after complete returns. A blank answer throws there, so the
    // exception reaches whoever awaits this task and finishedCaptures stays as it was.
    // finishAskResult works the same way for the other flavour.
    QCoro::Task<void> finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request) override
    {
        complete(result, request.historyEntryID);
        finishedCaptures << request;
        co_return;
    }
    QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request) override
    {
        complete(result, request.historyEntryID);
        finishedAsks << request;
        co_return;
    }
    // The part both finishes share: it turns the answer into a completed entry. A result that
    // holds no text makes std::get throw, and text of nothing but whitespace is raised as an empty
    // output error, which is how the "blank answer" case fails although the server replied
    // normally.
    void complete(const OpenAIPromptResult &result, const std::optional<QUuid> &id)
    {
        const QString text = std::get<OpenAIPromptResult::Text>(result.value).text;
        if (text.trimmed().isEmpty())
            throw OpenAIClientError::emptyOutput();
        // The two empty fields keep what the entry already holds, and the answer is stored
        // untrimmed.
        update(id, { Kind::workflow, State::completed, std::nullopt, std::nullopt, text });
    }
};

// Encodes a real JPEG rather than made-up bytes, so the dimensions in the entry's display detail
// can be checked against the ones given here. Different colours give different bytes, which lets a
// test tell two images apart on the wire.
ClipboardImage screenshotTestJpeg(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill the encoded bytes could differ
    // from run to run.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 78);
    return ClipboardImage { bytes, QStringLiteral("image/jpeg"), QStringLiteral("jpg") };
}

// The data URL of the request's input_image part; empty without one.
QString screenshotSentImageURL(const RecordedRequest &request)
{
    // Missing keys read as empty arrays or objects in Qt's JSON classes, so a body of another
    // shape falls through to the empty string. With several images the first one is returned.
    for (const QJsonValue &message : request.json().value(QStringLiteral("input")).toArray()) {
        for (const QJsonValue &part : message.toObject().value(QStringLiteral("content")).toArray()) {
            if (part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("input_image"))
                return part.toObject().value(QStringLiteral("image_url")).toString();
        }
    }
    return QString();
}

// Wires the run to the fakes, a coordinator and a client that talks to the local server. Tests put
// an image in the family, call start, look at what happened at acceptance, then call finish to let
// the run end.
class ScreenshotRunTest : public ::testing::Test {
protected:
    // The same fakes object is passed once for each port. The environments keep addresses of other
    // members, so those members have to be declared before their users.
    ScreenshotRunTest()
        : coordinator(clock)
        , family(AskCaptureWorkflow::Environment { &clock, &coordinator, &fakes }, {})
        , run(ScreenshotRun::Environment { &clock, &coordinator, &family, &fakes, &fakes, &fakes })
    {
        OpenAIClientOptions options;
        options.baseURL = server.url();
        fakes.model = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        coordinator.registerWorkflow(family);
    }

    // The Ask flavour's context. Its prompt is padded with whitespace on purpose: the entry's
    // prompt is expected to start with "Explain simply." and a blank line, so the padding has to
    // be trimmed.
    static AskPanelContext explainContext()
    {
        AskPanelContext context;
        context.helperID = QUuid::createUuid();
        context.name = QStringLiteral("Explain");
        context.baselinePrompt = QStringLiteral("  Explain simply. \n");
        context.outputMode = Helper::OutputMode::autoPaste;
        return context;
    }
    // Leaves an image waiting as a capture would. Only the region's size reaches the display
    // detail, so the default rectangle at (10, 20) shows up as "region 300x200". An empty region
    // stands for an image that wasn't cut from the screen.
    void waitWithImage(const ClipboardImage &image, std::optional<QRectF> region = QRectF(10, 20, 300, 200))
    {
        family.setPendingCaptureImage(image);
        family.setPendingCaptureRegion(region);
    }
    // Waits until the coordinator has no current task and the run says it has stopped, and returns
    // false if that doesn't happen within the limit.
    bool finish()
    {
        return waitUntil(
            [&] {
                // Virtual time moves only when told to. Advancing it on each poll lets waits on
                // this clock expire while the real server exchange goes on.
                clock.advance(10ms);
                return !coordinator.processingTask().current() && !run.isRunning();
            },
            8000);
    }

    // Members are destroyed in reverse order, so the run and the family go before the coordinator,
    // fakes and clock they point to. Keep the users below what they use.
    VirtualClock clock;
    FakeOpenAIServer server;
    ScreenshotRunFakes fakes;
    WorkflowCoordinator coordinator;
    AskCaptureWorkflow family;
    ScreenshotRun run;
};

TEST_F(ScreenshotRunTest, TheImageGoesOnTheWireAfterItsEntryAndFileAndTheAnswerGoesToTheFlavoursFinish)
{
    struct Case {
        const char *name;
        std::optional<AskPanelContext> context;
        bool sourceWritable;
        QString helperName;
        QString sourceLabel;
        // Set for the Ask flavour only; a plain Screenshot leaves it empty in the entry, though
        // its input text holds the same instruction.
        std::optional<QString> userPromptText;
        QString promptStart;
        QString statusTitle;
        OutputSource source;
    };
    const Case cases[] = {
        { "plain Screenshot", std::nullopt, true, QStringLiteral("Screenshot"), QStringLiteral("Screenshot"),
            std::nullopt, QStringLiteral("Use the provided captured screen region as the only visual context.\n\n"),
            QStringLiteral("Running Screenshot"), OutputSource::capture },
        { "attached to an Ask action", explainContext(), true, QStringLiteral("Explain"), QStringLiteral("Image"),
            QStringLiteral("What is this?"), QStringLiteral("Explain simply.\n\n"), QStringLiteral("Asking"),
            OutputSource::ask },
        { "the image file could not be written", std::nullopt, false, QStringLiteral("Screenshot"),
            QStringLiteral("Screenshot"), std::nullopt,
            QStringLiteral("Use the provided captured screen region as the only visual context.\n\n"),
            QStringLiteral("Running Screenshot"), OutputSource::capture },
    };
    // The fixture is shared by all cases, so what the fakes recorded is cleared at the top of each
    // pass. The server's request list isn't.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.said.clear();
        fakes.entries.clear();
        fakes.savedSources.clear();
        fakes.finishedCaptures.clear();
        fakes.finishedAsks.clear();
        fakes.sourceImageWritable = c.sourceWritable;
        family.setActivePanelContext(c.context);
        const ClipboardImage image = screenshotTestJpeg(64, 48, Qt::red);
        waitWithImage(image);
        server.enqueue(FakeReply::responsesText(QStringLiteral("A red square.")).withDelay(200));
        // Requests pile up over the cases, so the count before the start is the index of this
        // case's own request: 0 for the first case, 1 for the second.
        const int before = server.requestCount();
        ASSERT_TRUE(run.start(QStringLiteral("  What is this?\n")));

        // At acceptance, before the answer: the entry, the image file, the panel closed.
        ASSERT_EQ(fakes.entries.size(), 1);
        // A copy, since the finish rewrites the stored entry. It keeps the state at acceptance for
        // the comparisons made after the run.
        const RunHistoryEntry entry = fakes.entries.first();
        EXPECT_EQ(entry.pipelineState, State::processing);
        EXPECT_EQ(entry.helperName, c.helperName);
        EXPECT_EQ(entry.sourceLabel, c.sourceLabel);
        EXPECT_EQ(entry.inputText, QStringLiteral("What is this?"));
        EXPECT_EQ(entry.userPromptText, c.userPromptText);
        // For the Ask case this gives "Explain simply.", a blank line, then "What is this?", with
        // both parts trimmed.
        EXPECT_EQ(entry.prompt, c.promptStart + QStringLiteral("What is this?"));
        // A placeholder that the answer replaces.
        EXPECT_EQ(entry.outputText, QStringLiteral("Sending selected region."));
        // The detail begins with the JPEG's own size and type and ends with the region's size.
        // What lies between is left open.
        EXPECT_TRUE(entry.sourceImageDisplayDetail
            && entry.sourceImageDisplayDetail->startsWith(QStringLiteral("64x48 - JPG - "))
            && entry.sourceImageDisplayDetail->endsWith(QStringLiteral(" - region 300x200")))
            << entry.sourceImageDisplayDetail.value_or(QStringLiteral("nil")).toStdString();
        ASSERT_EQ(fakes.savedSources.size(), 1);
        EXPECT_EQ(fakes.savedSources.first(), (std::pair { c.source, c.helperName }));
        // A failed write doesn't stop the run: the entry merely lacks both paths, and the request
        // still goes out.
        if (c.sourceWritable) {
            EXPECT_EQ(entry.sourceImageFilePath, QStringLiteral("/outputs/source-1.jpg"));
            EXPECT_EQ(entry.artifactFilePaths, QStringList { QStringLiteral("/outputs/source-1.jpg") });
        } else {
            EXPECT_FALSE(entry.sourceImageFilePath);
            EXPECT_FALSE(entry.artifactFilePaths);
        }
        // The whole list is compared, so this also proves that the panel is hidden before the
        // status appears and that a failed image write raises no warning.
        EXPECT_EQ(fakes.said, (QStringList { "panel:hide", "sending:" + c.statusTitle + ":" + c.helperName }));
        EXPECT_EQ(family.activeCaptureHistoryEntryID(), entry.id);
        // Acceptance uses up the waiting image and region, so a second start wouldn't send them
        // again.
        EXPECT_FALSE(family.pendingCaptureImage());
        EXPECT_FALSE(family.pendingCaptureRegion());

        ASSERT_TRUE(finish());
        const RecordedRequest request = server.requests().at(before);
        EXPECT_EQ(screenshotSentImageURL(request),
            QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.data.toBase64()))
            << "the bytes sent are the bytes kept";
        EXPECT_TRUE(request.inputText(1).isEmpty());
        // Only the start is compared, which leaves room for text added after the prompt.
        EXPECT_TRUE(request.inputText(0).startsWith(entry.prompt)) << request.inputText(0).toStdString();
        EXPECT_EQ(fakes.entries.first().pipelineState, State::completed);
        // The presence of an Ask context decides which finish gets the result, and each request
        // must carry over what the entry was given at acceptance.
        if (c.context) {
            ASSERT_EQ(fakes.finishedAsks.size(), 1);
            const AskFinishRequest &finished = fakes.finishedAsks.first();
            EXPECT_EQ(finished.context.name, c.helperName);
            EXPECT_EQ(finished.sourceLabel, QStringLiteral("Image"));
            EXPECT_EQ(finished.runtimeInstruction, QStringLiteral("What is this?"));
            EXPECT_EQ(finished.userPromptText, QStringLiteral("What is this?"));
            EXPECT_FALSE(finished.sourceContext);
            EXPECT_EQ(finished.sourceImageFilePath, entry.sourceImageFilePath);
            EXPECT_EQ(finished.sourceImageDisplayDetail, entry.sourceImageDisplayDetail);
            EXPECT_FALSE(family.activePanelContext()) << "the run's Ask action is done with";
        } else {
            ASSERT_EQ(fakes.finishedCaptures.size(), 1);
            const CaptureFinishRequest &finished = fakes.finishedCaptures.first();
            EXPECT_EQ(finished.inputText, QStringLiteral("What is this?"));
            EXPECT_EQ(finished.prompt, entry.prompt);
            EXPECT_EQ(finished.historyEntryID, entry.id);
            EXPECT_EQ(finished.sourceImageFilePath, entry.sourceImageFilePath);
            EXPECT_EQ(finished.sourceImageDisplayDetail, entry.sourceImageDisplayDetail);
        }
        // The run has let go of its entry and the coordinator is free; otherwise the next case's
        // start would be refused as busy.
        EXPECT_FALSE(family.activeCaptureHistoryEntryID());
        EXPECT_FALSE(coordinator.isBusy());
    }
}

// Both images are available here, blue waiting in the family and green in the panel, so the bytes
// on the wire show which one was chosen.
TEST_F(ScreenshotRunTest, ThePanelsAnnotatedImageIsSentRatherThanThePendingCapture)
{
    const ClipboardImage pending = screenshotTestJpeg(32, 32, Qt::blue);
    const ClipboardImage annotated = screenshotTestJpeg(32, 32, Qt::green);
    waitWithImage(pending, std::nullopt);
    fakes.panelImage = annotated;
    server.enqueue(FakeReply::responsesText(QStringLiteral("Green.")));
    ASSERT_TRUE(run.start(QStringLiteral("colour?")));
    ASSERT_TRUE(finish());
    EXPECT_EQ(screenshotSentImageURL(server.requests().at(0)),
        QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(annotated.data.toBase64()));
    // A loaded file has no region: the detail says nothing of one.
    EXPECT_FALSE(fakes.entries.first().sourceImageDisplayDetail->contains(QStringLiteral("region")));
}

// Each of the first three rows also has the problems that later checks look for. The "no client"
// row, for example, lacks an image and has a recording running, so its message proves that the
// client is checked first. The last row leaves the recording as the only obstacle.
TEST_F(ScreenshotRunTest, RefusalsComeInTheirOrderRecordNothingAndKeepTheWaitingImage)
{
    const ClipboardImage image = screenshotTestJpeg(8, 8, Qt::red);
    struct Case {
        const char *name;
        QString instruction;
        bool client;
        bool image;
        bool recording;
        QStringList said;
    };
    const Case cases[] = {
        { "blank instruction", QStringLiteral(" \n\t"), false, false, true, { "beep", "panel:notRunning" } },
        { "no client comes before no image", QStringLiteral("x"), false, false, true,
            { "panel:notRunning", "error:Screenshot failed:OpenAI client is not configured:dismiss" } },
        { "no image comes before busy", QStringLiteral("x"), true, false, true,
            { "panel:notRunning", "warning:Screenshot is missing:Select a region before running Screenshot.",
                "beep" } },
        { "an image while a recording runs", QStringLiteral("x"), true, true, true,
            { "panel:notRunning", "warning:Screenshot is busy:Finish the active workflow before running Screenshot.",
                "beep" } },
    };
    // Holds the client so that rows can take it away from the fakes and later ones can put it
    // back.
    const std::shared_ptr<OpenAIClient> client = fakes.model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.said.clear();
        fakes.model = c.client ? client : nullptr;
        fakes.recording = c.recording;
        family.setPendingCaptureImage(c.image ? std::optional(image) : std::nullopt);
        EXPECT_FALSE(run.start(c.instruction));
        EXPECT_EQ(fakes.said, c.said);
        EXPECT_TRUE(fakes.entries.isEmpty());
        EXPECT_TRUE(fakes.savedSources.isEmpty());
        // A refusal must not consume the image: it is still waiting afterwards exactly when the
        // row supplied one.
        EXPECT_EQ(family.pendingCaptureImage().has_value(), c.image);
    }

    // The processing task of another run refuses too.
    fakes.model = client;
    // With the recording off, the coordinator's task is the only reason left for a busy refusal.
    fakes.recording = false;
    fakes.said.clear();
    // Static, not captured: the coroutine may outlive the lambda that started it.
    static bool otherRunEnded;
    // A static keeps its value if the test is repeated in one process, so it is reset before each
    // use.
    otherRunEnded = false;
    ASSERT_TRUE(coordinator.startProcessing(QStringLiteral("other"), [](CancellationToken token) -> QCoro::Task<void> {
        // The task holds the coordinator until its token is cancelled, which it notices within
        // about 10 ms of real time, as this sleep doesn't use the virtual clock.
        while (!token.isCancelled())
            co_await QCoro::sleepFor(10ms);
        otherRunEnded = true;
    }));
    // The image check comes before the busy check, so without an image this start would be refused
    // for the wrong reason.
    family.setPendingCaptureImage(image);
    EXPECT_FALSE(run.start(QStringLiteral("x")));
    EXPECT_TRUE(fakes.said.contains(
        QStringLiteral("warning:Screenshot is busy:Finish the active workflow before running Screenshot.")));
    EXPECT_TRUE(family.pendingCaptureImage());
    coordinator.cancelAll();
    // The other run ends before the test does, or its suspended frame would be left behind.
    EXPECT_TRUE(waitUntil([] { return otherRunEnded; }));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ScreenshotRunTest, TheUsersCancelClosesTheStatusAndLeavesTheEntryCancelledWithItsInput)
{
    waitWithImage(screenshotTestJpeg(8, 8, Qt::red));
    // The server never answers, so only the cancel can end this run.
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do x")));
    // Waits until the request has arrived, so that the cancel hits a run in flight and not one
    // still preparing.
    ASSERT_TRUE(server.waitForRequests(1));
    // Copied before the cancel, to show afterwards that only the kind, state and output changed
    // and the input and prompt survived.
    const RunHistoryEntry before = fakes.entries.first();
    coordinator.cancelAll();
    ASSERT_TRUE(finish());

    const RunHistoryEntry &entry = fakes.entries.first();
    EXPECT_EQ(entry.kind, Kind::cancelled);
    EXPECT_EQ(entry.pipelineState, State::cancelled);
    EXPECT_EQ(entry.outputText, QStringLiteral("Cancelled before a result was produced."));
    EXPECT_EQ(entry.inputText, before.inputText);
    EXPECT_EQ(entry.prompt, before.prompt);
    // Being the last item also means that nothing is shown after the status closes.
    EXPECT_EQ(fakes.said.last(), QStringLiteral("clear:runCaptureAction(instruction:)"));
    // The list's own contains matches whole items, so the items are joined to look for the prefix
    // anywhere.
    EXPECT_FALSE(fakes.said.join(' ').contains(QStringLiteral("error:")));

    // Its entry deleted meanwhile: nothing stands in for it, the status still closes.
    fakes.said.clear();
    waitWithImage(screenshotTestJpeg(8, 8, Qt::red));
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do y")));
    // The count covers the whole test, so the second run's request is number two.
    ASSERT_TRUE(server.waitForRequests(2));
    // Removes the second run's entry and leaves the first, so a size of 1 at the end shows that
    // nothing was added in its place.
    fakes.entries.removeLast();
    coordinator.cancelAll();
    ASSERT_TRUE(finish());
    EXPECT_EQ(fakes.entries.size(), 1);
    EXPECT_FALSE(fakes.said.contains(QStringLiteral("recordCancelled")));
    EXPECT_EQ(fakes.said.last(), QStringLiteral("clear:runCaptureAction(instruction:)"));
}

TEST_F(ScreenshotRunTest, FailuresAreRecordedAndShownAlsoRightAfterACancel)
{
    struct Case {
        const char *name;
        FakeReply reply;
        std::optional<AskPanelContext> context;
        QString title;
        // Compared as a prefix of the entry's output. An empty one matches any text, which leaves
        // the wording of server errors open.
        QString detail;
    };
    // The title follows the flavour: a plain run fails as "Screenshot failed", one with the
    // Explain context as "Explain failed".
    const Case cases[] = {
        { "server error", FakeReply::apiError(500, QStringLiteral("Boom")), std::nullopt,
            QStringLiteral("Screenshot failed"), QString() },
        { "blank answer", FakeReply::responsesText(QStringLiteral("   ")), std::nullopt,
            QStringLiteral("Screenshot failed"), QStringLiteral("OpenAI returned empty output") },
        { "an Ask action's run", FakeReply::apiError(500, QStringLiteral("Boom")), explainContext(),
            QStringLiteral("Explain failed"), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A cancel just before: its quiet period must not swallow the new run's own failure.
        coordinator.cancelAll();
        fakes.said.clear();
        family.setActivePanelContext(c.context);
        waitWithImage(screenshotTestJpeg(8, 8, Qt::red));
        server.enqueue(c.reply);
        ASSERT_TRUE(run.start(QStringLiteral("do x")));
        ASSERT_TRUE(finish());
        // Entries are kept from case to case here, so the current run's entry is the last one.
        const RunHistoryEntry &entry = fakes.entries.last();
        EXPECT_EQ(entry.kind, Kind::error);
        EXPECT_EQ(entry.pipelineState, State::failed);
        EXPECT_EQ(entry.inputText, QStringLiteral("do x")) << "the input stays";
        EXPECT_TRUE(entry.outputText.startsWith(c.detail)) << entry.outputText.toStdString();
        // The status must show the very text stored in the entry, whatever its wording.
        EXPECT_EQ(fakes.said.last(), QStringLiteral("error:%1:%2:logged").arg(c.title, entry.outputText));
    }
}

// A quit ends the task much as a cancel does, but the entry is marked interrupted first. The run's
// own winding down must not turn that into cancelled or failed.
TEST_F(ScreenshotRunTest, AtAQuitTheEntryStaysInterrupted)
{
    waitWithImage(screenshotTestJpeg(8, 8, Qt::red));
    server.enqueue(FakeReply::hang());
    ASSERT_TRUE(run.start(QStringLiteral("do x")));
    // The run is in flight when it is marked, with an answer that never comes, so no completion
    // can race the quit.
    ASSERT_TRUE(server.waitForRequests(1));
    coordinator.markInterruptedAtQuit();
    ASSERT_TRUE(finish());

    ASSERT_EQ(fakes.entries.size(), 1);
    EXPECT_EQ(fakes.entries.first().pipelineState, State::interrupted);
    EXPECT_FALSE(fakes.said.join(' ').contains(QStringLiteral("error:")));
}

} // namespace
} // namespace quillmot::test
