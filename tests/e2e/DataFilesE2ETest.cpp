// The real binary on a home where something other than a file stands at the name of one of its
// data files: a link to the user's notes at the usage index, a FIFO at "secrets.json", at
// "log-history.json" or at the preferences file. The launch neither writes through the link nor
// waits on the FIFO: the tray icon docks, "Quit Quillmot" ends the process within five seconds,
// and the file outside is as it was. A recordings folder that is a link to a folder of the
// user's keeps their files as they were, and preferences linked to a commented dotfile keep its
// lines through the setup wizard's save. A set-aside file, a settings.json that does not read
// among them, is told in the status panel. Run inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "core/SetAsideFiles.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/StatusPanelNotice.h"
#include "e2e/support/TrayMenu.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform_e2e/DesktopSupport.h"
#include "storage/LogHistoryStore.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

enum class Planted { linkToNotes, fifo };

struct DataFileCase {
    const char *name;
    QString (*path)(const QString &configFolder);
    Planted planted;
    const char *launchTitle; // the launch status once the planted entry is out of the way
};

QString secretsFile(const QString &configFolder)
{
    return configFolder + QStringLiteral("/secrets.json");
}
QString usageIndexFile(const QString &configFolder)
{
    return configFolder + u'/' + UsageStatisticsIndexStore::fileName();
}
QString historyFile(const QString &configFolder)
{
    return configFolder + u'/' + LogHistoryStore::fileName();
}
QString preferencesFile(const QString &)
{
    return userDefaultsFile();
}

// The app on a fresh home in the test desktop; its log's end is shown when a test fails.
class DataFileAppTest : public TempHomeTest {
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

class DataFilesE2ETest : public DataFileAppTest, public ::testing::WithParamInterface<DataFileCase> { };

TEST_P(DataFilesE2ETest, TheLaunchSetsTheEntryAsideDocksAndQuitsWithinFiveSeconds)
{
    const DataFileCase &c = GetParam();
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString path = c.path(app->configFolder());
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

    // Without its key or its finished onboarding the launch opens the setup wizard; it is closed
    // first, as a person who quits from the tray would.
    if (QString::fromUtf8(c.launchTitle) == QStringLiteral("Setup required")) {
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
    ::testing::Values(
        DataFileCase { "link at the usage index", &usageIndexFile, Planted::linkToNotes, "Ready to Help" },
        DataFileCase { "FIFO at the key", &secretsFile, Planted::fifo, "Setup required" },
        DataFileCase { "FIFO at the history", &historyFile, Planted::fifo, "Ready to Help" },
        // The onboarding's progress lives in the preferences: started on defaults, it asks again.
        DataFileCase { "FIFO at the preferences", &preferencesFile, Planted::fifo, "Setup required" }),
    [](const ::testing::TestParamInfo<DataFileCase> &info) {
        switch (info.index) {
        case 0:
            return std::string("LinkAtUsageIndex");
        case 1:
            return std::string("FifoAtSecrets");
        case 2:
            return std::string("FifoAtHistory");
        default:
            return std::string("FifoAtPreferences");
        }
    });

// The recordings folder moved to another disk, or kept in a sync tool's folder, as a link to a
// folder that also holds the user's own files, dated three days back. The launch's clean-up of
// old recordings leaves them byte for byte, under their names.
TEST_F(DataFilesE2ETest, ALinkedRecordingsFolderKeepsTheUsersFiles)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString synced = home.path() + QStringLiteral("/Sync");
    const QList<std::pair<QString, QByteArray>> userFiles {
        { QStringLiteral("notes.json"), "{\"todo\": [\"call the bank\"]}\n" },
        { QStringLiteral("notes.ogg"), "OggS not really a recording" },
    };
    for (const auto &[name, bytes] : userFiles) {
        writeFile(synced + u'/' + name, bytes);
        QFile file(synced + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    }
    const QString recordings = app->configFolder() + QStringLiteral("/voicerecoiver");
    QDir(recordings).removeRecursively();
    ASSERT_EQ(::symlink(QFile::encodeName(synced).constData(), QFile::encodeName(recordings).constData()), 0);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    ASSERT_TRUE(chooseTrayMenuRow(*app, 1)); // "Quit Quillmot"
    ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 5000))
        << "the process did not end within 5 s of Quit";
    EXPECT_EQ(app->process().exitCode(), 0);

    for (const auto &[name, bytes] : userFiles) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readFile(synced + u'/' + name), bytes);
    }
    EXPECT_TRUE(QFileInfo(recordings).isSymLink());
    EXPECT_FALSE(app->log().contains(QStringLiteral("set aside as notes.json")));
}

// Preferences kept in a dotfiles repository: "defaults.conf" is a link to a file holding the
// user's comments and a blank line besides a key of ours. A save writes the whole file anew, so
// the link is not followed: it is moved aside with the file it leads to untouched, and the setup
// wizard's save of its step goes to a file of the app's own. The file keeps every byte, through
// the quit too.
using LinkedPreferencesE2ETest = DataFileAppTest;

