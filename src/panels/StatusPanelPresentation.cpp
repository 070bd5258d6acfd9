/*
 * Turns a StatusPanelState and an appearance into plain values: panel size and position, colours,
 * the button row, the glyph, and the curves that animate the waveform and sparkles. The functions
 * keep nothing between calls; their statics are constants. statusPhaseAccent feeds both the card
 * palette and the button styles, so a colour changed there shows in both. statusPanelButtons
 * brings the parts together: the phase group decides between cancelling and offering actions,
 * dismissFillProgress gives the countdown fill, and statusButtonStyle decides whether that fill is
 * kept.
 */
#include "panels/StatusPanelPresentation.h"

#include "ui/ThemeColors.h"

#include <algorithm>
#include <cmath>

namespace quillmot {

int statusPanelHeight(const StatusPanelState &state, double contentHeight)
{
    using namespace StatusPanelGeometry;
    if (!isExpandedTextState(state))
        return height;
    // Rounding up keeps a fraction of a point from being cut off: 90.2 gives 91. The default
    // content height of 0 gives 72, and 300 gives 168.
    return std::clamp(int(std::ceil(contentHeight)), expandedHeight, maximumExpandedHeight);
}

// The height parameter hides StatusPanelGeometry::height here, so an expanded panel is tested
// against the tray icon at its real size.
QPoint statusPanelTopLeft(const QRect &area, int height, const std::optional<QRect> &trayIcon)
{
    using namespace StatusPanelGeometry;
    // x + width is the right edge (QRect::right() stops one pixel short of it).
    const QRect frame(
        QPoint(area.x() + area.width() - width - screenMargin, area.y() + screenMargin), QSize(width, height));
    // An area of 1920 by 1080 at the origin puts the frame at (1556, 12). A tray icon under it
    // with y 0 and height 24 moves it down to y 36, with x unchanged. A missing or empty icon
    // rectangle leaves it in the corner.
    if (!trayIcon || !trayIcon->isValid() || !frame.intersects(*trayIcon))
        return frame.topLeft();
    return QPoint(frame.x(), trayIcon->y() + trayIcon->height() + screenMargin);
}

bool isExpandedTextState(const StatusPanelState &state)
{
    // The compact flag wins over the phase, so a warning that sets it, such as a cancelled run,
    // stays at the normal height.
    return !state.usesCompactTerminalLayout
        && (state.phase == StatusPanelPhase::warning || state.phase == StatusPanelPhase::error);
}

double dismissFillProgress(const StatusPanelState &state)
{
    double value = 0;
    // An explicit progress value takes precedence over the seconds. Written as a test for above
    // zero, it also turns NaN into 0.
    if (state.countdownProgress) {
        value = *state.countdownProgress > 0 ? *state.countdownProgress : 0;
    } else if (!state.countdownSeconds) {
        return 0;
    } else if (state.countdownTotalSeconds && *state.countdownTotalSeconds >= 1) {
        // With 3 of 10 seconds left this gives 0.7. More seconds left than the total would come
        // out negative and counts as 0. A total that is missing or below 1 skips the division and
        // leaves value at 0.
        const double elapsed = 1.0 - double(*state.countdownSeconds) / double(*state.countdownTotalSeconds);
        value = elapsed > 0 ? elapsed : 0;
    }
    return std::min(value, 1.0);
}

QString terminalButtonTitle(const StatusPanelState &state)
{
    return isInProgress(state.phase) ? QStringLiteral("Cancel") : state.terminalAction.buttonTitle();
}

bool showsRecordingHint(const StatusPanelState &state)
{
    // The leading part alone decides; the hotkey and trailing parts are not consulted.
    return state.phase == StatusPanelPhase::recording && state.recordingHintLeading.has_value();
}

QString buttonRowIdentity(const StatusPanelState &state)
{
    // A plain warning gives "status-actions-warning-false-dismiss". logText adds the id for the
    // kinds that carry one, so the same action for another entry changes the identity. Countdown
    // values and the secondary action are left out, so a countdown tick does not replace the row.
    return QStringLiteral("status-actions-") + toString(state.phase) + QLatin1Char('-')
        + (isInProgress(state.phase) ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('-')
        + state.terminalAction.logText();
}

QString toString(StatusTextButtonKind kind)
{
    // There is no default case, which lets compilers warn when a new kind is not handled. The
    // empty string below covers values outside the enumeration.
    switch (kind) {
    case StatusTextButtonKind::cancel:
        return QStringLiteral("cancel");
    case StatusTextButtonKind::stop:
        return QStringLiteral("stop");
    case StatusTextButtonKind::dismiss:
        return QStringLiteral("dismiss");
    }
    return {};
}

QColor recordingAccent()
{
    static const QColor accent = srgb(0.78, 0.38, 0.42);
    return accent;
}

QColor statusPhaseAccent(StatusPanelPhase phase, bool dark)
{
    // Idle and recording use one colour for both appearances; the other phases have a lighter
    // variant for dark. The return after the switch repeats the idle colour.
    switch (phase) {
    case StatusPanelPhase::idle:
        return srgb(0.36, 0.33, 0.27);
    case StatusPanelPhase::reading:
        return dark ? srgb(0.33, 0.55, 0.92) : srgb(0.16, 0.36, 0.74);
    case StatusPanelPhase::applying:
    case StatusPanelPhase::postProcessing:
        return dark ? srgb(0.62, 0.52, 0.84) : srgb(0.43, 0.32, 0.66);
    case StatusPanelPhase::recording:
        return recordingAccent();
    case StatusPanelPhase::transcribing:
        return dark ? srgb(0.34, 0.62, 0.82) : srgb(0.13, 0.38, 0.58);
    case StatusPanelPhase::warning:
        return dark ? srgb(0.86, 0.64, 0.22) : srgb(0.66, 0.46, 0.10);
    case StatusPanelPhase::success:
        return dark ? srgb(0.42, 0.72, 0.50) : srgb(0.22, 0.50, 0.30);
    case StatusPanelPhase::error:
        return dark ? srgb(0.86, 0.36, 0.40) : srgb(0.68, 0.20, 0.24);
    }
    return srgb(0.36, 0.33, 0.27);
}

StatusPanelPalette statusPanelPalette(StatusPanelPhase phase, bool dark)
{
    const QColor accent = statusPhaseAccent(phase, dark);
    const bool idle = phase == StatusPanelPhase::idle;
    StatusPanelPalette palette;
    palette.accent = accent;
    // Idle takes its border, title and detail from the neutral theme colours, but its glyph column
    // is tinted with the accent like that of the other phases.
    palette.glyphColumnFill = withOpacity(accent, dark ? 0.24 : 0.14);
    palette.border = idle ? withOpacity(ThemeColors::separator(dark), 0.8) : withOpacity(accent, dark ? 0.78 : 0.44);
    palette.title = idle ? ThemeColors::text(dark) : accent;
    palette.detail = idle ? ThemeColors::muted(dark) : withOpacity(accent, dark ? 0.78 : 0.92);
    palette.glassOverlay = dark ? withOpacity(ThemeColors::windowBackground(true), 0.9) : srgb(1, 1, 1, 0.22);
    return palette;
}

StatusTextButtonStyle statusButtonStyle(
    StatusPanelPhase phase, bool dark, StatusTextButtonKind kind, double fillProgress)
{
    StatusTextButtonStyle style;
    style.kind = kind;
    // Clamped here as well, since a caller may pass a progress that did not come from
    // dismissFillProgress.
    style.fillProgress = std::clamp(fillProgress, 0.0, 1.0);
    const QColor accent = statusPhaseAccent(phase, dark);
    const bool idle = phase == StatusPanelPhase::idle;
    switch (kind) {
    case StatusTextButtonKind::stop:
        // The same in every phase and appearance.
        style.foreground = srgb(0.31, 0.29, 0.26);
        style.fill = srgb(0.925, 0.914, 0.89, 0.9);
        style.pressedFill = srgb(0.925, 0.914, 0.89, 0.94);
        style.stroke = srgb(0.44, 0.40, 0.34, 0.38);
        break;
    case StatusTextButtonKind::cancel:
        style.foreground = idle ? ThemeColors::text(dark) : accent;
        style.fill = withOpacity(accent, dark ? 0.24 : 0.14);
        style.stroke = withOpacity(accent, dark ? 0.62 : 0.34);
        break;
    case StatusTextButtonKind::dismiss:
        style.foreground = idle ? ThemeColors::text(dark) : accent;
        style.fill = withOpacity(accent, dark ? 0.24 : 0.16);
        style.stroke = withOpacity(accent, dark ? 0.62 : 0.36);
        break;
    }
    // Has to follow the switch, because it derives the pressed colour from the fill chosen there.
    // Stop has already set its own.
    if (kind != StatusTextButtonKind::stop)
        style.pressedFill = withOpacity(style.fill, 0.94);
    style.progressFill = withOpacity(accent, 0.24);
    if (kind != StatusTextButtonKind::dismiss)
        style.fillProgress = 0; // only the countdown button shows a bar
    return style;
}

QList<StatusPanelButton> statusPanelButtons(const StatusPanelState &state, bool dark)
{
    QList<StatusPanelButton> row;
    const double fill = dismissFillProgress(state);
    // Recording also counts as in progress, so Stop is followed by Cancel further down; the branch
    // for two actions in between takes idle and terminal phases only.
    if (state.phase == StatusPanelPhase::recording) {
        StatusPanelButton stop;
        stop.title = QStringLiteral("Stop");
        stop.effect = StatusPanelButton::Effect::stopRecording;
        stop.style = statusButtonStyle(state.phase, dark, StatusTextButtonKind::stop, 0);
        row << stop;
    }
    // The effect keeps its default, Effect::action, so the stored action is what a press stands
    // for.
    const auto actionButton = [&](const StatusPanelTerminalAction &action, StatusTextButtonKind kind, double progress) {
        StatusPanelButton button;
        button.title = action.buttonTitle();
        button.action = action;
        button.style = statusButtonStyle(state.phase, dark, kind, progress);
        return button;
    };
    // A secondary action has no effect while a run is in progress; the row then ends in Cancel.
    if (isIdleOrTerminal(state.phase) && state.secondaryTerminalAction) {
        // A resume offer fills its own button with the countdown; otherwise the countdown runs on
        // the second button, which is the one that dismisses.
        const bool resume = state.terminalAction.kind == StatusPanelTerminalAction::Kind::resumeVoiceRecording;
        // With 3 of 10 seconds left, a resume offer gets fills of 0.7 and 0, and another pair gets
        // 0 and 0.7. The first button of such a pair has the cancel style, which would drop a fill
        // anyway.
        row << actionButton(state.terminalAction, resume ? StatusTextButtonKind::dismiss : StatusTextButtonKind::cancel,
            resume ? fill : 0);
        row << actionButton(*state.secondaryTerminalAction, StatusTextButtonKind::dismiss, resume ? 0 : fill);
        return row;
    }
    // The presence of countdownSeconds picks the style of a single button. With countdownProgress
    // alone the button gets the cancel style, and statusButtonStyle resets its fill to 0.
    const StatusTextButtonKind kind
        = state.countdownSeconds ? StatusTextButtonKind::dismiss : StatusTextButtonKind::cancel;
    if (isInProgress(state.phase)) {
        StatusPanelButton cancel;
        cancel.title = terminalButtonTitle(state);
        // The effect tells the cancel button apart; its action field stays at the default and
        // carries no meaning here.
        cancel.effect = StatusPanelButton::Effect::cancelWorkflow;
        cancel.showsEscapeKeyCap = true;
        cancel.style = statusButtonStyle(state.phase, dark, kind, fill);
        row << cancel;
    } else {
        row << actionButton(state.terminalAction, kind, fill);
    }
    return row;
}

QString toString(StatusGlyphStyle::Content content)
{
    switch (content) {
    case StatusGlyphStyle::Content::none:
        return QStringLiteral("none");
    case StatusGlyphStyle::Content::symbol:
        return QStringLiteral("symbol");
    case StatusGlyphStyle::Content::sparkles:
        return QStringLiteral("sparkles");
    case StatusGlyphStyle::Content::waveform:
        return QStringLiteral("waveform");
    case StatusGlyphStyle::Content::mascot:
        return QStringLiteral("mascot");
    }
    return {};
}

StatusGlyphStyle statusGlyphStyle(StatusPanelPhase phase, StatusPanelSuccessGlyph successGlyph, bool dark)
{
    using Content = StatusGlyphStyle::Content;
    const QColor blue = ThemeColors::systemBlue(dark);
    const QColor purple = srgb(0.43, 0.31, 0.66);
    StatusGlyphStyle style;
    // These values are the starting point for the switch, and each case overrides just what
    // differs. Idle changes nothing, so its content stays none.
    style.foreground = blue;
    style.scale = 1.2;
    style.plateFill = withOpacity(blue, 0.14);
    switch (phase) {
    case StatusPanelPhase::idle:
        break;
    case StatusPanelPhase::reading:
        style.content = Content::symbol;
        style.symbolName = QStringLiteral("doc.text.magnifyingglass");
        break;
    case StatusPanelPhase::applying:
    case StatusPanelPhase::postProcessing:
        style.content = Content::sparkles;
        // Only the foreground changes; the plate keeps the blue tint set above.
        style.foreground = purple;
        break;
    case StatusPanelPhase::transcribing:
        style.content = Content::sparkles;
        break;
    case StatusPanelPhase::recording:
        style.content = Content::waveform;
        style.foreground = recordingAccent();
        style.scale = 1.0;
        style.plateFill = withOpacity(recordingAccent(), 0.14);
        break;
    case StatusPanelPhase::warning:
        style.content = Content::symbol;
        style.symbolName = QStringLiteral("exclamationmark.triangle.fill");
        style.symbolPointSize = 14;
        style.foreground = srgb(0.8, 0.58, 0.18);
        style.scale = 1.33;
        // Reads the foreground, so it must come after the assignment above; earlier it would tint
        // the plate with the default blue.
        style.plateFill = withOpacity(style.foreground, 0.16);
        break;
    case StatusPanelPhase::success:
        style.foreground = srgb(0.3, 0.64, 0.41);
        style.scale = 1.08;
        // An invalid colour removes the plate that was set before the switch.
        style.plateFill = QColor();
        // The requested success glyph matters in this phase alone. The mascot needs no symbol
        // name, so that stays empty.
        if (successGlyph == StatusPanelSuccessGlyph::mascot) {
            style.content = Content::mascot;
        } else {
            style.content = Content::symbol;
            style.symbolName = QStringLiteral("checkmark");
            style.symbolPointSize = 19;
            style.symbolBold = true;
        }
        break;
    case StatusPanelPhase::error:
        style.content = Content::symbol;
        style.symbolName = QStringLiteral("exclamationmark.triangle");
        style.foreground = ThemeColors::systemRed(dark);
        style.scale = 1.42;
        style.plateFill = withOpacity(style.foreground, 0.16);
        break;
    }
    return style;
}

namespace RecordingWaveform {

double targetLevel(double level)
{
    // The negated comparison sends NaN to silence too, which level <= 0.07 would let through.
    if (!(level > 0.07))
        return 0;
    // Stretches 0.07 to 1 over 0 to 1, then bends it with an exponent below 1, which lifts quiet
    // levels: 0.535 becomes 0.5 and then about 0.58. Input above 1 counts as 1.
    return std::pow((std::min(level, 1.0) - 0.07) / 0.93, 0.78);
}

std::array<double, 5> barHeights(double displayedLevel)
{
    static constexpr std::array<double, 5> weights = { 0.48, 0.72, 1.0, 0.72, 0.48 };
    std::array<double, 5> heights {};
    // At level 0 the five bars are 5 points high. At 1 the middle one reaches 27, its neighbours
    // 20.84 and the outer ones 15.56. The level is not clamped here, so it should already lie
    // between 0 and 1, as targetLevel returns it.
    for (size_t i = 0; i < weights.size(); ++i)
        heights[i] = 5 + weights[i] * displayedLevel * 22;
    return heights;
}

bool drawsDifferently(double level, double other)
{
    // Index 2 has the largest weight, so when it moves by less than half a point the other bars do
    // too. Half a point is about 0.023 of the curved level. Two levels at or below 0.07 both map
    // to 0 and count as the same.
    return std::abs(barHeights(targetLevel(level))[2] - barHeights(targetLevel(other))[2]) >= 0.5;
}

} // namespace RecordingWaveform

namespace ApplyingSparkles {

const std::array<Sparkle, 3> &sparkles()
{
    // The order matters: frame() uses the same index for its speeds and phase offsets. The table
    // is static, so the returned reference stays valid.
    static constexpr std::array<Sparkle, 3> table = { { { 10, -5.5, -2.5 }, { 7.8, 5.2, -5.8 }, { 6.8, 4.8, 4.6 } } };
    return table;
}

Frame frame(int index, double t)
{
    static constexpr std::array<double, 3> a = { 5.9, 6.7, 7.4 };
    static constexpr std::array<double, 3> b = { 0.2, 1.1, 2.0 };
    // Clamped before the cast, since a negative index would become a huge size_t. An index out of
    // range uses the nearest sparkle.
    const size_t i = size_t(std::clamp(index, 0, 2));
    // Different speeds and offsets keep the three from pulsing in step; the first repeats about
    // every 1.06 seconds and the last about every 0.85.
    const double p = std::sin(a[i] * t + b[i]);
    // Maps the sine from -1…1 to 0.34…1. Opacity then runs from about 0.49 to 1 and scale from
    // about 0.90 to 1.14, so a sparkle dims and shrinks but does not vanish.
    const double shimmer = 0.34 + 0.66 * (p + 1) / 2;
    return { 0.22 + 0.78 * shimmer, 0.78 + 0.36 * shimmer };
}

double referenceSeconds(qint64 unixMs)
{
    constexpr qint64 referenceUnixSeconds = 978307200; // 2001-01-01T00:00:00Z
    // Dividing as a double keeps the milliseconds: 978307200500 gives 0.5. Times before the
    // reference date come out negative.
    return double(unixMs) / 1000.0 - double(referenceUnixSeconds);
}

} // namespace ApplyingSparkles

} // namespace quillmot
