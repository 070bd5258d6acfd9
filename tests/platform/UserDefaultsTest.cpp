#include "platform/UserDefaults.h"

#include "core/SetAsideFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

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

// A folder at the preferences' name cannot be moved aside without what it holds: the app starts
// on default preferences and so asks for the setup again at every launch. Each launch tells the
// user why, as it tells the files set aside; the folder stays as it is.
TEST(UserDefaultsTest, AFolderAtThePreferencesIsToldAtEveryLaunch)
{
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/.config/Quillmot/defaults.conf");
    test::writeFile(path + QStringLiteral("/inside.txt"), "mine");
    SetAsideFiles::takeUntold();
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        const UserDefaults defaults(path);
        EXPECT_TRUE(defaults.failure());
        const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].path, path);
        EXPECT_FALSE(told[0].movedTo);
        EXPECT_EQ(SetAsideFiles::title(told), QStringLiteral("Data file not used"));
        EXPECT_EQ(SetAsideFiles::detail(told),
            QStringLiteral("defaults.conf: it is a folder, so the preferences (the finished setup among them) are not "
                           "kept from one launch to the next. Left where it is: move it away and the app makes its "
                           "own file there."));
    }
    EXPECT_EQ(test::readFile(path + QStringLiteral("/inside.txt")), QByteArray("mine"));

    ASSERT_TRUE(QDir(path).removeRecursively());
    const UserDefaults plain(path);
    EXPECT_FALSE(plain.failure());
    EXPECT_FALSE(SetAsideFiles::hasUntold()) << "a file of the app's own is no news";
}

// What stands at the name of the preferences file at launch. QSettings would wait on a FIFO for
// good, write through a link and create a dangling link's target: the launch never waits, a file
// outside is never changed, and the app starts on defaults. A link to a file that reads as our
// own preferences (a dotfiles folder) is followed and saved through; one whose target also holds
// comments and blank lines, which a save would drop, is set aside and its target kept as it is.
// Whatever is set aside is kept to be told to the user.
TEST(UserDefaultsTest, OnlyAPlainFileOrALinkToOurOwnPreferencesIsUsed)
{
    ::alarm(20); // a blocking open of a FIFO ends the test program instead of hanging it
    enum class Planted { linkToNotes, linkToOurs, linkToCommented, linkToEmpty, danglingLink, fifo, folder, readOnly };
    struct Case {
        const char *name;
        Planted planted;
        bool usesTheFile; // the value below is read from it, and a change is saved in it
        const char *setAside; // what is moved to "defaults.conf.set-aside", if anything
    };
    const Case cases[] = {
        { "link to notes", Planted::linkToNotes, false, "link" },
        { "link to our preferences", Planted::linkToOurs, true, nullptr },
        { "link to our preferences with comments", Planted::linkToCommented, false, "link" },
        { "link to an empty file", Planted::linkToEmpty, true, nullptr },
        { "dangling link", Planted::danglingLink, false, "link" },
        { "FIFO", Planted::fifo, false, "fifo" },
        { "folder", Planted::folder, false, nullptr },
        { "read-only file", Planted::readOnly, true, nullptr },
    };
    const QString key = QStringLiteral("Quillmot.Onboarding.CurrentStep");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.path() + QStringLiteral("/.config/Quillmot/defaults.conf");
        const QString elsewhere = home.path() + QStringLiteral("/dotfiles/target");
        const QString nowhere = home.path() + QStringLiteral("/dotfiles/missing");
        QByteArray elsewhereBytes;
        switch (c.planted) {
        case Planted::linkToNotes:
            elsewhereBytes = "[General]\nbuy milk\ncolor=blue\n";
            break;
        case Planted::linkToOurs:
            elsewhereBytes = "[General]\nQuillmot.Onboarding.CurrentStep=2\n";
            break;
        case Planted::linkToCommented:
            elsewhereBytes = "; my preferences\n; kept in git\n\n[General]\nQuillmot.Onboarding.CurrentStep=2\n";
            break;
        default:
            break;
        }
        test::writeFile(elsewhere, elsewhereBytes);
        test::writeFile(path + QStringLiteral(".keep"), {}); // makes the folder
        QFile::remove(path + QStringLiteral(".keep"));
        const QByteArray native = QFile::encodeName(path);
        switch (c.planted) {
        case Planted::linkToNotes:
        case Planted::linkToOurs:
        case Planted::linkToCommented:
        case Planted::linkToEmpty:
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
            break;
        case Planted::danglingLink:
            ASSERT_EQ(::symlink(QFile::encodeName(nowhere).constData(), native.constData()), 0);
            break;
        case Planted::fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case Planted::folder:
            test::writeFile(path + QStringLiteral("/inside.txt"), "mine");
            break;
        case Planted::readOnly:
            test::writeFile(path, "[General]\nQuillmot.Onboarding.CurrentStep=2\n");
            ASSERT_EQ(::chmod(native.constData(), 0444), 0);
            break;
        }
        const QByteArray readOnlyBytes = c.planted == Planted::readOnly ? test::readFile(path) : QByteArray();
        (void)SetAsideFiles::takeUntold();

        {
            UserDefaults defaults(path);
            if (c.planted == Planted::linkToOurs || c.planted == Planted::readOnly)
                EXPECT_EQ(defaults.integer(key), 2);
            else
                EXPECT_FALSE(defaults.contains(key));
            defaults.setInteger(key, 3);
            defaults.sync();
            EXPECT_EQ(defaults.integer(key), 3); // kept for this run either way
            EXPECT_EQ(defaults.failure().has_value(), c.planted == Planted::folder || c.planted == Planted::readOnly);
        }

        EXPECT_FALSE(QFileInfo::exists(nowhere));
        if (c.planted == Planted::linkToNotes || c.planted == Planted::linkToCommented)
            EXPECT_EQ(test::readFile(elsewhere), elsewhereBytes);
        if (c.planted == Planted::linkToOurs || c.planted == Planted::linkToEmpty) {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            EXPECT_EQ(UserDefaults(path).integer(key), 3);
            EXPECT_TRUE(test::readFile(elsewhere).contains("Quillmot.Onboarding.CurrentStep=3"));
        }
        if (c.planted == Planted::folder)
            EXPECT_EQ(test::readFile(path + QStringLiteral("/inside.txt")), QByteArray("mine"));
        if (c.planted == Planted::readOnly)
            EXPECT_EQ(test::readFile(path), readOnlyBytes);
        if (c.setAside) {
            struct stat aside { };
            ASSERT_EQ(::lstat(QFile::encodeName(path + QStringLiteral(".set-aside")).constData(), &aside), 0);
            EXPECT_TRUE(std::string(c.setAside) == "fifo" ? S_ISFIFO(aside.st_mode) : S_ISLNK(aside.st_mode));
            // A fresh file of ours takes the name and keeps what this run saved.
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(UserDefaults(path).integer(key), 3);
        }
        // A folder is left where it is, and told as a file not used.
        const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
        EXPECT_EQ(told.size(), c.setAside || c.planted == Planted::folder ? 1 : 0);
        if (c.setAside && !told.isEmpty())
            EXPECT_EQ(told.first().movedTo, path + QStringLiteral(".set-aside"));
        if (c.planted == Planted::folder && !told.isEmpty())
            EXPECT_FALSE(told.first().movedTo.has_value());
    }
    ::alarm(0);
}

