#include "core/SetAsideFiles.h"

#include "core/DebugLogger.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    void TearDown() override
    {
        SetAsideFiles::keepRecordIn(QString());
        SetAsideFiles::takeUntold();
    }

    // The debug log, pointed at this test's home; its lines so far.
    QString logLines()
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.path() + QStringLiteral("/Log/logs/quillmot.log")));
    }
    void logToHome() { DebugLogger::configure(home.path() + QStringLiteral("/Log")); }

    // Where the app keeps its data files, in these tests.
    const QStringList dataFolders { QStringLiteral("/c"), QStringLiteral("/p") };
    const SetAsideFile history { QStringLiteral("/c/log-history.json"), QStringLiteral("/c/log-history.json.set-aside"),
        QStringLiteral("it is a FIFO, not a regular file") };
    const SetAsideFile key { QStringLiteral("/c/secrets.json"), QStringLiteral("/c/secrets.json.set-aside-2"),
        QStringLiteral("it is a device, not a regular file") };
    const SetAsideFile preferences { QStringLiteral("/p/defaults.conf"), std::nullopt,
        QStringLiteral("it is a folder, so the preferences are not kept") };
    // A settings file that did not read goes to "invalid.settings.json"; an earlier one there is
    // renamed after the time it was last changed.
    const SetAsideFile settings { QStringLiteral("/c/settings.json"), QStringLiteral("/c/invalid.settings.json"),
        QStringLiteral("it did not read as settings (unterminated object), so the settings last read stay in "
                       "effect") };
    const SetAsideFile earlierSettings { QStringLiteral("/c/settings.json"),
        QStringLiteral("/c/invalid.settings.2026-12-12T07-15-03-2.json"),
        QStringLiteral("it did not read as settings (unterminated object), so the default settings took its place") };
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
    EXPECT_EQ(SetAsideFiles::title({ history }), QStringLiteral("Data file set aside"));
    EXPECT_EQ(SetAsideFiles::detail({ history }),
        QStringLiteral("log-history.json: it is a FIFO, not a regular file. Moved to /c/log-history.json.set-aside."));
    EXPECT_EQ(SetAsideFiles::title({ history, key }), QStringLiteral("2 data files set aside"));
    EXPECT_EQ(SetAsideFiles::detail({ history, key }).split(QLatin1Char('\n')).last(),
        QStringLiteral("secrets.json: it is a device, not a regular file. Moved to /c/secrets.json.set-aside-2."));
    // A folder is never moved: the notice says it stays and what to do.
    EXPECT_EQ(SetAsideFiles::title({ preferences }), QStringLiteral("Data file not used"));
    EXPECT_EQ(SetAsideFiles::detail({ preferences }),
        QStringLiteral("defaults.conf: it is a folder, so the preferences are not kept. Left where it is: move it "
                       "away and the app makes its own file there."));
    EXPECT_EQ(SetAsideFiles::title({ preferences, preferences }), QStringLiteral("2 data files not used"));
    EXPECT_EQ(SetAsideFiles::title({ history, preferences }), QStringLiteral("2 data files set aside or not used"));
}

// A launch killed after moving files and before the user read of them leaves them in the record;
// the next launch tells them first, then its own, each once, and the record goes once the notice
// of them was read.
TEST_F(SetAsideFilesTest, WhatALaunchDidNotTellIsToldByTheNext)
{
    const QString record = home.path() + QStringLiteral("/share/Quillmot/set-aside-files.json");
    const QString nextLaunchRecord = home.file(QStringLiteral("next/set-aside-files.json"));
    SetAsideFiles::keepRecordIn(record, dataFolders);
    EXPECT_FALSE(QFileInfo::exists(record)) << "nothing to tell, no record";
    SetAsideFiles::keep(history);
    std::thread worker([&] { SetAsideFiles::keep(preferences); });
    worker.join();
    SetAsideFiles::keep(history); // the same file again is no news
    ASSERT_TRUE(QFileInfo::exists(record));
    EXPECT_EQ(permissionsOf(record), 0600u);
    EXPECT_EQ(permissionsOf(QFileInfo(record).absolutePath()), 0700u);
    QStringList leftOut;
    EXPECT_EQ(SetAsideFiles::decodeRecord(readFile(record), dataFolders, leftOut),
        QList<SetAsideFile>({ history, preferences }));
    EXPECT_TRUE(leftOut.isEmpty());

    // Killed here: the record is all the next launch has. It sets aside a file of its own (the
    // preferences' folder again among them) before it takes the record up.
    writeFile(nextLaunchRecord, readFile(record));
    SetAsideFiles::keepRecordIn(QString());
    SetAsideFiles::takeUntold();
    SetAsideFiles::keep(preferences);
    SetAsideFiles::keep(key);
    SetAsideFiles::keepRecordIn(nextLaunchRecord, dataFolders);
    EXPECT_TRUE(SetAsideFiles::hasUntold());
    const QList<SetAsideFile> taken = SetAsideFiles::takeUntold();
    EXPECT_EQ(taken, QList<SetAsideFile>({ history, preferences, key }));
    EXPECT_FALSE(SetAsideFiles::hasUntold());
    // Killed while the notice shows: the record still holds all it names.
    ASSERT_TRUE(QFileInfo::exists(nextLaunchRecord)) << "the notice shows, not read yet";
    EXPECT_EQ(SetAsideFiles::decodeRecord(readFile(nextLaunchRecord), dataFolders, leftOut), taken);
    SetAsideFiles::told({ history });
    EXPECT_EQ(SetAsideFiles::decodeRecord(readFile(nextLaunchRecord), dataFolders, leftOut),
        QList<SetAsideFile>({ preferences, key }));
    SetAsideFiles::told(taken);
    EXPECT_FALSE(QFileInfo::exists(nextLaunchRecord)) << "told: the record goes";

    // Told, nothing is left for the launch after.
    SetAsideFiles::keepRecordIn(QString());
    SetAsideFiles::keepRecordIn(nextLaunchRecord, dataFolders);
    EXPECT_FALSE(SetAsideFiles::hasUntold());
}

