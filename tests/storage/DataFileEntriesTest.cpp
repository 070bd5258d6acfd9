// What stands at the name of one of the app's data files is not always a file: a sync tool or a
// dotfiles folder puts a link there, someone a FIFO. Neither may be written through, read from,
// or waited on; the store sets it aside and goes on with a fresh file.
#include "storage/LogHistoryChange.h"
#include "storage/LogHistoryStore.h"
#include "storage/OutputStore.h"
#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

using test::makeEntry;
using test::readFile;
using test::utc;
using test::writeFile;

// A blocking open of a FIFO ends the test program instead of hanging it.
class HangGuard {
public:
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
};

bool isRegularFile(const QString &path)
{
    struct stat entry { };
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
}

enum class Planted { linkOutside, fifo };

class DataFileEntriesTest : public test::TempHomeTest {
protected:
    QString configDir() const { return home.documents() + QStringLiteral("/Quillmot"); }
    QString outside() const { return home.path() + QStringLiteral("/notes/todo.txt"); }
    const QByteArray outsideBytes = "buy milk\nroot:x:0:0:root:/root:/bin/bash\n";

    void plant(Planted kind, const QString &path)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray native = QFile::encodeName(path);
        if (kind == Planted::fifo)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_EQ(::symlink(QFile::encodeName(outside()).constData(), native.constData()), 0);
    }
};

// Each data file of the configuration folder, with the operation that used to read or write
// through what stood there: a link's target stays byte for byte the same, and the app's file is a
// fresh regular one that reads back.
TEST_F(DataFileEntriesTest, ALinkOrAFifoAtADataFileIsSetAsideAndAFreshFileTakesItsPlace)
{
    const HangGuard guard;
    const RunHistoryEntry entry = makeEntry(QDateTime::currentDateTimeUtc());
    struct Case {
        const char *name;
        QString fileName;
        std::function<void(const QString &folder)> use;
        std::function<bool(const QString &folder)> readsBack;
    };
    const QList<Case> cases {
        { "usage index", UsageStatisticsIndexStore::fileName(),
            [&](const QString &folder) {
                UsageStatisticsIndexStore(folder).loadOrRebuild({ entry }, QTimeZone::utc());
            },
            [&](const QString &folder) {
                const auto index = UsageStatisticsIndexStore(folder).load();
                return index && index->entrySnapshots.size() == 1;
            } },
        { "history file", LogHistoryStore::fileName(),
            [&](const QString &folder) {
                const LogHistoryStore store(folder);
                (void)store.load(); // the launch's read
                store.append(entry, 30, QDateTime::currentDateTimeUtc());
            },
            [&](const QString &folder) { return LogHistoryStore(folder).load().size() == 1; } },
        { "history journal", LogHistoryStore::journalFileName(),
            [&](const QString &folder) {
                const LogHistoryStore store(folder);
                (void)store.load();
                store.appendToJournal({ LogHistoryChange::append(entry) });
            },
            [&](const QString &folder) { return LogHistoryStore(folder).load().size() == 1; } },
    };
    writeFile(outside(), outsideBytes);
    int folderNumber = 0;
    for (const Case &c : cases) {
        for (const Planted kind : { Planted::linkOutside, Planted::fifo }) {
            SCOPED_TRACE(std::string(c.name) + (kind == Planted::fifo ? " FIFO" : " link"));
            const QString folder = configDir() + QString::number(folderNumber++);
            const QString path = folder + QLatin1Char('/') + c.fileName;
            plant(kind, path);

            ASSERT_NO_THROW(c.use(folder));

            EXPECT_EQ(readFile(outside()), outsideBytes);
            EXPECT_TRUE(isRegularFile(path));
            EXPECT_TRUE(c.readsBack(folder));
            const QString aside = path + QStringLiteral(".set-aside");
            struct stat entryAside { };
            ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &entryAside), 0);
            EXPECT_EQ(kind == Planted::fifo ? S_ISFIFO(entryAside.st_mode) : S_ISLNK(entryAside.st_mode), true);
        }
    }
}

// An edit of an output whose file became a link is refused with its name, even when the link
// points at another output of the same folder, which stays as it was.
TEST_F(DataFileEntriesTest, AnOutputEditIsNeverWrittenThroughALink)
{
    const OutputStore store(home.documents() + QStringLiteral("/Quillmot/outputs"), QTimeZone::utc());
    OutputRecord record;
    record.markdown = QStringLiteral("Result text");
    record.source = OutputSource::selectionTransform;
    record.createdAt = utc("2026-03-05T14:07:09Z");
    const QString other = store.save(record);
    const QByteArray otherBytes = readFile(other);

    const QString linked = QFileInfo(other).absolutePath() + QStringLiteral("/linked.md");
    ASSERT_TRUE(QFile::link(other, linked));
    try {
        store.rewriteText(linked, QStringLiteral("edited"));
        ADD_FAILURE() << "an edit was written through a link";
    } catch (const StorageError &error) {
        EXPECT_TRUE(error.message().contains(linked)) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(other), otherBytes);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

// A read-only data file is reported, not replaced.
TEST_F(DataFileEntriesTest, AReadOnlyHistoryFileIsNotReplaced)
{
    const LogHistoryStore store(configDir());
    store.save({ makeEntry(utc("2026-03-05T14:07:09Z")) });
    const QByteArray before = readFile(store.filePath());
    ASSERT_EQ(::chmod(QFile::encodeName(store.filePath()).constData(), 0444), 0);
    try {
        store.save({});
        ADD_FAILURE() << "a read-only history file was replaced";
    } catch (const StorageError &error) {
        EXPECT_TRUE(error.message().contains(store.filePath())) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("read-only"))) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(store.filePath()), before);
}

} // namespace
} // namespace quillmot
