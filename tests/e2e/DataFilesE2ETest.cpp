// The real binary on a home where something other than a file stands at the name of one of its
// data files: a link to the user's notes at the usage index, a FIFO at "secrets.json" or at
// "log-history.json". The launch neither writes through the link nor waits on the FIFO: the tray
// icon docks, "Quit Quillmot" ends the process within five seconds, and the file outside is as it
// was. Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/TrayMenu.h"
#include "platform_e2e/DesktopSupport.h"
#include "storage/LogHistoryStore.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

enum class Planted { linkToNotes, fifo };

struct DataFileCase {
    const char *name;
    QString (*fileName)();
    Planted planted;
    const char *launchTitle; // the launch status once the planted entry is out of the way
};

QString secretsFileName()
{
    return QStringLiteral("secrets.json");
}

class DataFilesE2ETest : public TempHomeTest, public ::testing::WithParamInterface<DataFileCase> {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    }
    void TearDown() override
    {
        if (app && HasFailure())
            printLogTail(app->log(), 60);
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

TEST_P(DataFilesE2ETest, TheLaunchSetsTheEntryAsideDocksAndQuitsWithinFiveSeconds)
{
    const DataFileCase &c = GetParam();
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString path = app->configFolder() + QLatin1Char('/') + c.fileName();
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    const QByteArray notesBytes = "call the bank\nroot:x:0:0:root:/root:/bin/bash\n";
    writeFile(notes, notesBytes);
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    if (c.planted == Planted::fifo)
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    else
        ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), native.constData()), 0);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QString::fromUtf8(c.launchTitle)));
    ASSERT_TRUE(app->waitForLog(
        QStringLiteral("Set aside ") + path + QStringLiteral(" as ") + path + QStringLiteral(".set-aside")));

    // Without its key the launch opens the setup wizard at the key's step; it is closed first, as
    // a person who quits from the tray would.
    if (c.planted == Planted::fifo && c.fileName() == secretsFileName()) {
        ASSERT_TRUE(closeSetupWizard());
        // Back to a tray program, which would close a menu opened at that instant.
        pump(1200);
    }
    ASSERT_TRUE(chooseTrayMenuRow(*app, 1)); // "Quit Quillmot", on the docked icon
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    // A quick quit may already be over while the menu's click was being waited on: waitForFinished
    // answers false for a process that has ended.
    ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 5000))
        << "the process did not end within 5 s of Quit";
    std::printf("[measure] %s: Quit to exit %lld ms\n", c.name, static_cast<long long>(sinceQuit.elapsed()));
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);

    EXPECT_EQ(readFile(notes), notesBytes);
    struct stat aside { };
    ASSERT_EQ(::lstat(QFile::encodeName(path + QStringLiteral(".set-aside")).constData(), &aside), 0);
    EXPECT_TRUE(c.planted == Planted::fifo ? S_ISFIFO(aside.st_mode) : S_ISLNK(aside.st_mode));
    // The app went on with a file of its own where it writes one at launch.
    if (c.planted == Planted::linkToNotes) {
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, DataFilesE2ETest,
    ::testing::Values(DataFileCase { "link at the usage index", &UsageStatisticsIndexStore::fileName,
                          Planted::linkToNotes, "Ready to Help" },
        DataFileCase { "FIFO at the key", &secretsFileName, Planted::fifo, "Setup required" },
        DataFileCase { "FIFO at the history", &LogHistoryStore::fileName, Planted::fifo, "Ready to Help" }),
    [](const ::testing::TestParamInfo<DataFileCase> &info) {
        switch (info.index) {
        case 0:
            return std::string("LinkAtUsageIndex");
        case 1:
            return std::string("FifoAtSecrets");
        default:
            return std::string("FifoAtHistory");
        }
    });

// The history set aside at launch would look lost: the status says so, naming the file and
// where it went, as a screen reader reads the panel.
class DataFileNoticeE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    }
    void TearDown() override
    {
        if (app && HasFailure())
            printLogTail(app->log(), 60);
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

TEST_F(DataFileNoticeE2ETest, ALinkAtTheHistoryIsToldByAWarningNamingItAndWhereItWent)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString path = app->configFolder() + QLatin1Char('/') + LogHistoryStore::fileName();
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    writeFile(notes, "call the bank\n");
    QFile::remove(path);
    ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(path).constData()), 0);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    QStringList read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = accessibleTexts(app->process().processId(), QStringLiteral("Quillmot status"));
            const QString all = read.join(QLatin1Char('\n'));
            return read.contains(QStringLiteral("Data file set aside"))
                && all.contains(LogHistoryStore::fileName() + QStringLiteral(": it is a symbolic link"))
                && all.contains(QStringLiteral("Moved to ") + path + QStringLiteral(".set-aside."));
        },
        10000))
        << read.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(readFile(notes), QByteArray("call the bank\n"));
}

} // namespace