// Only what QSettings writes for us, exactly as it writes it, reads as our preferences: a save
// rewrites the whole file, so anything else in it would be lost.
TEST(UserDefaultsTest, ReadsAsOwnDefaults)
{
    const std::pair<QByteArray, bool> cases[] = {
        { "", true },
        { "[General]\nQuillmot.Onboarding.CurrentStep=3\nQuillmot.Window.Settings.Frame=\"1, 2, 3, 4\"\n", true },
        { "[General]\nQuillmot.A=1\n\n[Quillmot.B]\nC=2\n", true },
        // A dotfile kept in a repository: its comments and blank lines would not survive a save.
        { "; my preferences\n; kept in git\n\n[General]\nQuillmot.A=1\n", false },
        { "[General]\nQuillmot.A=1\n; the end\n", false },
        { "\n\n", false },
        { "[General]\r\nQuillmot.A=1\r\n", false },
        { "[General]\nQuillmot.A = 1\n", false },
        { "[General]\nQuillmot.A=1", false },
        { "[General]\nQuillmot.A=1\n[General]\nQuillmot.B=2\n", false },
        { "[General]\nbuy milk\n", false },
        { "[General]\ncolor=blue\n", false },
        { "export PATH=/usr/bin\n", false },
        { "Quillmot=1\n", false },
        // A carriage return ends a line for QSettings: the key after it is not one of ours.
        { "[General]\nQuillmot.\rOnboarding.CurrentStep=2\n", false },
        // QSettings reads a '#' line as a key, which it would save back as one.
        { "# notes=1\n", false },
        // Bytes QSettings never writes: a control character, a broken UTF-8 sequence.
        { QByteArray("[Quillmot.A]\nB=\x01\n"), false },
        { QByteArray("[General]\nQuillmot.A=\xff\n"), false },
    };
    for (const auto &[bytes, ours] : cases)
        EXPECT_EQ(UserDefaults::readsAsOwnDefaults(bytes), ours) << bytes.constData();

    // And what the app saves reads as its own, so a linked file of ours is followed launch after
    // launch.
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/defaults.conf");
    {
        UserDefaults defaults(path);
        defaults.setInteger(QStringLiteral("Quillmot.Onboarding.CurrentStep"), 2);
        defaults.setString(QStringLiteral("Quillmot.Onboarding.SkippedSteps"), QStringLiteral("[2, 3]"));
        defaults.setString(QStringLiteral("Quillmot.Note"), QStringLiteral("a; b = \"c\"\t\u00e9"));
        defaults.setNumber(QStringLiteral("Quillmot.Window/Scale"), 1.25);
        defaults.setBoolean(QStringLiteral("Quillmot.Flag"), true);
        defaults.sync();
    }
    EXPECT_TRUE(UserDefaults::readsAsOwnDefaults(test::readFile(path))) << test::readFile(path).constData();
}

} // namespace
} // namespace quillmot
