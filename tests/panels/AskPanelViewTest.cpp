// The Ask panel's QML on the real panel window, offscreen: every state it can be in loads and
// draws without a QML warning in light and dark (scripts/screenshots keeps the pictures), the
// footer follows the attachment and the mode, each control reaches its intent and does nothing
// while a run is under way, typing writes the instruction, and a dictation draws its level.
#include "panels/Ask/AskPanelModel.h"
#include "panels/PanelViewSupport.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "support/AccessibleTree.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillmot;
using quillmot::test::findItem;

namespace {

// A picture with something to crop: a blue sky over a green field, and a sun.
AskCapturePreview askViewPreview()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(70, 140, 220));
    QPainter painter(&image);
    painter.fillRect(0, 120, 320, 80, QColor(60, 160, 80));
    painter.setBrush(QColor(250, 210, 60));
    painter.drawEllipse(QPoint(160, 80), 36, 36);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return { image, { bytes, QStringLiteral("image/png"), QStringLiteral("png") }, QStringLiteral("320 x 200") };
}

// Counts the pixels of `image` in `area` that are clearly the waveform's blue.
int askViewBluePixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.blue() - pixel.red() > 80 ? 1 : 0;
        }
    }
    return count;
}

// One state of the panel, as the controller would set it.
struct AskViewState {
    const char *name;
    RuntimeInputMode inputMode = RuntimeInputMode::voice;
    bool compact = false;
    AskCaptureInstructionMode mode = AskCaptureInstructionMode::ask;
    bool preview = false;
    QString instruction;
    bool recording = false;
    bool running = false;
    bool selection = false;
};

class AskPanelViewTest : public ::testing::Test {
protected:
    AskPanelViewTest()
    {
        // The theme is the process's; an earlier test may have left it dark.
        Theme::instance()->setDark(false);
        model.viewSubmit = [this] { calls << QStringLiteral("submit"); };
        model.viewSubmitRecording = [this] { calls << QStringLiteral("submitRecording"); };
        model.viewAddCapture = [this] { calls << QStringLiteral("capture"); };
        model.viewLoadImage = [this] { calls << QStringLiteral("loadImage"); };
        model.viewRemoveCapture = [this] { calls << QStringLiteral("removeCapture"); };
        model.viewExpandCapture = [this] { calls << QStringLiteral("expandCapture"); };
        model.viewSwitchInputMode = [this](RuntimeInputMode mode) { calls << toString(mode); };
        model.viewClose = [this] { calls << QStringLiteral("close"); };
        model.viewToggleCompactView = [this] { calls << QStringLiteral("compact"); };
        window = std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::keyCapable,
            panelViewUrl(QStringLiteral("AskPanelView.qml")), &model,
            QSize(Theme::askPanelWidth(), Theme::askPanelHeight()), QStringLiteral("Ask"), int(Theme::radiusPanel()));
    }

    ~AskPanelViewTest() override
    {
        window->orderOut();
        Theme::instance()->setDark(false);
    }

    QQuickWindow *quickWindow() { return window->quickWindow(); }
    QQuickItem *item(const QString &name) { return findItem(quickWindow()->contentItem(), name); }
    bool shown(const QString &name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // Sets the model to `state`, sizes the window as the controller does and waits until it has
    // drawn (kept as `name` for review).
    QImage show(const AskViewState &state, const QString &name = QString())
    {
        AskPanelOpening opening;
        opening.mode = state.mode;
        opening.inputMode = state.inputMode;
        opening.isCompactView = state.compact;
        opening.displayTitle = QStringLiteral("Ask AI");
        opening.initialInstruction = state.instruction;
        if (state.preview)
            opening.capturePreview = askViewPreview();
        model.applyOpening(model.beginOpenRequest(), opening);
        model.setSelectedTextState(state.selection ? AskSelectedTextState::found(412) : AskSelectedTextState::none(),
            state.selection ? QStringLiteral("  The quarterly figures show a steady rise in subscriptions across "
                                             "every region, led by the north.  ")
                            : QString());
        model.setRecording(state.recording);
        if (state.recording)
            model.setRecordingProgress(59.99, 0.7);
        model.setRunning(state.running);
        const QSize size = model.showsCompactLayout() ? QSize(Theme::askCompactWidth(), Theme::askCompactHeight())
                                                      : QSize(Theme::askPanelWidth(), Theme::askPanelHeight());
        window->setFrame(QRect(QPoint(40, 40), size));
        window->orderFrontRegardless();
        QQuickWindow *quick = quickWindow();
        if (!quick)
            return {};
        EXPECT_TRUE(QTest::qWaitForWindowExposed(quick));
        // A picture of a dictation shows a voice that rises and falls, not one step.
        if (state.recording && !name.isEmpty()) {
            for (const double level : { 0.2, 0.5, 0.8, 0.6, 0.3, 0.7, 0.9, 0.4, 0.6, 0.2, 0.5, 0.8, 0.35, 0.65 }) {
                model.setRecordingProgress(59.99, level);
                QTest::qWait(80);
            }
        }
        // Looked at once the input area's cross-fade is over and the thumbnail is in, however long
        // a busy machine takes to play the fade.
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 5000))
            << state.name << ": the input area is still fading or the thumbnail loading";
        QCoreApplication::processEvents();
        return test::grabForReview(quick, name);
    }

    // The input of the mode on is drawn whole and the other is gone; a thumbnail is not loading.
    bool settled()
    {
        const QQuickItem *editor = item(QStringLiteral("instructionEditor"));
        const QQuickItem *thumbnail = item(QStringLiteral("captureImage"));
        const bool fadeOver = editor && editor->opacity() == (model.isKeyboardInput() ? 1.0 : 0.0);
        return fadeOver && !(thumbnail && thumbnail->property("status").toInt() == 2); // Image.Loading
    }

    test::QmlWarnings qmlWarnings;
    QStringList calls;
    AskPanelModel model;
    std::unique_ptr<QuickPanelWindow> window;
};

} // namespace

