// The real status panel window with its QML, rendered offscreen: every phase loads and draws,
// the colours where the design fixes them, a click on a button, the heights, and Escape in a
// key-capable panel.
#include "panels/PanelViewSupport.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPanelPresentation.h"
#include "support/AccessibleTree.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "ui/UiEngine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmot;
using quillmot::test::findItem;

namespace {

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// `top` over `bottom`, both drawn opaque.
QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)), float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Whether the tooltip comes to show `text`.
bool waitUntilToolTip(const QString &text)
{
    return QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == text; }, test::eventualMs);
}

// The pixel of `image` in `area` closest to `color`, as a distance.
int closest(const QImage &image, const QRect &area, QColor color)
{
    int best = 1000;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::min(best, distance(image.pixelColor(x, y), color));
    }
    return best;
}

class StatusPanelViewTest : public ::testing::Test {
protected:
    StatusPanelViewTest()
    {
        // The theme is the process's; an earlier test may have left it dark.
        Theme::instance()->setDark(false);
        StatusPanelController::Callbacks callbacks;
        callbacks.onDismiss = [this] { calls << QStringLiteral("dismiss"); };
        callbacks.onOpenActivityLog = [this] { calls << QStringLiteral("log"); };
        callbacks.onOpenAPIKeySetup = [this] { calls << QStringLiteral("key"); };
        callbacks.onCancel = [this] { calls << QStringLiteral("cancel"); };
        controller = std::make_unique<StatusPanelController>(callbacks);
    }

    QuickPanelWindow &panelWindow() { return static_cast<QuickPanelWindow &>(controller->window()); }
    QQuickWindow *quickWindow() { return panelWindow().quickWindow(); }

    // Shows `state` and waits until the window has drawn it (kept as `name` for review).
    QImage show(const StatusPanelState &state, const QString &name = QString())
    {
        controller->update(state);
        QQuickWindow *window = quickWindow();
        // An idle status hides the panel: there is nothing on screen to wait for.
        if (!window || state.phase == StatusPanelPhase::idle)
            return {};
        if (!QTest::qWaitForWindowExposed(window)) {
            ADD_FAILURE() << "the status panel never showed on screen";
            return {};
        }
        QCoreApplication::processEvents(); // the card's height follows its texts on the next turn
        QCoreApplication::processEvents();
        // A picture for review shows the glyph, which fades in over a third of a second.
        if (!name.isEmpty() && qEnvironmentVariableIsSet("QUILLMOT_SCREENSHOT_DIR"))
            QTest::qWait(500);
        return test::grabForReview(window, name);
    }

    static StatusPanelState status(StatusPanelPhase phase)
    {
        StatusPanelState state;
        state.phase = phase;
        state.title = QStringLiteral("Setup required");
        state.detail = QStringLiteral("Please finish setup to start using Quillmot.");
        return state;
    }

    test::QmlWarnings qmlWarnings;
    QStringList calls;
    std::unique_ptr<StatusPanelController> controller;
};

} // namespace

TEST_F(StatusPanelViewTest, EveryPhaseLoadsAndDrawsWithoutWarnings)
{
    // As at launch: the loading starts ahead and the first show comes while it is still under way.
    controller->window().prepareContent();
    for (int i = 0; i <= int(StatusPanelPhase::error); ++i) {
        StatusPanelState state = status(StatusPanelPhase(i));
        state.successGlyph = i % 2 ? StatusPanelSuccessGlyph::mascot : StatusPanelSuccessGlyph::checkmark;
        state.recordingLevel = 0.6;
        state.recordingHintLeading = QStringLiteral("Hold");
        state.recordingHintHotkey = QStringLiteral("Right Ctrl");
        state.secondaryTerminalAction = StatusPanelTerminalAction::dismiss();
        state.countdownSeconds = 2;
        state.countdownTotalSeconds = 3;
        state.countdownProgress = 0.3;
        const QImage image = show(state);
        if (state.phase == StatusPanelPhase::idle)
            continue;
        ASSERT_TRUE(panelWindow().hasContent());
        EXPECT_EQ(image.height(), statusPanelHeight(state)) << toString(state.phase).toStdString();
        QTest::qWait(120); // animations and the sparkles' timer run
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StatusPanelViewTest, ColoursAreThoseOfThePhaseOnAnOpaqueBackground)
{
    StatusPanelState state = status(StatusPanelPhase::success);
    const QImage image = show(state);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(352, 50));
    EXPECT_FALSE(panelWindow().isTranslucent()) << "offscreen has no compositor";

    // The plate: the window background under white at 0.22, lightened a little by the highlight.
    const QColor plate = over(QColor::fromRgbF(1, 1, 1, 0.22f), ThemeColors::windowBackground(false));
    EXPECT_LE(distance(image.pixelColor(200, 3), plate), 3 * 8) << image.pixelColor(200, 3).name().toStdString();
    // The glyph column: the accent at 0.14 over the plate.
    const StatusPanelPalette palette = statusPanelPalette(StatusPanelPhase::success, false);
    EXPECT_LE(distance(image.pixelColor(4, 46), over(palette.glyphColumnFill, plate)), 3 * 8)
        << image.pixelColor(4, 46).name().toStdString();
    // The title is drawn in the accent.
    EXPECT_LE(closest(image, QRect(54, 6, 150, 20), palette.title), 3 * 12);
}

