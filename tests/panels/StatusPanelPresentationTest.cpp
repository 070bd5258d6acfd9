// What the status panel draws for a state: classes of phases, buttons, fill, heights, colours and
// the numbers of the animated glyphs.
#include "panels/StatusPanelPresentation.h"
#include "ui/ThemeColors.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// The id is fixed so that the log text can be compared as a whole string. It is written here in
// lower case with braces, while the log text below is expected in upper case without them.
const QUuid presentedEntryID = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

// Sets just the phase and the two texts and leaves the rest at its defaults: no actions,
// countdown, recording hint or compact layout. Tests that use this state unchanged rely on those
// defaults.
StatusPanelState stateOf(StatusPanelPhase phase)
{
    StatusPanelState state;
    state.phase = phase;
    state.title = QStringLiteral("Title");
    state.detail = QStringLiteral("Detail");
    return state;
}

// Takes the state by value, so one base state can feed several table rows without a row changing
// the next. Passing std::nullopt as the progress leaves the two second counts to decide the fill.
StatusPanelState withCountdown(StatusPanelState state, qint64 seconds, qint64 total, std::optional<double> progress)
{
    state.countdownSeconds = seconds;
    state.countdownTotalSeconds = total;
    state.countdownProgress = progress;
    return state;
}

// "Title:kind:fill" for each button, the escape cap as "+esc".
QStringList describe(const QList<StatusPanelButton> &row)
{
    QStringList text;
    for (const StatusPanelButton &button : row) {
        // The four-string form of arg() fills all places in one pass, so a percent sign in a title
        // cannot be taken for a later place. QString::number prints whole values without decimals,
        // which is why the expected rows read "0" and "0.5".
        text << QStringLiteral("%1:%2:%3%4")
                    .arg(button.title, toString(button.style.kind), QString::number(button.style.fillProgress),
                        button.showsEscapeKeyCap ? QStringLiteral("+esc") : QString());
    }
    return text;
}

} // namespace

TEST(StatusPanelPresentationTest, PhasesFallIntoInProgressOrIdleAndTerminal)
{
    using P = StatusPanelPhase;
    const struct {
        P phase;
        bool inProgress;
        bool terminal;
    } cases[] = {
        { P::idle, false, false },
        { P::reading, true, false },
        { P::applying, true, false },
        { P::recording, true, false },
        { P::transcribing, true, false },
        { P::postProcessing, true, false },
        { P::warning, false, true },
        { P::success, false, true },
        { P::error, false, true },
    };
    // The third check ties two helpers together: "idle or terminal" must be the exact complement
    // of "in progress". Idle is the phase that is neither in progress nor terminal, so isTerminal
    // alone cannot stand in for that check.
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.phase).toStdString());
        EXPECT_EQ(isInProgress(c.phase), c.inProgress);
        EXPECT_EQ(isTerminal(c.phase), c.terminal);
        EXPECT_EQ(isIdleOrTerminal(c.phase), !c.inProgress);
    }
}

TEST(StatusPanelPresentationTest, ActionsHaveTheirTitlesAndCompareByTheirIdentifier)
{
    using A = StatusPanelTerminalAction;
    const std::pair<A, QString> titles[] = {
        { A::openActivityLogEntry(presentedEntryID), QStringLiteral("Open Log") },
        { A::retryVoiceRecovery(presentedEntryID), QStringLiteral("Retry") },
        { A::dismissVoiceRecovery(presentedEntryID), QStringLiteral("Dismiss") },
        { A::resumeVoiceRecording(presentedEntryID), QStringLiteral("Resume") },
        { A::dismiss(), QStringLiteral("Dismiss") },
        { A::openResult(), QStringLiteral("View") },
        // This desktop turns its accessibility support on; screen capture needs no permission.
        { A::openAccessibilitySettings(), QStringLiteral("Turn On") },
        { A::openScreenRecordingSettings(), QStringLiteral("Dismiss") },
        { A::openActivityLog(), QStringLiteral("Open Log") },
    };
    for (const auto &[action, title] : titles)
        EXPECT_EQ(action.buttonTitle(), title) << action.logText().toStdString();

    // The whole log text is compared, so the action's name, the parentheses and the upper-case id
    // without braces are all fixed by this line.
    EXPECT_EQ(A::openActivityLogEntry(presentedEntryID).logText(),
        QStringLiteral("openActivityLogEntry(0F8FAD5B-D9CB-469F-A165-70867728950E)"));
    // Two actions of the same kind differ when their ids differ. The next two checks pair actions
    // that share a title, "Open Log" and "Dismiss", and still expect them to be unequal, so a
    // button title cannot serve as an action's identity.
    EXPECT_NE(A::openActivityLogEntry(presentedEntryID), A::openActivityLogEntry(QUuid::createUuid()));
    EXPECT_NE(A::openActivityLogEntry(presentedEntryID), A::openActivityLog());
    EXPECT_NE(A::dismissVoiceRecovery(presentedEntryID), A::dismiss());
}

