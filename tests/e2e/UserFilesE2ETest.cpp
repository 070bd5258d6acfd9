// What the user keeps on disk, checked on the real binary: the modes of a first start's folders
// and files, a helper file saved in place by an editor, the entries of the helpers folder that
// are not helpers (a FIFO, a link to a file elsewhere), and a settings.json another program is
// writing when the app reads it. Run inside the test desktop.
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/StatusPanelNotice.h"
#include "platform_e2e/DesktopSupport.h"
#include "storage/LogHistoryStore.h"
#include "storage/StorageTestSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <sys/stat.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

QByteArray fixHelper(const char *shortcut)
{
    return QByteArray("---\nname: Fix\nsource: selectedText\norder: 0\noutputMode: autoPaste\npressHotkey: ") + shortcut
        + "\n---\nCorrect the spelling of the text.\n";
}

// The time a log line was written ("[2026-…Z] text"), for the last line holding `text`.
std::optional<QDateTime> lastLineTime(const QString &log, const QString &text)
{
    const qsizetype at = log.lastIndexOf(text);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = log.lastIndexOf(QLatin1Char('['), at);
    const qsizetype end = log.indexOf(QLatin1Char(']'), start);
    return QDateTime::fromString(log.mid(start + 1, end - start - 1), Qt::ISODateWithMs);
}

class UserFilesE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        // The key store makes its folder owner-only; nothing else of the configuration exists yet.
        sealKeyAndFinishOnboarding(configFolder());
    }

    void TearDown() override
    {
        if (HasFailure())
            printLogTail(log(), 60);
        endProcess(app);
    }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString helperPath(const QString &name) const { return configFolder() + QStringLiteral("/helpers/") + name; }
    QString log() const { return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log"))); }
    bool waitForLog(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return log().contains(text); }, timeoutMs);
    }

    // A user who has used the app before: settings and one helper on disk.
    void writeConfiguration(const QByteArray &helper)
    {
        writeFile(configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        writeFile(helperPath(QStringLiteral("fix.md")), helper);
    }

    void launch(const QString &readyRegistration)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.url().toString());
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.url().toString() + QStringLiteral("/feed"));
        app.setProcessEnvironment(environment);
        app.start(quillmotExecutable(), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(waitForLog(readyRegistration));
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));
    }

    // xdotool in a process of its own, so our event loop (and the fake server) keep running.
    ::testing::AssertionResult xdotool(const QStringList &arguments)
    {
        const auto tool = startXdotool(arguments);
        if (!waitUntil([&] { return tool->state() == QProcess::NotRunning; }, 10000) || tool->exitCode() != 0)
            return ::testing::AssertionFailure() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString();
        return ::testing::AssertionSuccess();
    }
    QString xdotoolOutput(const QStringList &arguments)
    {
        const auto tool = startXdotool(arguments);
        waitUntil([&] { return tool->state() == QProcess::NotRunning; }, 10000);
        return QString::fromUtf8(tool->readAllStandardOutput()).trimmed();
    }
    // The helpers panel's frame once it is shown and holds the keyboard; empty when it is not.
    QRect showHelpersPanel()
    {
        const int shown = int(log().count(QStringLiteral("] helpers panel controller show complete: ")));
        if (!xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+h") })
            || !waitUntil(
                [&] { return log().count(QStringLiteral("] helpers panel controller show complete: ")) > shown; },
                10000))
            return {};
        QString window;
        waitUntil(
            [&] {
                window = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Quillmot helpers$") });
                return !window.isEmpty();
            },
            5000);
        panelWindow = window.section(QLatin1Char('\n'), 0, 0);
        return panelFrame();
    }
    QRect panelFrame()
    {
        const auto match = QRegularExpression(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
            QRegularExpression::DotMatchesEverythingOption)
                               .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), panelWindow }));
        if (panelWindow.isEmpty() || !match.hasMatch())
            return {};
        return QRect(
            match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    }
    ::testing::AssertionResult clickAt(const QPoint &point)
    {
        if (auto moved
            = xdotool({ QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()) });
            !moved)
            return moved;
        QTest::qWait(200); // the row shows its Edit button once hovered
        return xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    }

    QString settingsPath() const { return configFolder() + QStringLiteral("/settings.json"); }
    // What the app set aside of the settings file, by name.
    QStringList setAsideSettings() const
    {
        return QDir(configFolder()).entryList({ QStringLiteral("invalid.settings*") }, QDir::AllEntries);
    }
    // What the app logs when it found the settings file not reading and will read it again.
    const QString unreadSettings = QStringLiteral("auto reload: the settings file does not read yet");

    FakeOpenAIServer server;
    QProcess app;
    QString panelWindow;
};

} // namespace