// A settings file set aside earlier makes way for a newer one under a dated name: what is still to
// be told of it, or shows now, says where it went next, and the record with it; a notice already
// on the screen names the old place, so the file is told again.
TEST_F(SetAsideFilesTest, AnEntryFollowsItsFileWhereTheAppMovesItNext)
{
    const QString record = home.file(QStringLiteral("share/Quillmot/set-aside-files.json"));
    const QString dated = QStringLiteral("/c/invalid.settings.2026-12-12T07-15-03.json");
    SetAsideFile newer = settings;
    newer.reason = QStringLiteral("it did not read as settings (garbage at the end)");
    const auto recorded = [&] {
        QStringList leftOut;
        return SetAsideFiles::decodeRecord(readFile(record), dataFolders, leftOut);
    };
    for (const bool showing : { false, true }) {
        SCOPED_TRACE(showing ? "its notice shows" : "not told yet");
        SetAsideFiles::keepRecordIn(record, dataFolders);
        SetAsideFiles::keep(settings);
        SetAsideFiles::keep(history);
        const QList<SetAsideFile> shown = showing ? SetAsideFiles::takeUntold() : QList<SetAsideFile>();
        SetAsideFiles::followMove(*settings.movedTo, dated);
        SetAsideFiles::keep(newer);
        SetAsideFile followed = settings;
        followed.movedTo = dated;
        SetAsideFiles::told(shown);
        const QList<SetAsideFile> expected
            = showing ? QList<SetAsideFile> { followed, newer } : QList<SetAsideFile> { followed, history, newer };
        EXPECT_EQ(recorded(), expected);
        EXPECT_EQ(SetAsideFiles::takeUntold(), expected);
        SetAsideFiles::keepRecordIn(QString());
        QFile::remove(record);
    }
}

TEST_F(SetAsideFilesTest, ARecordWrittenReadsBackAsItWas)
{
    QStringList leftOut;
    for (const QList<SetAsideFile> &files : { QList<SetAsideFile> {}, QList<SetAsideFile> { history },
             QList<SetAsideFile> { preferences, key }, QList<SetAsideFile> { settings, earlierSettings } }) {
        EXPECT_EQ(SetAsideFiles::decodeRecord(SetAsideFiles::encodeRecord(files), dataFolders, leftOut), files);
    }
    EXPECT_TRUE(leftOut.isEmpty()) << leftOut.join(u'\n').toStdString();
}

