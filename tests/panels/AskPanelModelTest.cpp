// The Ask panel's model: what an opening sets, what closing keeps, the newest opening winning,
// dictation and recording, and the view's intents.
#include "panels/Ask/AskPanelModel.h"

#include "ui/UiEngine.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// The fixture's bytes are not a real JPEG, and the picture is built apart from them, so a test can
// tell the data a run sends from the image that is drawn. The calls below compare the model's data
// with that of a fresh call, so equality has to go by content. The detail line matches: "jpeg
// bytes" is 10 bytes long.
AskCapturePreview askModelPreview()
{
    AskCapturePreview preview;
    preview.sourceImage
        = ClipboardImage { QByteArray("jpeg bytes"), QStringLiteral("image/jpeg"), QStringLiteral("jpg") };
    // The 16:9 shape decides the thumbnail size expected further down, so changing these numbers
    // changes that one too.
    preview.image = QImage(1600, 900, QImage::Format_RGB32);
    // QImage leaves the pixels of a new image of a given size uninitialised, so the fill gives the
    // picture defined content.
    preview.image.fill(Qt::darkCyan);
    preview.detail = QStringLiteral("1600x900 JPG - 10 bytes");
    return preview;
}

// Only the title is set; mode, input mode and the rest keep their defaults, and a test that needs
// more sets it on the returned value.
AskPanelOpening askModelOpening(const QString &title)
{
    AskPanelOpening opening;
    opening.displayTitle = title;
    return opening;
}

} // namespace

TEST(AskPanelModelTest, FreshModel)
{
    const AskPanelModel model;
    EXPECT_EQ(model.mode(), AskCaptureInstructionMode::ask);
    EXPECT_EQ(model.displayTitle(), QStringLiteral("Assistant"));
    EXPECT_EQ(model.displaySymbolName(), QStringLiteral("sparkles"));
    EXPECT_TRUE(model.instruction().isEmpty());
    EXPECT_EQ(model.inputMode(), RuntimeInputMode::voice);
    EXPECT_EQ(model.selectedTextState(), AskSelectedTextState::idle());
    EXPECT_FALSE(model.isCompactView());
    // No run or recording stands in the way here; the empty instruction alone keeps Send off.
    EXPECT_FALSE(model.canSubmit());
    EXPECT_EQ(model.recordingClockLine(), QStringLiteral("0:00 / 5:00"));
}

TEST(AskPanelModelTest, Opening)
{
    struct Case {
        const char *why;
        AskPanelOpening opening;
        QString title, symbol;
        bool compact;
    };
    AskPanelOpening helper;
    helper.displayTitle = QStringLiteral("  Translate \n");
    helper.displaySymbolName = QStringLiteral(" globe ");
    helper.isCompactView = true;
    // Copied once the helper is complete, so the input mode is the one difference between the two
    // cases and must explain the different compact result.
    AskPanelOpening keyboard = helper;
    keyboard.inputMode = RuntimeInputMode::keyboard;
    AskPanelOpening capture;
    capture.mode = AskCaptureInstructionMode::capture;
    // A single space has to count as blank, just like the symbol name, which is left unset here.
    capture.displayTitle = QStringLiteral(" ");
    // The flag itself survives in a capture; the layout check at the end of the loop shows that
    // the bar is still not drawn.
    capture.isCompactView = true;
    const Case cases[] = {
        { "a helper's name and symbol, trimmed; the bar as asked", helper, QStringLiteral("Translate"),
            QStringLiteral("globe"), true },
        { "keyboard input never shows the bar", keyboard, QStringLiteral("Translate"), QStringLiteral("globe"), false },
        { "blank names give the defaults of the mode", capture, QStringLiteral("Assistant"),
            QStringLiteral("camera.viewfinder"), true },
    };
    for (const Case &c : cases) {
        // A new model for each case keeps one opening's title or flags from passing for the next
        // one's.
        AskPanelModel model;
        model.setSelectedTextState(AskSelectedTextState::found(4), QStringLiteral("text"));
        // Left running on purpose, so that the check below proves an opening clears the flag
        // rather than finding it false already.
        model.setRunning(true);
        // The request number is taken in the same expression, which makes it the newest one, and
        // the opening must be accepted.
        ASSERT_TRUE(model.applyOpening(model.beginOpenRequest(), c.opening)) << c.why;
        EXPECT_EQ(model.displayTitle(), c.title) << c.why;
        EXPECT_EQ(model.displaySymbolName(), c.symbol) << c.why;
        EXPECT_EQ(model.isCompactView(), c.compact) << c.why;
        EXPECT_FALSE(model.isRunning()) << c.why;
        // A capture has no selected text to show; an Ask keeps what the check found.
        EXPECT_EQ(model.isSelectedTextFound(), c.opening.mode == AskCaptureInstructionMode::ask) << c.why;
        EXPECT_FALSE(model.showsCompactLayout() && model.isCaptureMode()) << c.why;
    }
}