// A first start seeds the helpers and a first run writes the history, the output and the usage
// index: every folder made is the owner's alone (0700), every file too (0600).
TEST_F(UserFilesE2ETest, AfterAFirstStartAndARunTheDataIsTheOwnersAlone)
{
    launch(QStringLiteral("helper:Fix Grammar=Super+Shift+G"));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Fixed.")));
    TargetApplication field({ QStringLiteral("teh words"), 0, 9, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    ASSERT_TRUE(field.waitForText(QStringLiteral("Fixed."), 20000)) << field.text().toStdString();
    keys->waitForFinished(5000);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray entries = storedHistory(configFolder());
            return !entries.isEmpty()
                && entries.first().toObject().value(QStringLiteral("pipelineState")).toString()
                == QStringLiteral("completed");
        },
        10000));

    int folders = 0;
    int files = 0;
    QStringList open;
    // The documents, the preferences and the key; the caches Qt keeps for itself are not ours.
    const QStringList roots = { home.documents(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + AppRuntimeMetadata::dataDirectoryName(),
        AppRuntimeMetadata::applicationSupportDirectory() };
    for (const QString &root : roots) {
        QDirIterator it(
            root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat info { };
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            if (S_ISDIR(info.st_mode))
                ++folders;
            else
                ++files;
            if ((info.st_mode & 077) != 0)
                open << QStringLiteral("%1 %2").arg(info.st_mode & 0777, 0, 8).arg(path);
        }
    }
    std::printf("[measure] first start and run: %d folders, %d files checked\n", folders, files);
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(helperPath(QStringLiteral("fix-grammar.md"))));
    EXPECT_GE(files, 8);
}

// An editor that saves in place (the same file, no rename) is seen within a second: the file is
// read again and its new shortcut is the one registered.
TEST_F(UserFilesE2ETest, AHelperFileRewrittenInPlaceReloadsWithinASecondAndItsShortcutFollows)
{
    writeConfiguration(fixHelper("command + shift + g"));
    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));
    const auto inodeOf = [](const QString &path) {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t inode = inodeOf(helperPath(QStringLiteral("fix.md")));

    const QString moved = QStringLiteral("registrations=helper:Fix=Super+Shift+U");
    const QDateTime written = QDateTime::currentDateTimeUtc();
    QFile inPlace(helperPath(QStringLiteral("fix.md")));
    ASSERT_TRUE(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
    inPlace.write(fixHelper("command + shift + u"));
    inPlace.close();
    ASSERT_EQ(inodeOf(helperPath(QStringLiteral("fix.md"))), inode);

    ASSERT_TRUE(waitForLog(moved, 5000));
    const qint64 delay = written.msecsTo(*lastLineTime(log(), moved));
    std::printf("[measure] helper file saved in place to its new shortcut: %lld ms\n", static_cast<long long>(delay));
    EXPECT_LE(delay, 1000);
}

// A FIFO named like a helper would hold any reader that opens it; a link points at a file of the
// user's elsewhere. Neither is a helper: the launch goes on, and the link's target is untouched.
TEST_F(UserFilesE2ETest, AFifoAndALinkInTheHelpersFolderNeitherStopTheLaunchNorGetWritten)
{
    writeConfiguration(fixHelper("command + shift + g"));
    QTemporaryDir dotfiles;
    const QString notes = dotfiles.path() + QStringLiteral("/notes.md");
    const QByteArray notesText = "---\nname: Notes\n---\nMy own notes.\n";
    writeFile(notes, notesText);
    ASSERT_TRUE(QFile::link(notes, helperPath(QStringLiteral("notes.md"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(helperPath(QStringLiteral("fifo.md"))).constData(), 0600), 0);

    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));
    EXPECT_TRUE(log().contains(QStringLiteral("Skipping helper file 'fifo.md': it is not a regular file")));
    EXPECT_TRUE(log().contains(QStringLiteral("Skipping helper file 'notes.md': it is a symbolic link")));
    EXPECT_EQ(readFile(notes), notesText);
    EXPECT_TRUE(QFileInfo(helperPath(QStringLiteral("notes.md"))).isSymLink());
    // The user is told too, by the status, with each file's name and reason.
    QStringList read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = accessibleTexts(app.processId(), QStringLiteral("Quillmot status"));
            return read.contains(QStringLiteral("2 helper files skipped"))
                && read.contains(QStringLiteral("fifo.md: it is not a regular file\nnotes.md: it is a symbolic "
                                                "link; only regular files are read as helpers"));
        },
        5000))
        << read.join(QStringLiteral(" | ")).toStdString();
}