// The states a user meets, light and dark, each drawn at the size of its layout. With
// QUILLMOT_SCREENSHOT_DIR set (scripts/screenshots) each picture is kept for review.
TEST_F(AskPanelViewTest, EveryStateDrawsWithoutWarningsInLightAndDark)
{
    const AskViewState states[] = {
        { .name = "empty" },
        { .name = "keyboard-text",
            .inputMode = RuntimeInputMode::keyboard,
            .instruction = QStringLiteral("Summarize this in three bullet points and keep the figures"),
            .selection = true },
        { .name = "keyboard-empty", .inputMode = RuntimeInputMode::keyboard },
        { .name = "dictation", .recording = true, .selection = true },
        { .name = "running",
            .inputMode = RuntimeInputMode::keyboard,
            .instruction = QStringLiteral("Translate"),
            .running = true },
        { .name = "capture",
            .mode = AskCaptureInstructionMode::capture,
            .preview = true,
            .instruction = QStringLiteral("What does this chart say?") },
        { .name = "compact", .compact = true },
        { .name = "compact-dictation", .compact = true, .recording = true, .selection = true },
    };
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        for (const AskViewState &state : states) {
            const QString name
                = QStringLiteral("ask-panel-%1-%2")
                      .arg(QLatin1String(state.name), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const QImage image = show(state, name);
            ASSERT_TRUE(window->hasContent()) << state.name;
            const QSize expected = state.compact ? QSize(324, 36) : QSize(540, 248);
            EXPECT_EQ(image.size(), expected) << state.name;
            EXPECT_EQ(shown(QStringLiteral("compactBar")), state.compact) << state.name;
            EXPECT_EQ(shown(QStringLiteral("fullLayout")), !state.compact) << state.name;
            // The panel takes the keyboard while it shows: each of its controls is reached with Tab.
            EXPECT_EQ(test::accessibilityFaults(quickWindow()).join(u'\n').toStdString(), "") << state.name;
        }
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// The input switches say on the bus which mode is on, also when a screen reader listened before
// the panel was made, and follow a change of mode.
TEST_F(AskPanelViewTest, TheInputSwitchesSayWhichModeIsOn)
{
    test::AccessibilityOn on;
    const auto isOn = [&](const QString &name) {
        const std::optional<test::AccessibleNode> node = test::findAccessible(quickWindow(), name);
        return node && node->accessible->state().checkable && node->accessible->state().checked;
    };
    for (const RuntimeInputMode mode :
        { RuntimeInputMode::voice, RuntimeInputMode::keyboard, RuntimeInputMode::voice }) {
        show({ .name = "mode", .inputMode = mode });
        EXPECT_EQ(isOn(QStringLiteral("Voice input")), mode == RuntimeInputMode::voice) << toString(mode).toStdString();
        EXPECT_EQ(isOn(QStringLiteral("Keyboard input")), mode == RuntimeInputMode::keyboard)
            << toString(mode).toStdString();
    }
}

// Which layout shows follows the model, whatever the compact flag says: the bar only for an Ask
// in voice input.
TEST_F(AskPanelViewTest, TheFooterFollowsTheAttachmentAndTheMode)
{
    struct Case {
        AskViewState state;
        bool thumbnail;
        bool attachments;
        int footerHeight;
    };
    const Case cases[] = {
        { { .name = "ask" }, false, true, 28 },
        { { .name = "ask with a capture", .preview = true }, true, false, 44 },
        { { .name = "capture", .mode = AskCaptureInstructionMode::capture, .preview = true }, true, false, 44 },
        { { .name = "capture without one", .mode = AskCaptureInstructionMode::capture }, false, false, 28 },
    };
    for (const Case &c : cases) {
        show(c.state);
        QQuickItem *footer = item(QStringLiteral("footer"));
        ASSERT_NE(footer, nullptr) << c.state.name;
        EXPECT_EQ(int(footer->height()), c.footerHeight) << c.state.name;
        EXPECT_EQ(shown(QStringLiteral("captureThumbnail")), c.thumbnail) << c.state.name;
        EXPECT_EQ(shown(QStringLiteral("attachments")), c.attachments) << c.state.name;
        if (c.thumbnail) // loaded in place, not by a reader thread
            EXPECT_EQ(item(QStringLiteral("captureImage"))->property("status").toInt(), 1) << c.state.name;
        // The submit button keeps the right edge, 12 points in.
        QQuickItem *submit = item(QStringLiteral("submitButton"));
        const QPointF right = submit->mapToScene(QPointF(submit->width(), 0));
        EXPECT_NEAR(right.x(), 540 - 12, 0.5) << c.state.name;
    }
    // Keyboard input and a capture always get the full panel.
    show({ .name = "keyboard", .inputMode = RuntimeInputMode::keyboard, .compact = true });
    EXPECT_FALSE(shown(QStringLiteral("compactBar")));
    EXPECT_FALSE(item(QStringLiteral("compactToggle"))->isEnabled());
    show({ .name = "capture", .compact = true, .mode = AskCaptureInstructionMode::capture });
    EXPECT_FALSE(shown(QStringLiteral("compactBar")));
}

// A click on each control reaches its intent once; while a run is under way none of them acts.
TEST_F(AskPanelViewTest, EachControlReachesItsIntentAndNoneActsWhileRunning)
{
    const auto click = [&](const QString &name) {
        QQuickItem *control = item(name);
        if (!control) {
            ADD_FAILURE() << "no " << name.toStdString();
            return;
        }
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(quickWindow(), Qt::LeftButton, {}, centre.toPoint());
    };
    const QStringList full = { "closeButton", "keyboardMode", "voiceMode", "compactToggle", "captureButton",
        "addFileButton", "submitButton" };

    show({ .name = "idle", .inputMode = RuntimeInputMode::keyboard, .instruction = QStringLiteral("Summarize") });
    for (const QString &name : full)
        click(name);
    EXPECT_EQ(calls, (QStringList { "close", "keyboard", "voice", "capture", "loadImage", "submit" }))
        << "the compact toggle is off in keyboard input";

    calls.clear();
    show({ .name = "thumbnail", .preview = true });
    click(QStringLiteral("captureThumbnail"));
    click(QStringLiteral("removeCapture"));
    click(QStringLiteral("compactToggle"));
    EXPECT_EQ(calls, (QStringList { "expandCapture", "removeCapture" })) << "no compact bar with a capture";

    calls.clear();
    show({ .name = "recording", .recording = true });
    click(QStringLiteral("submitButton"));
    EXPECT_EQ(calls, QStringList { "submitRecording" }) << "Send while recording stops and submits";
    calls.clear();
    show({ .name = "compact", .compact = true, .recording = true });
    click(QStringLiteral("compactSend"));
    click(QStringLiteral("expandToggle"));
    EXPECT_EQ(calls, (QStringList { "submitRecording", "compact" }));

    calls.clear();
    show({ .name = "running",
        .inputMode = RuntimeInputMode::keyboard,
        .instruction = QStringLiteral("Summarize"),
        .running = true });
    for (const QString &name : full) {
        click(name);
        if (name != QLatin1String("closeButton"))
            EXPECT_FALSE(item(name)->isEnabled()) << name.toStdString();
    }
    show({ .name = "compact running", .compact = true, .recording = true, .running = true });
    click(QStringLiteral("compactSend"));
    click(QStringLiteral("expandToggle"));
    QTest::qWait(150);
    EXPECT_EQ(calls, QStringList { "close" }) << "only the close dot acts while a run is under way";
}

// Without a mouse: from the typed instruction Tab goes on to the attached picture and its remove
// badge, each with its ring, Shift+Tab comes back, and Space presses the one with the focus.
TEST_F(AskPanelViewTest, TabReachesTheAttachedPictureAndItsRemoveBadgeAndSpacePressesThem)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        calls.clear();
        show({ .name = "capture",
            .inputMode = RuntimeInputMode::keyboard,
            .mode = AskCaptureInstructionMode::capture,
            .preview = true,
            .instruction = QStringLiteral("What does this chart say?") });
        // Opened again after Tab left the keyboard on the badge, the panel hands it to the
        // instruction anew.
        QQuickItem *editor = item(QStringLiteral("instructionEditor"))->property("editor").value<QQuickItem *>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasActiveFocus(); }, test::eventualMs));

        QTest::keyClick(quickWindow(), Qt::Key_Tab);
        QQuickItem *thumbnail = item(QStringLiteral("captureThumbnail"));
        ASSERT_EQ(quickWindow()->activeFocusItem(), thumbnail) << "Tab went elsewhere after the instruction";
        EXPECT_EQ(model.instruction(), QString("What does this chart say?")) << "Tab typed into the instruction";
        EXPECT_TRUE(thumbnail->property("visualFocus").toBool());
        QTest::qWait(50);
        test::grabForReview(
            quickWindow(), QStringLiteral("ask-panel-focus-thumbnail-%1").arg(dark ? u"dark" : u"light"));
        QTest::keyClick(quickWindow(), Qt::Key_Tab);
        QQuickItem *remove = item(QStringLiteral("removeCapture"));
        ASSERT_EQ(quickWindow()->activeFocusItem(), remove);
        EXPECT_TRUE(remove->property("visualFocus").toBool());
        QTest::keyClick(quickWindow(), Qt::Key_Backtab);
        EXPECT_EQ(quickWindow()->activeFocusItem(), thumbnail);

        QTest::keyClick(quickWindow(), Qt::Key_Space);
        QTest::keyClick(quickWindow(), Qt::Key_Tab);
        QTest::keyClick(quickWindow(), Qt::Key_Space);
        EXPECT_EQ(calls, (QStringList { "expandCapture", "removeCapture" }));
        window->orderOut();
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// Keyboard input hands the editor the keyboard and what is typed is the model's instruction (a
// blank one cannot be sent); dictated text shows in the editor.
TEST_F(AskPanelViewTest, KeyboardInputTakesTheKeyboardAndTypingWritesTheInstruction)
{
    show({ .name = "voice" });
    QQuickItem *editor = item(QStringLiteral("instructionEditor"))->property("editor").value<QQuickItem *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->hasActiveFocus());

    model.setInputMode(RuntimeInputMode::keyboard);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasActiveFocus(); }, test::eventualMs));
    QTest::keyClick(quickWindow(), Qt::Key_Space);
    EXPECT_EQ(model.instruction(), QString(" "));
    EXPECT_FALSE(item(QStringLiteral("submitButton"))->isEnabled()) << "a blank instruction cannot be sent";
    for (const char key : QByteArray("Sum"))
        QTest::keyClick(quickWindow(), key);
    EXPECT_EQ(model.instruction(), QString(" Sum"));
    EXPECT_TRUE(item(QStringLiteral("submitButton"))->isEnabled());

    // Dictated text reaches the editor, and voice input lets go of the keyboard at once.
    model.appendDictation(QStringLiteral("and shorten it"));
    EXPECT_EQ(editor->property("text").toString(), QString("Sum\n\nand shorten it"));
    model.setInputMode(RuntimeInputMode::voice);
    EXPECT_FALSE(editor->hasActiveFocus());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// "Running" disables every control and the keyboard goes with the one that held it. A send that
