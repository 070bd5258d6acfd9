// The Screenshot run through the controller: a real HTTP model server, real output files, fakes
// of the desktop. The image on the wire and beside the output, the entry, and a result that is
// shown and never pasted; an image answer with nowhere to be saved; a failure right after a cancel.
#include "ControllerFixture.h"

#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPanelController.h"
#include "storage/OutputStore.h"
#include "workflows/AskCapture/ScreenshotRun.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// The tests count keyboard strokes with this code to find out whether something was pasted.
constexpr quint16 screenshotKeyCodeV = 9;

// One flat colour is enough, since no test looks at the picture itself. What matters is that the
// encoded bytes stay at hand, to be compared with what was sent and what was saved.
ClipboardImage screenshotControllerJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 78);
    return ClipboardImage { bytes, QStringLiteral("image/jpeg"), QStringLiteral("jpg") };
}

// A capture is put in place by captureWaits(), the reply is queued on the local model server, and
// the run is started and awaited with finish(). The tests then read the status panel, the newest
// history entry, the clipboard and the files.
class ScreenshotRunControllerTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Set before launch(), because the client that has to talk to the local server is there by
        // the time launch() returns, as the assertion below checks.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        // Ties the fake keyboard to the test clock, which finish() moves by hand.
        keyboard.now = [this] { return clock.elapsedMs(); };
        launch();
        ASSERT_TRUE(delegate->openAI.client);
        clock.advance(5s);
        processEvents();
        delegate->askCaptureRuns().setInstructionPanel(panelStandIn);
    }
    // The environment variable belongs to the whole process, so leaving it set would send later
    // tests to a server that is gone.
    void TearDown() override
    {
        delegate->askCaptureRuns().setInstructionPanel(nullptr);
        qunsetenv("QUILLMOT_OPENAI_BASE_URL");
    }

    // Time moves only as the polling steps the clock by 10 ms, so delays inside the run can pass.
    // Both conditions are needed: no processing task is current and the screenshot run itself has
    // ended. After 8 seconds without that it returns false, so callers assert on it.
    bool finish()
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return !delegate->workflows().processingTask().current() && !delegate->screenshotRun().isRunning();
            },
            8000);
    }
    // A region captured and waiting in the Ask panel in Screenshot mode.
    ClipboardImage captureWaits()
    {
        const ClipboardImage image = screenshotControllerJpeg(160, 90);
        panelStandIn->show(AskCaptureInstructionMode::capture);
        delegate->askCaptureRuns().setPendingCaptureImage(image);
        delegate->askCaptureRuns().setPendingCaptureRegion(QRectF(40, 30, 160, 90));
        return image;
    }
    // A reference to the live state: each call shows what the panel says at that moment.
    const StatusPanelState &panel() const { return delegate->panels.statusPanelController->state(); }
    // A copy, so later changes to the history do not reach it. There has to be at least one entry.
    RunHistoryEntry newestEntry() const { return delegate->history.entries().first(); }
    QString outputsFolder() const { return delegate->history.outputStore().outputDirectory(); }

    FakeOpenAIServer model;
    std::shared_ptr<AskCaptureInstructionPanelController> panelStandIn
        = std::make_shared<AskCaptureInstructionPanelController>();
};

