/*
 * Checks when a KDE settings file asks for no animation: each row's contents go into a temporary
 * file, and only a zero AnimationDurationFactor in the [KDE] group may count.
 */
#include "platform/SystemMotionPreference.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quillmot {
namespace {

TEST(SystemMotionPreferenceTest, KdeAsksForStillnessOnlyWithAnInstantAnimationSpeed)
{
    struct Case {
        const char *name;
        const char *contents;
        bool still;
    };
    const Case cases[] = {
        { "instant", "[KDE]\nAnimationDurationFactor=0\n", true },
        { "instant, written as a decimal", "[KDE]\nAnimationDurationFactor=0.0\n", true },
        { "slower", "[KDE]\nAnimationDurationFactor=0.5\n", false },
        { "in another group", "[General]\nAnimationDurationFactor=0\n", false },
        { "not a number", "[KDE]\nAnimationDurationFactor=none\n", false },
        { "no such key", "[KDE]\nSingleClick=false\n", false },
    };
    QTemporaryDir folder;
    for (const Case &row : cases) {
        // The row's name is also its file name, so it must hold no slash.
        const QString path = folder.filePath(QString::fromUtf8(row.name));
        test::writeFile(path, row.contents);
        EXPECT_EQ(SystemMotionPreference::kdeGlobalsAskForStillness(path), row.still) << row.name;
    }
    EXPECT_FALSE(SystemMotionPreference::kdeGlobalsAskForStillness(folder.filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace quillmot
