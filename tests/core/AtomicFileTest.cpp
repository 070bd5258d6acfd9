#include "core/AtomicFile.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