// Follows one capture all the way: the request, the history entry, the two files, the panel, and
// the paste that must not happen.
TEST_F(ScreenshotRunControllerTest, TheRegionIsSentKeptBesideTheOutputAndTheAnswerIsShownNeverPasted)
{
    // With a text field focused a paste would be possible, which makes its absence at the end mean
    // something.
    accessibility.focusTextField(QString());
    const ClipboardImage image = captureWaits();
    // The delay keeps the answer back long enough for the test to look at the request and at the
    // status shown while sending. The spaces and the line break around the text have to be gone
    // from the entry.
    model.enqueue(FakeReply::responsesText(QStringLiteral("  A pink rectangle. \n")).withDelay(300));
    ASSERT_TRUE(delegate->submitAskInstruction(AskCaptureInstructionMode::capture, QStringLiteral(" What is this? ")));
    EXPECT_FALSE(panelStandIn->isVisible()) << "the panel closes as the run starts";

    ASSERT_TRUE(model.waitForRequests(1));
    QString sentURL;
    // Searches the parts of each message for the image. Without one the string stays empty and the
    // comparison below fails.
    for (const QJsonValue &message : model.requests().at(0).json().value(QStringLiteral("input")).toArray()) {
        for (const QJsonValue &part : message.toObject().value(QStringLiteral("content")).toArray()) {
            if (part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("input_image"))
                sentURL = part.toObject().value(QStringLiteral("image_url")).toString();
        }
    }
    // The captured bytes went out as they were; a second encoding would change the base64 text.
    EXPECT_EQ(sentURL, QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.data.toBase64()));
    EXPECT_EQ(panel().detail, QStringLiteral("Sending selected region"));

    ASSERT_TRUE(finish());
    const RunHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(entry.helperName, QStringLiteral("Screenshot"));
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("Screenshot"));
    EXPECT_EQ(entry.inputText, QStringLiteral("What is this?"));
    EXPECT_FALSE(entry.userPromptText);
    EXPECT_EQ(entry.outputText, QStringLiteral("A pink rectangle."));
    // The size, type and region are fixed; the part between them is left open and not checked.
    EXPECT_TRUE(entry.sourceImageDisplayDetail
        && entry.sourceImageDisplayDetail->startsWith(QStringLiteral("160x90 - JPG - "))
        && entry.sourceImageDisplayDetail->endsWith(QStringLiteral(" - region 160x90")));

    ASSERT_TRUE(entry.sourceImageFilePath);
    ASSERT_TRUE(entry.outputFilePath);
    // The name is made of date, time, "screenshot", eight hex digits and "-source", with the
    // extension taken from the captured image.
    const QFileInfo source(*entry.sourceImageFilePath);
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_screenshot_[0-9a-f]{8}-source\\.jpg$"))
                    .match(source.fileName())
                    .hasMatch())
        << source.fileName().toStdString();
    EXPECT_EQ(source.absolutePath(), QFileInfo(*entry.outputFilePath).absolutePath()) << "beside the output";
    EXPECT_EQ(readFile(*entry.sourceImageFilePath), image.data) << "the same bytes as sent";
    // The order counts: the source image first, then the output.
    EXPECT_EQ(entry.artifactFilePaths, (QStringList { *entry.sourceImageFilePath, *entry.outputFilePath }));
    const QString output = QString::fromUtf8(readFile(*entry.outputFilePath));
    EXPECT_TRUE(output.contains(QStringLiteral("A pink rectangle."))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("What is this?"))) << "the question is the output's source";

    EXPECT_EQ(shownResultFiles, QStringList { *entry.outputFilePath });
    EXPECT_EQ(panel().title, QStringLiteral("Screenshot"));
    EXPECT_EQ(panel().detail, QStringLiteral("Result ready"));
    // The answer must not be left on the clipboard either, as a paste would do.
    EXPECT_NE(pasteboard.readString(), std::optional(QStringLiteral("A pink rectangle.")));
    EXPECT_EQ(std::count_if(keyboard.strokes.cbegin(), keyboard.strokes.cend(),
                  [](const FakeKeyboardSynthesizer::Stroke &s) { return s.keyCode == screenshotKeyCodeV; }),
        0)
        << "nothing is pasted, though a text field has the focus";
    // The run has used up the capture and let go of its entry, so nothing carries over into the
    // next one.
    EXPECT_FALSE(delegate->askCaptureRuns().pendingCaptureImage());
    EXPECT_FALSE(delegate->askCaptureRuns().activeCaptureHistoryEntryID());
    EXPECT_FALSE(delegate->isWorkflowActive());
    // 13 is the length of "What is this?" once its outer spaces are gone.
    EXPECT_TRUE(log().contains(QStringLiteral(
        "capture action started: instructionChars=13, imageBytes=%1, region=(40, 30, 160, 90), askContext=nil")
                                   .arg(image.data.size())));
}

TEST_F(ScreenshotRunControllerTest, AnImageAnswerThatCannotBeSavedGoesToTheClipboardWithAWarning)
{
    // The outputs folder cannot be made: neither the source image nor the answer can be written.
    const QString outputs = outputsFolder();
    // Once the folder is replaced by a regular file of the same name, it cannot be created again.
    ASSERT_TRUE(QDir(outputs).removeRecursively());
    writeFile(outputs, QByteArray("not a folder"));
    captureWaits();
    // At 12 by 12 the answer cannot be mistaken for the captured 160 by 90 picture when the
    // clipboard is checked.
    QImage answer(12, 12, QImage::Format_RGB32);
    answer.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    answer.save(&buffer, "PNG");
    model.enqueue(FakeReply::responsesImage(png));
    // Started directly, without submitting through the panel.
    delegate->runCaptureAction(QStringLiteral("Draw it yellow"));
    ASSERT_TRUE(finish());

    ASSERT_GE(model.requestCount(), 1) << "the image is sent though its file could not be kept";
    const RunHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::completed);
    // An image has no text for the history, so a fixed placeholder stands in.
    EXPECT_EQ(entry.outputText, QStringLiteral("[Image output]"));
    EXPECT_FALSE(entry.sourceImageFilePath);
    EXPECT_FALSE(entry.artifactFilePaths);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    // A warning under a title that announces success would contradict itself.
    EXPECT_NE(panel().title, QStringLiteral("Screenshot completed"));
    EXPECT_TRUE(panel().detail.contains(QStringLiteral("The image is on the clipboard")))
        << panel().detail.toStdString();
    EXPECT_EQ(pasteboard.image().size(), QSize(12, 12));
    EXPECT_TRUE(shownResultFiles.isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("Failed to save source image artifact: ")));
}