TEST_F(StatusPanelViewTest, AClickOnTheButtonRunsItsCallbackWithoutFocusingThePanel)
{
    StatusPanelState state = status(StatusPanelPhase::error);
    state.terminalAction = StatusPanelTerminalAction::openActivityLog();
    show(state);
    QQuickWindow *window = quickWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->height(), 72);
    EXPECT_TRUE(window->flags() & Qt::WindowDoesNotAcceptFocus);
    auto *button = findItem(window->contentItem(), QStringLiteral("button0"));
    ASSERT_TRUE(button);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    EXPECT_GT(centre.x(), 300);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    EXPECT_EQ(calls, QStringList { QStringLiteral("log") });

    // The long text layout: two title lines at most, all the detail.
    auto *title = findItem(window->contentItem(), QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("maximumLineCount").toInt(), 2);

    controller->update(StatusPanelState::idle());
    EXPECT_FALSE(window->isVisible());
}

// The panel never takes the keyboard, so a screen reader learns of a status through the bus
// alone: the title, the detail and the button are named there, and the button can be pressed.
TEST_F(StatusPanelViewTest, AScreenReaderReadsTheStatusAndCanPressItsButton)
{
    StatusPanelState state = status(StatusPanelPhase::error);
    state.terminalAction = StatusPanelTerminalAction::openActivityLog();
    show(state);
    QQuickWindow *window = quickWindow();
    ASSERT_TRUE(window);
    QStringList texts;
    std::optional<test::AccessibleNode> button;
    for (const test::AccessibleNode &node : test::accessibleNodes(window)) {
        if (node.role == QAccessible::StaticText)
            texts << node.name;
        if (node.role == QAccessible::Button && !button)
            button = node;
    }
    EXPECT_EQ(texts, QStringList({ state.title, state.detail }));
    // The panel floats over the application a person works in and never takes the keyboard.
    const QStringList faults = test::accessibilityFaults(window, { .pressablesTakeTabFocus = false });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    ASSERT_TRUE(button);
    ASSERT_TRUE(test::pressAccessible(*button));
    EXPECT_EQ(calls, QStringList { QStringLiteral("log") });
}

// While recording, the level changes many times a second: the bars follow it without the rest
// of the card being read again.
TEST_F(StatusPanelViewTest, TheBarsFollowTheLevelAloneWhileTheRestOfTheCardIsLeftAlone)
{
    StatusPanelState state = status(StatusPanelPhase::recording);
    state.title = QStringLiteral("Recording");
    state.detail = QStringLiteral("0:03");
    state.recordingLevel = 0;
    // The bars' colour against the rest of the glyph column: their reddish pixels.
    const auto barPixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < std::min(50, image.width()); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.red() - pixel.green() > 60 ? 1 : 0;
            }
        }
        return count;
    };
    const int quiet = barPixels(show(state));
    QSignalSpy stateChanges(&controller->model(), &StatusPanelModel::stateChanged);
    QSignalSpy levelChanges(&controller->model(), &StatusPanelModel::waveformTargetChanged);

    state.recordingLevel = 1;
    controller->update(state);
    QTest::qWait(400); // the bars glide to the new level
    const int loud = barPixels(test::grabForReview(quickWindow(), QString()));
    EXPECT_GT(loud, quiet + 20) << quiet << " " << loud;
    EXPECT_EQ(stateChanges.count(), 0);
    EXPECT_EQ(levelChanges.count(), 1);

    // Another text is the whole card again; the same level again is nothing at all.
    state.detail = QStringLiteral("0:04");
    controller->update(state);
    controller->update(state);
    EXPECT_EQ(stateChanges.count(), 1);
    EXPECT_EQ(levelChanges.count(), 1);
}

