/*
 * Turns a dark-or-light flag, or an accent value, into a ready QColor for the windows and their
 * controls. The palette methods pass fixed channel values to srgb(), and a few start from another
 * palette colour, thinning it with withOpacity() or returning it as it is. Nothing is stored or
 * looked up here, so a caller that keeps a colour must ask again with the new flag when the
 * appearance changes. Many palettes repeat the same numbers as separate literals, so editing one
 * leaves its twins as they were.
 */
#include "ui/ThemeColors.h"

namespace quillmot {

// Multiplies the alpha the colour already has instead of replacing it, so a translucent input gets
// fainter still: 0.1 scaled by 0.65 gives 0.065. The colour arrives by value, so the caller's own
// copy is untouched.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Channels are fractions from 0 to 1, not 0 to 255. An opacity outside that range makes Qt return
// an invalid colour. Calls with three arguments take the opacity from the declaration's default.
QColor srgb(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

QColor ThemeColors::text(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.85) : srgb(0, 0, 0, 0.85);
}

QColor ThemeColors::muted(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.55) : srgb(0, 0, 0, 0.5);
}

QColor ThemeColors::soft(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.25) : srgb(0, 0, 0, 0.26);
}

// Derived from separator(), so a change there moves this too. Both appearances end at an alpha of
// 0.1 * 0.65 = 0.065, white in the dark and black in the light.
QColor ThemeColors::line(bool dark)
{
    return withOpacity(separator(dark), 0.65);
}

QColor ThemeColors::button(bool dark)
{
    return dark ? srgb(0.118, 0.118, 0.118) : srgb(1, 1, 1);
}

QColor ThemeColors::separator(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.1) : srgb(0, 0, 0, 0.1);
}

QColor ThemeColors::windowBackground(bool dark)
{
    return dark ? srgb(0.196, 0.196, 0.196) : srgb(0.925, 0.925, 0.925);
}

QColor ThemeColors::systemBlue(bool dark)
{
    return dark ? srgb(0.039, 0.518, 1.0) : srgb(0.0, 0.478, 1.0);
}

QColor ThemeColors::systemRed(bool dark)
{
    return dark ? srgb(1.0, 0.271, 0.227) : srgb(1.0, 0.231, 0.188);
}

QColor ThemeColors::systemGreen(bool dark)
{
    return dark ? srgb(0.188, 0.820, 0.345) : srgb(0.204, 0.780, 0.349);
}

QColor ThemeColors::systemGray(bool dark)
{
    Q_UNUSED(dark) // the desktop's gray is the same in both appearances
    return srgb(0.557, 0.557, 0.576);
}

QColor ThemeColors::textBackground(bool dark)
{
    return dark ? srgb(0.118, 0.118, 0.118) : srgb(1, 1, 1);
}

QColor ThemeColors::border(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.22) : srgb(0, 0, 0, 0.14);
}

// The two appearances work differently. Dark lays the window grey at 0.86, letting 14% of the
// backdrop through, while light is only a white film at 0.18 that leaves 82% visible. The dark
// alpha is exactly 0.86 only while windowBackground() stays opaque, because withOpacity()
// multiplies.
QColor ThemeColors::glassOverlay(bool dark)
{
    return dark ? withOpacity(windowBackground(true), 0.86) : srgb(1, 1, 1, 0.18);
}

// Here both appearances start from windowBackground(). The step up from glassOverlay() is small in
// the dark, 0.86 to 0.94, but large in the light, 0.18 to 0.92.
QColor ThemeColors::glassOverlayDense(bool dark)
{
    return withOpacity(windowBackground(dark), dark ? 0.94 : 0.92);
}

// Takes no flag, so both appearances share this one shade and it has to stay readable on dark and
// light surfaces alike.
QColor ThemeColors::selection()
{
    return srgb(0.12, 0.50, 0.95);
}

QColor ThemeColors::activation()
{
    return srgb(0.10, 0.44, 0.88);
}

QColor ThemeColors::success()
{
    return srgb(0.18, 0.58, 0.30);
}

QColor ThemeColors::recording()
{
    return srgb(0.78, 0.38, 0.42, 0.85);
}

QColor ThemeColors::dictionaryCard(bool dark)
{
    return dark ? srgb(0.145, 0.145, 0.145) : srgb(0.97, 0.97, 0.965);
}

QColor ThemeColors::dictionaryField(bool dark)
{
    return dark ? srgb(0.165, 0.165, 0.165) : srgb(0.982, 0.979, 0.968);
}