TEST_F(LinkedPreferencesE2ETest, ACommentedDotfileKeepsItsLinesThroughTheWizardsSave)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
    // A key but an unfinished setup: the wizard opens past the key step and saves where it stands.
    OpenAIAPIKeyStore(app->configFolder()).saveAPIKey(QStringLiteral("sk-e2e-key"));
    const QString dotfile = home.file(QStringLiteral("dotfiles/quillmot/defaults.conf"));
    const QByteArray dotfileBytes = "; Quillmot, kept with my dotfiles\n"
                                    "; the window places differ from machine to machine\n"
                                    "\n"
                                    "[General]\n"
                                    "Quillmot.Window.Settings.Frame=\"10, 20, 640, 480\"\n";
    writeFile(dotfile, dotfileBytes);
    const QString path = userDefaultsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    ASSERT_EQ(::symlink(QFile::encodeName(dotfile).constData(), QFile::encodeName(path).constData()), 0);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    ASSERT_FALSE(waitForSetupWizard().isEmpty()) << "the wizard did not show";
    // The wizard's step, saved in a file of the app's own.
    ASSERT_TRUE(waitUntil([&] { return readFile(path).contains("Quillmot.Onboarding.CurrentStep="); }, 10000))
        << readFile(path).constData();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".set-aside")).symLinkTarget(), dotfile);
    EXPECT_EQ(readFile(dotfile), dotfileBytes);

    ASSERT_TRUE(closeSetupWizard());
    pump(1200);
    ASSERT_TRUE(chooseTrayMenuRow(*app, 1)); // "Quit Quillmot"
    ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 5000))
        << "the process did not end within 5 s of Quit";
    EXPECT_EQ(readFile(dotfile), dotfileBytes);
}

// The history set aside at launch would look lost: the status says so, naming the file and
// where it went, as a screen reader reads the panel.
using DataFileNoticeE2ETest = DataFileAppTest;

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
    EXPECT_TRUE(test::statusPanelTells(app->process().processId(), QStringLiteral("Data file set aside"),
        { LogHistoryStore::fileName() + QStringLiteral(": it is a symbolic link"),
            QStringLiteral("Moved to ") + path + QStringLiteral(".set-aside.") },
        10000));
    EXPECT_EQ(readFile(notes), QByteArray("call the bank\n"));
}

// A settings.json that does not read at launch leaves no settings to keep: the defaults take its
// place, the person is told where it went, and the helpers stay as they were, no Ask helper made.
TEST_F(DataFileNoticeE2ETest, ABrokenSettingsFileAtLaunchIsToldAndNoHelperIsMade)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const QString invalid = app->configFolder() + QStringLiteral("/invalid.settings.json");
    const QByteArray broken = R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 7, "dict)";
    writeFile(settings, broken);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    EXPECT_TRUE(test::statusPanelTells(app->process().processId(), QStringLiteral("Data file set aside"),
        { QStringLiteral("settings.json: it did not read as settings ("),
            QStringLiteral("so the default settings took its place. Moved to ") + invalid + QLatin1Char('.') },
        20000));
    EXPECT_EQ(readFile(invalid), broken);
    EXPECT_EQ(QDir(app->configFolder() + QStringLiteral("/helpers")).entryList(QDir::Files), QStringList({ "fix.md" }));
}

// A recording kept from the run before is offered at the same launch, and that offer waits for an
// answer: the notice comes once it is dismissed, read over the bus within 20 s of the start.
TEST_F(DataFileNoticeE2ETest, ANoticeWaitingBehindAKeptRecordingsOfferShowsOnceTheOfferIsDismissed)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString index = usageIndexFile(app->configFolder());
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    writeFile(notes, "call the bank\n");
    QFile::remove(index);
    ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(index).constData()), 0);
    const QString recordings = app->configFolder() + QStringLiteral("/voicerecoiver");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString audio = recordings + u'/' + id + QStringLiteral(".ogg");
    ASSERT_TRUE(QDir().mkpath(recordings));
    writeToneFile(audio, 1.0);
    writeFile(recordings + u'/' + id + QStringLiteral(".json"),
        QStringLiteral(R"({"id": "%1", "audioFileURL": "%2", "createdAt": "2098-12-31T10:00:00Z",
            "recordingEndedAt": "2098-12-31T10:00:01Z", "expiresAt": "2099-01-01T10:00:00Z",
            "status": "pendingRetry"})")
            .arg(id, QUrl::fromLocalFile(audio).toString())
            .toUtf8());

    QElapsedTimer sinceStart;
    sinceStart.start();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Recording can be retried")));
    // The index is set aside while the offer is up.
    ASSERT_TRUE(app->waitForLog(QStringLiteral("Set aside ") + index + QStringLiteral(" as ")));
    const qint64 pid = app->process().processId();
    const QString panel = QStringLiteral("Quillmot status");
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTexts(pid, panel).contains(QStringLiteral("Recording can be retried")); }, 10000));
    ASSERT_TRUE(accessiblePress(pid, panel, QStringLiteral("Dismiss")));

    QStringList read;
    EXPECT_TRUE(test::statusPanelTells(pid, QStringLiteral("Data file set aside"),
        { UsageStatisticsIndexStore::fileName() + QStringLiteral(": it is a symbolic link"),
            QStringLiteral("Moved to ") + index + QStringLiteral(".set-aside.") },
        int(std::max<qint64>(0, 20000 - sinceStart.elapsed())), &read));
    std::printf("[measure] start to the notice read over the bus, the offer dismissed: %lld ms\n",
        static_cast<long long>(sinceStart.elapsed()));
    EXPECT_FALSE(read.contains(QStringLiteral("Recording can be retried")));
    EXPECT_EQ(readFile(notes), QByteArray("call the bank\n"));
    EXPECT_FALSE(QFileInfo::exists(audio)) << "Dismiss deletes the kept recording";
}