// Text with images, or images alone, while nothing can be written: the images are not announced
// as a result that is nowhere. The first goes to the clipboard, the text to the result window from
// a copy kept for the session, and the status warns, naming what was lost.
TEST_F(ScreenshotRunControllerTest, AMixedAnswerWhoseImagesCannotBeSavedWarnsShowsTheTextAndCopiesTheFirstImage)
{
    // One reply and what should come of it. The number of images also decides the wording of the
    // detail, and textShown whether the result window opens.
    struct Case {
        const char *name;
        QString text;
        int images;
        QString detail;
        bool textShown;
    };
    const QList<Case> cases {
        { "text and an image", QStringLiteral("  A yellow square.\n"), 1,
            QStringLiteral("The image could not be saved. Screenshot done. It is on the clipboard. The text is shown."),
            true },
        { "two images alone", QString(), 2,
            QStringLiteral("The 2 images could not be saved. Screenshot done. The first one is on the clipboard."),
            false },
    };
    const QString outputs = outputsFolder();
    ASSERT_TRUE(QDir(outputs).removeRecursively());
    writeFile(outputs, QByteArray("not a folder"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one controller. Clearing the list and putting text on the clipboard
        // keeps the first case's window and image from passing for the second's.
        shownResultFiles.clear();
        pasteboard.writeString(QStringLiteral("before"));
        QList<QByteArray> images;
        for (int i = 0; i < c.images; ++i) {
            // The widths are 12 for the first image and 20 for the second, so the size on the
            // clipboard tells which one was copied.
            QImage picture(12 + 8 * i, 12, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            images << png;
        }
        captureWaits();
        model.enqueue(FakeReply::responsesMixed(c.text, images));
        delegate->runCaptureAction(QStringLiteral("Draw it yellow"));
        ASSERT_TRUE(finish());

        const RunHistoryEntry entry = newestEntry();
        EXPECT_EQ(entry.pipelineState, RunHistoryEntry::PipelineState::completed);
        // Without text the placeholder is "[Multimodal output]" here, not the one a single image
        // reply gets in the test above.
        EXPECT_EQ(entry.outputText, c.textShown ? c.text.trimmed() : QStringLiteral("[Multimodal output]"));
        EXPECT_FALSE(entry.outputFilePath);
        EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
        EXPECT_EQ(panel().detail, c.detail);
        EXPECT_EQ(pasteboard.image().size(), QSize(12, 12)) << "the first image";
        if (c.textShown) {
            ASSERT_EQ(shownResultFiles.size(), 1);
            // The copy shown lies outside the blocked outputs folder, which is why the entry has
            // no output path while the window still has a file to read.
            EXPECT_FALSE(shownResultFiles.first().startsWith(outputs));
            EXPECT_TRUE(QString::fromUtf8(readFile(shownResultFiles.first())).contains(c.text.trimmed()));
        } else {
            EXPECT_TRUE(shownResultFiles.isEmpty());
        }
    }
}

TEST_F(ScreenshotRunControllerTest, ARunStartedRightAfterACancelReportsItsOwnFailure)
{
    // Cancelling with no run started by the test still opens the quiet time. The next line asserts
    // that, as otherwise the test would prove nothing.
    delegate->cancelCurrentWorkflow();
    ASSERT_TRUE(delegate->workflows().isQuietAfterCancel());
    captureWaits();
    model.enqueue(FakeReply::apiError(500, QStringLiteral("The server is down")));
    delegate->runCaptureAction(QStringLiteral("What is this?"));
    ASSERT_TRUE(finish());

    EXPECT_EQ(panel().title, QStringLiteral("Screenshot failed"));
    EXPECT_TRUE(panel().detail.contains(QStringLiteral("The server is down")));
    // The reported error has an entry of its own, and it is the newest. The run's entry lies
    // further back, so the loop below searches the whole history for it.
    EXPECT_EQ(newestEntry().helperName, QStringLiteral("System Error"));
    bool failedRun = false;
    for (const RunHistoryEntry &entry : delegate->history.entries())
        failedRun |= entry.helperName == QStringLiteral("Screenshot")
            && entry.pipelineState == RunHistoryEntry::PipelineState::failed;
    EXPECT_TRUE(failedRun);
    EXPECT_TRUE(log().contains(QStringLiteral("Capture action failed: ")));
}

} // namespace
} // namespace quillmot::test
