/*
 * Checks a per-user single-instance lock by building real guards on folders inside a temporary
 * home and then inspecting the paths, file contents, modes and thrown errors. The fixture supplies
 * the candidate folders and the expected paths, and errorOf turns a constructor's exception into a
 * value that the tests can compare. A guard holds its lock for as long as it lives, so braces
 * around one decide when the lock is released, and a second guard built meanwhile plays the part
 * of a second start. Several tests build on files that their earlier steps left behind, so the
 * order of steps matters.
 */
#include "core/SingleInstanceGuard.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using quillmot::SingleInstanceError;
using quillmot::SingleInstanceGuard;
using quillmot::test::permissionsOf;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;
using quillmot::test::writeFile;

namespace {

// The folder name swaps dots for hyphens and the lock file keeps them:
// org-example-Quill-test/org.example.Quill.test.lock.
const QString identifier = QStringLiteral("org.example.Quill.test");

// Expected lock content: the decimal pid and one newline. Every guard here runs inside the test
// process, so they all write this same value.
QByteArray ownPid()
{
    return QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
}

class SingleInstanceGuardTest : public TempHomeTest {
protected:
    // The Documents folder comes first and "/tmp" is the fallback. The runtime directory is not
    // set here, so only the test that assigns it uses one.
    SingleInstanceGuard::Locations locations() const
    {
        return { home.documents(), home.path() + QStringLiteral("/tmp") };
    }
    QString documentsFolder() const { return home.documents() + QStringLiteral("/org-example-Quill-test"); }
    QString tmpFolder() const { return home.path() + QStringLiteral("/tmp/org-example-Quill-test"); }
    QString documentsLock() const { return documentsFolder() + QStringLiteral("/org.example.Quill.test.lock"); }
    QString tmpLock() const { return tmpFolder() + QStringLiteral("/org.example.Quill.test.lock"); }

    // Runs `make` and returns the error it throws (fails the test when it throws none).
    template <typename Make> std::optional<SingleInstanceError> errorOf(Make make)
    {
        try {
            make();
        } catch (const SingleInstanceError &error) {
            return error;
        }
        // ADD_FAILURE doesn't end the test, so callers must check the returned optional before
        // they dereference it.
        ADD_FAILURE() << "no error thrown";
        return std::nullopt;
    }

    // Only the parent folder is made, because creating the identifier's own folder inside it is
    // part of what the guard is tested for.
    void SetUp() override { QDir().mkpath(home.path() + QStringLiteral("/tmp")); }
};

} // namespace

TEST_F(SingleInstanceGuardTest, TakesTheLockInDocumentsAndPreparesBothFolders)
{
    SingleInstanceGuard guard(identifier, locations());

    EXPECT_EQ(guard.lockFilePath(), documentsLock());
    EXPECT_GE(guard.lockFileDescriptor(), 0);
    EXPECT_EQ(readFile(documentsLock()), ownPid());
    EXPECT_EQ(permissionsOf(documentsFolder()), 0700u);
    EXPECT_EQ(permissionsOf(documentsLock()), 0600u);
    EXPECT_TRUE(QFileInfo(tmpFolder()).isDir());
    EXPECT_EQ(permissionsOf(tmpFolder()), 0700u);
    // The "/tmp" folder is prepared even though Documents won, but no lock file is put in it.
    EXPECT_FALSE(QFileInfo::exists(tmpLock()));
}

TEST_F(SingleInstanceGuardTest, NamesFollowTheIdentifier)
{
    EXPECT_EQ(SingleInstanceGuard::folderName(QStringLiteral("a.b.c")), QStringLiteral("a-b-c"));
    EXPECT_EQ(SingleInstanceGuard::lockFileName(QStringLiteral("a.b.c")), QStringLiteral("a.b.c.lock"));

    // Without an identifier, both the folder and the lock file take the name Quillmot.
    SingleInstanceGuard guard(std::nullopt, locations());
    EXPECT_EQ(guard.lockFilePath(), home.documents() + QStringLiteral("/Quillmot/Quillmot.lock"));
}

