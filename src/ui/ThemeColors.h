#pragma once

// The colours of the panels and windows, for C++ (QML reads them from `Theme`). They draw in the
// appearance the application uses (light unless the settings ask for dark or follow a dark
// desktop); each colour here is the light or dark variant of the desktop's semantic colour it
// stands for.

#include "model/Helper.h"

#include <QColor>

namespace quillmot {

// The colour with its opacity multiplied by `opacity` (a colour "at 0.44").
QColor withOpacity(QColor color, double opacity);
// An opaque colour from sRGB components in 0…1.
QColor srgb(double red, double green, double blue, double opacity = 1.0);

struct ThemeColors {
    static QColor text(bool dark); // primary text (the label colour)
    static QColor muted(bool dark); // secondary text and icons
    static QColor soft(bool dark); // faint text
    static QColor line(bool dark); // hairlines and key-cap borders (the separator at 0.65)
    static QColor button(bool dark); // key-cap and button fills (the control background)
    static QColor separator(bool dark);
    static QColor windowBackground(bool dark);
    static QColor systemBlue(bool dark);
    static QColor systemRed(bool dark);
    static QColor systemGreen(bool dark);
    static QColor systemGray(bool dark);
    static QColor textBackground(bool dark); // the fill of text fields
    static QColor border(bool dark); // the outline of a panel
    static QColor glassOverlay(bool dark); // over a panel's backdrop behind a list
    static QColor glassOverlayDense(bool dark); // … and behind a form
    static QColor selection(); // focus rings, selected rows, links
    static QColor activation(); // a row as it runs
    static QColor success();
    static QColor recording();
    // The dictionary window's palette.
    static QColor dictionaryCard(bool dark);
    static QColor dictionaryField(bool dark);
    static QColor dictionaryHoveredRow(bool dark);
    static QColor dictionaryCallout(bool dark);
    static QColor dictionaryLine(bool dark);
    static QColor dictionaryAccent();
    static QColor dictionaryDanger();
    // The setup wizard's step circles: the current step, and a step neither done nor current.
    static QColor onboardingCurrentStepFill(bool dark);
    static QColor onboardingOtherStepFill(bool dark);
    // The Activity Log's palette: the page, the detail pane, the entry cards, outlines, control
    // fills, its two greys of text, and the marks of a finished, failed and running entry.
    static QColor activityLogWindow(bool dark);
    static QColor activityLogPanel(bool dark);
    static QColor activityLogCard(bool dark);
    static QColor activityLogBorder(bool dark);
    static QColor activityLogMutedBorder(bool dark);
    static QColor activityLogButton(bool dark);
    static QColor activityLogText(bool dark);
    static QColor activityLogSecondaryText(bool dark);
    // A filter menu's outline, and the fill of the row under the pointer.
    static QColor activityLogPickerOutline(bool dark);
    static QColor activityLogPickerHover(bool dark);
    static QColor activityLogGreen();
    static QColor activityLogError();
    static QColor activityLogBlue();
    static QColor activityLogChip(bool dark);
    // A hover hint's bubble.
    static QColor hoverHintFill(bool dark);
    static QColor hoverHintStroke(bool dark);
};

// The colours of the helper authoring controls (section cards, pickers, recorders, the style
// picker). The label greys are ThemeColors' text, muted and soft.
struct HelperControlPalette {
    static QColor field(bool dark); // text fields, recorder fields, hovered rows
    static QColor card(bool dark); // key caps of shortcut displays
    static QColor subduedWindow(bool dark); // the edit window's background
    static QColor subduedButton(bool dark); // a secondary button's fill
    static QColor subduedBorder(bool dark); // … and its outline
    static QColor line(bool dark); // hairline outlines
    static QColor lineStrong(bool dark); // dividers, swatch rims
    static QColor accent(); // a selected segment
    static QColor danger(); // an armed delete, errors
    // The fixed colour a helper's symbol is drawn in, the same in both appearances.
    static QColor color(Helper::Accent accent);
};

// The Prompt Sandbox window's palette: the window and editor pane, the library pane and tag chips,
// the editor boxes and cards, the outlines (the quieter one for cards and chips), the buttons'
// fill, its two greys of text, and the one blue of a selected card and the Run button.
struct PromptSandboxPalette {
    static QColor window(bool dark);
    static QColor panel(bool dark);
    static QColor card(bool dark);
    static QColor border(bool dark);
    static QColor mutedBorder(bool dark);
    static QColor button(bool dark);
    static QColor text(bool dark);
    static QColor secondaryText(bool dark);
    static QColor accent();
};

// The usage statistics window's palette. The adaptive colours change with the appearance: its
// two greys of text, the header's rule and the split cells' outline, the page and inner-cell
// surface, the cards, the blue tints of a counter and of the saved-time cards, the outline of
// every card, the track of a before/after bar and the explanation bubble's text and fill. The
// others are the same in both: the green of the total, the blue of saved time, the speaking and
// typing cards' fills, the before/after tints and the mascot's green.
struct UsageStatisticsPalette {
    static QColor textPrimary(bool dark);
    static QColor textSecondary(bool dark);
    static QColor mutedBorder(bool dark);
    static QColor surface(bool dark);
    static QColor card(bool dark);
    static QColor softBlue(bool dark);
    static QColor savedBlueSoft(bool dark);
    static QColor cardBorder(bool dark);
    static QColor barTrack(bool dark);
    static QColor explanationText(bool dark);
    static QColor explanationBackground(bool dark);
    static QColor greenDeep();
    static QColor savedBlue();
    static QColor speakingCard();
    static QColor typingCard();
    static QColor green();
    static QColor blue();
    static QColor rose();
    static QColor mascot();
};

// A helper's accent as a row is tinted with it, and the colour of its title.
QColor accentColor(Helper::Accent accent);
QColor accentTitleColor(Helper::Accent accent, bool dark);

} // namespace quillmot