// What the service says when a rate limit is reached, word for word.
const QString rateLimitMessage = QStringLiteral(
    "OpenAI API error: Rate limit reached for gpt-4.1 in organization org-Zx81kQvT0pLmN3aR on tokens per min "
    "(TPM): Limit 30000, Used 29412, Requested 1873. Please try again in 20s. Visit "
    "https://platform.openai.com/account/rate-limits to learn more.");

TEST_F(StatusPanelViewTest, ALongErrorKeepsItsTitleAndItsWholeDetailStaysReachable)
{
    struct Case {
        const char *name;
        QString detail;
        bool cutShort; // the card reached its limit: the detail ends in an ellipsis, whole on hover
    };
    const Case cases[] = {
        { "the service's rate limit", rateLimitMessage, false },
        { "three times as long",
            rateLimitMessage + QLatin1Char(' ') + rateLimitMessage + QLatin1Char(' ') + rateLimitMessage, true },
    };
    for (const bool dark : { false, true }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            controller->update(StatusPanelState::idle());
            // A tooltip still fading from the case before would pass for this one's.
            ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::eventualMs));
            StatusPanelState state = status(StatusPanelPhase::error);
            state.title = QStringLiteral("Could not transform text");
            state.detail = c.detail;
            state.terminalAction = StatusPanelTerminalAction::openActivityLog();
            controller->model().setDark(dark);
            const QImage image = show(state,
                QStringLiteral("status-long-error-%1-%2")
                    .arg(c.cutShort ? QStringLiteral("cut-short") : QStringLiteral("rate-limit"),
                        dark ? QStringLiteral("dark") : QStringLiteral("light")));
            QQuickWindow *window = quickWindow();
            ASSERT_TRUE(window);
            const int height = window->height();
            EXPECT_GT(height, StatusPanelGeometry::expandedHeight) << "the card grows for the text";
            EXPECT_LE(height, StatusPanelGeometry::maximumExpandedHeight);
            EXPECT_EQ(image.height(), height);

            auto *title = findItem(window->contentItem(), QStringLiteral("title"));
            auto *detail = findItem(window->contentItem(), QStringLiteral("detail"));
            ASSERT_TRUE(title && detail);
            const QRectF titleRect = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
            const QRectF detailRect = detail->mapRectToScene(QRectF(0, 0, detail->width(), detail->height()));
            EXPECT_GE(titleRect.top(), 0) << "the title starts inside the card";
            EXPECT_FALSE(title->property("truncated").toBool());
            EXPECT_LE(titleRect.bottom(), detailRect.top() + 0.5) << "the detail follows the title";
            EXPECT_LE(detailRect.bottom(), height) << "the detail ends inside the card";
            // The title is drawn, in the error's colour, at the top of the card.
            EXPECT_LE(
                closest(image, QRect(54, 2, 150, 18), statusPanelPalette(StatusPanelPhase::error, dark).title), 3 * 12);

            EXPECT_EQ(detail->property("truncated").toBool(), c.cutShort);
            EXPECT_EQ(height == StatusPanelGeometry::maximumExpandedHeight, c.cutShort);
            if (c.cutShort) {
                QTest::mouseMove(window, detailRect.center().toPoint());
                EXPECT_TRUE(waitUntilToolTip(c.detail)) << QToolTip::text().toStdString();
            }
        }
    }
    controller->update(StatusPanelState::idle());
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::eventualMs))
        << "the tooltip goes with the panel";
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StatusPanelViewTest, TheCompactCardEndsItsDetailInsideItAndShowsItWholeOnHover)
{
    // "Setup required" at the first start: its detail wraps at this width, and a second line
    // once ran off the 50 px card, cut in half.
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        controller->update(StatusPanelState::idle());
        // The same card comes back under the pointer that rested on it: the tooltip it shows
        // must be its own, not the last one still fading.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::eventualMs));
        controller->model().setDark(dark);
        StatusPanelState state = status(StatusPanelPhase::warning);
        state.usesCompactTerminalLayout = true;
        const QImage image = show(state,
            QStringLiteral("status-compact-warning-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QQuickWindow *window = quickWindow();
        ASSERT_TRUE(window);
        ASSERT_EQ(image.height(), StatusPanelGeometry::height);
        auto *detail = findItem(window->contentItem(), QStringLiteral("detail"));
        ASSERT_TRUE(detail);
        const QRectF detailRect = detail->mapRectToScene(QRectF(0, 0, detail->width(), detail->height()));
        EXPECT_LE(detailRect.bottom(), StatusPanelGeometry::height - 4) << "the detail ends inside the card";
        if (detail->property("truncated").toBool()) {
            QTest::mouseMove(window, detailRect.center().toPoint());
            EXPECT_TRUE(waitUntilToolTip(state.detail)) << QToolTip::text().toStdString();
        }
    }
    controller->update(StatusPanelState::idle());
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::eventualMs));
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// A dictation before there is a key: the button that leads to the key is drawn whole and does
// what it says.
TEST_F(StatusPanelViewTest, TheMissingKeyErrorShowsItsWholeButtonAndPressingItAsksForTheKey)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        controller->update(StatusPanelState::idle());
        controller->model().setDark(dark);
        StatusPanelState state = status(StatusPanelPhase::error);
        state.title = QStringLiteral("No API key yet");
        state.detail = QStringLiteral("Add your OpenAI API key to transcribe. Your recording is kept.");
        state.terminalAction = StatusPanelTerminalAction::openAPIKeySetup();
        show(
            state, QStringLiteral("status-no-api-key-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QQuickWindow *window = quickWindow();
        ASSERT_TRUE(window);
        auto *button = findItem(window->contentItem(), QStringLiteral("button0"));
        ASSERT_TRUE(button);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Add API Key"));
        // The button is as wide as its caption: the card must hold all of it.
        const QRectF frame = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_GE(frame.left(), 0);
        EXPECT_LE(frame.right(), window->width());
        calls.clear();
        QTest::mouseClick(window, Qt::LeftButton, {}, frame.center().toPoint());
        EXPECT_EQ(calls, QStringList { QStringLiteral("key") });
    }
    controller->update(StatusPanelState::idle());
}

