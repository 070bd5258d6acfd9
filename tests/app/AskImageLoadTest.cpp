// The Ask panel's image files on the controller: one chosen in "Add Image" or dropped on the panel
// becomes the image that waits for its instruction, the panel shows it in Screenshot mode, and a
// file that is refused changes nothing but says why.
#include "app/VoiceRunFixture.h"
#include "panels/Ask/AskPanelController.h"
#include "triggers/KeyMapper.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class AskImageLoadTest : public VoiceRunFixture {
protected:
    void SetUp() override
    {
        startWith({});
        // Typed to: a spoken action would start a dictation as the image shows.
        delegate->shell.config.windowActions.ask.lastInputMode = RuntimeInputMode::keyboard;
        delegate->panels.chooseAskImageFile = [this](std::function<void()> &) {
            ++dialogs;
            return chosen;
        };
        delegate->ensurePanels();
        ASSERT_TRUE(askPanel());
        openAskPanel();
    }

    void openAskPanel()
    {
        AskPanelOpening opening;
        opening.inputMode = RuntimeInputMode::keyboard;
        askPanel()->show(opening, false, std::nullopt);
        askPanel()->model().setInstruction(QStringLiteral("  What is this?  "));
    }

    AskPanelController *askPanel() const { return delegate->askPanel(); }
    const AskCaptureWorkflow &runs() const { return delegate->askCaptureRuns(); }

    QString writePicture(const QString &name, const char *format)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(30, 160, 90));
        const QString path = home.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(picture.save(path, format));
        return path;
    }

    std::optional<QString> chosen;
    int dialogs = 0;
};

// Chosen or dropped, the file's own bytes wait, typed by its extension, and the panel shows them
// in Screenshot mode with the instruction kept; removing the image lets it go.
TEST_F(AskImageLoadTest, AChosenOrDroppedFileWaitsAsThePendingImageUntilItIsRemoved)
{
    const QString file = writePicture(QStringLiteral("photo.JPG"), "JPEG");
    const std::function<void()> ways[] = {
        [&] {
            chosen = file;
            askPanel()->loadImage();
            clock.advance(std::chrono::milliseconds(200)); // the dialog opens after the click
            EXPECT_EQ(dialogs, 1);
        },
        [&] { EXPECT_TRUE(askPanel()->model().dropImageFiles({ QUrl::fromLocalFile(file) }, QString())); },
    };
    for (const auto &load : ways) {
        load();
        ASSERT_TRUE(runs().pendingCaptureImage());
        EXPECT_EQ(runs().pendingCaptureImage()->data, readFile(file));
        EXPECT_EQ(runs().pendingCaptureImage()->mimeType, QStringLiteral("image/jpeg"));
        EXPECT_EQ(runs().pendingCaptureImage()->fileExtension, QStringLiteral("jpg"));
        EXPECT_FALSE(runs().pendingCaptureRegion());
        EXPECT_EQ(askPanel()->mode(), AskCaptureInstructionMode::capture);
        EXPECT_TRUE(askPanel()->isVisible());
        EXPECT_TRUE(askPanel()->model().hasCapturePreview());
        EXPECT_TRUE(askPanel()->model().capturePreview()->detail.startsWith(QStringLiteral("Loaded image - ")))
            << askPanel()->model().capturePreview()->detail.toStdString();
        EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("What is this?"));
        EXPECT_TRUE(delegate->isWorkflowActive());

        askPanel()->removeCapture();
        EXPECT_FALSE(runs().pendingCaptureImage());
        EXPECT_EQ(askPanel()->mode(), AskCaptureInstructionMode::ask);
        EXPECT_FALSE(delegate->isWorkflowActive());
    }

    // A spoken action listens again once the image is in place; a typed one did not.
    delegate->shell.config.windowActions.ask.lastInputMode = RuntimeInputMode::voice;
    ASSERT_TRUE(askPanel()->model().dropImageFiles({ QUrl::fromLocalFile(file) }, QString()));
    clock.advance(std::chrono::milliseconds(50));
    processEvents();
    EXPECT_TRUE(runs().instructionRecording());
    EXPECT_EQ(askPanel()->mode(), AskCaptureInstructionMode::capture);
}