TEST(StatusPanelPresentationTest, ButtonRowFollowsThePhaseTheActionsAndTheCountdown)
{
    using A = StatusPanelTerminalAction;
    using P = StatusPanelPhase;
    // Builds a state with one or two actions. With a countdown, 2 of 4 seconds are left and no
    // progress is given, so the fill is 1 - 2/4 = 0.5, a value that prints exactly.
    const auto terminal = [](P phase, A action, std::optional<A> secondary, bool countdown) {
        StatusPanelState state = stateOf(phase);
        state.terminalAction = action;
        state.secondaryTerminalAction = secondary;
        return countdown ? withCountdown(state, 2, 4, std::nullopt) : state;
    };
    // Carries two actions and a result file while the phase is still in progress; its row must
    // nevertheless be Cancel alone.
    StatusPanelState reading = terminal(P::reading, A::openActivityLog(), A::dismiss(), false);
    reading.resultFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/result.md"));

    // Each row fixes the order, kind and fill of the buttons. With a countdown exactly one button
    // fills: View when it stands alone, Resume even though a Dismiss follows it, and otherwise the
    // second button. After Resume the Dismiss button keeps its dismiss kind but stays at 0, so
    // kind and fill have to be checked separately.
    const struct {
        const char *name;
        StatusPanelState state;
        QStringList row;
    } cases[] = {
        { "recording offers Stop, then Cancel with its key", stateOf(P::recording),
            { "Stop:stop:0", "Cancel:cancel:0+esc" } },
        { "in progress ignores the actions", reading, { "Cancel:cancel:0+esc" } },
        { "a result with a countdown fills View", terminal(P::success, A::openResult(), std::nullopt, true),
            { "View:dismiss:0.5" } },
        { "a warning without a countdown has no fill",
            terminal(P::warning, A::openAccessibilitySettings(), std::nullopt, false), { "Turn On:cancel:0" } },
        { "a resume offer fills its own button",
            terminal(P::warning, A::resumeVoiceRecording(presentedEntryID), A::dismiss(), true),
            { "Resume:dismiss:0.5", "Dismiss:dismiss:0" } },
        { "otherwise the second button counts down",
            terminal(
                P::warning, A::retryVoiceRecovery(presentedEntryID), A::dismissVoiceRecovery(presentedEntryID), true),
            { "Retry:cancel:0", "Dismiss:dismiss:0.5" } },
        { "a cancelled run", terminal(P::warning, A::openActivityLogEntry(presentedEntryID), A::dismiss(), true),
            { "Open Log:cancel:0", "Dismiss:dismiss:0.5" } },
        { "the idle state keeps its action", terminal(P::idle, A::openActivityLog(), std::nullopt, false),
            { "Open Log:cancel:0" } },
    };
    // Whole lists are compared, so an extra, missing or swapped button fails the row as surely as
    // a wrong fill.
    for (const auto &c : cases)
        EXPECT_EQ(describe(statusPanelButtons(c.state, false)), c.row) << c.name;
}