// The dark value is a white film: over the 0.145 card it gives 0.145 * 0.94 + 0.06, about 0.196.
// The light value is opaque and hides what is under it, so it must be painted before the row's
// contents.
QColor ThemeColors::dictionaryHoveredRow(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.06) : srgb(0.966, 0.96, 0.938);
}

QColor ThemeColors::dictionaryCallout(bool dark)
{
    return dark ? srgb(0.13, 0.18, 0.24) : srgb(0.9, 0.95, 1.0);
}

// Holds the same numbers as HelperControlPalette::line() but is not linked to it; change both to
// keep the two looking alike.
QColor ThemeColors::dictionaryLine(bool dark)
{
    return dark ? srgb(0.52, 0.52, 0.52, 0.28) : srgb(0.361, 0.333, 0.271, 0.14);
}

QColor ThemeColors::dictionaryAccent()
{
    return srgb(0.122, 0.435, 1.0);
}

QColor ThemeColors::dictionaryDanger()
{
    return srgb(0.847, 0.302, 0.302);
}

// Light tints behind dark marks; a dark window gets deep ones, so the marks, which turn light
// there, stay readable.
QColor ThemeColors::onboardingCurrentStepFill(bool dark)
{
    return dark ? srgb(0.13, 0.24, 0.38) : srgb(0.84, 0.91, 1.0);
}

QColor ThemeColors::onboardingOtherStepFill(bool dark)
{
    return dark ? srgb(0.26, 0.26, 0.27) : srgb(0.92, 0.92, 0.93);
}

// Greys of the Activity Log's own; in the dark its text follows the desktop's label colours.
QColor ThemeColors::hoverHintFill(bool dark)
{
    return dark ? srgb(0.15, 0.16, 0.16) : srgb(0.98, 0.985, 0.98);
}

QColor ThemeColors::hoverHintStroke(bool dark)
{
    return dark ? srgb(0.58, 0.58, 0.58, 0.36) : srgb(0.361, 0.333, 0.271, 0.34);
}

// Window, panel and card get lighter in that order in both appearances: 0.115, 0.135, 0.145 in the
// dark and 0.93, 0.96, 1 in the light. Keep the order when tuning one, or the layers stop reading
// as raised.
QColor ThemeColors::activityLogWindow(bool dark)
{
    return dark ? srgb(0.115, 0.115, 0.115) : srgb(0.93, 0.93, 0.93);
}

QColor ThemeColors::activityLogPanel(bool dark)
{
    return dark ? srgb(0.135, 0.135, 0.135) : srgb(0.96, 0.96, 0.96);
}

QColor ThemeColors::activityLogCard(bool dark)
{
    return dark ? srgb(0.145, 0.145, 0.145) : srgb(1, 1, 1);
}

// A translucent mid grey in the dark: over the 0.145 card it shows as about 0.25. In the light,
// black at 0.10 over the white card shows as 0.9.
QColor ThemeColors::activityLogBorder(bool dark)
{
    return dark ? srgb(0.55, 0.55, 0.55, 0.26) : srgb(0, 0, 0, 0.10);
}

QColor ThemeColors::activityLogMutedBorder(bool dark)
{
    return dark ? srgb(0.55, 0.55, 0.55, 0.16) : srgb(0, 0, 0, 0.08);
}

QColor ThemeColors::activityLogButton(bool dark)
{
    return dark ? srgb(0.16, 0.16, 0.16) : srgb(0.91, 0.91, 0.91);
}

// The dark branch follows ThemeColors::text() and is translucent at 0.85, while the light one is
// an opaque grey of its own, so edits to text() reach this colour only in the dark.
QColor ThemeColors::activityLogText(bool dark)
{
    return dark ? text(true) : srgb(0.16, 0.16, 0.17);
}

QColor ThemeColors::activityLogSecondaryText(bool dark)
{
    return dark ? muted(true) : srgb(0.45, 0.45, 0.47);
}

QColor ThemeColors::activityLogPickerOutline(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.16) : srgb(0, 0, 0, 0.10);
}

// Translucent in both appearances, so it tints the surface below without hiding it.
QColor ThemeColors::activityLogPickerHover(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.07) : srgb(0, 0, 0, 0.05);
}

QColor ThemeColors::activityLogGreen()
{
    return srgb(0.2, 0.76, 0.34);
}

QColor ThemeColors::activityLogError()
{
    return srgb(0.8, 0.22, 0.22);
}

QColor ThemeColors::activityLogBlue()
{
    return srgb(0.12, 0.44, 1.0);
}

