// Panels on screen follow the appearance setting while they show: the theme is the one place the
// setting is resolved, and each panel's own colours follow it.
#include "panels/HelpersPanelModel.h"
#include "panels/StatusPanelModel.h"
#include "support/VirtualClock.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

TEST(PanelAppearanceTest, OpenPanelsFollowAnAppearanceChosenWhileTheyShow)
{
    VirtualClock clock;
    HelpersPanelModel helpers { clock };
    StatusPanelModel status;
    Theme &theme = *Theme::instance();
    for (const auto [preference, dark] : { std::pair { AppAppearancePreference::dark, true },
             std::pair { AppAppearancePreference::light, false }, std::pair { AppAppearancePreference::dark, true } }) {
        SCOPED_TRACE(toString(preference).toStdString());
        theme.setAppearancePreference(preference);
        EXPECT_EQ(theme.isDark(), dark);
        EXPECT_EQ(helpers.isDark(), dark);
        EXPECT_EQ(status.isDark(), dark);
    }
    theme.setAppearancePreference(AppAppearancePreference::light);
}
