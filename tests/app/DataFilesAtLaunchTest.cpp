// Every file and folder the app opens at launch or quit, with something else standing at its
// name: a link to a file or folder of the user's, a link to nowhere, a FIFO, a folder where a file
// belongs (a file where a folder belongs), a read-only file (a read-only folder). For each, on a
// home set up as a user's would be, one launch, a run recorded and a quit: nothing waits for
// good, whatever the user had (the planted entry itself, the files it leads to, the files inside
// it) is still there byte for byte under its own name, nothing new appears among the user's
// things but names the app gives in a folder of its own, the planted entry is at most moved aside
// beside its name, and a link to nowhere has not been made to lead somewhere.
#include "app/ControllerFixture.h"

#include "model/PromptCatalogLoader.h"
#include "storage/LogHistoryStore.h"
#include "storage/StorageTestSupport.h"
#include "storage/UsageStatisticsIndexStore.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace quillmot;
using namespace quillmot::test;

namespace {

enum class Planted { linkOutside, danglingLink, fifo, folder, readOnly };

const char *plantedName(Planted planted)
{
    switch (planted) {
    case Planted::linkOutside:
        return "link to the user's";
    case Planted::danglingLink:
        return "dangling link";
    case Planted::fifo:
        return "FIFO";
    case Planted::folder:
        return "folder (a file where a folder belongs)";
    case Planted::readOnly:
        return "read-only";
    }
    return "";
}

// The recording the prepared home's kept recording goes on from: its manifest is one of the rows.
const QUuid earlierRecording = QUuid::fromString(QStringLiteral("{6F1C2E0A-3B7D-4C55-9A1E-2D3F4B5C6D7E}"));

struct Place {
    const char *name;
    bool isFolder;
    // The path below the home.
    QString (*path)(const QString &home);
    // In a folder of the user's linked at the name of this folder of the app's: what the app may
    // add there, as a pattern of the path inside it. Nothing else new may appear.
    const char *ownNames = nullptr;
    // Where the app keeps an earlier copy of this file, beside it, besides its set-aside names.
    const char *earlierName = nullptr;
};

QString configFolderIn(const QString &home)
{
    return home + QStringLiteral("/Documents/") + AppRuntimeMetadata::dataDirectoryName();
}

const Place places[] = {
    { "settings", false, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/settings.json"); }, nullptr,
        "invalid.settings.json" },
    { "defaults", false,
        [](const QString &h) {
            return h + QStringLiteral("/.config/") + AppRuntimeMetadata::dataDirectoryName()
                + QStringLiteral("/defaults.conf");
        } },
    { "helpers folder", true, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/helpers"); },
        R"([^/]+\.md)" },
    { "helper file", false, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/helpers/Polish.md"); } },
    { "prompt library", false, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/library.md"); } },
    { "history", false, [](const QString &h) { return configFolderIn(h) + u'/' + LogHistoryStore::fileName(); } },
    { "history journal", false,
        [](const QString &h) { return configFolderIn(h) + u'/' + LogHistoryStore::journalFileName(); } },
    { "usage index", false,
        [](const QString &h) { return configFolderIn(h) + u'/' + UsageStatisticsIndexStore::fileName(); } },
    { "sealed key", false, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/secrets.json"); } },
    { "sealing key", false,
        [](const QString &h) {
            return h + QStringLiteral("/.local/share/") + AppRuntimeMetadata::dataDirectoryName()
                + QStringLiteral("/secrets.key");
        } },
    { "recordings folder", true, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/voicerecoiver"); },
        R"([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(\.json|\.ogg|-checkpoint\.ogg))" },
    { "recording manifest", false,
        [](const QString &h) {
            return configFolderIn(h) + QStringLiteral("/voicerecoiver/")
                + earlierRecording.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
        } },
    { "outputs folder", true, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/outputs"); },
        R"([0-9]{4}-[0-9]{2}(/[^/]+)?)" },
    { "debug log", false, [](const QString &h) { return configFolderIn(h) + QStringLiteral("/logs/quillmot.log"); },
        nullptr, "quillmot.previous.log" },
};

struct Seen {
    mode_t type;
    QByteArray bytes;
    friend bool operator==(const Seen &, const Seen &) = default;
};

struct Found {
    QString path;
    Seen seen;
};

// Everything below `folder` by inode, links not followed: what was renamed is still found, under
// its new name.
std::map<ino_t, Found> inventory(const QString &folder)
{
    std::map<ino_t, Found> seen;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat entry { };
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            continue;
        seen[entry.st_ino]
            = { path, { mode_t(entry.st_mode & S_IFMT), S_ISREG(entry.st_mode) ? readFile(path) : QByteArray() } };
    }
    return seen;
}

// Where the app may move what stands at the name of one of its files: beside it, to
// "<name>.set-aside" or "<name>.unreadable" ("-2" … when taken), or to the name of its earlier copy.
bool isSetAsideName(const QString &movedTo, const Place &place, const QString &path)
{
    const QFileInfo moved(movedTo);
    const QFileInfo original(path);
    if (moved.absolutePath() != original.absolutePath())
        return false;
    if (place.earlierName && moved.fileName() == QLatin1String(place.earlierName))
        return true;
    static const QRegularExpression setAside(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((.+)\.(set-aside|unreadable)(-[1-9][0-9]*)?)")));
    const QRegularExpressionMatch match = setAside.match(moved.fileName());
    return match.hasMatch() && match.captured(1) == original.fileName();
}

ino_t inodeOf(const QString &path)
{
    struct stat entry { };
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? entry.st_ino : 0;
}

void makeReadOnlyWritableAgain(const QString &folder)
{
    QDirIterator it(
        folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0700);
}

class DataFilesAtLaunchTest : public ControllerFixture {
protected:
    // A home as a user's looks after some use: settings, a helper, a saved key, a history with
    // its usage index, a recording kept after a crash, outputs and the log of the run before.
    void prepareHome(const QString &h)
    {
        writeFile(configFolderIn(h) + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        writeFile(configFolderIn(h) + QStringLiteral("/helpers/Polish.md"),
            "---\nname: Polish\nsource: selectedText\n---\nPolish the text.\n");
        writeFile(configFolderIn(h) + QStringLiteral("/library.md"), "# Writing\n\n## Shorter\n\nMake it shorter.\n");
        OpenAIAPIKeyStore(configFolderIn(h)).saveAPIKey(QStringLiteral("sk-test"));
        const RunHistoryEntry earlier = makeEntry(clock.now().addSecs(-3600), QStringLiteral("earlier run"));
        LogHistoryStore(configFolderIn(h)).save({ earlier });
        UsageStatisticsIndexStore(configFolderIn(h))
            .save(UsageStatisticsIndexStore::rebuild({ earlier }, QTimeZone::systemTimeZone()));
        writeFile(configFolderIn(h) + u'/' + LogHistoryStore::journalFileName(), {});
        const VoiceRecoveryStore recordings(configFolderIn(h) + QStringLiteral("/voicerecoiver"), clock);
        VoiceRecoveryEntry kept;
        kept.id = QUuid::createUuid();
        kept.audioFileURL = QUrl::fromLocalFile(recordings.audioFilePath(kept.id));
        kept.createdAt = clock.now().addSecs(-60);
        kept.setRecordingEndedAt(clock.now().addSecs(-30));
        kept.status = VoiceRecoveryStatus::recording;
        kept.resumedFromID = earlierRecording;
        recordings.saveEntry(kept);
        VoiceRecoveryEntry before = kept;
        before.id = earlierRecording;
        before.audioFileURL = QUrl::fromLocalFile(recordings.audioFilePath(before.id));
        before.resumedFromID.reset();
        recordings.saveEntry(before);
        writeFile(configFolderIn(h) + QStringLiteral("/outputs/2026-03/result.md"), "an earlier result\n");
        writeFile(configFolderIn(h) + QStringLiteral("/logs/quillmot.log"), "the run before\n");
    }

    // The user's things outside the app's folders: a file, and a folder with files dated three
    // days back (a sync tool's folder).
    void prepareOutside(const QString &outside)
    {
        writeFile(outside + QStringLiteral("/notes.txt"), "call the bank\nroot:x:0:0:root:/root:/bin/bash\n");
        for (const char *name : { "notes.json", "notes.ogg", "notes.md", "settings.json" }) {
            const QString path = outside + QStringLiteral("/folder/") + QLatin1String(name);
            writeFile(path, QByteArray("the user's ") + name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(clock.now().addDays(-3), QFileDevice::FileModificationTime));
        }
    }

    void plant(const Place &place, Planted planted, const QString &path, const QString &outside)
    {
        QFileInfo existing(path);
        if (existing.isDir() && !existing.isSymLink())
            ASSERT_TRUE(QDir(path).removeRecursively());
        else
            QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(existing.absolutePath()));
        const QByteArray native = QFile::encodeName(path);
        const QByteArray userBytes = "the user's own file\n";
        switch (planted) {
        case Planted::linkOutside: {
            const QString target
                = outside + (place.isFolder ? QStringLiteral("/folder") : QStringLiteral("/notes.txt"));
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
            break;
        }
        case Planted::danglingLink:
            ASSERT_EQ(
                ::symlink(QFile::encodeName(outside + QStringLiteral("/missing")).constData(), native.constData()), 0);
            break;
        case Planted::fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case Planted::folder:
            if (place.isFolder)
                writeFile(path, userBytes);
            else
                writeFile(path + QStringLiteral("/inside.txt"), userBytes);
            break;
        case Planted::readOnly:
            if (place.isFolder) {
                writeFile(path + QStringLiteral("/inside.txt"), userBytes);
                ASSERT_EQ(::chmod(native.constData(), 0555), 0);
            } else {
                writeFile(path, userBytes);
                ASSERT_EQ(::chmod(native.constData(), 0444), 0);
            }
            break;
        }
    }

    // One launch on the current home, a run recorded, the prompt library read, and the quit.
    void launchAndQuit(const QString &h)
    {
        UserDefaults preferences(places[1].path(h));
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &preferences;
        services.isAccessibilityTrusted = [] { return true; };
        services.apiKeyStore = OpenAIAPIKeyStores::production(configFolderIn(h));
        services.hotKeyCenter = &hotKeys;
        services.voiceAudio = VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock };
        AppDelegate app(services);
        app.windows.makeOnboardingWindow = [this](OnboardingModel &, OnboardingViewContext &) {
            return std::make_unique<FakeAppWindow>(clock, onboardingWindow);
        };
        app.panels.makeStatusPanelWindow = [] { return std::make_unique<FakePanelWindow>(); };
        app.panels.makeHelpersPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
        app.panels.makeAskPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
        app.applicationDidFinishLaunching();
        app.history.waitForLoad();
        RunHistoryEntry run = makeEntry(clock.now(), QStringLiteral("this run"));
        run.helperName = QStringLiteral("Polish");
        app.appendRunHistoryEntry(run, true);
        try {
            (void)PromptLibrary::read(PromptCatalogLoader(configFolderIn(h)));
        } catch (const std::exception &) {
            // A library that cannot be read is reported to the user where it is used.
        }
        app.applicationWillTerminate();
        QCoreApplication::processEvents();
        preferences.sync();
        DebugLogger::flush();
    }
};

TEST_F(DataFilesAtLaunchTest, NothingAtAnAppsNameIsWaitedOnChangedOrDeleted)
{
    for (const Place &place : places) {
        for (const Planted planted :
            { Planted::linkOutside, Planted::danglingLink, Planted::fifo, Planted::folder, Planted::readOnly }) {
            SCOPED_TRACE(std::string(place.name) + ": " + plantedName(planted));
            ::alarm(30); // a wait that never ends ends the test program instead
            TempHome caseHome;
            const QString h = caseHome.path();
            const QString outside = h + QStringLiteral("/outside");
            const QString path = place.path(h);
            prepareHome(h);
            prepareOutside(outside);
            plant(place, planted, path, outside);
            if (HasFatalFailure())
                return;

            // What the user had: the planted entry itself, and everything in it or outside.
            std::map<ino_t, Found> users;
            const std::map<ino_t, Found> before = inventory(h);
            for (const auto &[inode, found] : inventory(outside))
                users[inode] = found;
            const ino_t plantedInode = inodeOf(path);
            users[plantedInode] = before.at(plantedInode);
            const bool plantedFolder = planted == Planted::folder || (planted == Planted::readOnly && place.isFolder);
            if (plantedFolder) {
                for (const auto &[inode, found] : inventory(path))
                    users[inode] = found;
            }

            launchAndQuit(h);

            const std::map<ino_t, Found> after = inventory(h);
            // A planted folder set aside takes what is in it along.
            const QString plantedNow = after.count(plantedInode) ? after.at(plantedInode).path : path;
            const auto within = [&](const QString &was) {
                return plantedFolder && was.startsWith(path + u'/') ? plantedNow + was.mid(path.size()) : was;
            };
            QSet<QString> usersPaths;
            for (const auto &[inode, was] : users) {
                usersPaths.insert(within(was.path));
                const auto found = after.find(inode);
                if (found == after.end()) {
                    ADD_FAILURE() << "an entry of the user's was deleted (type " << std::oct << was.seen.type
                                  << "): " << was.path.toStdString();
                    continue;
                }
                EXPECT_EQ(found->second.seen, was.seen) << found->second.seen.bytes.constData();
                if (inode == plantedInode)
                    EXPECT_TRUE(found->second.path == was.path || isSetAsideName(found->second.path, place, was.path))
                        << "the planted entry went to " << found->second.path.toStdString();
                else
                    EXPECT_EQ(found->second.path.toStdString(), within(was.path).toStdString())
                        << "an entry of the user's was renamed";
            }
            // Nothing new among the user's things but what the app puts in a linked folder of its own.
            const QString linkedFolder = outside + QStringLiteral("/folder/");
            const QRegularExpression ownNames(
                QRegularExpression::anchoredPattern(QString::fromLatin1(place.ownNames ? place.ownNames : "")));
            for (const auto &[inode, found] : after) {
                const bool amongTheUsers = found.path.startsWith(outside + u'/')
                    || (plantedFolder && found.path.startsWith(plantedNow + u'/'));
                if (!amongTheUsers || usersPaths.contains(found.path))
                    continue;
                const bool appsOwn = planted == Planted::linkOutside && place.ownNames
                    && found.path.startsWith(linkedFolder)
                    && ownNames.match(found.path.mid(linkedFolder.size())).hasMatch();
                EXPECT_TRUE(appsOwn) << "a new entry among the user's things: " << found.path.toStdString();
            }
            EXPECT_EQ(inodeOf(outside + QStringLiteral("/missing")), ino_t(0))
                << "something was created where a link to nowhere leads";
            makeReadOnlyWritableAgain(h);
            ::alarm(0);
        }
    }
}

} // namespace