TEST_F(SingleInstanceGuardTest, SecondGuardFindsItRunningAndLeavesTheFileAlone)
{
    SingleInstanceGuard first(identifier, locations());
    // Both guards live in one process, so the lock has to conflict between two separate opens of
    // the file. Classic fcntl record locks belong to the process and would not conflict here by
    // themselves.
    const auto error = errorOf([&] { SingleInstanceGuard second(identifier, locations()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SingleInstanceError::Kind::alreadyRunning);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Quillmot is already running"));
    EXPECT_EQ(readFile(documentsLock()), ownPid());
    // The second never went on to the "/tmp" folder.
    EXPECT_FALSE(QFileInfo::exists(tmpLock()));
}

TEST_F(SingleInstanceGuardTest, ReleasedLockIsTakenAgainAndStaleContentReplaced)
{
    // The stale text is longer than a pid line, so writing over it without truncating would leave
    // a tail behind. The folder is then set to 0700, since one open to others is refused and the
    // lock would land in "/tmp".
    writeFile(documentsLock(), "99999\nleft by a crashed run\n");
    ::chmod(QFile::encodeName(documentsFolder()).constData(), 0700);
    {
        SingleInstanceGuard first(identifier, locations());
        EXPECT_EQ(readFile(documentsLock()), ownPid());
    }
    SingleInstanceGuard again(identifier, locations());
    EXPECT_EQ(again.lockFilePath(), documentsLock());
}

TEST_F(SingleInstanceGuardTest, FallsBackToTmpWhenDocumentsCannotHoldTheFolder)
{
    // A regular file occupies the folder's path, so no directory can be made there.
    writeFile(documentsFolder(), "a file, not a folder");
    SingleInstanceGuard guard(identifier, locations());
    EXPECT_EQ(guard.lockFilePath(), tmpLock());
    EXPECT_EQ(readFile(tmpLock()), ownPid());

    // The second start falls back the same way and so meets the held lock. If the two chose
    // different folders, both would run.
    const auto error = errorOf([&] { SingleInstanceGuard second(identifier, locations()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SingleInstanceError::Kind::alreadyRunning);
}

TEST_F(SingleInstanceGuardTest, NeitherFolderUsable)
{
    writeFile(documentsFolder(), "file");
    writeFile(tmpFolder(), "file");
    const auto error = errorOf([&] { SingleInstanceGuard guard(identifier, locations()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SingleInstanceError::Kind::failedToPrepareLockDirectory);
    // The message names both folders in the order they were tried.
    EXPECT_EQ(error->errorDescription(),
        QStringLiteral("Failed to prepare lock directory: ") + documentsFolder() + QStringLiteral(", ") + tmpFolder());
}

// A folder in /tmp may have been made by someone else; only a real folder of ours, closed to
// others, may hold the lock.
TEST_F(SingleInstanceGuardTest, RefusesFoldersThatAreNotPrivate)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> plant;
    };
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    const Case cases[] = {
        { "open to others",
            [](const QString &folder) {
                QDir().mkpath(folder);
                ::chmod(QFile::encodeName(folder).constData(), 0755);
            } },
        { "symbolic link to a folder",
            [&](const QString &folder) {
                // The link's target is itself a 0700 folder, which leaves the link as the only
                // ground for refusal.
                QDir().mkpath(elsewhere);
                ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
                // ASSERT_TRUE returns from this lambda only; the test goes on after it.
                ASSERT_TRUE(QFile::link(elsewhere, folder));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with both paths free. removeRecursively clears a real folder, while
        // QFile::remove clears a file or a link without touching the link's target.
        QDir(documentsFolder()).removeRecursively();
        QFile::remove(documentsFolder());
        QDir(tmpFolder()).removeRecursively();
        QFile::remove(tmpFolder());
        c.plant(documentsFolder());

        {
            SingleInstanceGuard guard(identifier, locations());
            EXPECT_EQ(guard.lockFilePath(), tmpLock());
        }
        // The guard above left a real folder here, and QFile::link fails when the name is already
        // taken.
        QDir(tmpFolder()).removeRecursively();
        c.plant(tmpFolder());
        const auto error = errorOf([&] { SingleInstanceGuard guard(identifier, locations()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SingleInstanceError::Kind::failedToPrepareLockDirectory);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/org.example.Quill.test.lock")));
    }
}

TEST_F(SingleInstanceGuardTest, PlantedSymbolicLinkAtTheLockPathIsRefusedAndItsTargetUntouched)
{
    const QString target = home.path() + QStringLiteral("/precious.txt");
    writeFile(target, "keep me\n");
    // The folder itself is acceptable, so the link at the lock path is the sole obstacle.
    QDir().mkpath(documentsFolder());
    ::chmod(QFile::encodeName(documentsFolder()).constData(), 0700);
    ASSERT_TRUE(QFile::link(target, documentsLock()));

    {
        SingleInstanceGuard guard(identifier, locations());
        EXPECT_EQ(guard.lockFilePath(), tmpLock());
    }
    EXPECT_EQ(readFile(target), QByteArray("keep me\n"));

    QDir().mkpath(tmpFolder());
    // Clears any lock file left by the fallback above so that the link can take its name.
    QFile::remove(tmpLock());
    ASSERT_TRUE(QFile::link(target, tmpLock()));
    const auto error = errorOf([&] { SingleInstanceGuard guard(identifier, locations()); });
    ASSERT_TRUE(error);
    // The kind differs from the folder tests: both folders pass, and it is opening the file that
    // fails.
    EXPECT_EQ(error->kind(), SingleInstanceError::Kind::failedToOpenLockFile);
    EXPECT_EQ(error->errorDescription(),
        QStringLiteral("Failed to open lock file: ") + documentsLock() + QStringLiteral(", ") + tmpLock());
    EXPECT_EQ(readFile(target), QByteArray("keep me\n"));

    // A link to a missing file must not create that file either.
    const QString missing = home.path() + QStringLiteral("/created-through-link");
    // This removes the link, not its target. The link at the "/tmp" lock path stays, so both
    // places are still blocked and the guard below has to throw.
    QFile::remove(documentsLock());
    ASSERT_TRUE(QFile::link(missing, documentsLock()));
    EXPECT_TRUE(errorOf([&] { SingleInstanceGuard guard(identifier, locations()); }));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// With a runtime folder the lock lives there and the Documents folder gets nothing. An earlier
// version's lock left in Documents keeps this start out while it is held, and is cleared away
// once nobody holds it; a folder that holds more than the lock keeps the rest.
TEST_F(SingleInstanceGuardTest, TheLockLivesInTheRuntimeFolderAndAnEarlierLockInDocumentsIsHonoured)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    SingleInstanceGuard::Locations withRuntime = locations();
    withRuntime.runtimeDirectory = runtime;
    const QString runtimeLock = runtime + QStringLiteral("/org-example-Quill-test/org.example.Quill.test.lock");

    {
        SingleInstanceGuard guard(identifier, withRuntime);
        EXPECT_EQ(guard.lockFilePath(), runtimeLock);
        EXPECT_EQ(permissionsOf(runtime + QStringLiteral("/org-example-Quill-test")), 0700u);
        EXPECT_EQ(readFile(runtimeLock), ownPid());
        EXPECT_FALSE(QFileInfo::exists(documentsFolder()));
        const auto error = errorOf([&] { SingleInstanceGuard second(identifier, withRuntime); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SingleInstanceError::Kind::alreadyRunning);
    }

    // An earlier version running: its lock in Documents is held.
    {
        // Built without a runtime folder, this guard locks in Documents just as the earlier
        // version did.
        SingleInstanceGuard earlier(identifier, locations());
        const auto error = errorOf([&] { SingleInstanceGuard guard(identifier, withRuntime); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SingleInstanceError::Kind::alreadyRunning);
        // The refused start must neither delete nor rewrite a lock that is still held.
        EXPECT_EQ(readFile(documentsLock()), ownPid());
    }

    // It ended: its lock and folder go.
    ASSERT_TRUE(QFileInfo::exists(documentsLock()));
    {
        SingleInstanceGuard guard(identifier, withRuntime);
        EXPECT_EQ(guard.lockFilePath(), runtimeLock);
    }
    EXPECT_FALSE(QFileInfo::exists(documentsFolder()));

    // Something of the user's beside a stale lock stays, and so does the folder.
    writeFile(documentsLock(), "123\n");
    // With this file present, clearing the stale lock doesn't leave the folder empty, so the
    // folder must survive.
    writeFile(documentsFolder() + QStringLiteral("/mine.txt"), "mine\n");
    {
        SingleInstanceGuard guard(identifier, withRuntime);
        EXPECT_EQ(guard.lockFilePath(), runtimeLock);
    }
    EXPECT_FALSE(QFileInfo::exists(documentsLock()));
    EXPECT_EQ(readFile(documentsFolder() + QStringLiteral("/mine.txt")), QByteArray("mine\n"));

    // A relative runtime path is no runtime folder: the lock stays in Documents.
    ASSERT_TRUE(QDir(documentsFolder()).removeRecursively());
    // A relative path would depend on the working directory, so two starts from different places
    // could each get a lock of their own.
    withRuntime.runtimeDirectory = QStringLiteral("run");
    SingleInstanceGuard guard(identifier, withRuntime);
    EXPECT_EQ(guard.lockFilePath(), documentsLock());
}
