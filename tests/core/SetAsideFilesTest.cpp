#include "core/SetAsideFiles.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class SetAsideFilesTest : public TempHomeTest {
protected:
    void SetUp() override { SetAsideFiles::takeUntold(); }
};

// Only what was moved is told, each move once, whichever thread made it; the app's own file, a
// folder and an empty name are no news.
TEST_F(SetAsideFilesTest, EachMoveIsToldOnceAndNothingElse)
{
    const QString outside = home.file(QStringLiteral("notes.txt"));
    writeFile(outside, "the user's notes");
    const QString link = home.file(QStringLiteral("data/log-history.json"));
    const QString fifo = home.file(QStringLiteral("data/usage-statistics-index.json"));
    const QString own = home.file(QStringLiteral("data/secrets.json"));
    const QString folder = home.file(QStringLiteral("data/folder.json"));
    writeFile(own, "{}");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString &untouched : { own, folder, home.file(QStringLiteral("data/missing.json")) })
        EXPECT_FALSE(SetAsideFiles::setAside(untouched)) << untouched.toStdString();
    const std::optional<SetAsideFile> moved = SetAsideFiles::setAside(link);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->movedTo, link + QStringLiteral(".set-aside"));
    std::thread worker([&] { SetAsideFiles::setAside(fifo); });
    worker.join();

    const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], *moved);
    EXPECT_EQ(told[1].path, fifo);
    EXPECT_EQ(told[1].movedTo, fifo + QStringLiteral(".set-aside"));
    EXPECT_EQ(told[1].reason, QStringLiteral("it is a FIFO, not a regular file"));
    EXPECT_TRUE(SetAsideFiles::takeUntold().isEmpty());
    EXPECT_EQ(readFile(outside), "the user's notes");
    EXPECT_EQ(readFile(own), "{}");
}

TEST_F(SetAsideFilesTest, TheNoticeNamesEachFileAndWhereItWent)
{
    const SetAsideFile history { QStringLiteral("/c/log-history.json"), QStringLiteral("/c/log-history.json.set-aside"),
        QStringLiteral("it is a FIFO, not a regular file") };
    const SetAsideFile key { QStringLiteral("/c/secrets.json"), QStringLiteral("/c/secrets.json.set-aside-2"),
        QStringLiteral("it is a device, not a regular file") };
    EXPECT_EQ(SetAsideFiles::title({ history }), QStringLiteral("Data file set aside"));
    EXPECT_EQ(SetAsideFiles::detail({ history }),
        QStringLiteral("log-history.json: it is a FIFO, not a regular file. Moved to /c/log-history.json.set-aside."));
    EXPECT_EQ(SetAsideFiles::title({ history, key }), QStringLiteral("2 data files set aside"));
    EXPECT_EQ(SetAsideFiles::detail({ history, key }).split(QLatin1Char('\n')).last(),
        QStringLiteral("secrets.json: it is a device, not a regular file. Moved to /c/secrets.json.set-aside-2."));
}

} // namespace
