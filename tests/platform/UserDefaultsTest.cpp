#include "platform/UserDefaults.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

namespace quillmot {
namespace {

mode_t modeOf(const QString &path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// The preferences hold onboarding and window state: with the usual umask their folder and file
// are still the owner's alone from the first save, and a mode the user chose is kept.
TEST(UserDefaultsTest, TheFirstSaveIsOwnerOnlyAndAModeTheUserChoseIsKept)
{
    test::TempHome home;
    const mode_t previousMask = ::umask(022);
    const QString folder = home.path() + QStringLiteral("/.config/Quillmot");
    const QString path = folder + QStringLiteral("/defaults.conf");
    {
        UserDefaults defaults(path);
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        defaults.sync();
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(UserDefaults(path).boolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce")), true);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    {
        UserDefaults defaults(path);
        defaults.setInteger(QStringLiteral("Quillmot.Panel.Width"), 420);
        defaults.sync();
    }
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("Quillmot.Panel.Width")), 420);
    ::umask(previousMask);
}

} // namespace
} // namespace quillmot