TEST_F(StatusPanelViewTest, AWarningDrawsAFilledTriangleAndAnErrorAnOutlinedOne)
{
    // Ink of the glyph's colour inside the triangle, below its mark: solid for the warning,
    // the column's own fill for the error.
    for (const bool dark : { false, true }) {
        for (const StatusPanelPhase phase : { StatusPanelPhase::warning, StatusPanelPhase::error }) {
            SCOPED_TRACE(toString(phase).toStdString() + (dark ? " dark" : " light"));
            controller->update(StatusPanelState::idle());
            controller->model().setDark(dark);
            StatusPanelState state = status(phase);
            state.usesCompactTerminalLayout = true;
            const QImage image = show(state);
            ASSERT_EQ(image.height(), 50);
            // The glyph fades in.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QQuickItem *glyph = findItem(quickWindow()->contentItem(), QStringLiteral("glyphContent"));
                    return glyph && glyph->opacity() >= 1.0;
                },
                test::eventualMs));
            const QImage settled = test::grabForReview(quickWindow(),
                QStringLiteral("status-%1-%2")
                    .arg(toString(phase), dark ? QStringLiteral("dark") : QStringLiteral("light")));
            const StatusGlyphStyle glyph = statusGlyphStyle(phase, StatusPanelSuccessGlyph::checkmark, dark);
            // Inside the triangle, left of its dot: the glyph is centred in the 46 x 50 column.
            const QRect inside(19, 30, 3, 2);
            const int ink = closest(settled, inside, glyph.foreground);
            if (phase == StatusPanelPhase::warning)
                EXPECT_LE(ink, 3 * 24);
            else
                EXPECT_GT(ink, 3 * 24);
        }
    }
}

TEST(QuickPanelWindowTest, AKeyCapablePanelHandsEscapeToItsHandler)
{
    StatusPanelModel model;
    QuickPanelWindow panel(QuickPanelWindow::Kind::keyCapable, panelViewUrl(QStringLiteral("StatusPanelView.qml")),
        &model, QSize(352, 50), QStringLiteral("escape-test"));
    int escapes = 0;
    panel.escapeHandler = [&] { ++escapes; };
    panel.orderFrontRegardless();
    ASSERT_TRUE(panel.quickWindow());
    EXPECT_FALSE(panel.quickWindow()->flags() & Qt::WindowDoesNotAcceptFocus);
    QTest::keyClick(panel.quickWindow(), Qt::Key_Escape);
    QTest::keyClick(panel.quickWindow(), Qt::Key_A);
    EXPECT_EQ(escapes, 1);
    panel.orderOut();
}