// ends with the panel still open gives it back where the user goes on: the editor when typing, and
// Send once a voice panel listens again (the full panel's or the bar's), with its ring showing.
TEST_F(AskPanelViewTest, ASendEndingWithThePanelOpenGivesTheKeyboardBack)
{
    struct Case {
        AskViewState state;
        const char *focused; // the control's object name, or the editor's
        bool listensAgain;
    };
    const Case cases[] = {
        { { .name = "typed", .inputMode = RuntimeInputMode::keyboard, .instruction = QStringLiteral("Translate") },
            "instructionEditor", false },
        { { .name = "spoken", .recording = true }, "submitButton", true },
        { { .name = "spoken-compact", .compact = true, .recording = true }, "compactSend", true },
    };
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.state.name);
            show(c.state);
            model.setRunning(true);
            QTest::qWait(50);
            ASSERT_FALSE(item(QStringLiteral("submitButton"))->isEnabled());
            // The send came back: the recording never reached the disk, or the run was refused.
            model.setRecording(false);
            model.setRunning(false);
            if (c.listensAgain) {
                QTest::qWait(50);
                model.setRecording(true);
                model.setRecordingProgress(1, 0.5);
            }
            QQuickItem *expected = item(QLatin1String(c.focused));
            ASSERT_NE(expected, nullptr);
            if (c.state.inputMode == RuntimeInputMode::keyboard)
                expected = expected->property("editor").value<QQuickItem *>();
            EXPECT_TRUE(QTest::qWaitFor([&] { return expected->hasActiveFocus(); }, test::eventualMs))
                << (quickWindow()->activeFocusItem() ? quickWindow()->activeFocusItem()->objectName().toStdString()
                                                     : std::string("nothing focused"));
            EXPECT_NE(model.submitLabel(), QStringLiteral("Running"));
            QTest::qWait(300);
            test::grabForReview(quickWindow(),
                QStringLiteral("ask-panel-after-failed-send-%1-%2")
                    .arg(QLatin1String(c.state.name), dark ? QStringLiteral("dark") : QStringLiteral("light")));
            EXPECT_EQ(test::accessibilityFaults(quickWindow()).join(u'\n').toStdString(), "");
            window->orderOut();
        }
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// While a dictation runs the waveform follows the level, and the clock counts against the limit.
TEST_F(AskPanelViewTest, ADictationDrawsItsLevelAndClock)
{
    for (const bool compact : { false, true }) {
        show({ .name = "recording", .compact = compact, .recording = true });
        QQuickItem *waveform = item(compact ? QStringLiteral("compactWaveform") : QStringLiteral("waveform"));
        ASSERT_NE(waveform, nullptr);
        const QRect area = waveform->mapRectToScene(QRectF(0, 0, waveform->width(), waveform->height())).toRect();
        model.setRecording(false);
        model.setRecording(true); // the row starts flat at the level of the start, 0
        model.setRecordingProgress(12, 0);
        QTest::qWait(700);
        const int quiet = askViewBluePixels(test::grabForReview(quickWindow()), area);
        model.setRecordingProgress(13, 0.9);
        QTest::qWait(700); // the loud samples scroll in, 13 a second
        const int loud = askViewBluePixels(test::grabForReview(quickWindow()), area);
        // Silent bars are short and pale; the loud ones that came in are tall and clearly blue.
        EXPECT_GT(loud, 2 * quiet + 40) << (compact ? "compact" : "full");
        if (!compact)
            EXPECT_EQ(item(QStringLiteral("clock"))->property("text").toString(), QString("0:13 / 5:00"));
    }
}