// A refused file, a cancelled dialog and a busy controller leave the panel and the pending image
// as they were; only the refusals say so.
TEST_F(AskImageLoadTest, ARefusedFileOrACancelledDialogChangesNothing)
{
    const QString garbage = home.path() + QStringLiteral("/garbage.png");
    writeFile(garbage, "not an image at all");
    struct Case {
        const char *name;
        std::function<void()> act;
        QString title; // of the status shown; empty: none
        QString detail;
    };
    const Case cases[] = {
        { "not an image", [&] { askPanel()->model().dropImageFiles({ QUrl::fromLocalFile(garbage) }, QString()); },
            QStringLiteral("Image load failed"), QStringLiteral("Image file is not readable") },
        { "gone", [&] { delegate->loadImageFileForAsk(QString(), home.path() + QStringLiteral("/gone.png")); },
            QStringLiteral("Image load failed"), QString() },
        { "cancelled",
            [&] {
                chosen = std::nullopt;
                delegate->loadImageFromFileForAsk(QString());
            },
            QString(), QString() },
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        delegate->dismissStatusPanel(QStringLiteral("test"));
        each.act();
        EXPECT_FALSE(runs().pendingCaptureImage());
        EXPECT_EQ(askPanel()->mode(), AskCaptureInstructionMode::ask);
        EXPECT_TRUE(askPanel()->isVisible());
        EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("  What is this?  "));
        if (each.title.isEmpty()) {
            EXPECT_NE(panel().phase, StatusPanelPhase::error);
        } else {
            EXPECT_EQ(panel().phase, StatusPanelPhase::error);
            EXPECT_EQ(panel().title, each.title);
            if (!each.detail.isEmpty())
                EXPECT_EQ(panel().detail, each.detail);
        }
    }

    // Another workflow holds the controller and the panel is gone: no dialog, a busy warning.
    askPanel()->hide();
    delegate->askCaptureRuns().setCaptureStartPending(true);
    dialogs = 0;
    delegate->loadImageFromFileForAsk(QString());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(panel().phase, StatusPanelPhase::warning);
    EXPECT_EQ(panel().title, QStringLiteral("Ask AI is busy"));
    EXPECT_EQ(panel().detail, QStringLiteral("Finish the active workflow before loading an image."));
    delegate->askCaptureRuns().setCaptureStartPending(false);
}

// "Add Image" belongs to the panel it was opened from. Its Escape is its own: the panel stays with
// its question and takes the keyboard back when the dialog closes. Should the panel go while the
// dialog is open (Escape pressed in another application), the dialog goes with it.
TEST_F(AskImageLoadTest, AddImageIsLeftWithEscapeAndGoesWithThePanel)
{
    KeyEvent escape;
    escape.keyCode = quint16(escapeKeyCode);
    bool swallowed = true;
    delegate->panels.chooseAskImageFile = [&](std::function<void()> &close) {
        close = [] {};
        askWindow->key = false; // the dialog holds the keyboard
        // Our own windows see the key before the dialog's content does.
        swallowed = keys.sendLocal(escape);
        return std::optional<QString>();
    };
    delegate->loadImageFromFileForAsk(QStringLiteral("What is this?"));
    EXPECT_FALSE(swallowed) << "the dialog never sees its Escape";
    EXPECT_TRUE(askPanel()->isVisible());
    EXPECT_TRUE(askWindow->key) << "the panel does not take the keyboard back";
    EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("  What is this?  "));

    int closes = 0;
    delegate->panels.chooseAskImageFile = [&](std::function<void()> &close) {
        close = [&] { ++closes; };
        keys.sendGlobal(escape);
        EXPECT_FALSE(askPanel()->isVisible());
        return std::optional<QString>();
    };
    delegate->loadImageFromFileForAsk(QStringLiteral("What is this?"));
    EXPECT_EQ(closes, 1) << "the dialog outlived its panel";
    EXPECT_FALSE(delegate->panels.closeAskImagePicker);
    EXPECT_FALSE(keys.sendLocal(escape)) << "no dialog is open any more, but Escape is still kept for one";
}

} // namespace
