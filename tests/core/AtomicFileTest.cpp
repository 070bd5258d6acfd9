#include "core/AtomicFile.h"
#include "core/PrivateFolders.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// The new content replaces the target's, keeps its permissions and, through a link, the link;
// no temporary file is left behind, and a failed write leaves the old content whole.
TEST(AtomicFileTest, ReplacesTheTargetAndLeavesNothingBehind)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/data");
    writeFile(folder + QStringLiteral("/real.json"), "old");
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/real.json"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real.json"), folder + QStringLiteral("/link.json")));

    EXPECT_EQ(writeFileAtomically(folder + QStringLiteral("/link.json"), "new"), std::nullopt);
    EXPECT_EQ(readFile(folder + QStringLiteral("/real.json")), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.json")).isSymLink());
    const auto modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/real.json")).permissions() & modeBits,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(entries(folder), QStringList({ "link.json", "real.json" }));

    // A name too long for the file system fails even for the root user.
    const QString tooLong = folder + QLatin1Char('/') + QString(300, QLatin1Char('x'));
    EXPECT_TRUE(writeFileAtomically(tooLong, "x").has_value());
    EXPECT_EQ(entries(folder), QStringList({ "link.json", "real.json" }));
}

// What the user writes is theirs alone from the first byte: new folders are 0700 and new files
// 0600 whatever the umask lets through, while a folder or file that exists keeps the mode the
// user gave it. A writer that refuses links leaves a link's target as it was.
TEST(AtomicFileTest, NewFoldersAndFilesAreOwnerOnlyAndExistingOnesKeepTheirMode)
{
    TempHome home;
    const mode_t previousMask = ::umask(022);
    const QString shared = home.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

    EXPECT_EQ(createPrivateFolders(shared + QStringLiteral("/a/b")), std::nullopt);
    EXPECT_EQ(permissionsOf(shared), mode_t(0755));
    EXPECT_EQ(permissionsOf(shared + QStringLiteral("/a")), mode_t(0700));
    EXPECT_EQ(permissionsOf(shared + QStringLiteral("/a/b")), mode_t(0700));

    const QString fresh = shared + QStringLiteral("/a/b/new.json");
    EXPECT_EQ(writeFileAtomically(fresh, "new"), std::nullopt);
    EXPECT_EQ(permissionsOf(fresh), mode_t(0600));
    writeFile(shared + QStringLiteral("/kept.json"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared + QStringLiteral("/kept.json")).constData(), 0644), 0);
    EXPECT_EQ(writeFileAtomically(shared + QStringLiteral("/kept.json"), "new"), std::nullopt);
    EXPECT_EQ(permissionsOf(shared + QStringLiteral("/kept.json")), mode_t(0644));

    writeFile(shared + QStringLiteral("/file"), "x");
    EXPECT_EQ(createPrivateFolders(shared + QStringLiteral("/file/below")), QStringLiteral("Not a directory"));

    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/kept.json"), shared + QStringLiteral("/link.json")));
    const std::optional<QString> refused
        = writeFileAtomically(shared + QStringLiteral("/link.json"), "through", LinkHandling::refuseLinks);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QStringLiteral("symbolic link"))) << refused->toStdString();
    EXPECT_EQ(readFile(shared + QStringLiteral("/kept.json")), QByteArray("new"));
    ::umask(previousMask);
}

// Only unfinished saves of earlier runs are removed: the exact temporary name of the atomic
// write, a regular file, older than the given moment. Look-alike names of users are kept.
TEST(AtomicFileTest, StaleTemporaryFilesOfEarlierRunsAreRemoved)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/data");
    const QDateTime start = QDateTime::currentDateTime();
    const auto put = [&](const QString &name, qint64 ageSeconds) {
        const QString path = folder + QLatin1Char('/') + name;
        writeFile(path, "copy");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(start.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    put(QStringLiteral(".quillmot-save-aB3dE6gH9k"), 3600); // an earlier run's
    put(QStringLiteral(".quillmot-save-Zz00Zz00Zz"), -5); // this run's write in progress
    put(QStringLiteral("settings.json.backup"), 3600);
    put(QStringLiteral("log-history.json.Ab12Cd"), 3600);
    put(QStringLiteral(".quillmot-save-short"), 3600);
    put(QStringLiteral(".quillmot-save-aB3dE6gH9k.md"), 3600);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.quillmot-save-0000000000")));

    EXPECT_EQ(removeStaleTemporaryFiles(folder, start),
        QStringList({ folder + QStringLiteral("/.quillmot-save-aB3dE6gH9k") }));
    EXPECT_EQ(entries(folder),
        QStringList({ ".quillmot-save-0000000000", ".quillmot-save-Zz00Zz00Zz", ".quillmot-save-aB3dE6gH9k.md",
            ".quillmot-save-short", "log-history.json.Ab12Cd", "settings.json.backup" }));

    EXPECT_TRUE(isAtomicWriteTemporaryName(QStringLiteral(".quillmot-save-0123456789")));
    EXPECT_FALSE(isAtomicWriteTemporaryName(QStringLiteral(".quillmot-save-012345678-")));
    EXPECT_LE(processStartTime(), QDateTime::currentDateTimeUtc());
}