// A folder at the preferences' name cannot be moved aside, so the setup asks again at every
// launch: the status panel says why, beside the wizard.
TEST_F(DataFileNoticeE2ETest, AFolderAtThePreferencesIsToldWhyTheSetupAsksAgain)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString preferences = userDefaultsFile();
    QFile::remove(preferences);
    writeFile(preferences + QStringLiteral("/mine.txt"), "my notes\n");

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    QStringList read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = accessibleTexts(app->process().processId(), QStringLiteral("Quillmot status"));
            const QString all = read.join(u'\n');
            return read.contains(QStringLiteral("Data file not used"))
                && all.contains(QStringLiteral("defaults.conf: it is a folder, so the preferences (the finished setup "
                                               "among them) are not kept from one launch to the next."));
        },
        20000))
        << read.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(readFile(preferences + QStringLiteral("/mine.txt")), QByteArray("my notes\n"));
}

// A launch killed after it set files aside and before the user read of them leaves the record of
// them: the history an earlier launch left untold, and a settings.json this launch found broken.
// Killed while the notice shows, within a second of it, the next launch tells both files again,
// where each went among them, and the record goes once that notice has counted down. Another
// program half way through settings.json again before that launch: the first broken file makes
// way for the second under a dated name, and the notice names each file where it is.
TEST_F(DataFileNoticeE2ETest, AFileSetAsideByAKilledLaunchIsToldByTheNext)
{
    app = std::make_unique<ApplicationUnderTest>(home.documents());
    const QString history = historyFile(app->configFolder());
    const QString record = AppRuntimeMetadata::applicationSupportDirectory() + QStringLiteral("/set-aside-files.json");
    writeFile(history + QStringLiteral(".set-aside"), "{}");
    writeFile(record,
        SetAsideFiles::encodeRecord({ { history, history + QStringLiteral(".set-aside"),
            QStringLiteral("it is a FIFO, not a regular file") } }));
    writeFile(app->configFolder() + QStringLiteral("/settings.json"), R"({"statusAutoDismissSeconds": 7, "dict)");
    const auto noticeShows = [&] {
        return test::statusPanelTells(app->process().processId(), QStringLiteral("2 data files set aside"),
            { LogHistoryStore::fileName() + QStringLiteral(": it is a FIFO"),
                QStringLiteral("settings.json: it did not read as settings ("),
                QStringLiteral("Moved to ") + app->configFolder() + QStringLiteral("/invalid.settings.json.") },
            20000);
    };

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    ASSERT_TRUE(noticeShows());
    EXPECT_TRUE(QFileInfo::exists(record)) << "shown, not read yet: the record stays";
    ASSERT_EQ(::kill(static_cast<pid_t>(app->process().processId()), SIGKILL), 0);
    ASSERT_TRUE(app->process().waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(record)) << "killed while the notice showed";

    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const QString invalid = app->configFolder() + QStringLiteral("/invalid.settings.json");
    const QByteArray firstWrite = readFile(invalid);
    ASSERT_FALSE(firstWrite.isEmpty());
    const QString dated = SetAsideFiles::earlierInvalidFilePath(settings, QFileInfo(invalid).lastModified(), 1);
    const QByteArray secondWrite = R"({"statusAutoDismissSeconds": 5, "windowHot)";
    writeFile(settings, secondWrite);
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    EXPECT_TRUE(test::statusPanelTells(app->process().processId(), QStringLiteral("3 data files set aside"),
        { LogHistoryStore::fileName() + QStringLiteral(": it is a FIFO"),
            QStringLiteral("settings.json: it did not read as settings ("), QStringLiteral("Moved to ") + dated + u'.',
            QStringLiteral("Moved to ") + invalid + u'.' },
        20000))
        << "the next launch tells each file where it is now";
    EXPECT_EQ(readFile(dated), firstWrite);
    EXPECT_EQ(readFile(invalid), secondWrite);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(record); }, 15000)) << "counted down: the record goes";
}

} // namespace
