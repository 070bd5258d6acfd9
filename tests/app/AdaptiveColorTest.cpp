/*
 * Checks which of its two colours an adaptive colour gives for an appearance. White is the light
 * colour and black the dark one, so a wrong choice cannot pass unnoticed.
 */
#include "app/AdaptiveColor.h"

#include <gtest/gtest.h>

using namespace quillmot;

TEST(AdaptiveColor, ResolvesByBestMatchThenByName)
{
    const AdaptiveColor colour = quillmotAdaptive(Qt::white, Qt::black);
    struct Case {
        Appearance appearance;
        QColor expected;
    };
    // The "custom" names say nothing of dark, so their list must decide. "mixed" lists Aqua first
    // yet gives black: the order that counts is the resolver's own. With an empty list the name
    // decides, whatever its case.
    const Case cases[] = {
        { Appearance::light(), Qt::white },
        { Appearance::dark(), Qt::black },
        { { QStringLiteral("custom"), { QStringLiteral("NSAppearanceNameVibrantDark") } }, Qt::black },
        { { QStringLiteral("custom"), { QStringLiteral("NSAppearanceNameAccessibilityHighContrastAqua") } },
            Qt::white },
        // The first candidate in the list wins when an appearance stands for several.
        { { QStringLiteral("mixed"),
              { QStringLiteral("NSAppearanceNameAqua"), QStringLiteral("NSAppearanceNameDarkAqua") } },
            Qt::black },
        { { QStringLiteral("Adwaita-DARK"), {} }, Qt::black },
        { { QStringLiteral("Breeze"), {} }, Qt::white },
    };
    for (const Case &c : cases)
        EXPECT_EQ(colour.resolve(c.appearance), c.expected) << c.appearance.name.toStdString();
}

TEST(AdaptiveColor, ExplicitPreferencesIgnoreTheDesktop)
{
    const AdaptiveColor colour = quillmotAdaptive(Qt::white, Qt::black);
    EXPECT_EQ(colour.resolve(Appearance::forPreference(AppAppearancePreference::light)), QColor(Qt::white));
    EXPECT_EQ(colour.resolve(Appearance::forPreference(AppAppearancePreference::dark)), QColor(Qt::black));
}
