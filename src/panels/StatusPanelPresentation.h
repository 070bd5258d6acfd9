#pragma once

// What the status panel draws for a state, worked out without any view: its height and text
// layout, its colours in each appearance, its button row, and the glyph of each phase with the
// numbers that animate it. The QML view only lays these out.

#include "panels/StatusPanelState.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

namespace quillmot {

namespace StatusPanelGeometry {
constexpr int width = 352;
constexpr int height = 50;
constexpr int expandedHeight = 72; // a warning or error with room for its whole text
// A warning or error whose text needs more grows down to this; beyond it the detail is cut
// short and shown whole on hover (and in the Activity Log).
constexpr int maximumExpandedHeight = 168;
constexpr int screenMargin = 12; // from the right and the top of the screen's usable area
} // namespace StatusPanelGeometry

// 50, or 72 for a warning or an error that does not ask for the compact layout; such a warning
// or error grows to the height its texts need (`contentHeight`, measured by the view), up to
// the maximum.
int statusPanelHeight(const StatusPanelState &state, double contentHeight = 0);
// Where the panel goes in the screen's usable `area`: at its top right corner, or just below the
// tray icon when it would cover it there (a tray that reserves no room of the screen).
QPoint statusPanelTopLeft(const QRect &area, int height, const std::optional<QRect> &trayIcon);
// The text layout that goes with the taller panel: two title lines and the whole detail.
bool isExpandedTextState(const StatusPanelState &state);
// How much of a countdown button to fill, 0…1.
double dismissFillProgress(const StatusPanelState &state);
// "Cancel" while a run is in progress, else the title of the state's action.
QString terminalButtonTitle(const StatusPanelState &state);
// The recording hint replaces the detail line.
bool showsRecordingHint(const StatusPanelState &state);
// Changes of this text replace the button row as a whole instead of updating it.
QString buttonRowIdentity(const StatusPanelState &state);

enum class StatusTextButtonKind { cancel, stop, dismiss };
QString toString(StatusTextButtonKind kind);

// The colours of a status button.
struct StatusTextButtonStyle {
    StatusTextButtonKind kind = StatusTextButtonKind::cancel;
    double fillProgress = 0; // drawn only for `dismiss`
    QColor foreground;
    QColor fill;
    QColor pressedFill;
    QColor stroke;
    QColor progressFill;
};

// One button of the status panel's row and what pressing it does.
struct StatusPanelButton {
    enum class Effect { stopRecording, cancelWorkflow, action };
    QString title;
    Effect effect = Effect::action;
    StatusPanelTerminalAction action; // for Effect::action
    bool showsEscapeKeyCap = false;
    StatusTextButtonStyle style;
};

// The colours of the card for a phase in an appearance.
struct StatusPanelPalette {
    QColor accent;
    QColor glyphColumnFill;
    QColor border;
    QColor title;
    QColor detail;
    QColor glassOverlay;
};
QColor statusPhaseAccent(StatusPanelPhase phase, bool dark);
StatusPanelPalette statusPanelPalette(StatusPanelPhase phase, bool dark);
StatusTextButtonStyle statusButtonStyle(
    StatusPanelPhase phase, bool dark, StatusTextButtonKind kind, double fillProgress);

// The row: "Stop" while recording, then "Cancel" in progress, or the state's one or two actions.
QList<StatusPanelButton> statusPanelButtons(const StatusPanelState &state, bool dark);

// The glyph at the panel's leading edge.
struct StatusGlyphStyle {
    enum class Content { none, symbol, sparkles, waveform, mascot };
    Content content = Content::none;
    QString symbolName; // for Content::symbol
    double symbolPointSize = 13; // the inherited size unless the phase sets one
    bool symbolBold = false; // bold or semibold weight of the symbol's lines
    QColor foreground;
    double scale = 1.0;
    QColor plateFill; // invalid: no plate in this phase
};
StatusGlyphStyle statusGlyphStyle(StatusPanelPhase phase, StatusPanelSuccessGlyph successGlyph, bool dark);
QString toString(StatusGlyphStyle::Content content);

// The recording accent, the one colour the waveform, the glyph and the panel share.
QColor recordingAccent();

namespace RecordingWaveform {
// The level the bars move to: silence up to 0.07, then a gentle curve up to 1.
double targetLevel(double level);
// The five bar heights in points for a displayed level.
std::array<double, 5> barHeights(double displayedLevel);
// Whether two recording levels set the tallest bar at least half a point apart.
bool drawsDifferently(double level, double other);
} // namespace RecordingWaveform

namespace ApplyingSparkles {
constexpr double tickSeconds = 0.09;
struct Sparkle {
    double pointSize;
    double offsetX;
    double offsetY;
};
const std::array<Sparkle, 3> &sparkles();
// Opacity and scale of sparkle `index` at `t` seconds since 1 January 2001, 00:00 UTC.
struct Frame {
    double opacity;
    double scale;
};
Frame frame(int index, double t);
// Seconds since that reference date for a Unix time in milliseconds.
double referenceSeconds(qint64 unixMs);
} // namespace ApplyingSparkles

} // namespace quillmot