TEST(AskPanelModelTest, OpeningWithACaptureSendsItsImage)
{
    AskPanelModel model;
    AskPanelOpening opening;
    opening.mode = AskCaptureInstructionMode::capture;
    opening.capturePreview = askModelPreview();
    opening.initialInstruction = QStringLiteral("What is this?");
    ASSERT_TRUE(model.applyOpening(model.beginOpenRequest(), opening));
    EXPECT_EQ(model.instruction(), QStringLiteral("What is this?"));
    // The run's data is the original encoded bytes, not the QImage encoded again.
    EXPECT_EQ(model.annotatedCaptureImage(), askModelPreview().sourceImage);
    EXPECT_EQ(model.currentCaptureImage(), askModelPreview().sourceImage);
    // The view gets a small thumbnail, not the picture the run sends.
    const QUrl source = model.capturePreviewSource();
    EXPECT_EQ(source.scheme(), QStringLiteral("image"));
    QSize served;
    // In an image URL the host names the provider and the path is the picture's id; mid(1) drops
    // the path's leading slash, which is not part of the id.
    const QImage thumbnail = dynamic_cast<QQuickImageProvider *>(UiEngine::engine()->imageProvider(source.host()))
                                 ->requestImage(source.path().mid(1), &served, {});
    // The thumbnail keeps the proportions: 156 wide gives 156 * 900 / 1600 = 87.75, rounded to 88.
    EXPECT_EQ(thumbnail.size(), QSize(156, 88));
    EXPECT_FALSE(model.compactToggleEnabled());

    model.resetAfterClose();
    EXPECT_FALSE(model.hasCapturePreview());
    EXPECT_FALSE(model.currentCaptureImage());
    EXPECT_TRUE(model.capturePreviewSource().isEmpty());
    // The old address must yield a null image, so clearing the model's source is not enough: the
    // provider has to let go of the picture too.
    EXPECT_TRUE(dynamic_cast<QQuickImageProvider *>(UiEngine::engine()->imageProvider(source.host()))
                    ->requestImage(source.path().mid(1), &served, {})
                    .isNull())
        << "a closed panel's picture is not kept";
    EXPECT_TRUE(model.instruction().isEmpty());
    // The header and mode stay until the next opening.
    EXPECT_EQ(model.mode(), AskCaptureInstructionMode::capture);
    EXPECT_EQ(model.displaySymbolName(), QStringLiteral("camera.viewfinder"));
}

TEST(AskPanelModelTest, TheNewestOpeningWinsWhateverFinishesLast)
{
    AskPanelModel model;
    const quint64 first = model.beginOpenRequest();
    // Taking a second number outdates the first at once, before either request has delivered
    // anything.
    const quint64 second = model.beginOpenRequest();
    // The selection read may arrive before the header of the same request. The opening that
    // follows is an Ask, so it keeps this state, as the checks at the end confirm.
    ASSERT_TRUE(model.applySelectedTextState(second, AskSelectedTextState::found(5), QStringLiteral(" newer ")));
    ASSERT_TRUE(model.applyOpening(second, askModelOpening(QStringLiteral("Translate"))));

    // The older request's selection read and header arrive late, and change nothing.
    EXPECT_FALSE(model.applySelectedTextState(first, AskSelectedTextState::found(3), QStringLiteral("old")));
    EXPECT_FALSE(model.applyOpening(first, askModelOpening(QStringLiteral("Summarize"))));
    EXPECT_EQ(model.displayTitle(), QStringLiteral("Translate"));
    EXPECT_EQ(model.selectedTextState(), AskSelectedTextState::found(5));
    // The hint is trimmed, while the count of 5 above is stored as it was given, not measured from
    // the text.
    EXPECT_EQ(model.selectedTextHint(), QStringLiteral("newer"));
}

TEST(AskPanelModelTest, ClosingKeepsTheRememberedFields)
{
    AskPanelModel model;
    AskPanelOpening opening = askModelOpening(QStringLiteral("Translate"));
    opening.isCompactView = true;
    opening.submitHotkeyDisplay = QStringLiteral("Ctrl+Alt+A");
    model.applyOpening(model.beginOpenRequest(), opening);
    model.setSelectedTextState(AskSelectedTextState::found(4), QStringLiteral("text"));
    model.setInstruction(QStringLiteral("draft"));
    // Recording has to be on before progress is set; progress that comes earlier does not show
    // once recording starts.
    model.setRecording(true);
    model.setRecordingProgress(12, 0.4);

    model.resetAfterClose();
    EXPECT_TRUE(model.instruction().isEmpty());
    EXPECT_FALSE(model.isRecording());
    // The compact flag belongs to one opening and is dropped, while the title, the shortcut text
    // and the selection state outlive the close.
    EXPECT_FALSE(model.isCompactView());
    EXPECT_EQ(model.displayTitle(), QStringLiteral("Translate"));
    EXPECT_EQ(model.submitHotkeyDisplay(), QStringLiteral("Ctrl+Alt+A"));
    EXPECT_EQ(model.selectedTextState(), AskSelectedTextState::found(4));
}