// The helpers panel's own writes on a folder that holds a link to a file of the user's elsewhere:
// a reorder changes only the order lines of the helpers' files, a delete removes only the deleted
// helper's file, and the link and what it points at stay as they were through both.
TEST_F(UserFilesE2ETest, AReorderAndADeleteInTheHelpersPanelLeaveALinkedFileAsItWas)
{
    // Written as the app writes them, so a save has no older form to bring up to date.
    const QByteArray fix = "---\nname: Fix\nsource: selectedText\norder: 0\n---\nCorrect the spelling of the text.\n";
    writeConfiguration(fix);
    const QByteArray summarize = "---\nname: Summarize\nsource: selectedText\norder: 1\n---\nSummarize the text.\n";
    writeFile(helperPath(QStringLiteral("summarize.md")), summarize);
    QTemporaryDir dotfiles;
    const QString notes = dotfiles.path() + QStringLiteral("/notes.md");
    const QByteArray notesText = "---\nname: Notes\norder: 2\n---\nMy own notes.\n";
    writeFile(notes, notesText);
    ASSERT_TRUE(QFile::link(notes, helperPath(QStringLiteral("notes.md"))));
    launch(QStringLiteral("registrations=window:helpersPanel=Super+Shift+H\n"));
    TargetApplication field({ QStringLiteral("some words"), 0, 10, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());

    // Rows are 58 high, 14 apart, below the search header: Fix first, Summarize second.
    const QRect frame = showHelpersPanel();
    ASSERT_FALSE(frame.isEmpty()) << log().toStdString();
    const int rowX = frame.x() + 12 + 200;
    const int firstRowY = frame.y() + 14 + 48 + 22 + 29;
    const int secondRowY = firstRowY + 58 + 14;
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(rowX), QString::number(secondRowY) }));
    ASSERT_TRUE(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    for (int y = secondRowY - 8; y >= firstRowY; y -= 8) {
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(rowX), QString::number(y) }));
        QTest::qWait(30);
    }
    ASSERT_TRUE(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));

    QByteArray reorderedSummarize = summarize;
    reorderedSummarize.replace("order: 1", "order: 0");
    QByteArray reorderedFix = fix;
    reorderedFix.replace("order: 0", "order: 1");
    // Two files are written one after the other: both are waited for.
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(helperPath(QStringLiteral("summarize.md"))) == reorderedSummarize
                && readFile(helperPath(QStringLiteral("fix.md"))) == reorderedFix;
        },
        5000))
        << readFile(helperPath(QStringLiteral("summarize.md"))).toStdString()
        << readFile(helperPath(QStringLiteral("fix.md"))).toStdString();
    EXPECT_EQ(readFile(notes), notesText);
    EXPECT_TRUE(QFileInfo(helperPath(QStringLiteral("notes.md"))).isSymLink());

    // Fix is now the second row: its Edit button opens the edit window, whose Delete asks for a
    // second click.
    // The rows were rebuilt under a still pointer: it leaves them, so the row it comes back to
    // sees it arrive.
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(rowX), QString::number(frame.y() + 30) }));
    QTest::qWait(200);
    ASSERT_TRUE(clickAt(QPoint(frame.x() + 12 + 646 - 10 - 24, secondRowY)));
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit shown: session=")));
    const qint64 pid = app.processId();
    std::optional<QPoint> deleteButton;
    ASSERT_TRUE(waitUntil(
        [&] {
            deleteButton = accessibleElementCentre(pid, QStringLiteral("Edit Helper"), QStringLiteral("Delete"));
            return deleteButton.has_value();
        },
        10000));
    ASSERT_TRUE(clickAt(*deleteButton));
    QTest::qWait(300);
    ASSERT_TRUE(clickAt(*deleteButton));
    ASSERT_TRUE(waitForLog(QStringLiteral("helper deleted from panel helperID=")));

    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(helperPath(QStringLiteral("fix.md"))); }, 5000));
    EXPECT_EQ(readFile(helperPath(QStringLiteral("summarize.md"))), reorderedSummarize);
    EXPECT_EQ(readFile(notes), notesText);
    EXPECT_TRUE(QFileInfo(helperPath(QStringLiteral("notes.md"))).isSymLink());
}