QColor ThemeColors::activityLogChip(bool dark)
{
    return dark ? srgb(0.18, 0.18, 0.18) : srgb(0.86, 0.86, 0.86);
}

QColor HelperControlPalette::field(bool dark)
{
    return dark ? srgb(0.165, 0.165, 0.165) : srgb(0.982, 0.979, 0.968);
}

QColor HelperControlPalette::card(bool dark)
{
    return dark ? srgb(0.145, 0.145, 0.145) : srgb(0.959, 0.953, 0.928);
}

// Dark matches activityLogPanel() and light matches activityLogWindow(), so neither of those can
// stand in for it in both appearances.
QColor HelperControlPalette::subduedWindow(bool dark)
{
    return dark ? srgb(0.135, 0.135, 0.135) : srgb(0.93, 0.93, 0.93);
}

QColor HelperControlPalette::subduedButton(bool dark)
{
    return dark ? srgb(0.16, 0.16, 0.16) : srgb(0.91, 0.91, 0.91);
}

QColor HelperControlPalette::subduedBorder(bool dark)
{
    return dark ? srgb(0.52, 0.52, 0.52, 0.24) : srgb(0, 0, 0, 0.1);
}

QColor HelperControlPalette::line(bool dark)
{
    return dark ? srgb(0.52, 0.52, 0.52, 0.28) : srgb(0.361, 0.333, 0.271, 0.14);
}

QColor HelperControlPalette::lineStrong(bool dark)
{
    return dark ? srgb(0.58, 0.58, 0.58, 0.36) : srgb(0.361, 0.333, 0.271, 0.34);
}

QColor HelperControlPalette::accent()
{
    return srgb(0.122, 0.435, 1.0);
}

QColor HelperControlPalette::danger()
{
    return srgb(0.847, 0.302, 0.302);
}

QColor HelperControlPalette::color(Helper::Accent accent)
{
    switch (accent) {
    case Helper::Accent::blue:
        return srgb(0.33, 0.5, 0.76);
    case Helper::Accent::amber:
        return srgb(0.66, 0.52, 0.3);
    case Helper::Accent::lilac:
        return srgb(0.56, 0.47, 0.68);
    case Helper::Accent::sage:
        return srgb(0.4, 0.58, 0.43);
    case Helper::Accent::stone:
        return srgb(0.55, 0.67, 0.71);
    }
    // Reached only by a value that matches none of the cases; it repeats the blue shade, so keep
    // the two in step. With no default label, compilers can warn when a new accent lacks a case.
    return srgb(0.33, 0.5, 0.76);
}

QColor accentColor(Helper::Accent accent)
{
    switch (accent) {
    case Helper::Accent::blue:
        return srgb(0.36, 0.50, 0.72);
    case Helper::Accent::amber:
        return srgb(0.67, 0.52, 0.28);
    case Helper::Accent::lilac:
        return srgb(0.57, 0.47, 0.70);
    case Helper::Accent::sage:
        return srgb(0.40, 0.60, 0.44);
    case Helper::Accent::stone:
        return srgb(0.48, 0.62, 0.66);
    }
    return srgb(0.36, 0.50, 0.72);
}

// Gives each accent a pale shade for dark surfaces and a deep one for light surfaces; sage, for
// instance, has a green channel of 0.70 in the dark and 0.36 in the light.
QColor accentTitleColor(Helper::Accent accent, bool dark)
{
    switch (accent) {
    case Helper::Accent::blue:
        return dark ? srgb(0.52, 0.66, 0.90) : srgb(0.20, 0.28, 0.44);
    case Helper::Accent::amber:
        return dark ? srgb(0.78, 0.63, 0.36) : srgb(0.43, 0.31, 0.16);
    case Helper::Accent::lilac:
        return dark ? srgb(0.66, 0.56, 0.82) : srgb(0.35, 0.26, 0.46);
    case Helper::Accent::sage:
        return dark ? srgb(0.50, 0.70, 0.54) : srgb(0.24, 0.36, 0.27);
    case Helper::Accent::stone:
        return dark ? srgb(0.58, 0.74, 0.78) : srgb(0.26, 0.38, 0.42);
    }
    // Unlike accentColor(), an unmatched value falls back to the neutral text colour, which is
    // translucent, and not to blue.
    return ThemeColors::text(dark);
}

QColor PromptSandboxPalette::window(bool dark)
{
    return dark ? srgb(0.115, 0.115, 0.115) : srgb(0.93, 0.93, 0.93);
}

