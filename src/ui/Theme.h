#pragma once

#include "model/AppAppearancePreference.h"
#include "ui/ThemeColors.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace quillmot {

class SystemColorSchemeWatcher;

// What the panels and windows draw with, for QML: the palette of the appearance in use, the
// accents, the type scale (in points; one point is one device-independent pixel), spacing and
// radii. One instance serves every view; the application hands it the appearance setting, and
// every binding of every open window and panel follows at once, also when "Auto" follows a
// desktop that changes its colour scheme.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ isDark NOTIFY appearanceChanged FINAL)

    // ---- Palette ----
    Q_PROPERTY(QColor text READ text NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor muted READ muted NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor soft READ soft NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor line READ line NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor button READ button NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor separator READ separator NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor textBackground READ textBackground NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor warning READ warning NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor systemBlue READ systemBlue NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor systemGreen READ systemGreen NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor systemGray READ systemGray NOTIFY appearanceChanged FINAL)
    // The glass over a panel's backdrop: light over a list, denser behind a form.
    Q_PROPERTY(QColor glassOverlay READ glassOverlay NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor glassOverlayDense READ glassOverlayDense NOTIFY appearanceChanged FINAL)
    // The glass's backdrop where the desktop blends the window, its rim, and the strength of its
    // highlight: the same pair, over a list and behind a form.
    Q_PROPERTY(double glassBackdropOpacity READ glassBackdropOpacity CONSTANT FINAL)
    Q_PROPERTY(double glassRimOpacity READ glassRimOpacity CONSTANT FINAL)
    Q_PROPERTY(double glassRimOpacityDense READ glassRimOpacityDense CONSTANT FINAL)
    Q_PROPERTY(double glassHighlight READ glassHighlight CONSTANT FINAL)
    Q_PROPERTY(double glassHighlightDense READ glassHighlightDense CONSTANT FINAL)
    // ---- Accents (the same in both appearances) ----
    Q_PROPERTY(QColor selection READ selection CONSTANT FINAL) // focus rings, selected rows, links
    Q_PROPERTY(QColor activation READ activation CONSTANT FINAL) // a row as it runs
    Q_PROPERTY(QColor success READ success CONSTANT FINAL)
    Q_PROPERTY(QColor recording READ recording CONSTANT FINAL) // the level of a recording
    Q_PROPERTY(QColor shade READ shade CONSTANT FINAL) // darkens what lies under it, at an opacity
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT FINAL) // text and symbols on an accent fill
    Q_PROPERTY(QColor clear READ clear CONSTANT FINAL)

    // ---- Type scale, in points ----
    Q_PROPERTY(int fontTiny READ fontTiny CONSTANT FINAL) // a key cap beside a button title
    Q_PROPERTY(int fontCaption READ fontCaption CONSTANT FINAL) // footers, small key caps
    Q_PROPERTY(int fontFootnote READ fontFootnote CONSTANT FINAL) // hints, key caps, buttons
    Q_PROPERTY(int fontLabel READ fontLabel CONSTANT FINAL) // field labels, secondary lines
    Q_PROPERTY(int fontBody READ fontBody CONSTANT FINAL)
    Q_PROPERTY(int fontCallout READ fontCallout CONSTANT FINAL) // buttons, prompt text
    Q_PROPERTY(int fontField READ fontField CONSTANT FINAL) // single-line fields
    Q_PROPERTY(int fontHeadline READ fontHeadline CONSTANT FINAL) // row titles
    Q_PROPERTY(int fontSearch READ fontSearch CONSTANT FINAL) // the search field
    Q_PROPERTY(int fontLargeTitle READ fontLargeTitle CONSTANT FINAL) // a page's own title

    // ---- Spacing ----
    Q_PROPERTY(int spacingHair READ spacingHair CONSTANT FINAL)
    Q_PROPERTY(int spacingLine READ spacingLine CONSTANT FINAL) // between thin marks
    Q_PROPERTY(int spacingTight READ spacingTight CONSTANT FINAL)
    Q_PROPERTY(int spacingIcon READ spacingIcon CONSTANT FINAL) // a small symbol and its label
    Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT FINAL)
    Q_PROPERTY(int spacingMedium READ spacingMedium CONSTANT FINAL)
    Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT FINAL)
    Q_PROPERTY(int spacingCard READ spacingCard CONSTANT FINAL) // inside a field or a card
    Q_PROPERTY(int spacingSection READ spacingSection CONSTANT FINAL)

    // ---- Radii ----
    Q_PROPERTY(double radiusHairline READ radiusHairline CONSTANT FINAL) // a scroll bar, a level bar
    Q_PROPERTY(double radiusKeyCap READ radiusKeyCap CONSTANT FINAL)
    Q_PROPERTY(double radiusBadge READ radiusBadge CONSTANT FINAL)
    Q_PROPERTY(double radiusHint READ radiusHint CONSTANT FINAL)
    Q_PROPERTY(double radiusSmallButton READ radiusSmallButton CONSTANT FINAL)
    Q_PROPERTY(double radiusButton READ radiusButton CONSTANT FINAL)
    Q_PROPERTY(double radiusPlate READ radiusPlate CONSTANT FINAL) // a glyph's plate
    Q_PROPERTY(double radiusField READ radiusField CONSTANT FINAL)
    Q_PROPERTY(double radiusCard READ radiusCard CONSTANT FINAL)
    Q_PROPERTY(double radiusPanel READ radiusPanel CONSTANT FINAL)

    // ---- Control sizes ----
    Q_PROPERTY(int keyCapHeight READ keyCapHeight CONSTANT FINAL)
    Q_PROPERTY(int inlineKeyCapHeight READ inlineKeyCapHeight CONSTANT FINAL)
    Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT FINAL)
    Q_PROPERTY(int fieldHeight READ fieldHeight CONSTANT FINAL)
    Q_PROPERTY(int smallButtonHeight READ smallButtonHeight CONSTANT FINAL)
    Q_PROPERTY(int headerHeight READ headerHeight CONSTANT FINAL) // a search field, a panel's header
    Q_PROPERTY(int rowHeight READ rowHeight CONSTANT FINAL) // a list row with a symbol and two lines
    Q_PROPERTY(int badgeSize READ badgeSize CONSTANT FINAL)
    Q_PROPERTY(int symbolBox READ symbolBox CONSTANT FINAL) // the square a row's symbol sits in
    Q_PROPERTY(int glyphSize READ glyphSize CONSTANT FINAL) // a status glyph
    Q_PROPERTY(int iconTiny READ iconTiny CONSTANT FINAL) // symbols beside a button's title
    Q_PROPERTY(int iconSmall READ iconSmall CONSTANT FINAL)
    Q_PROPERTY(int iconMedium READ iconMedium CONSTANT FINAL)
    Q_PROPERTY(int iconLarge READ iconLarge CONSTANT FINAL)
    Q_PROPERTY(int iconRow READ iconRow CONSTANT FINAL) // a row's symbol
    Q_PROPERTY(double hairline READ hairline CONSTANT FINAL) // the width of a panel's outline
    Q_PROPERTY(int barWidth READ barWidth CONSTANT FINAL) // a scroll bar, a level bar
    Q_PROPERTY(int focusBorder READ focusBorder CONSTANT FINAL) // the outline of a selected row
    Q_PROPERTY(int borderWidth READ borderWidth CONSTANT FINAL) // the outline of a field, a button, a cap
    Q_PROPERTY(double hoverBorder READ hoverBorder CONSTANT FINAL) // a row's outline under the pointer
    Q_PROPERTY(double systemHoverBorder READ systemHoverBorder CONSTANT FINAL) // the same for a system row
    Q_PROPERTY(double inlineKeyCapBorder READ inlineKeyCapBorder CONSTANT FINAL) // a key cap inside a button
    // What a spacer needs across, so that a Column or a Row lays it out at all.
    Q_PROPERTY(int spacerThickness READ spacerThickness CONSTANT FINAL)
    // The widths a menu field, a banner and a label-and-value row take where their place does
    // not set one.
    Q_PROPERTY(int menuFieldWidth READ menuFieldWidth CONSTANT FINAL)
    Q_PROPERTY(int bannerWidth READ bannerWidth CONSTANT FINAL)
    Q_PROPERTY(int valueRowWidth READ valueRowWidth CONSTANT FINAL)
    // A one-pixel shift or gap that settles a line of text against its neighbour.
    Q_PROPERTY(int nudge READ nudge CONSTANT FINAL)
    // The height of a label's line, for what has to be measured before the text is laid out.
    Q_PROPERTY(int labelLineHeight READ labelLineHeight CONSTANT FINAL)
    // How far below the pointer a tooltip opens, clear of the cursor's own image.
    Q_PROPERTY(int tooltipOffset READ tooltipOffset CONSTANT FINAL)
    Q_PROPERTY(int hintPadding READ hintPadding CONSTANT FINAL) // around a hint's text, across
    // ---- The panels' own sizes (their controllers place the windows to match) ----
    Q_PROPERTY(int helpersPanelWidth READ helpersPanelWidth CONSTANT FINAL)
    Q_PROPERTY(int helpersPanelHeight READ helpersPanelHeight CONSTANT FINAL) // before the list is measured
    Q_PROPERTY(int helperEditorHeight READ helperEditorHeight CONSTANT FINAL) // the editor's content
    Q_PROPERTY(int helpersListGap READ helpersListGap CONSTANT FINAL) // between the search field and the rows
    Q_PROPERTY(int statusPanelWidth READ statusPanelWidth CONSTANT FINAL)
    Q_PROPERTY(int statusPanelHeight READ statusPanelHeight CONSTANT FINAL)
    Q_PROPERTY(int glyphColumnWidth READ glyphColumnWidth CONSTANT FINAL)
    // ---- The Settings window's page ----
    Q_PROPERTY(int settingsSidebarWidth READ settingsSidebarWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsPageMargin READ settingsPageMargin CONSTANT FINAL) // beside the cards, between sections
    Q_PROPERTY(int settingsKeyFieldWidth READ settingsKeyFieldWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsMenuWidth READ settingsMenuWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsDelayTextWidth READ settingsDelayTextWidth CONSTANT FINAL) // "5.0 sec" beside its stepper
    Q_PROPERTY(int settingsPercentTextWidth READ settingsPercentTextWidth CONSTANT FINAL) // "60%" beside its stepper
    // The System section: the sound row's frame and its menu, the appearance picker's frame, the
    // steppers' value labels (days, seconds).
    Q_PROPERTY(int settingsSoundFrameWidth READ settingsSoundFrameWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsSoundMenuWidth READ settingsSoundMenuWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsSoundMenuHeight READ settingsSoundMenuHeight CONSTANT FINAL)
    Q_PROPERTY(int settingsAppearanceWidth READ settingsAppearanceWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsDaysLabelWidth READ settingsDaysLabelWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsSecondsLabelWidth READ settingsSecondsLabelWidth CONSTANT FINAL)
    Q_PROPERTY(int settingsRecorderWidth READ settingsRecorderWidth CONSTANT FINAL) // a window shortcut's field
    Q_PROPERTY(int settingsRecorderHeight READ settingsRecorderHeight CONSTANT FINAL)
    // ---- The dictionary window ----
    // Its own palette: the list card and the sheet's entry card, the fields and the header row,
    // a row under the pointer, the callout, the hairlines, the Edit links and the armed delete.
    Q_PROPERTY(QColor dictionaryCard READ dictionaryCard NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor dictionaryField READ dictionaryField NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor dictionaryHoveredRow READ dictionaryHoveredRow NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor dictionaryCallout READ dictionaryCallout NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor dictionaryLine READ dictionaryLine NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor dictionaryAccent READ dictionaryAccent CONSTANT FINAL)
    Q_PROPERTY(QColor dictionaryDanger READ dictionaryDanger CONSTANT FINAL)
    Q_PROPERTY(int dictionaryPageMargin READ dictionaryPageMargin CONSTANT FINAL) // around the page, beside the banner
    Q_PROPERTY(int dictionaryListHeight READ dictionaryListHeight CONSTANT FINAL) // the rows' scroll area
    Q_PROPERTY(int dictionaryFromColumnWidth READ dictionaryFromColumnWidth CONSTANT FINAL)
    Q_PROPERTY(int dictionaryActionsColumnWidth READ dictionaryActionsColumnWidth CONSTANT FINAL)
    Q_PROPERTY(int dictionaryRowPadding READ dictionaryRowPadding CONSTANT FINAL) // above and below a row's texts
    Q_PROPERTY(int dictionaryDeleteSize READ dictionaryDeleteSize CONSTANT FINAL) // the delete button's square
    Q_PROPERTY(int dictionarySheetWidth READ dictionarySheetWidth CONSTANT FINAL)
    // Beside the sheet's texts, and over the empty list's line.
    Q_PROPERTY(int dictionaryInset READ dictionaryInset CONSTANT FINAL)
    // ---- The Generate Prompt window ----
    // The description editor's height, its text's inset across and down, its outline's opacity;
    // the space above and below the language row and how far its hint shrinks before it is cut;
    // the footer's height, the Generate label's size and the least width of the progress capsule.
    Q_PROPERTY(int generatePromptEditorHeight READ generatePromptEditorHeight CONSTANT FINAL)
    Q_PROPERTY(int generatePromptEditorInsetX READ generatePromptEditorInsetX CONSTANT FINAL)
    Q_PROPERTY(int generatePromptEditorInsetY READ generatePromptEditorInsetY CONSTANT FINAL)
    Q_PROPERTY(double generatePromptOutlineOpacity READ generatePromptOutlineOpacity CONSTANT FINAL)
    Q_PROPERTY(int generatePromptLanguageTop READ generatePromptLanguageTop CONSTANT FINAL)
    Q_PROPERTY(int generatePromptLanguageBottom READ generatePromptLanguageBottom CONSTANT FINAL)
    Q_PROPERTY(double generatePromptHintLeastScale READ generatePromptHintLeastScale CONSTANT FINAL)
    Q_PROPERTY(int generatePromptFooterHeight READ generatePromptFooterHeight CONSTANT FINAL)
    Q_PROPERTY(int generatePromptButtonFont READ generatePromptButtonFont CONSTANT FINAL)
    Q_PROPERTY(int generatePromptProgressWidth READ generatePromptProgressWidth CONSTANT FINAL)
    // ---- The setup wizard ----
    // The bands of the frame: the step bar on top, the footer with the two buttons.
    Q_PROPERTY(int onboardingStepBarHeight READ onboardingStepBarHeight CONSTANT FINAL)
    Q_PROPERTY(int onboardingFooterHeight READ onboardingFooterHeight CONSTANT FINAL)
    // The step bar: how far in the first and last circle stand, the circle and the box it sits
    // in, the connector's thickness, the centre lines of connectors and step columns, and the
    // narrowest and widest a step's title may be.
    Q_PROPERTY(int onboardingStepInset READ onboardingStepInset CONSTANT FINAL)
    Q_PROPERTY(int onboardingStepCircle READ onboardingStepCircle CONSTANT FINAL)
    Q_PROPERTY(int onboardingStepCircleBox READ onboardingStepCircleBox CONSTANT FINAL)
    Q_PROPERTY(int onboardingConnectorHeight READ onboardingConnectorHeight CONSTANT FINAL)
    Q_PROPERTY(int onboardingConnectorCentre READ onboardingConnectorCentre CONSTANT FINAL)
    Q_PROPERTY(int onboardingStepCentre READ onboardingStepCentre CONSTANT FINAL)
    Q_PROPERTY(int onboardingStepTitleMinWidth READ onboardingStepTitleMinWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingStepTitleMaxWidth READ onboardingStepTitleMaxWidth CONSTANT FINAL)
    // The page: its margins across and down, the large call-to-action button and its corners,
    // the key field's widest, the Verify and Skip buttons' least sizes.
    Q_PROPERTY(int onboardingPageMargin READ onboardingPageMargin CONSTANT FINAL)
    Q_PROPERTY(int onboardingPageMarginTop READ onboardingPageMarginTop CONSTANT FINAL)
    Q_PROPERTY(int onboardingCallToActionWidth READ onboardingCallToActionWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingCallToActionHeight READ onboardingCallToActionHeight CONSTANT FINAL)
    Q_PROPERTY(double radiusCallToAction READ radiusCallToAction CONSTANT FINAL)
    Q_PROPERTY(int onboardingKeyFieldMaxWidth READ onboardingKeyFieldMaxWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingVerifyMinWidth READ onboardingVerifyMinWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingSkipWidth READ onboardingSkipWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingSkipHeight READ onboardingSkipHeight CONSTANT FINAL)
    // The letter spacing of a small upper-case chip ("REQUIRED").
    Q_PROPERTY(double chipTracking READ chipTracking CONSTANT FINAL)
    // The test drive and the finish page: the words around the hold key and the key's own label,
    // the transcript's area, the finish artwork's box.
    Q_PROPERTY(int onboardingLeadFont READ onboardingLeadFont CONSTANT FINAL)
    Q_PROPERTY(int onboardingKeyFont READ onboardingKeyFont CONSTANT FINAL)
    Q_PROPERTY(int onboardingTranscriptHeight READ onboardingTranscriptHeight CONSTANT FINAL)
    Q_PROPERTY(int onboardingArtworkWidth READ onboardingArtworkWidth CONSTANT FINAL)
    Q_PROPERTY(int onboardingArtworkHeight READ onboardingArtworkHeight CONSTANT FINAL)
    // The step circles' own fills: the current step's, and a step not reached.
    Q_PROPERTY(QColor onboardingCurrentStepFill READ onboardingCurrentStepFill NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor onboardingOtherStepFill READ onboardingOtherStepFill NOTIFY appearanceChanged FINAL)
    // ---- The Activity Log window ----
    // Its palette: the page under the toolbar and the list, the detail pane, an entry's card, the
    // outlines of buttons and of cards, the fill of its buttons and menus, its two text greys, a
    // filter menu's outline and the row under the pointer in it, and the marks of a finished, a
    // failed and a running entry.
    Q_PROPERTY(QColor activityLogWindow READ activityLogWindow NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogPanel READ activityLogPanel NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogCard READ activityLogCard NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogBorder READ activityLogBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogMutedBorder READ activityLogMutedBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogButton READ activityLogButton NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogText READ activityLogText NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogSecondaryText READ activityLogSecondaryText NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogPickerOutline READ activityLogPickerOutline NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogPickerHover READ activityLogPickerHover NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor activityLogGreen READ activityLogGreen CONSTANT FINAL)
    Q_PROPERTY(QColor activityLogError READ activityLogError CONSTANT FINAL)
    Q_PROPERTY(QColor activityLogBlue READ activityLogBlue CONSTANT FINAL)
    // The toolbar's inset at both ends, the search row and its widest, the height of its buttons
    // (also "Load more" and the settings square), the brand mark, a filter menu's narrowest, the
    // status bar's inset across, and the grip between the list and the detail pane.
    Q_PROPERTY(int activityLogToolbarInset READ activityLogToolbarInset CONSTANT FINAL)
    Q_PROPERTY(int activityLogSearchHeight READ activityLogSearchHeight CONSTANT FINAL)
    Q_PROPERTY(int activityLogSearchWidth READ activityLogSearchWidth CONSTANT FINAL)
    Q_PROPERTY(int activityLogControlHeight READ activityLogControlHeight CONSTANT FINAL)
    Q_PROPERTY(int activityLogBrandSize READ activityLogBrandSize CONSTANT FINAL)
    Q_PROPERTY(int activityLogPickerWidth READ activityLogPickerWidth CONSTANT FINAL)
    Q_PROPERTY(int activityLogStatusInset READ activityLogStatusInset CONSTANT FINAL)
    Q_PROPERTY(int activityLogDividerGrip READ activityLogDividerGrip CONSTANT FINAL)
    // The detail pane: a chip's fill; the pane's margin, also the gap between two sections (the
    // divider's strip); a text plate's corners above and below; the empty pane's title; the
    // run-prompt popover's side, its search field and its rows.
    Q_PROPERTY(QColor activityLogChip READ activityLogChip NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(int activityLogDetailInset READ activityLogDetailInset CONSTANT FINAL)
    Q_PROPERTY(double activityLogSurfaceRadius READ activityLogSurfaceRadius CONSTANT FINAL)
    Q_PROPERTY(double activityLogSurfaceFootRadius READ activityLogSurfaceFootRadius CONSTANT FINAL)
    Q_PROPERTY(int activityLogEmptyTitleFont READ activityLogEmptyTitleFont CONSTANT FINAL)
    Q_PROPERTY(int activityLogPopoverSize READ activityLogPopoverSize CONSTANT FINAL)
    Q_PROPERTY(int activityLogPopoverSearchHeight READ activityLogPopoverSearchHeight CONSTANT FINAL)
    Q_PROPERTY(int activityLogOptionRowHeight READ activityLogOptionRowHeight CONSTANT FINAL)
    // ---- The Ask panel ----
    // Its own fixed colours, the same in both appearances: the blue of its primary button and of
    // a recording's outline, the waveform's bars, the primary button's outline, a selected
    // toggle's symbol and fill, the close dot, the page lines of the selected-text mark (with and
    // without a selection) and its check badge.
    Q_PROPERTY(QColor askBlue READ askBlue CONSTANT FINAL)
    Q_PROPERTY(QColor askWaveform READ askWaveform CONSTANT FINAL)
    Q_PROPERTY(QColor askBlueOutline READ askBlueOutline CONSTANT FINAL)
    Q_PROPERTY(QColor askSelectedInk READ askSelectedInk CONSTANT FINAL)
    Q_PROPERTY(QColor askSelectedFill READ askSelectedFill CONSTANT FINAL)
    Q_PROPERTY(QColor askCloseDot READ askCloseDot CONSTANT FINAL)
    Q_PROPERTY(QColor askPageLines READ askPageLines CONSTANT FINAL)
    Q_PROPERTY(QColor askPageLinesFaded READ askPageLinesFaded CONSTANT FINAL)
    Q_PROPERTY(QColor askCheckBadge READ askCheckBadge CONSTANT FINAL)
    // The full panel and the compact voice bar, the header row, the voice area's heading and
    // waveform (and the bar's), the attachment's thumbnail and its remove badge, the mascot.
    Q_PROPERTY(int askPanelWidth READ askPanelWidth CONSTANT FINAL)
    Q_PROPERTY(int askPanelHeight READ askPanelHeight CONSTANT FINAL)
    Q_PROPERTY(int askCompactWidth READ askCompactWidth CONSTANT FINAL)
    Q_PROPERTY(int askCompactHeight READ askCompactHeight CONSTANT FINAL)
    Q_PROPERTY(int askHeaderHeight READ askHeaderHeight CONSTANT FINAL)
    Q_PROPERTY(int askHeadingFont READ askHeadingFont CONSTANT FINAL)
    Q_PROPERTY(int askWaveformHeight READ askWaveformHeight CONSTANT FINAL)
    Q_PROPERTY(int askCompactWaveformHeight READ askCompactWaveformHeight CONSTANT FINAL)
    Q_PROPERTY(double askWaveformGap READ askWaveformGap CONSTANT FINAL) // between two bars
    Q_PROPERTY(double askCompactWaveformGap READ askCompactWaveformGap CONSTANT FINAL)
    Q_PROPERTY(int askThumbnailSize READ askThumbnailSize CONSTANT FINAL)
    Q_PROPERTY(int askRemoveBadgeSize READ askRemoveBadgeSize CONSTANT FINAL)
    Q_PROPERTY(int askRemoveSymbol READ askRemoveSymbol CONSTANT FINAL)
    Q_PROPERTY(int askMascotSize READ askMascotSize CONSTANT FINAL)
    // The controls: an input-mode button's width, the inline buttons' padding across, the outline
    // of a focused field or a file drag, the mode switcher's outline, the close dot with its
    // cross and rim, the compact bar's divider.
    Q_PROPERTY(int askModeButtonWidth READ askModeButtonWidth CONSTANT FINAL)
    Q_PROPERTY(int askInlinePadding READ askInlinePadding CONSTANT FINAL)
    Q_PROPERTY(double askFocusOutline READ askFocusOutline CONSTANT FINAL)
    Q_PROPERTY(double askSwitcherOutline READ askSwitcherOutline CONSTANT FINAL)
    Q_PROPERTY(double askButtonOutline READ askButtonOutline CONSTANT FINAL)
    Q_PROPERTY(int askCloseDotSize READ askCloseDotSize CONSTANT FINAL)
    Q_PROPERTY(int askCloseSymbol READ askCloseSymbol CONSTANT FINAL)
    Q_PROPERTY(double askCloseRim READ askCloseRim CONSTANT FINAL)
    Q_PROPERTY(int askDividerHeight READ askDividerHeight CONSTANT FINAL)
    // The selected-text mark: its box, the page inside, the page's three lines (long, short,
    // middle) and their height, the check badge and its symbol, and the mark's scale in the bar.
    Q_PROPERTY(int askMarkWidth READ askMarkWidth CONSTANT FINAL)
    Q_PROPERTY(int askMarkHeight READ askMarkHeight CONSTANT FINAL)
    Q_PROPERTY(int askMarkLineLong READ askMarkLineLong CONSTANT FINAL)
    Q_PROPERTY(int askMarkLineShort READ askMarkLineShort CONSTANT FINAL)
    Q_PROPERTY(int askMarkLineMiddle READ askMarkLineMiddle CONSTANT FINAL)
    Q_PROPERTY(int askMarkLineHeight READ askMarkLineHeight CONSTANT FINAL)
    Q_PROPERTY(int askMarkBadgeSize READ askMarkBadgeSize CONSTANT FINAL)
    Q_PROPERTY(int askMarkBadgeSymbol READ askMarkBadgeSymbol CONSTANT FINAL)
    // The full-screen preview of an attached picture: the dimmed backdrop, the picture's margin and
    // the shadow under it, the round close button in the corner with its symbol and fill.
    Q_PROPERTY(double captureBackdropOpacity READ captureBackdropOpacity CONSTANT FINAL)
    Q_PROPERTY(int capturePreviewMargin READ capturePreviewMargin CONSTANT FINAL)
    Q_PROPERTY(int captureShadowRadius READ captureShadowRadius CONSTANT FINAL)
    Q_PROPERTY(int captureShadowOffset READ captureShadowOffset CONSTANT FINAL)
    Q_PROPERTY(double captureShadowOpacity READ captureShadowOpacity CONSTANT FINAL)
    Q_PROPERTY(int captureCloseSize READ captureCloseSize CONSTANT FINAL)
    Q_PROPERTY(int captureCloseInset READ captureCloseInset CONSTANT FINAL)
    Q_PROPERTY(int captureCloseSymbol READ captureCloseSymbol CONSTANT FINAL)
    Q_PROPERTY(double captureCloseFillOpacity READ captureCloseFillOpacity CONSTANT FINAL)
    Q_PROPERTY(QColor captureCloseInk READ captureCloseInk CONSTANT FINAL)
    Q_PROPERTY(double askCompactMarkScale READ askCompactMarkScale CONSTANT FINAL)
    // The input area's cross-fade and the outline's change when the field takes the focus or a
    // recording starts.
    Q_PROPERTY(int askModeFadeMs READ askModeFadeMs CONSTANT FINAL)
    Q_PROPERTY(int askOutlineFadeMs READ askOutlineFadeMs CONSTANT FINAL)
    // ---- The helper authoring controls ----
    // Their palette: fields and hovered rows, shortcut key caps, the edit window's background,
    // a secondary button's fill and outline, hairlines, dividers and swatch rims, a selected
    // segment, an armed delete. `helperAccentColor` gives the colour a helper's symbol is drawn in.
    Q_PROPERTY(QColor helperField READ helperField NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperCard READ helperCard NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperSubduedWindow READ helperSubduedWindow NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperSubduedButton READ helperSubduedButton NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperSubduedBorder READ helperSubduedBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperLine READ helperLine NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperLineStrong READ helperLineStrong NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor helperAccent READ helperAccent CONSTANT FINAL)
    Q_PROPERTY(QColor helperDanger READ helperDanger CONSTANT FINAL)
    // The Revert and Delete buttons: type, height, the gap between symbol and word.
    Q_PROPERTY(int helperButtonFont READ helperButtonFont CONSTANT FINAL)
    Q_PROPERTY(int helperButtonHeight READ helperButtonHeight CONSTANT FINAL)
    Q_PROPERTY(int helperButtonSpacing READ helperButtonSpacing CONSTANT FINAL)
    // A segmented picker where its place gives no height, the least height of a divider, the
    // room a title keeps above and below beyond its share of the height.
    Q_PROPERTY(int helperSegmentedHeight READ helperSegmentedHeight CONSTANT FINAL)
    Q_PROPERTY(int helperDividerMinHeight READ helperDividerMinHeight CONSTANT FINAL)
    Q_PROPERTY(int helperSegmentInset READ helperSegmentInset CONSTANT FINAL)
    Q_PROPERTY(int helperNameFieldHeight READ helperNameFieldHeight CONSTANT FINAL)
    // The style picker's button: its size and inset, the symbol's type and box, the chevron, the
    // accent's strength in the fill and the outline.
    Q_PROPERTY(int helperStyleButtonWidth READ helperStyleButtonWidth CONSTANT FINAL)
    Q_PROPERTY(int helperStyleButtonHeight READ helperStyleButtonHeight CONSTANT FINAL)
    Q_PROPERTY(int helperStyleButtonInset READ helperStyleButtonInset CONSTANT FINAL)
    Q_PROPERTY(int helperStyleSymbol READ helperStyleSymbol CONSTANT FINAL)
    Q_PROPERTY(int helperStyleSymbolWidth READ helperStyleSymbolWidth CONSTANT FINAL)
    Q_PROPERTY(int helperStyleSymbolHeight READ helperStyleSymbolHeight CONSTANT FINAL)
    Q_PROPERTY(int helperStyleChevron READ helperStyleChevron CONSTANT FINAL)
    Q_PROPERTY(double helperStyleFillOpacity READ helperStyleFillOpacity CONSTANT FINAL)
    Q_PROPERTY(double helperStyleOutlineOpacity READ helperStyleOutlineOpacity CONSTANT FINAL)
    // Its popover: the width, a swatch with its rim and its selection ring, an icon cell with the
    // gap between cells, its symbol and the selected cell's fill.
    Q_PROPERTY(int helperStylePopoverWidth READ helperStylePopoverWidth CONSTANT FINAL)
    Q_PROPERTY(int helperSwatchSize READ helperSwatchSize CONSTANT FINAL)
    Q_PROPERTY(double helperSwatchRim READ helperSwatchRim CONSTANT FINAL)
    Q_PROPERTY(double helperSelectionRing READ helperSelectionRing CONSTANT FINAL)
    Q_PROPERTY(double helperSwatchRingOpacity READ helperSwatchRingOpacity CONSTANT FINAL)
    Q_PROPERTY(int helperIconCell READ helperIconCell CONSTANT FINAL)
    Q_PROPERTY(int helperIconSymbol READ helperIconSymbol CONSTANT FINAL)
    Q_PROPERTY(double helperIconFillOpacity READ helperIconFillOpacity CONSTANT FINAL)
    // The "Edit Helper" window: its padding at the sides and the top, the rows' and the two
    // columns' gaps, the footer's space above and below, the height of its type and output
    // pickers, the prompt plate's corners and the least height it gives way to in a small window,
    // the locked type's corners, the dividers' opacity and the prompt's green highlight (outline,
    // its opacity, the fill's opacity and how fast it fades).
    Q_PROPERTY(int helperEditPaddingX READ helperEditPaddingX CONSTANT FINAL)
    Q_PROPERTY(int helperEditPaddingTop READ helperEditPaddingTop CONSTANT FINAL)
    Q_PROPERTY(int helperEditRowSpacing READ helperEditRowSpacing CONSTANT FINAL)
    Q_PROPERTY(int helperEditCaptureRowSpacing READ helperEditCaptureRowSpacing CONSTANT FINAL)
    Q_PROPERTY(int helperEditColumnGap READ helperEditColumnGap CONSTANT FINAL)
    Q_PROPERTY(int helperEditFooterTop READ helperEditFooterTop CONSTANT FINAL)
    Q_PROPERTY(int helperEditFooterBottom READ helperEditFooterBottom CONSTANT FINAL)
    Q_PROPERTY(int helperEditControlHeight READ helperEditControlHeight CONSTANT FINAL)
    Q_PROPERTY(double helperEditPromptRadius READ helperEditPromptRadius CONSTANT FINAL)
    Q_PROPERTY(int helperEditPromptLeastHeight READ helperEditPromptLeastHeight CONSTANT FINAL)
    Q_PROPERTY(double helperEditLockedTypeRadius READ helperEditLockedTypeRadius CONSTANT FINAL)
    Q_PROPERTY(double helperEditDividerOpacity READ helperEditDividerOpacity CONSTANT FINAL)
    Q_PROPERTY(double helperEditHighlightWidth READ helperEditHighlightWidth CONSTANT FINAL)
    Q_PROPERTY(double helperEditHighlightOpacity READ helperEditHighlightOpacity CONSTANT FINAL)
    Q_PROPERTY(double helperEditHighlightFillOpacity READ helperEditHighlightFillOpacity CONSTANT FINAL)
    Q_PROPERTY(int helperEditHighlightFadeMs READ helperEditHighlightFadeMs CONSTANT FINAL)
    // The "Create Helper" wizard: the page's side and top insets, the step indicator (height,
    // circle, gap to the label, connector thickness, label widths), the footer's insets and its
    // primary button, the steps' large titles and section captions, the type cards (height,
    // corners, watermark, insets, type), the prompt plate, the setup columns, the "Improve with
    // AI" explanation and the small progress ring over the primary button.
    Q_PROPERTY(int createWizardPaddingX READ createWizardPaddingX CONSTANT FINAL)
    Q_PROPERTY(int createWizardPaddingTop READ createWizardPaddingTop CONSTANT FINAL)
    Q_PROPERTY(int createWizardHeaderHeight READ createWizardHeaderHeight CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepCircle READ createWizardStepCircle CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepGap READ createWizardStepGap CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepEdge READ createWizardStepEdge CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepCentreY READ createWizardStepCentreY CONSTANT FINAL)
    Q_PROPERTY(int createWizardConnectorHeight READ createWizardConnectorHeight CONSTANT FINAL)
    Q_PROPERTY(int createWizardConnectorY READ createWizardConnectorY CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepLabelFont READ createWizardStepLabelFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepNumberFont READ createWizardStepNumberFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepLabelMin READ createWizardStepLabelMin CONSTANT FINAL)
    Q_PROPERTY(int createWizardStepLabelMax READ createWizardStepLabelMax CONSTANT FINAL)
    Q_PROPERTY(int createWizardFooterLeft READ createWizardFooterLeft CONSTANT FINAL)
    Q_PROPERTY(int createWizardFooterRight READ createWizardFooterRight CONSTANT FINAL)
    Q_PROPERTY(int createWizardFooterY READ createWizardFooterY CONSTANT FINAL)
    Q_PROPERTY(int createWizardNextWidth READ createWizardNextWidth CONSTANT FINAL)
    Q_PROPERTY(int createWizardCreateWidth READ createWizardCreateWidth CONSTANT FINAL)
    Q_PROPERTY(int createWizardPrimaryHeight READ createWizardPrimaryHeight CONSTANT FINAL)
    Q_PROPERTY(int createWizardTitleFont READ createWizardTitleFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardSectionFont READ createWizardSectionFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardTypeCardHeight READ createWizardTypeCardHeight CONSTANT FINAL)
    Q_PROPERTY(double createWizardTypeCardRadius READ createWizardTypeCardRadius CONSTANT FINAL)
    Q_PROPERTY(int createWizardTypeCardGap READ createWizardTypeCardGap CONSTANT FINAL)
    Q_PROPERTY(int createWizardWatermarkSize READ createWizardWatermarkSize CONSTANT FINAL)
    Q_PROPERTY(int createWizardWatermarkTop READ createWizardWatermarkTop CONSTANT FINAL)
    Q_PROPERTY(int createWizardWatermarkRight READ createWizardWatermarkRight CONSTANT FINAL)
    Q_PROPERTY(int createWizardCardTextTop READ createWizardCardTextTop CONSTANT FINAL)
    Q_PROPERTY(int createWizardCardTextX READ createWizardCardTextX CONSTANT FINAL)
    Q_PROPERTY(int createWizardCardTextBottom READ createWizardCardTextBottom CONSTANT FINAL)
    Q_PROPERTY(int createWizardCardTitleFont READ createWizardCardTitleFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardCardSubtitleFont READ createWizardCardSubtitleFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardPromptHeight READ createWizardPromptHeight CONSTANT FINAL)
    Q_PROPERTY(double createWizardPromptRadius READ createWizardPromptRadius CONSTANT FINAL)
    Q_PROPERTY(int createWizardColumnWidth READ createWizardColumnWidth CONSTANT FINAL)
    Q_PROPERTY(int createWizardColumnGap READ createWizardColumnGap CONSTANT FINAL)
    Q_PROPERTY(int createWizardTipWidth READ createWizardTipWidth CONSTANT FINAL)
    Q_PROPERTY(int createWizardTipPadding READ createWizardTipPadding CONSTANT FINAL)
    Q_PROPERTY(int createWizardTipFont READ createWizardTipFont CONSTANT FINAL)
    Q_PROPERTY(int createWizardProgressSize READ createWizardProgressSize CONSTANT FINAL)
    Q_PROPERTY(int createWizardProgressMs READ createWizardProgressMs CONSTANT FINAL)
    Q_PROPERTY(int createWizardImportTop READ createWizardImportTop CONSTANT FINAL)
    Q_PROPERTY(int createWizardTypeSpacing READ createWizardTypeSpacing CONSTANT FINAL)
    Q_PROPERTY(int createWizardPromptSpacing READ createWizardPromptSpacing CONSTANT FINAL)
    Q_PROPERTY(int createWizardSetupSpacing READ createWizardSetupSpacing CONSTANT FINAL)
    Q_PROPERTY(double createWizardStepRing READ createWizardStepRing CONSTANT FINAL)
    Q_PROPERTY(double createWizardCurrentRing READ createWizardCurrentRing CONSTANT FINAL)
    // ---- Hover hints and the prompt controls of the helper editors ----
    // A hover hint's bubble: its fill and outline, corners, padding across and down, the shadow,
    // and how far a one-line hint and a preview sit beyond the edge of their control.
    Q_PROPERTY(QColor hoverHintFill READ hoverHintFill NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor hoverHintStroke READ hoverHintStroke NOTIFY appearanceChanged FINAL)
    // One of the shadow's four rings (together black at 0.12).
    Q_PROPERTY(QColor hoverHintShadow READ hoverHintShadow CONSTANT FINAL)
    Q_PROPERTY(double hoverHintRadius READ hoverHintRadius CONSTANT FINAL)
    Q_PROPERTY(double hoverHintStrokeWidth READ hoverHintStrokeWidth CONSTANT FINAL)
    Q_PROPERTY(int hoverHintPaddingX READ hoverHintPaddingX CONSTANT FINAL)
    Q_PROPERTY(int hoverHintPaddingY READ hoverHintPaddingY CONSTANT FINAL)
    Q_PROPERTY(int hoverHintShadowRadius READ hoverHintShadowRadius CONSTANT FINAL)
    Q_PROPERTY(int hoverHintShadowOffset READ hoverHintShadowOffset CONSTANT FINAL)
    Q_PROPERTY(int hoverHintOffset READ hoverHintOffset CONSTANT FINAL)
    Q_PROPERTY(int hoverPreviewOffset READ hoverPreviewOffset CONSTANT FINAL)
    Q_PROPERTY(int hoverHintFadeMs READ hoverHintFadeMs CONSTANT FINAL)
    // The prompt editor's line spacing and insets across and down; the import button's height,
    // the popover's side, padding and gaps, its search field and the least height of a row.
    Q_PROPERTY(int promptEditorLineSpacing READ promptEditorLineSpacing CONSTANT FINAL)
    Q_PROPERTY(int promptEditorInsetX READ promptEditorInsetX CONSTANT FINAL)
    Q_PROPERTY(int promptEditorInsetY READ promptEditorInsetY CONSTANT FINAL)
    Q_PROPERTY(int promptImportButtonHeight READ promptImportButtonHeight CONSTANT FINAL)
    Q_PROPERTY(int promptImportPopoverSize READ promptImportPopoverSize CONSTANT FINAL)
    Q_PROPERTY(int promptImportPopoverPadding READ promptImportPopoverPadding CONSTANT FINAL)
    Q_PROPERTY(int promptImportSearchHeight READ promptImportSearchHeight CONSTANT FINAL)
    Q_PROPERTY(int promptImportRowHeight READ promptImportRowHeight CONSTANT FINAL)
    Q_PROPERTY(int promptImportScrollMs READ promptImportScrollMs CONSTANT FINAL)
    // ---- Motion ----
    Q_PROPERTY(int shortAnimationMs READ shortAnimationMs CONSTANT FINAL) // a fade, a colour change

    // ---- The Prompt Sandbox window ----
    // Its palette: the window and the editor pane, the library pane and the tag chips, the editor
    // boxes and the library's cards, the outlines of the editor boxes and the menu button, the
    // quieter outlines of the cards and chips, the buttons' fill, its two greys of text, the blue
    // of a selected card and of the Run button, and the red of a failed run's message.
    Q_PROPERTY(QColor promptSandboxWindow READ promptSandboxWindow NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxPanel READ promptSandboxPanel NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxCard READ promptSandboxCard NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxBorder READ promptSandboxBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxMutedBorder READ promptSandboxMutedBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxButton READ promptSandboxButton NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxText READ promptSandboxText NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxSecondaryText READ promptSandboxSecondaryText NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor promptSandboxAccent READ promptSandboxAccent CONSTANT FINAL)
    Q_PROPERTY(QColor promptSandboxError READ promptSandboxError NOTIFY appearanceChanged FINAL)
    // The panes' inset and least sizes, the library pane's first width, the grip of a divider;
    // the editor box's corners above and below, its text's inset across and down, the flash's
    // outline and its strength (outline and fill) and how fast it comes and goes; the type of the
    // section titles, the card and category titles, counts, previews, tags and the buttons; the
    // height of the buttons and the search field, the padding of a category's header and of a tag
    // chip, and a pressed button's opacity.
    Q_PROPERTY(int promptSandboxInset READ promptSandboxInset CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxEditorPaneMinWidth READ promptSandboxEditorPaneMinWidth CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxLibraryPaneMinWidth READ promptSandboxLibraryPaneMinWidth CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxLibraryPaneWidth READ promptSandboxLibraryPaneWidth CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxSectionMinHeight READ promptSandboxSectionMinHeight CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxDividerGrip READ promptSandboxDividerGrip CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxEditorRadius READ promptSandboxEditorRadius CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxEditorFootRadius READ promptSandboxEditorFootRadius CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTextInsetX READ promptSandboxTextInsetX CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTextInsetY READ promptSandboxTextInsetY CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxFlashWidth READ promptSandboxFlashWidth CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxFlashOutlineOpacity READ promptSandboxFlashOutlineOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxFlashFillOpacity READ promptSandboxFlashFillOpacity CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxFlashMs READ promptSandboxFlashMs CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTitleFont READ promptSandboxTitleFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxCardTitleFont READ promptSandboxCardTitleFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxCountFont READ promptSandboxCountFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxPreviewFont READ promptSandboxPreviewFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTagFont READ promptSandboxTagFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxButtonFont READ promptSandboxButtonFont CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxButtonHeight READ promptSandboxButtonHeight CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxSearchHeight READ promptSandboxSearchHeight CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxCategoryPadding READ promptSandboxCategoryPadding CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTagPaddingX READ promptSandboxTagPaddingX CONSTANT FINAL)
    Q_PROPERTY(int promptSandboxTagPaddingY READ promptSandboxTagPaddingY CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxPressedOpacity READ promptSandboxPressedOpacity CONSTANT FINAL)
    // The strengths of the window's blue: a selected card's fill and outline, the Run button's
    // outline; of a menu row under the pointer, of selected text and of the spinner's ring; and
    // of a disabled button.
    Q_PROPERTY(double promptSandboxSelectedFillOpacity READ promptSandboxSelectedFillOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxSelectedOutlineOpacity READ promptSandboxSelectedOutlineOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxPrimaryOutlineOpacity READ promptSandboxPrimaryOutlineOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxHighlightOpacity READ promptSandboxHighlightOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxTextSelectionOpacity READ promptSandboxTextSelectionOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxSpinnerRingOpacity READ promptSandboxSpinnerRingOpacity CONSTANT FINAL)
    Q_PROPERTY(double promptSandboxDisabledOpacity READ promptSandboxDisabledOpacity CONSTANT FINAL)
    // One turn of the spinner beside "Saving...".
    Q_PROPERTY(int promptSandboxSpinnerMs READ promptSandboxSpinnerMs CONSTANT FINAL)

    // ---- The usage statistics window ----
    // Its palette: the two greys of text, the header's rule and the split cells' outline, the page
    // and inner cells, the cards, a tinted counter, the saved-time cards, every card's outline, a
    // bar's track, the explanation's text and fill; then the colours that stay in both appearances:
    // the total's green, saved time's blue, the speaking and typing cards, the before/after tints
    // and the mascot.
    Q_PROPERTY(QColor usageStatisticsTextPrimary READ usageStatisticsTextPrimary NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsTextSecondary READ usageStatisticsTextSecondary NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsMutedBorder READ usageStatisticsMutedBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsSurface READ usageStatisticsSurface NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsCard READ usageStatisticsCard NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsSoftBlue READ usageStatisticsSoftBlue NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsSavedBlueSoft READ usageStatisticsSavedBlueSoft NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsCardBorder READ usageStatisticsCardBorder NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsBarTrack READ usageStatisticsBarTrack NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsExplanationText READ usageStatisticsExplanationText NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsExplanationBackground READ usageStatisticsExplanationBackground NOTIFY
            appearanceChanged FINAL)
    Q_PROPERTY(QColor usageStatisticsGreenDeep READ usageStatisticsGreenDeep CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsSavedBlue READ usageStatisticsSavedBlue CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsSpeakingCard READ usageStatisticsSpeakingCard CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsTypingCard READ usageStatisticsTypingCard CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsGreen READ usageStatisticsGreen CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsBlue READ usageStatisticsBlue CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsRose READ usageStatisticsRose CONSTANT FINAL)
    Q_PROPERTY(QColor usageStatisticsMascot READ usageStatisticsMascot CONSTANT FINAL)
    // Around the header and the content, beside and below the states and the statistics; the
    // header's space below, the content's space above; the mascot's square; between the cards and
    // sections of the statistics; inside a loading or empty card, the width of its explanation and
    // the empty state's symbol; the range picker's frame; inside the total card, around a grid cell.
    Q_PROPERTY(int usageStatisticsInset READ usageStatisticsInset CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsHeaderBottom READ usageStatisticsHeaderBottom CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsContentTop READ usageStatisticsContentTop CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsMascotSize READ usageStatisticsMascotSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsSectionGap READ usageStatisticsSectionGap CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsStatePadding READ usageStatisticsStatePadding CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsStateTextWidth READ usageStatisticsStateTextWidth CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsStateSymbolSize READ usageStatisticsStateSymbolSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsPickerWidth READ usageStatisticsPickerWidth CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsPickerHeight READ usageStatisticsPickerHeight CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsTotalPadding READ usageStatisticsTotalPadding CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsGridCellPadding READ usageStatisticsGridCellPadding CONSTANT FINAL)
    // The least heights of a speaking or typing card, a grid cell and a transform card; a
    // before/after bar, the widths of its label and of its word count; the info symbol's frame and
    // its size, the explanation bubble's width and its extra line spacing.
    Q_PROPERTY(int usageStatisticsMetricCardMinHeight READ usageStatisticsMetricCardMinHeight CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsGridCellMinHeight READ usageStatisticsGridCellMinHeight CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsTallCardMinHeight READ usageStatisticsTallCardMinHeight CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsBarHeight READ usageStatisticsBarHeight CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsBarLabelWidth READ usageStatisticsBarLabelWidth CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsBarCountWidth READ usageStatisticsBarCountWidth CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsInfoSize READ usageStatisticsInfoSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsInfoSymbolSize READ usageStatisticsInfoSymbolSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsExplanationWidth READ usageStatisticsExplanationWidth CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsExplanationLineSpacing READ usageStatisticsExplanationLineSpacing CONSTANT FINAL)
    // The explanation bubble's arrow; the loading ring, its line and one turn of it.
    Q_PROPERTY(int usageStatisticsArrowSize READ usageStatisticsArrowSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsSpinnerSize READ usageStatisticsSpinnerSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsSpinnerLine READ usageStatisticsSpinnerLine CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsSpinnerMs READ usageStatisticsSpinnerMs CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsSpinnerRingOpacity READ usageStatisticsSpinnerRingOpacity CONSTANT FINAL)
    // The type: the window's title, labels and section titles (11.5 points drawn at 12), the
    // total, a split cell's and a counter's value, the states' headline and explanation, the saved
    // time of dictation and of transforms, a grid value, a mix panel's title, a speaking or typing
    // card's symbol and value, a before/after change, the explanation's title and text (12.5 at 13).
    Q_PROPERTY(int usageStatisticsTitleFont READ usageStatisticsTitleFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsLabelFont READ usageStatisticsLabelFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsTotalFont READ usageStatisticsTotalFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsSplitValueFont READ usageStatisticsSplitValueFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsCompactValueFont READ usageStatisticsCompactValueFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsHeadlineFont READ usageStatisticsHeadlineFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsExplanationFont READ usageStatisticsExplanationFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsDictationSavedFont READ usageStatisticsDictationSavedFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsTransformSavedFont READ usageStatisticsTransformSavedFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsGridValueFont READ usageStatisticsGridValueFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsPanelTitleFont READ usageStatisticsPanelTitleFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsCardSymbolSize READ usageStatisticsCardSymbolSize CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsCardValueFont READ usageStatisticsCardValueFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsChangeFont READ usageStatisticsChangeFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsInfoTitleFont READ usageStatisticsInfoTitleFont CONSTANT FINAL)
    Q_PROPERTY(int usageStatisticsInfoTextFont READ usageStatisticsInfoTextFont CONSTANT FINAL)
    // The corners of a card, of a split cell, of a speaking or typing card and of a bar.
    Q_PROPERTY(double usageStatisticsCardRadius READ usageStatisticsCardRadius CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsSplitCellRadius READ usageStatisticsSplitCellRadius CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsMetricCardRadius READ usageStatisticsMetricCardRadius CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsBarRadius READ usageStatisticsBarRadius CONSTANT FINAL)
    // The strengths: the page over the window, an inner cell's surface, "YOU'VE SAVED" on the
    // dictation card, a speaking or typing card's symbol and label, the info symbol's tint there
    // and the info symbol itself; how far a grid value and a card's duration shrink before they are cut.
    Q_PROPERTY(double usageStatisticsPageOpacity READ usageStatisticsPageOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsInnerCellOpacity READ usageStatisticsInnerCellOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsSavedLabelOpacity READ usageStatisticsSavedLabelOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsCardSymbolOpacity READ usageStatisticsCardSymbolOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsCardLabelOpacity READ usageStatisticsCardLabelOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsCardInfoTintOpacity READ usageStatisticsCardInfoTintOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsInfoSymbolOpacity READ usageStatisticsInfoSymbolOpacity CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsGridValueLeastScale READ usageStatisticsGridValueLeastScale CONSTANT FINAL)
    Q_PROPERTY(double usageStatisticsCardValueLeastScale READ usageStatisticsCardValueLeastScale CONSTANT FINAL)

public:
    // The one instance, made on first use; QML gets the same.
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // Resolves `dark` now and, for "system", again whenever the desktop's scheme changes.
    void setAppearancePreference(AppAppearancePreference preference);
    AppAppearancePreference appearancePreference() const { return m_preference; }
    // Whether `preference` draws dark on a desktop that does (or does not) prefer dark.
    static bool resolvesDark(AppAppearancePreference preference, bool desktopPrefersDark);

    QColor text() const { return ThemeColors::text(m_dark); }
    QColor muted() const { return ThemeColors::muted(m_dark); }
    QColor soft() const { return ThemeColors::soft(m_dark); }
    QColor line() const { return ThemeColors::line(m_dark); }
    QColor button() const { return ThemeColors::button(m_dark); }
    QColor separator() const { return ThemeColors::separator(m_dark); }
    QColor windowBackground() const { return ThemeColors::windowBackground(m_dark); }
    QColor textBackground() const { return ThemeColors::textBackground(m_dark); }
    QColor border() const { return ThemeColors::border(m_dark); }
    QColor warning() const { return ThemeColors::systemRed(m_dark); }
    QColor systemBlue() const { return ThemeColors::systemBlue(m_dark); }
    QColor systemGreen() const { return ThemeColors::systemGreen(m_dark); }
    QColor systemGray() const { return ThemeColors::systemGray(m_dark); }
    QColor glassOverlay() const { return ThemeColors::glassOverlay(m_dark); }
    QColor glassOverlayDense() const { return ThemeColors::glassOverlayDense(m_dark); }
    static double glassBackdropOpacity() { return 0.9; }
    static double glassRimOpacity() { return 0.42; }
    static double glassRimOpacityDense() { return 0.46; }
    static double glassHighlight() { return 1.0; }
    static double glassHighlightDense() { return 0.25; }
    static QColor selection() { return ThemeColors::selection(); }
    static QColor activation() { return ThemeColors::activation(); }
    static QColor success() { return ThemeColors::success(); }
    static QColor recording() { return ThemeColors::recording(); }
    static QColor shade() { return Qt::black; }
    static QColor onAccent() { return Qt::white; }
    static QColor clear() { return Qt::transparent; }

    static int fontTiny() { return 9; }
    static int fontCaption() { return 10; }
    static int fontFootnote() { return 11; }
    static int fontLabel() { return 12; }
    static int fontBody() { return 13; }
    static int fontCallout() { return 14; }
    static int fontField() { return 15; }
    static int fontHeadline() { return 17; }
    static int fontSearch() { return 19; }
    static int fontLargeTitle() { return 32; }

    static int spacingHair() { return 2; }
    static int spacingLine() { return 3; }
    static int spacingTight() { return 4; }
    static int spacingIcon() { return 5; }
    static int spacingSmall() { return 6; }
    static int spacingMedium() { return 8; }
    static int spacingLarge() { return 10; }
    static int spacingCard() { return 12; }
    static int spacingSection() { return 14; }

    static int keyCapHeight() { return 18; }
    static int inlineKeyCapHeight() { return 16; }
    static int buttonHeight() { return 28; }
    static int fieldHeight() { return 40; }
    static int smallButtonHeight() { return 24; }
    static int headerHeight() { return 48; }
    static int rowHeight() { return 58; }
    static int badgeSize() { return 17; }
    static int symbolBox() { return 32; }
    static int glyphSize() { return 42; }
    static int iconTiny() { return 12; }
    static int iconSmall() { return 13; }
    static int iconMedium() { return 14; }
    static int iconLarge() { return 16; }
    static int iconRow() { return 20; }
    static double hairline() { return 1.5; }
    static int barWidth() { return 3; }
    static int focusBorder() { return 2; }
    static int borderWidth() { return 1; }
    static double hoverBorder() { return 1.3; }
    static double systemHoverBorder() { return 1.4; }
    static double inlineKeyCapBorder() { return 0.8; }
    static int spacerThickness() { return 1; }
    static int menuFieldWidth() { return 240; }
    static int bannerWidth() { return 360; }
    static int valueRowWidth() { return 480; }
    static int nudge() { return 1; }
    static int labelLineHeight() { return 15; }
    static int tooltipOffset() { return 16; }
    static int hintPadding() { return 7; }
    static int shortAnimationMs() { return 120; }

    static int helpersPanelWidth() { return 670; }
    static int helpersPanelHeight() { return 280; }
    static int helperEditorHeight() { return 722; }
    static int helpersListGap() { return 22; }
    static int statusPanelWidth() { return 352; }
    static int statusPanelHeight() { return 50; }
    static int glyphColumnWidth() { return 46; }
    static int settingsSidebarWidth() { return 176; }
    static int settingsPageMargin() { return 28; }
    static int settingsKeyFieldWidth() { return 170; }
    static int settingsMenuWidth() { return 200; }
    static int settingsDelayTextWidth() { return 54; }
    static int settingsPercentTextWidth() { return 36; }
    static int settingsSoundFrameWidth() { return 172; }
    static int settingsSoundMenuWidth() { return 120; }
    static int settingsSoundMenuHeight() { return 26; }
    static int settingsAppearanceWidth() { return 188; }
    static int settingsDaysLabelWidth() { return 62; }
    static int settingsSecondsLabelWidth() { return 46; }
    static int settingsRecorderWidth() { return 210; }
    static int settingsRecorderHeight() { return 30; }
    static int onboardingStepBarHeight() { return 116; }
    static int onboardingFooterHeight() { return 60; }
    static int onboardingStepInset() { return 56; }
    static int onboardingStepCircle() { return 26; }
    static int onboardingStepCircleBox() { return 34; }
    static int onboardingConnectorHeight() { return 6; }
    static int onboardingConnectorCentre() { return 41; }
    static int onboardingStepCentre() { return 52; }
    static int onboardingStepTitleMinWidth() { return 92; }
    static int onboardingStepTitleMaxWidth() { return 110; }
    static int onboardingPageMargin() { return 28; }
    static int onboardingPageMarginTop() { return 22; }
    static int onboardingCallToActionWidth() { return 320; }
    static int onboardingCallToActionHeight() { return 56; }
    static double radiusCallToAction() { return 14; }
    static int onboardingKeyFieldMaxWidth() { return 480; }
    static int onboardingVerifyMinWidth() { return 110; }
    static int onboardingSkipWidth() { return 180; }
    static int onboardingSkipHeight() { return 42; }
    static double chipTracking() { return 0.6; }
    static int onboardingLeadFont() { return 18; }
    static int onboardingKeyFont() { return 16; }
    static int onboardingTranscriptHeight() { return 212; }
    static int onboardingArtworkWidth() { return 220; }
    static int onboardingArtworkHeight() { return 204; }
    QColor onboardingCurrentStepFill() const { return ThemeColors::onboardingCurrentStepFill(m_dark); }
    QColor onboardingOtherStepFill() const { return ThemeColors::onboardingOtherStepFill(m_dark); }

    QColor activityLogWindow() const { return ThemeColors::activityLogWindow(m_dark); }
    QColor activityLogPanel() const { return ThemeColors::activityLogPanel(m_dark); }
    QColor activityLogCard() const { return ThemeColors::activityLogCard(m_dark); }
    QColor activityLogBorder() const { return ThemeColors::activityLogBorder(m_dark); }
    QColor activityLogMutedBorder() const { return ThemeColors::activityLogMutedBorder(m_dark); }
    QColor activityLogButton() const { return ThemeColors::activityLogButton(m_dark); }
    QColor activityLogText() const { return ThemeColors::activityLogText(m_dark); }
    QColor activityLogSecondaryText() const { return ThemeColors::activityLogSecondaryText(m_dark); }
    QColor activityLogPickerOutline() const { return ThemeColors::activityLogPickerOutline(m_dark); }
    QColor activityLogPickerHover() const { return ThemeColors::activityLogPickerHover(m_dark); }
    static QColor activityLogGreen() { return ThemeColors::activityLogGreen(); }
    static QColor activityLogError() { return ThemeColors::activityLogError(); }
    static QColor activityLogBlue() { return ThemeColors::activityLogBlue(); }
    static int activityLogToolbarInset() { return 20; }
    static int activityLogSearchHeight() { return 36; }
    static int activityLogSearchWidth() { return 480; }
    static int activityLogControlHeight() { return 34; }
    static int activityLogBrandSize() { return 24; }
    static int activityLogPickerWidth() { return 180; }
    static int activityLogStatusInset() { return 16; }
    static int activityLogDividerGrip() { return 8; }
    QColor activityLogChip() const { return ThemeColors::activityLogChip(m_dark); }
    static int activityLogDetailInset() { return 16; }
    static double activityLogSurfaceRadius() { return 14; }
    static double activityLogSurfaceFootRadius() { return 2; }
    static int activityLogEmptyTitleFont() { return 23; }
    static int activityLogPopoverSize() { return 320; }
    static int activityLogPopoverSearchHeight() { return 28; }
    static int activityLogOptionRowHeight() { return 30; }

    static QColor askBlue() { return srgb(0.18, 0.45, 0.88); }
    static QColor askWaveform() { return srgb(0.17, 0.45, 0.88); }
    static QColor askBlueOutline() { return srgb(0.1, 0.34, 0.72); }
    static QColor askSelectedInk() { return srgb(0.11, 0.34, 0.7); }
    static QColor askSelectedFill() { return srgb(0.83, 0.9, 1.0); }
    static QColor askCloseDot() { return srgb(1.0, 0.37, 0.35); }
    static QColor askPageLines() { return srgb(0.44, 0.48, 0.54); }
    static QColor askPageLinesFaded() { return srgb(0.3, 0.34, 0.4); }
    static QColor askCheckBadge() { return srgb(0.25, 0.68, 0.38); }
    static int askPanelWidth() { return 540; }
    static int askPanelHeight() { return 248; }
    static int askCompactWidth() { return 324; }
    static int askCompactHeight() { return 36; }
    static int askHeaderHeight() { return 30; }
    static int askHeadingFont() { return 22; }
    static int askWaveformHeight() { return 50; }
    static int askCompactWaveformHeight() { return 12; }
    static double askWaveformGap() { return 3.2; }
    static double askCompactWaveformGap() { return 1.6; }
    static int askThumbnailSize() { return 44; }
    static int askRemoveBadgeSize() { return 16; }
    static int askRemoveSymbol() { return 8; }
    static int askMascotSize() { return 22; }
    static int askModeButtonWidth() { return 30; }
    static int askInlinePadding() { return 11; }
    static double askFocusOutline() { return 1.4; }
    static double askSwitcherOutline() { return 0.8; }
    static double askButtonOutline() { return 0.9; }
    static int askCloseDotSize() { return 11; }
    static int askCloseSymbol() { return 6; }
    static double askCloseRim() { return 0.5; }
    static int askDividerHeight() { return 18; }
    static int askMarkWidth() { return 36; }
    static int askMarkHeight() { return 30; }
    static int askMarkLineLong() { return 22; }
    static int askMarkLineShort() { return 17; }
    static int askMarkLineMiddle() { return 20; }
    static int askMarkLineHeight() { return 4; }
    static int askMarkBadgeSize() { return 13; }
    static int askMarkBadgeSymbol() { return 7; }
    static double captureBackdropOpacity() { return 0.82; }
    static int capturePreviewMargin() { return 48; }
    static int captureShadowRadius() { return 24; }
    static int captureShadowOffset() { return 12; }
    static double captureShadowOpacity() { return 0.5; }
    static int captureCloseSize() { return 32; }
    static int captureCloseInset() { return 20; }
    static int captureCloseSymbol() { return 13; }
    static double captureCloseFillOpacity() { return 0.18; }
    static QColor captureCloseInk() { return Qt::white; }
    static double askCompactMarkScale() { return 0.82; }
    static int askModeFadeMs() { return 200; }
    static int askOutlineFadeMs() { return 180; }

    QColor dictionaryCard() const { return ThemeColors::dictionaryCard(m_dark); }
    QColor dictionaryField() const { return ThemeColors::dictionaryField(m_dark); }
    QColor dictionaryHoveredRow() const { return ThemeColors::dictionaryHoveredRow(m_dark); }
    QColor dictionaryCallout() const { return ThemeColors::dictionaryCallout(m_dark); }
    QColor dictionaryLine() const { return ThemeColors::dictionaryLine(m_dark); }
    static QColor dictionaryAccent() { return ThemeColors::dictionaryAccent(); }
    static QColor dictionaryDanger() { return ThemeColors::dictionaryDanger(); }
    static int dictionaryPageMargin() { return 20; }
    static int dictionaryListHeight() { return 148; }
    static int dictionaryFromColumnWidth() { return 180; }
    static int dictionaryActionsColumnWidth() { return 76; }
    static int dictionaryRowPadding() { return 11; }
    static int dictionaryDeleteSize() { return 28; }
    static int dictionarySheetWidth() { return 520; }
    static int dictionaryInset() { return 18; }
    static int generatePromptEditorHeight() { return 300; }
    static int generatePromptEditorInsetX() { return 12; }
    static int generatePromptEditorInsetY() { return 10; }
    static double generatePromptOutlineOpacity() { return 0.35; }
    static int generatePromptLanguageTop() { return 18; }
    static int generatePromptLanguageBottom() { return 20; }
    static double generatePromptHintLeastScale() { return 0.88; }
    static int generatePromptFooterHeight() { return 56; }
    static int generatePromptButtonFont() { return 18; }
    static int generatePromptProgressWidth() { return 164; }

    QColor helperField() const { return HelperControlPalette::field(m_dark); }
    QColor helperCard() const { return HelperControlPalette::card(m_dark); }
    QColor helperSubduedWindow() const { return HelperControlPalette::subduedWindow(m_dark); }
    QColor helperSubduedButton() const { return HelperControlPalette::subduedButton(m_dark); }
    QColor helperSubduedBorder() const { return HelperControlPalette::subduedBorder(m_dark); }
    QColor helperLine() const { return HelperControlPalette::line(m_dark); }
    QColor helperLineStrong() const { return HelperControlPalette::lineStrong(m_dark); }
    static QColor helperAccent() { return HelperControlPalette::accent(); }
    static QColor helperDanger() { return HelperControlPalette::danger(); }
    static int helperButtonFont() { return 12; }
    static int helperButtonHeight() { return 30; }
    static int helperButtonSpacing() { return 7; }
    static int helperSegmentedHeight() { return 28; }
    static int helperDividerMinHeight() { return 8; }
    static int helperSegmentInset() { return 5; }
    static int helperNameFieldHeight() { return 32; }
    static int helperStyleButtonWidth() { return 120; }
    static int helperStyleButtonHeight() { return 32; }
    static int helperStyleButtonInset() { return 9; }
    static int helperStyleSymbol() { return 15; }
    static int helperStyleSymbolWidth() { return 22; }
    static int helperStyleSymbolHeight() { return 18; }
    static int helperStyleChevron() { return 9; }
    static double helperStyleFillOpacity() { return 0.16; }
    static double helperStyleOutlineOpacity() { return 0.24; }
    static int helperStylePopoverWidth() { return 264; }
    static int helperSwatchSize() { return 24; }
    static double helperSwatchRim() { return 0.8; }
    static double helperSelectionRing() { return 1.6; }
    static double helperSwatchRingOpacity() { return 0.55; }
    static int helperIconCell() { return 38; }
    static int helperIconSymbol() { return 18; }
    static double helperIconFillOpacity() { return 0.12; }
    static int helperEditPaddingX() { return 18; }
    static int helperEditPaddingTop() { return 38; }
    static int helperEditRowSpacing() { return 20; }
    static int helperEditCaptureRowSpacing() { return 16; }
    static int helperEditColumnGap() { return 24; }
    static int helperEditFooterTop() { return 16; }
    static int helperEditFooterBottom() { return 26; }
    static int helperEditControlHeight() { return 36; }
    static double helperEditPromptRadius() { return 8; }
    static int helperEditPromptLeastHeight() { return 120; }
    static double helperEditLockedTypeRadius() { return 7; }
    static double helperEditDividerOpacity() { return 0.72; }
    static double helperEditHighlightWidth() { return 2; }
    static double helperEditHighlightOpacity() { return 0.78; }
    static double helperEditHighlightFillOpacity() { return 0.1; }
    static int helperEditHighlightFadeMs() { return 220; }
    static int createWizardPaddingX() { return 34; }
    static int createWizardPaddingTop() { return 30; }
    static int createWizardHeaderHeight() { return 102; }
    static int createWizardStepCircle() { return 34; }
    static int createWizardStepGap() { return 9; }
    static int createWizardStepEdge() { return 54; }
    static int createWizardStepCentreY() { return 58; }
    static int createWizardConnectorHeight() { return 6; }
    static int createWizardConnectorY() { return 47; }
    static int createWizardStepLabelFont() { return 12; }
    static int createWizardStepNumberFont() { return 13; }
    static int createWizardStepLabelMin() { return 92; }
    static int createWizardStepLabelMax() { return 110; }
    static int createWizardFooterLeft() { return 24; }
    static int createWizardFooterRight() { return 4; }
    static int createWizardFooterY() { return 14; }
    static int createWizardNextWidth() { return 118; }
    static int createWizardCreateWidth() { return 150; }
    static int createWizardPrimaryHeight() { return 42; }
    static int createWizardTitleFont() { return 38; }
    static int createWizardSectionFont() { return 12; }
    static int createWizardTypeCardHeight() { return 150; }
    static double createWizardTypeCardRadius() { return 10; }
    static int createWizardTypeCardGap() { return 16; }
    static int createWizardWatermarkSize() { return 46; }
    static int createWizardWatermarkTop() { return 20; }
    static int createWizardWatermarkRight() { return 22; }
    static int createWizardCardTextTop() { return 60; }
    static int createWizardCardTextX() { return 18; }
    static int createWizardCardTextBottom() { return 16; }
    static int createWizardCardTitleFont() { return 20; }
    static int createWizardCardSubtitleFont() { return 14; }
    static int createWizardPromptHeight() { return 318; }
    static double createWizardPromptRadius() { return 9; }
    static int createWizardColumnWidth() { return 364; }
    static int createWizardColumnGap() { return 24; }
    static int createWizardTipWidth() { return 320; }
    static int createWizardTipPadding() { return 14; }
    static int createWizardTipFont() { return 15; }
    static int createWizardProgressSize() { return 16; }
    static int createWizardProgressMs() { return 900; }
    // The gap under a step's title: type, prompt and setup steps; also between the type sections.
    static int createWizardImportTop() { return 18; }
    static int createWizardTypeSpacing() { return 20; }
    static int createWizardPromptSpacing() { return 18; }
    static int createWizardSetupSpacing() { return 26; }
    static double createWizardStepRing() { return 1.5; }
    static double createWizardCurrentRing() { return 2; }

    static double radiusHairline() { return 1.5; }
    static double radiusKeyCap() { return 4; }
    static double radiusBadge() { return 5; }
    static double radiusHint() { return 6; }
    static double radiusSmallButton() { return 7; }
    static double radiusButton() { return 8; }
    static double radiusPlate() { return 9; }
    static double radiusField() { return 10; }
    static double radiusCard() { return 12; }
    static double radiusPanel() { return 16; }

    // Hover hints and the prompt controls of the helper editors.
    QColor hoverHintFill() const { return ThemeColors::hoverHintFill(m_dark); }
    QColor hoverHintStroke() const { return ThemeColors::hoverHintStroke(m_dark); }
    static QColor hoverHintShadow() { return QColor::fromRgbF(0, 0, 0, 0.03f); }
    static double hoverHintRadius() { return 8; }
    static double hoverHintStrokeWidth() { return 0.8; }
    static int hoverHintPaddingX() { return 9; }
    static int hoverHintPaddingY() { return 6; }
    static int hoverHintShadowRadius() { return 10; }
    static int hoverHintShadowOffset() { return 5; }
    static int hoverHintOffset() { return 34; }
    static int hoverPreviewOffset() { return 8; }
    static int hoverHintFadeMs() { return 80; }
    static int promptEditorLineSpacing() { return 3; }
    static int promptEditorInsetX() { return 2; }
    static int promptEditorInsetY() { return 5; }
    static int promptImportButtonHeight() { return 30; }
    static int promptImportPopoverSize() { return 320; }
    static int promptImportPopoverPadding() { return 12; }
    static int promptImportSearchHeight() { return 28; }
    static int promptImportRowHeight() { return 28; }
    static int promptImportScrollMs() { return 80; }

    QColor promptSandboxWindow() const { return PromptSandboxPalette::window(m_dark); }
    QColor promptSandboxPanel() const { return PromptSandboxPalette::panel(m_dark); }
    QColor promptSandboxCard() const { return PromptSandboxPalette::card(m_dark); }
    QColor promptSandboxBorder() const { return PromptSandboxPalette::border(m_dark); }
    QColor promptSandboxMutedBorder() const { return PromptSandboxPalette::mutedBorder(m_dark); }
    QColor promptSandboxButton() const { return PromptSandboxPalette::button(m_dark); }
    QColor promptSandboxText() const { return PromptSandboxPalette::text(m_dark); }
    QColor promptSandboxSecondaryText() const { return PromptSandboxPalette::secondaryText(m_dark); }
    static QColor promptSandboxAccent() { return PromptSandboxPalette::accent(); }
    QColor promptSandboxError() const { return ThemeColors::systemRed(m_dark); }
    static int promptSandboxInset() { return 14; }
    static int promptSandboxEditorPaneMinWidth() { return 620; }
    static int promptSandboxLibraryPaneMinWidth() { return 300; }
    static int promptSandboxLibraryPaneWidth() { return 360; }
    static int promptSandboxSectionMinHeight() { return 130; }
    static int promptSandboxDividerGrip() { return 9; }
    static double promptSandboxEditorRadius() { return 12; }
    static double promptSandboxEditorFootRadius() { return 2; }
    static int promptSandboxTextInsetX() { return 2; }
    static int promptSandboxTextInsetY() { return 6; }
    static double promptSandboxFlashWidth() { return 2; }
    static double promptSandboxFlashOutlineOpacity() { return 0.75; }
    static double promptSandboxFlashFillOpacity() { return 0.1; }
    static int promptSandboxFlashMs() { return 220; }
    static int promptSandboxTitleFont() { return 17; }
    static int promptSandboxCardTitleFont() { return 13; }
    static int promptSandboxCountFont() { return 11; }
    static int promptSandboxPreviewFont() { return 12; }
    // Qt's type takes whole pixels: the tags' 10.5 and the buttons' 12.5 round to the nearer size
    // that keeps them apart from their neighbours.
    static int promptSandboxTagFont() { return 11; }
    static int promptSandboxButtonFont() { return 13; }
    static int promptSandboxButtonHeight() { return 30; }
    static int promptSandboxSearchHeight() { return 36; }
    static int promptSandboxCategoryPadding() { return 9; }
    static int promptSandboxTagPaddingX() { return 8; }
    static int promptSandboxTagPaddingY() { return 3; }
    static double promptSandboxPressedOpacity() { return 0.85; }
    static int promptSandboxSpinnerMs() { return 900; }
    static double promptSandboxSelectedFillOpacity() { return 0.12; }
    static double promptSandboxSelectedOutlineOpacity() { return 0.65; }
    static double promptSandboxPrimaryOutlineOpacity() { return 0.8; }
    static double promptSandboxHighlightOpacity() { return 0.22; }
    static double promptSandboxTextSelectionOpacity() { return 0.4; }
    static double promptSandboxSpinnerRingOpacity() { return 0.3; }
    static double promptSandboxDisabledOpacity() { return 0.45; }

    QColor usageStatisticsTextPrimary() const { return UsageStatisticsPalette::textPrimary(m_dark); }
    QColor usageStatisticsTextSecondary() const { return UsageStatisticsPalette::textSecondary(m_dark); }
    QColor usageStatisticsMutedBorder() const { return UsageStatisticsPalette::mutedBorder(m_dark); }
    QColor usageStatisticsSurface() const { return UsageStatisticsPalette::surface(m_dark); }
    QColor usageStatisticsCard() const { return UsageStatisticsPalette::card(m_dark); }
    QColor usageStatisticsSoftBlue() const { return UsageStatisticsPalette::softBlue(m_dark); }
    QColor usageStatisticsSavedBlueSoft() const { return UsageStatisticsPalette::savedBlueSoft(m_dark); }
    QColor usageStatisticsCardBorder() const { return UsageStatisticsPalette::cardBorder(m_dark); }
    QColor usageStatisticsBarTrack() const { return UsageStatisticsPalette::barTrack(m_dark); }
    QColor usageStatisticsExplanationText() const { return UsageStatisticsPalette::explanationText(m_dark); }
    QColor usageStatisticsExplanationBackground() const
    {
        return UsageStatisticsPalette::explanationBackground(m_dark);
    }
    static QColor usageStatisticsGreenDeep() { return UsageStatisticsPalette::greenDeep(); }
    static QColor usageStatisticsSavedBlue() { return UsageStatisticsPalette::savedBlue(); }
    static QColor usageStatisticsSpeakingCard() { return UsageStatisticsPalette::speakingCard(); }
    static QColor usageStatisticsTypingCard() { return UsageStatisticsPalette::typingCard(); }
    static QColor usageStatisticsGreen() { return UsageStatisticsPalette::green(); }
    static QColor usageStatisticsBlue() { return UsageStatisticsPalette::blue(); }
    static QColor usageStatisticsRose() { return UsageStatisticsPalette::rose(); }
    static QColor usageStatisticsMascot() { return UsageStatisticsPalette::mascot(); }
    static int usageStatisticsInset() { return 18; }
    static int usageStatisticsHeaderBottom() { return 12; }
    static int usageStatisticsContentTop() { return 22; }
    static int usageStatisticsMascotSize() { return 34; }
    static int usageStatisticsSectionGap() { return 33; }
    static int usageStatisticsStatePadding() { return 36; }
    static int usageStatisticsStateTextWidth() { return 410; }
    static int usageStatisticsStateSymbolSize() { return 36; }
    static int usageStatisticsPickerWidth() { return 320; }
    static int usageStatisticsPickerHeight() { return 24; }
    static int usageStatisticsTotalPadding() { return 16; }
    static int usageStatisticsGridCellPadding() { return 11; }
    static int usageStatisticsMetricCardMinHeight() { return 104; }
    static int usageStatisticsGridCellMinHeight() { return 74; }
    static int usageStatisticsTallCardMinHeight() { return 148; }
    static int usageStatisticsBarHeight() { return 6; }
    static int usageStatisticsBarLabelWidth() { return 42; }
    static int usageStatisticsBarCountWidth() { return 64; }
    static int usageStatisticsInfoSize() { return 18; }
    static int usageStatisticsInfoSymbolSize() { return 15; }
    static int usageStatisticsExplanationWidth() { return 320; }
    static int usageStatisticsExplanationLineSpacing() { return 2; }
    static int usageStatisticsArrowSize() { return 7; }
    static int usageStatisticsSpinnerSize() { return 28; }
    static int usageStatisticsSpinnerLine() { return 3; }
    static int usageStatisticsSpinnerMs() { return 1000; }
    static double usageStatisticsSpinnerRingOpacity() { return 0.25; }
    static int usageStatisticsTitleFont() { return 22; }
    static int usageStatisticsLabelFont() { return 12; }
    static int usageStatisticsTotalFont() { return 36; }
    static int usageStatisticsSplitValueFont() { return 22; }
    static int usageStatisticsCompactValueFont() { return 20; }
    static int usageStatisticsHeadlineFont() { return 18; }
    static int usageStatisticsExplanationFont() { return 13; }
    static int usageStatisticsDictationSavedFont() { return 32; }
    static int usageStatisticsTransformSavedFont() { return 30; }
    static int usageStatisticsGridValueFont() { return 19; }
    static int usageStatisticsPanelTitleFont() { return 13; }
    static int usageStatisticsCardSymbolSize() { return 17; }
    static int usageStatisticsCardValueFont() { return 28; }
    static int usageStatisticsChangeFont() { return 17; }
    static int usageStatisticsInfoTitleFont() { return 15; }
    static int usageStatisticsInfoTextFont() { return 13; }
    static double usageStatisticsCardRadius() { return 8; }
    static double usageStatisticsSplitCellRadius() { return 9; }
    static double usageStatisticsMetricCardRadius() { return 12; }
    static double usageStatisticsBarRadius() { return 3; }
    static double usageStatisticsPageOpacity() { return 0.98; }
    static double usageStatisticsInnerCellOpacity() { return 0.65; }
    static double usageStatisticsSavedLabelOpacity() { return 0.85; }
    static double usageStatisticsCardSymbolOpacity() { return 0.9; }
    static double usageStatisticsCardLabelOpacity() { return 0.62; }
    static double usageStatisticsCardInfoTintOpacity() { return 0.75; }
    static double usageStatisticsInfoSymbolOpacity() { return 0.62; }
    static double usageStatisticsGridValueLeastScale() { return 0.75; }
    static double usageStatisticsCardValueLeastScale() { return 0.7; }
    // `color` with its opacity multiplied by `opacity` (a colour "at 0.5").
    Q_INVOKABLE QColor alpha(const QColor &color, double opacity) const;
    // A helper's accent by its stored name ("blue", "amber" …), and its title colour here.
    Q_INVOKABLE QColor accent(const QString &name) const;
    Q_INVOKABLE QColor accentTitle(const QString &name) const;
    // The colour a helper's symbol is drawn in, in the authoring controls, by its accent's name.
    Q_INVOKABLE QColor helperAccentColor(const QString &name) const;
    // The colour of an Activity Log entry's symbol by its tone ("success", "error", "secondary",
    // "progress"); the secondary text colour for any other name.
    Q_INVOKABLE QColor activityLogTone(const QString &tone) const;
    // The wizard's type cards by kind ("transform", "dictate", "universal", "assistant"): the
    // card's tint when not chosen, and its large faint symbol, in this appearance.
    Q_INVOKABLE QColor createWizardTypeFill(const QString &type) const;
    Q_INVOKABLE QColor createWizardTypeWatermark(const QString &type) const;

Q_SIGNALS:
    void appearanceChanged();

private:
    // Private, so that QML asks `create` for the one instance instead of making its own.
    Theme();
    ~Theme() override;

    bool m_dark = false;
    AppAppearancePreference m_preference = AppAppearancePreference::light;
    // Only while the preference follows the desktop.
    std::unique_ptr<SystemColorSchemeWatcher> m_schemeWatcher;
};

} // namespace quillmot