// An earlier release kept its output files in "Documents/quillmot/outputs", beside the
// configuration folder: the start moves them into it, the Activity Log's entry follows, and the
// old folder goes.
TEST_F(UserFilesE2ETest, AnEarlierReleasesOutputsMoveInAtLaunchAndTheActivityLogFollows)
{
    writeConfiguration(fixHelper("command + shift + g"));
    const QString name = QStringLiteral("2026-03-05_10-00-00_fix_0a1b2c3d.md");
    const QString legacy = home.documents() + QStringLiteral("/quillmot/outputs/") + name;
    const QByteArray output = "> **Quillmot output** \xc2\xb7 Fix\n\nFixed.\n";
    writeFile(legacy, output);
    RunHistoryEntry entry = makeEntry(QDateTime::currentDateTimeUtc().addSecs(-60));
    entry.outputFilePath = legacy;
    entry.artifactFilePaths = QStringList { legacy };
    LogHistoryStore(configFolder(), configFolder() + QStringLiteral("/outputs")).save({ entry });

    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));
    const QString moved = configFolder() + QStringLiteral("/outputs/") + name;
    EXPECT_EQ(readFile(moved), output);
    EXPECT_FALSE(QFileInfo::exists(home.documents() + QStringLiteral("/quillmot")));
    EXPECT_TRUE(log().contains(QStringLiteral("Output folder move: moved 1 of 1 entries"))) << log().toStdString();
    const QJsonArray entries = storedHistory(configFolder());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().toObject().value(QStringLiteral("outputFilePath")).toString(), moved);
    EXPECT_EQ(entries.first().toObject().value(QStringLiteral("artifactFilePaths")).toArray(), QJsonArray { moved });
}

namespace {

// Settings a person made before: a status that stays 7 s and a dictionary word.
const QByteArray madeSettings = R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 7,
    "dictionary": {"entries": [{"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "Kubernetes",
    "recognized": "cooper netties"}]}})";

// Writes `path` in place as another program does: truncated on opening, then `first`, and `rest`
// `pause` later through the same open file.
void writeInPlace(const QString &path, const QByteArray &first, std::chrono::milliseconds pause, const QByteArray &rest)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(first), first.size());
    ASSERT_TRUE(file.flush());
    QThread::msleep(static_cast<unsigned long>(pause.count()));
    ASSERT_EQ(file.write(rest), rest.size());
}