QColor PromptSandboxPalette::panel(bool dark)
{
    return dark ? srgb(0.135, 0.135, 0.135) : srgb(0.96, 0.96, 0.96);
}

QColor PromptSandboxPalette::card(bool dark)
{
    return dark ? srgb(0.145, 0.145, 0.145) : srgb(1, 1, 1);
}

QColor PromptSandboxPalette::border(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.16) : srgb(0, 0, 0, 0.10);
}

QColor PromptSandboxPalette::mutedBorder(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.10) : srgb(0, 0, 0, 0.08);
}

QColor PromptSandboxPalette::button(bool dark)
{
    return dark ? srgb(0.16, 0.16, 0.16) : srgb(0.91, 0.91, 0.91);
}

QColor PromptSandboxPalette::text(bool dark)
{
    return dark ? ThemeColors::text(true) : srgb(0.16, 0.16, 0.17);
}

QColor PromptSandboxPalette::secondaryText(bool dark)
{
    return dark ? ThemeColors::muted(true) : srgb(0.45, 0.45, 0.47);
}

QColor PromptSandboxPalette::accent()
{
    return srgb(0.12, 0.50, 0.95);
}

QColor UsageStatisticsPalette::textPrimary(bool dark)
{
    return dark ? ThemeColors::text(true) : srgb(0.16, 0.18, 0.17);
}

QColor UsageStatisticsPalette::textSecondary(bool dark)
{
    return dark ? ThemeColors::muted(true) : srgb(0.40, 0.45, 0.42);
}

QColor UsageStatisticsPalette::mutedBorder(bool dark)
{
    return dark ? srgb(0.55, 0.55, 0.55, 0.14) : srgb(0, 0, 0, 0.08);
}

QColor UsageStatisticsPalette::surface(bool dark)
{
    return dark ? srgb(0.115, 0.115, 0.115) : srgb(0.955, 0.965, 0.96);
}

// Opaque in the dark but translucent in the light, where white at 0.82 over surface() lifts its
// red channel from 0.955 to about 0.992.
QColor UsageStatisticsPalette::card(bool dark)
{
    return dark ? srgb(0.145, 0.145, 0.145) : srgb(1, 1, 1, 0.82);
}

// The dark value is the blue() shade at 0.16, written out again here, so changing blue() does not
// carry over. The light value is an opaque pale tint.
QColor UsageStatisticsPalette::softBlue(bool dark)
{
    return dark ? srgb(0.18, 0.38, 0.62, 0.16) : srgb(0.90, 0.93, 0.97);
}

QColor UsageStatisticsPalette::savedBlueSoft(bool dark)
{
    return dark ? srgb(0.18, 0.38, 0.62, 0.18) : srgb(0.93, 0.96, 0.99);
}

QColor UsageStatisticsPalette::cardBorder(bool dark)
{
    return dark ? srgb(0.55, 0.55, 0.55, 0.24) : srgb(0, 0, 0, 0.16);
}

QColor UsageStatisticsPalette::barTrack(bool dark)
{
    return dark ? srgb(1, 1, 1, 0.10) : srgb(0, 0, 0, 0.08);
}

QColor UsageStatisticsPalette::explanationText(bool dark)
{
    return dark ? ThemeColors::text(true) : srgb(0.18, 0.21, 0.20);
}

QColor UsageStatisticsPalette::explanationBackground(bool dark)
{
    return dark ? srgb(0.15, 0.16, 0.16) : srgb(0.98, 0.985, 0.98);
}

QColor UsageStatisticsPalette::greenDeep()
{
    return srgb(0.18, 0.43, 0.32);
}

QColor UsageStatisticsPalette::savedBlue()
{
    return srgb(0.24, 0.47, 0.72);
}

// Dark in both appearances, as is typingCard(), so anything drawn over it needs a light colour;
// the light version of textPrimary() would hardly show.
QColor UsageStatisticsPalette::speakingCard()
{
    return srgb(0.14, 0.28, 0.22);
}

QColor UsageStatisticsPalette::typingCard()
{
    return srgb(0.29, 0.22, 0.14);
}

QColor UsageStatisticsPalette::green()
{
    return srgb(0.22, 0.54, 0.39);
}

QColor UsageStatisticsPalette::blue()
{
    return srgb(0.18, 0.38, 0.62);
}

QColor UsageStatisticsPalette::rose()
{
    return srgb(0.58, 0.30, 0.38);
}

QColor UsageStatisticsPalette::mascot()
{
    return srgb(0.18, 0.58, 0.30);
}

} // namespace quillmot