// Each hint drawn inside the panel shows whole under the pointer: the panel is its own window,
// and a hint past its edge would be cut off.
TEST_F(AskPanelViewTest, EachHintShowsWholeInsideThePanel)
{
    const std::function<QQuickItem *(QQuickItem *, const QString &)> shownHint
        = [&](QQuickItem *parent, const QString &text) -> QQuickItem * {
        for (QQuickItem *child : parent->childItems()) {
            if (child->property("text").toString() == text && child->property("shown").toBool() && child->isVisible()
                && child->opacity() > 0)
                return child;
            if (QQuickItem *found = shownHint(child, text))
                return found;
        }
        return nullptr;
    };
    const std::pair<const char *, const char *> hints[] = {
        { "voiceMode", "Voice input" },
        { "keyboardMode", "Keyboard input" },
        { "compactToggle", "Compact Assistant panel" },
        { "selectedTextMark", "Select text before running the helper to include it as context" },
        { "captureButton", "Capture a screen area" },
        { "addFileButton", "Add image files up to 10 MB" },
    };
    show({ .name = "hints" });
    for (const auto &[control, text] : hints) {
        QQuickItem *target = item(QLatin1String(control));
        ASSERT_NE(target, nullptr) << control;
        QTest::mouseMove(
            quickWindow(), target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        QQuickItem *hint = nullptr;
        const QLatin1String wanted(text); // clang 14 lambdas cannot capture a structured binding
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (hint = shownHint(quickWindow()->contentItem(), wanted)) != nullptr; }, test::eventualMs))
            << control;
        if (!hint)
            continue;
        const QRectF area = hint->mapRectToScene(QRectF(0, 0, hint->width(), hint->height()));
        EXPECT_TRUE(QRectF(0, 0, 540, 248).contains(area)) << control;
        if (std::string(control) == "captureButton") // a picture of one, for review
            test::grabForReview(quickWindow(), QStringLiteral("ask-panel-hint-light"));
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}