TEST(AskPanelModelTest, DictationAndRecording)
{
    AskPanelModel model;
    model.setInstruction(QStringLiteral("Translate this "));
    // The spy is attached after the first instruction is set, so that change is not counted.
    QSignalSpy submitState(&model, &AskPanelModel::submitStateChanged);
    // Both sides are trimmed where they meet and joined by one blank line: "Translate this " and "
    // into French.\n" lose their outer whitespace and get "\n\n" between them.
    EXPECT_TRUE(model.appendDictation(QStringLiteral(" into French.\n")));
    EXPECT_EQ(model.instruction(), QStringLiteral("Translate this\n\ninto French."));
    // Blank dictation is reported as not appended, and no separator is left behind in the
    // instruction.
    EXPECT_FALSE(model.appendDictation(QStringLiteral(" \n")));
    EXPECT_EQ(model.instruction(), QStringLiteral("Translate this\n\ninto French."));

    model.setVoiceStartPending(true);
    // Sent before recording is on, so a level or time left from earlier must not show when the
    // recording starts: the clock reads 0:00 and the level 0.
    model.setRecordingProgress(59.99, 0.7);
    model.setRecording(true);
    EXPECT_FALSE(model.isVoiceStartPending());
    EXPECT_EQ(model.recordingClockLine(), QStringLiteral("0:00 / 5:00"));
    EXPECT_EQ(model.recordingLevel(), 0);
    // The instruction has text by now, so it is the recording that blocks a plain submit.
    EXPECT_FALSE(model.canSubmit());
    model.setRecordingProgress(59.99, 0.7);
    // Seconds are cut, not rounded: 59.99 stays 0:59.
    EXPECT_EQ(model.recordingClockLine(), QStringLiteral("0:59 / 5:00"));
    // The view's Send button follows every change that decides it.
    EXPECT_GE(submitState.count(), 2);
}

TEST(AskPanelModelTest, CompactBarOnlyInVoiceInput)
{
    AskPanelModel model;
    EXPECT_TRUE(model.setCompactView(true));
    EXPECT_TRUE(model.showsCompactLayout());
    // Switching to the keyboard clears the flag itself, not just the layout, and the setter then
    // refuses to turn it on again and says so by returning false.
    model.setInputMode(RuntimeInputMode::keyboard);
    EXPECT_FALSE(model.isCompactView());
    EXPECT_FALSE(model.setCompactView(true));
    EXPECT_FALSE(model.isCompactView());
}

TEST(AskPanelModelTest, IntentsReachTheController)
{
    AskPanelModel model;
    QStringList calls;
    model.viewSubmit = [&] { calls << QStringLiteral("submit"); };
    // Both switch intents arrive through this one callback, told apart by the mode they pass.
    model.viewSwitchInputMode = [&](RuntimeInputMode mode) { calls << toString(mode); };
    model.viewLoadImageFile = [&](const QString &path) { calls << path; };
    model.submit();
    model.switchToKeyboardInput();
    model.switchToVoiceInput();

    const QList<QUrl> web { QUrl(QStringLiteral("https://example.com/a.png")) };
    const QList<QUrl> local { QUrl(QStringLiteral("file:///tmp/a.png")) };
    // The check made while dragging and the drop itself have to agree, so each address is put to
    // both.
    EXPECT_FALSE(model.acceptsDrop(web, {}));
    EXPECT_FALSE(model.dropImageFiles(web, {}));
    EXPECT_TRUE(model.acceptsDrop(local, {}));
    EXPECT_TRUE(model.dropImageFiles(local, {}));
    model.setRunning(true);
    // A local file that was accepted a moment ago is refused during a run; the flag is then
    // cleared so that the capture mode alone explains the next refusals.
    EXPECT_FALSE(model.dropImageFiles(local, {}));
    model.setRunning(false);
    model.setMode(AskCaptureInstructionMode::capture);
    EXPECT_FALSE(model.acceptsDrop(local, {}));
    EXPECT_FALSE(model.dropImageFiles(local, {}));

    // The whole list is compared, so the single path also proves that the refused drops never
    // reached the loader, and that a file URL arrives as a plain path.
    EXPECT_EQ(calls,
        (QStringList { QStringLiteral("submit"), QStringLiteral("keyboard"), QStringLiteral("voice"),
            QStringLiteral("/tmp/a.png") }));
    // An intent with nothing behind it is a no-op, not a crash.
    model.close();
    model.toggleCompactView();
}