// The record lies beside the user's data, where anything may stand or be written. What is not
// a record the app wrote is said in the debug log and told of nothing, the entries that are still
// are told, no read waits, and nothing of the user's changes.
TEST_F(SetAsideFilesTest, ABadOrHostileRecordIsSaidInTheLogAndLosesNothing)
{
    logToHome();
    const QByteArray entry = R"({"path": "/c/log-history.json", "movedTo": "/c/log-history.json.set-aside",
        "reason": "it is a FIFO, not a regular file"})";
    QByteArray many;
    QList<SetAsideFile> firstHundred;
    for (int i = 0; i < 150; ++i) {
        const QString path = QStringLiteral("/c/%1.json").arg(i);
        const SetAsideFile file { path, path + QStringLiteral(".set-aside"), QStringLiteral("it is a FIFO") };
        many += (i ? "," : "")
            + QStringLiteral(R"({"path": "%1", "movedTo": "%1.set-aside", "reason": "it is a FIFO"})")
                  .arg(path)
                  .toUtf8();
        if (i < 100)
            firstHundred.append(file);
    }
    many = "{\"files\": [" + many + "]}";
    struct Case {
        const char *name;
        QByteArray bytes; // empty: a folder stands at the name
        QList<SetAsideFile> told;
        const char *logged;
    };
    const QList<Case> cases {
        { "not JSON", "{\"files\": [", {}, "was not read: it is not valid JSON" },
        { "no list", R"({"files": {"path": "/c/x"}})", {}, "was not read: it holds no list of files" },
        { "an array", "[" + entry + "]", {}, "was not read: it holds no list of files" },
        { "too large", "{\"files\": [" + entry + "]," + QByteArray(300 * 1024, ' ') + "}", {}, "was not read:" },
        { "bad entries among good ones",
            R"({"files": [42, {"path": "relative/x", "reason": "r"}, {"path": "/c/a\nb", "reason": "r"},
               {"path": "/c/x", "movedTo": "/home/user/.ssh/id_rsa", "reason": "r"},
               {"path": "/c/x", "reason": ""}, {"path": "/c/x", "reason": ["r"]},
               {"path": "/c/settings.json", "movedTo": "/d/invalid.settings.json", "reason": "r"},
               {"path": "/c/settings.json", "movedTo": "/c/invalid.settings.json/../../etc/passwd", "reason": "r"},
               {"path": "/c/settings.json", "movedTo": "/c/invalid.settings.yesterday.json", "reason": "r"},
               {"path": "/c/settings.json", "movedTo": "/c/invalid.secrets.json", "reason": "r"},
               {"path": "/d/settings.json", "movedTo": "/d/invalid.settings.json", "reason": "r"},
               {"path": "/etc/passwd", "movedTo": "/etc/invalid.passwd", "reason": "r"},
               {"path": "/c/../etc/settings.json", "movedTo": "/c/../etc/invalid.settings.json", "reason": "r"},
               {"path": "/c/helpers/fix.md", "movedTo": "/c/helpers/fix.md.set-aside", "reason": "r"}, )"
                + entry + "]}",
            { history }, "entry 4 is left out: where it went is not a set-aside name beside it" },
        { "more entries than launches make", many, firstHundred, "entries after the first 100 are left out" },
        { "a folder", {}, {}, "was not read:" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = home.file(QStringLiteral("share/%1/set-aside-files.json").arg(c.name));
        if (c.bytes.isEmpty())
            ASSERT_TRUE(QDir().mkpath(record));
        else
            writeFile(record, c.bytes);
        SetAsideFiles::keepRecordIn(record, dataFolders);
        EXPECT_EQ(SetAsideFiles::takeUntold(), c.told);
        SetAsideFiles::keepRecordIn(QString());
        EXPECT_TRUE(logLines().contains(QString::fromUtf8(c.logged))) << logLines().toStdString();
        // A record nothing could be read from is left as it was.
        if (c.told.isEmpty() && !c.bytes.isEmpty())
            EXPECT_EQ(readFile(record), c.bytes);
    }
    for (const char *reason : { "entry 1 is left out: it is not an object",
             "entry 2 is left out: its path: it is "
             "not an absolute path",
             "entry 3 is left out: its path: it holds a control character", "entry 5 is left out: it gives no reason",
             "entry 6 is left out: it is not an object",
             "entry 7 is left out: where it went is not a set-aside name beside it",
             "entry 8 is left out: where it went is not a set-aside name beside it",
             "entry 9 is left out: where it went is not a set-aside name beside it",
             "entry 10 is left out: where it went is not a set-aside name beside it",
             "entry 11 is left out: its path: it is not a file of the app's own data folders",
             "entry 12 is left out: its path: it is not a file of the app's own data folders",
             "entry 13 is left out: its path: it is not a file of the app's own data folders",
             "entry 14 is left out: its path: it is not a file of the app's own data folders" })
        EXPECT_TRUE(logLines().contains(QString::fromUtf8(reason))) << reason;

    // A link or a FIFO at the record's name is moved aside like one at any file of the app's, and
    // told; what a link leads to is neither read nor written, and a FIFO is not waited on.
    ::alarm(20);
    const QString notes = home.file(QStringLiteral("notes.txt"));
    const QByteArray notesBytes = "{\"files\": [{\"path\": \"/c/history.json\", \"reason\": \"planted\"}]}";
    writeFile(notes, notesBytes);
    for (const bool fifo : { false, true }) {
        const QString record = home.file(QStringLiteral("share/%1/set-aside-files.json")
                                             .arg(fifo ? QStringLiteral("fifo") : QStringLiteral("link")));
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(notes, record));
        SetAsideFiles::keepRecordIn(record, dataFolders);
        const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
        SetAsideFiles::told(told);
        SetAsideFiles::keepRecordIn(QString());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].path, record);
        EXPECT_EQ(told[0].movedTo, record + QStringLiteral(".set-aside"));
        EXPECT_FALSE(QFileInfo::exists(record)) << "told: no record is left";
    }
    ::alarm(0);
    EXPECT_EQ(readFile(notes), notesBytes);
}

} // namespace