// Whether settings.json holds the settings made before, read as the app reads them.
::testing::AssertionResult holdsMadeSettings(const QString &path)
{
    const QJsonObject settings = QJsonDocument::fromJson(readFile(path)).object();
    const QJsonArray words
        = settings.value(QStringLiteral("dictionary")).toObject().value(QStringLiteral("entries")).toArray();
    if (settings.value(QStringLiteral("statusAutoDismissSeconds")).toDouble() != 7 || words.size() != 1
        || words[0].toObject().value(QStringLiteral("preferred")).toString() != QStringLiteral("Kubernetes"))
        return ::testing::AssertionFailure() << readFile(path).toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

// Another program writes settings.json in place while the app runs, truncating the file and
// writing it 50 ms later: timed so that the app's reload of its previous write falls in between,
// at offsets around that reload. The app reads the emptied file again after a short settle: every
// setting stays in place, and nothing is set aside.
TEST_F(UserFilesE2ETest, ASettingsFileTruncatedAndWrittenAgainKeepsEverySetting)
{
    writeConfiguration(fixHelper("command + shift + g"));
    writeFile(settingsPath(), madeSettings);
    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));

    int caught = 0;
    for (int offset = 430; offset <= 550; offset += 10) {
        const qsizetype before = log().count(unreadSettings);
        QElapsedTimer written;
        ASSERT_NO_FATAL_FAILURE(writeInPlace(settingsPath(), madeSettings, 0ms, {}));
        written.start();
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, offset - written.elapsed())));
        ASSERT_NO_FATAL_FAILURE(writeInPlace(settingsPath(), {}, 50ms, madeSettings));
        QTest::qWait(1200);
        ASSERT_TRUE(setAsideSettings().isEmpty()) << "set aside after a truncation " << offset << " ms after a write";
        caught += log().count(unreadSettings) > before ? 1 : 0;
    }
    std::printf("[measure] truncations the app read before the file was written again: %d of 13\n", caught);
    EXPECT_TRUE(holdsMadeSettings(settingsPath()));
    EXPECT_GT(caught, 0) << "no read fell between a truncation and its write: nothing was tried";
}

// Another program writes half of settings.json in place and the rest 0.5 s later (or a little
// more), when the app has read the half: the app reads it again after a short settle, every
// setting stays in place, and nothing is set aside.
TEST_F(UserFilesE2ETest, ASettingsFileWrittenHalfAndFinishedLaterKeepsEverySetting)
{
    writeConfiguration(fixHelper("command + shift + g"));
    writeFile(settingsPath(), madeSettings);
    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));

    const qsizetype half = madeSettings.size() / 2;
    int caught = 0;
    for (const auto pause : { 500ms, 600ms, 700ms }) {
        const qsizetype before = log().count(unreadSettings);
        ASSERT_NO_FATAL_FAILURE(writeInPlace(settingsPath(), madeSettings.left(half), pause, madeSettings.mid(half)));
        QTest::qWait(2000);
        ASSERT_TRUE(setAsideSettings().isEmpty()) << "set aside with the rest written " << pause.count() << " ms later";
        caught += log().count(unreadSettings) > before ? 1 : 0;
    }
    std::printf("[measure] half-written files the app read before the rest came: %d of 3\n", caught);
    EXPECT_TRUE(holdsMadeSettings(settingsPath()));
    EXPECT_GT(caught, 0) << "no half-written file was read: nothing was tried";
}

// A settings.json that still does not read after the settle is set aside; the settings last read
// stay in effect (written in its place) and the status panel says where the file went.
TEST_F(UserFilesE2ETest, ASettingsFileThatStaysBrokenIsSetAsideAndTheSettingsLastReadStay)
{
    writeConfiguration(fixHelper("command + shift + g"));
    const QString settings = settingsPath();
    const QString invalid = configFolder() + QStringLiteral("/invalid.settings.json");
    writeFile(settings, madeSettings);
    launch(QStringLiteral("registrations=helper:Fix=Super+Shift+G"));

    const QByteArray broken = madeSettings.left(madeSettings.size() / 2);
    writeInPlace(settings, broken, 0ms, {});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(invalid); }, 5000)) << "never set aside";
    EXPECT_EQ(readFile(invalid), broken);
    EXPECT_TRUE(waitUntil([&] { return bool(holdsMadeSettings(settings)); }, 2000))
        << holdsMadeSettings(settings).message();
    EXPECT_TRUE(test::statusPanelTells(app.processId(), QStringLiteral("Data file set aside"),
        { QStringLiteral("settings.json: it did not read as settings ("),
            QStringLiteral("so the settings last read stay in effect. Moved to ") + invalid + QLatin1Char('.') },
        10000));
}