TEST(StatusPanelPresentationTest, DismissFillFollowsTheCountdown)
{
    const StatusPanelState success = stateOf(StatusPanelPhase::success);
    // A given progress is used ahead of the seconds and held between 0 and 1: with 3 of 3 seconds
    // left the seconds alone would give 0, yet 0.4 is expected. Without a progress the fill is 1 -
    // left/total, so 2 of 4 gives 0.5. Having 5 of 4 left would give -0.25 and is held at 0, and a
    // total of 0 gives 0 instead of a division by zero.
    const struct {
        const char *name;
        StatusPanelState state;
        double fill;
    } cases[] = {
        { "no countdown", success, 0 },
        { "progress wins", withCountdown(success, 3, 3, 0.4), 0.4 },
        { "negative progress", withCountdown(success, 3, 3, -0.5), 0 },
        { "progress above one", withCountdown(success, 0, 3, 1.5), 1 },
        { "from the seconds", withCountdown(success, 2, 4, std::nullopt), 0.5 },
        { "a total below one", withCountdown(success, 2, 0, std::nullopt), 0 },
        { "more left than the total", withCountdown(success, 5, 4, std::nullopt), 0 },
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(dismissFillProgress(c.state), c.fill) << c.name;

    // Here the total is never set, which is a different case from the total of 0 in the table. The
    // seconds alone must not start a fill.
    StatusPanelState noTotal = success;
    noTotal.countdownSeconds = 2;
    EXPECT_EQ(dismissFillProgress(noTotal), 0);
}

TEST(StatusPanelPresentationTest, OnlyAFullWarningOrErrorIsTallWithTheLongTextLayout)
{
    using P = StatusPanelPhase;
    for (P phase : { P::idle, P::reading, P::recording, P::success, P::warning, P::error }) {
        StatusPanelState state = stateOf(phase);
        // The first two checks in the loop need the compact flag to be off by default; with it on,
        // a warning or error would measure 50 instead of 72.
        const bool tall = phase == P::warning || phase == P::error;
        EXPECT_EQ(statusPanelHeight(state), tall ? 72 : 50) << toString(phase).toStdString();
        EXPECT_EQ(isExpandedTextState(state), tall);
        // The compact flag overrides the phase. It has to switch off the height and the long text
        // layout together, or the long layout would be placed in a 50-high card.
        state.usesCompactTerminalLayout = true;
        EXPECT_EQ(statusPanelHeight(state), 50);
        EXPECT_FALSE(isExpandedTextState(state));
    }
    EXPECT_EQ(terminalButtonTitle(stateOf(P::transcribing)), QStringLiteral("Cancel"));

    StatusPanelState recording = stateOf(P::recording);
    EXPECT_FALSE(showsRecordingHint(recording));
    recording.recordingHintLeading = QStringLiteral("Release to stop");
    EXPECT_TRUE(showsRecordingHint(recording));
    // The hint text is still set at this point, so the last check shows that the phase must be
    // recording as well as the text present.
    recording.phase = P::warning;
    EXPECT_FALSE(showsRecordingHint(recording));
}

TEST(StatusPanelPresentationTest, ColoursFollowThePhaseAndTheAppearance)
{
    // Colour channels are compared as 0 to 255 integers and the alpha to two decimals, because
    // QColor stores its channels as integers and a value such as 0.92 does not come back exactly.
    const auto rgb = [](const QColor &c) {
        return QStringLiteral("%1,%2,%3@%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
    };
    // Success, light: accent (0.22, 0.50, 0.30); the title in it, the detail at 0.92, the border at 0.44.
    const StatusPanelPalette success = statusPanelPalette(StatusPanelPhase::success, false);
    // The accent's fractions scale to 0.22 * 255 = 56.1, 0.50 * 255 = 127.5 and 0.30 * 255 = 76.5,
    // which round to 56, 128 and 77.
    EXPECT_EQ(rgb(success.title), QStringLiteral("56,128,77@1.00"));
    EXPECT_EQ(rgb(success.detail), QStringLiteral("56,128,77@0.92"));
    EXPECT_EQ(rgb(success.border), QStringLiteral("56,128,77@0.44"));
    EXPECT_EQ(rgb(success.glyphColumnFill), QStringLiteral("56,128,77@0.14"));
    EXPECT_EQ(rgb(success.glassOverlay), QStringLiteral("255,255,255@0.22"));
    // The dark appearance changes the accent and also raises the alphas: the border goes from 0.44
    // to 0.78 and the glyph column from 0.14 to 0.24.
    const StatusPanelPalette successDark = statusPanelPalette(StatusPanelPhase::success, true);
    EXPECT_EQ(rgb(successDark.title), QStringLiteral("107,184,128@1.00"));
    EXPECT_EQ(rgb(successDark.border), QStringLiteral("107,184,128@0.78"));
    EXPECT_EQ(rgb(successDark.glyphColumnFill), QStringLiteral("107,184,128@0.24"));

    // Idle draws plain panel text; recording and idle keep their accent in both appearances.
    const StatusPanelPalette idle = statusPanelPalette(StatusPanelPhase::idle, false);
    EXPECT_EQ(idle.title, ThemeColors::text(false));
    EXPECT_EQ(idle.detail, ThemeColors::muted(false));
    for (StatusPanelPhase phase : { StatusPanelPhase::idle, StatusPanelPhase::recording })
        EXPECT_EQ(statusPhaseAccent(phase, false), statusPhaseAccent(phase, true));
    EXPECT_EQ(
        statusPhaseAccent(StatusPanelPhase::applying, true), statusPhaseAccent(StatusPanelPhase::postProcessing, true));

    // The stop button looks the same everywhere; a cancel button never shows a bar.
    EXPECT_EQ(rgb(statusButtonStyle(StatusPanelPhase::recording, true, StatusTextButtonKind::stop, 0.7).foreground),
        rgb(statusButtonStyle(StatusPanelPhase::applying, false, StatusTextButtonKind::stop, 0).foreground));
    EXPECT_EQ(statusButtonStyle(StatusPanelPhase::error, false, StatusTextButtonKind::cancel, 0.7).fillProgress, 0);
    // A dismiss button does show its bar, with the fill held at 1 when 1.5 is passed in.
    EXPECT_EQ(statusButtonStyle(StatusPanelPhase::error, false, StatusTextButtonKind::dismiss, 1.5).fillProgress, 1);
    EXPECT_EQ(statusButtonStyle(StatusPanelPhase::idle, false, StatusTextButtonKind::dismiss, 0).foreground,
        ThemeColors::text(false));
}

TEST(StatusPanelPresentationTest, EachPhaseHasItsGlyph)
{
    using C = StatusGlyphStyle::Content;
    using P = StatusPanelPhase;
    // The success glyph matters in the success phase alone: the last row asks for the mascot in
    // the error phase and still expects the triangle. Rows whose content is not a symbol expect an
    // empty symbol name.
    const struct {
        P phase;
        StatusPanelSuccessGlyph success;
        C content;
        const char *symbol;
        double scale;
    } cases[] = {
        { P::idle, StatusPanelSuccessGlyph::checkmark, C::none, "", 1.2 },
        { P::reading, StatusPanelSuccessGlyph::checkmark, C::symbol, "doc.text.magnifyingglass", 1.2 },
        { P::applying, StatusPanelSuccessGlyph::checkmark, C::sparkles, "", 1.2 },
        { P::recording, StatusPanelSuccessGlyph::checkmark, C::waveform, "", 1.0 },
        { P::transcribing, StatusPanelSuccessGlyph::checkmark, C::sparkles, "", 1.2 },
        { P::warning, StatusPanelSuccessGlyph::checkmark, C::symbol, "exclamationmark.triangle.fill", 1.33 },
        { P::success, StatusPanelSuccessGlyph::checkmark, C::symbol, "checkmark", 1.08 },
        { P::success, StatusPanelSuccessGlyph::mascot, C::mascot, "", 1.08 },
        { P::error, StatusPanelSuccessGlyph::mascot, C::symbol, "exclamationmark.triangle", 1.42 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.phase).toStdString());
        const StatusGlyphStyle style = statusGlyphStyle(c.phase, c.success, false);
        EXPECT_EQ(style.content, c.content);
        // Qt compares a null string and an empty one as equal, so the rows with "" accept either.
        EXPECT_EQ(style.symbolName, QLatin1String(c.symbol));
        EXPECT_DOUBLE_EQ(style.scale, c.scale);
    }
    // Applying is purple, transcribing blue: the same sparkles change colour.
    EXPECT_NE(
        statusGlyphStyle(P::applying, {}, false).foreground, statusGlyphStyle(P::transcribing, {}, false).foreground);
}

TEST(StatusPanelPresentationTest, WaveformAndSparklesMoveWithinTheirRanges)
{
    // Levels up to 0.07 count as silence and levels far above 1 are held at 1, so the bars keep
    // within their range whatever the input.
    EXPECT_EQ(RecordingWaveform::targetLevel(0.07), 0);
    EXPECT_EQ(RecordingWaveform::targetLevel(-1), 0);
    EXPECT_DOUBLE_EQ(RecordingWaveform::targetLevel(1.8), 1);
    // 0.535 lies halfway between 0.07 and 1, but the target is about 0.582 rather than 0.5: the
    // response is not a straight line between those points.
    EXPECT_NEAR(RecordingWaveform::targetLevel(0.535), 0.582, 0.001);
    // At level 0 all five bars rest at 5 and do not vanish; at level 1 the middle one, index 2,
    // reaches 27.
    EXPECT_EQ(RecordingWaveform::barHeights(0), (std::array<double, 5> { 5, 5, 5, 5, 5 }));
    EXPECT_DOUBLE_EQ(RecordingWaveform::barHeights(1)[2], 27);

    for (int i = 0; i < 3; ++i) {
        // Steps of 0.09 sample each of the three sparkles 34 times, from 0 to about 2.97 seconds.
        for (double t = 0; t < 3; t += 0.09) {
            const auto frame = ApplyingSparkles::frame(i, t);
            // The bounds are those of 0.22 + 0.78p for the opacity and 0.78 + 0.36p for the scale,
            // with p running from 0.34 to 1. That gives 0.4852 to 1 and 0.9024 to 1.14; the 1e-9
            // allows for rounding.
            EXPECT_GE(frame.opacity, 0.22 + 0.78 * 0.34 - 1e-9);
            EXPECT_LE(frame.opacity, 1 + 1e-9);
            EXPECT_GE(frame.scale, 0.78 + 0.36 * 0.34 - 1e-9);
            EXPECT_LE(frame.scale, 1.14 + 1e-9);
        }
    }
    // The argument is the instant at which the sparkles' clock reads zero.
    EXPECT_DOUBLE_EQ(ApplyingSparkles::referenceSeconds(978307200000), 0);
}

TEST(StatusPanelPresentationTest, ThePanelGoesBelowATrayIconItWouldCover)
{
    // A 1280 x 800 screen; the panel is 352 wide and 12 from the usable area's top right.
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char *name;
        QRect area;
        std::optional<QRect> icon;
        QPoint expected;
    };
    // Without an obstacle x is 1280 - 352 - 12 = 916 and y is the area's top plus 12. An icon
    // under the panel moves it to 12 below the icon's end: 3 + 22 + 12 = 37. QRect::bottom() is
    // one less than y plus height and would give 36. The icon from 880 to 903 ends before 916, so
    // nothing moves, and with a reserved strip the area's own top already gives 28 + 12 = 40.
    const Case cases[] = {
        { "no icon geometry", screen, std::nullopt, QPoint(916, 12) },
        { "an empty geometry (StatusNotifier)", screen, QRect(), QPoint(916, 12) },
        { "icon in a top-right tray that reserves nothing", screen, QRect(1250, 3, 22, 22), QPoint(916, 37) },
        { "icon under the panel's left edge", screen, QRect(910, 0, 24, 24), QPoint(916, 36) },
        { "icon left of the panel", screen, QRect(880, 0, 24, 24), QPoint(916, 12) },
        { "icon in a tray that reserves its strip", QRect(0, 28, 1280, 772), QRect(1250, 3, 22, 22), QPoint(916, 40) },
        { "icon in a bottom tray", screen, QRect(1250, 775, 22, 22), QPoint(916, 12) },
    };
    // The 50 is the height of the ordinary card; the icon at y 775 lies far below a card that ends
    // at 62, so the bottom tray changes nothing.
    for (const Case &c : cases)
        EXPECT_EQ(statusPanelTopLeft(c.area, 50, c.icon), c.expected) << c.name;
}
