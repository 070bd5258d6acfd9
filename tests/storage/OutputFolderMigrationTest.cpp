/*
 * Checks that moving the contents of an old outputs folder into a new one loses no file and keeps
 * the Activity Log pointing at the right places. The tests set up old and new folders under the
 * home directory of the base fixture, call OutputFolderMigration::run, and compare snapshots from
 * tree() with what they expect. The log is read and written through a LogHistoryStore built on the
 * same config and root paths that run() receives, so both work on one history. Snapshots of the
 * old folder have to be taken before run(), because a successful run removes it.
 */
#include "storage/OutputFolderMigration.h"

#include "storage/LogHistoryStore.h"
#include "storage/StorageTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

namespace quillmot {
namespace {

using test::makeEntry;
using test::readFile;
using test::utc;
using test::writeFile;

// Every entry below `root` (links not followed) with its content; a link shows as "-> target".
QMap<QString, QByteArray> tree(const QString &root)
{
    // The keys are relative to root, so snapshots of two different folders can be compared
    // directly. A plain folder gets no entry of its own: an empty one does not show, and a missing
    // root gives the same empty map as an empty one.
    QMap<QString, QByteArray> files;
    // Hidden is needed to see names with a leading dot, such as the seeded .hidden, and System to
    // see links whose target does not exist.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The extra 1 skips the separator, so root must be passed without a trailing slash.
        const QString relative = path.mid(root.size() + 1);
        // The link test has to come first: isFile() follows links, so a link to a file would
        // otherwise be recorded with the content of its target and look like a copy.
        if (info.isSymLink())
            files.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isFile())
            files.insert(relative, readFile(path));
    }
    return files;
}

// The old and new folders differ in the case of one path component, quillmot against Quillmot. The
// tests that seed both need a file system that tells the two apart.
class OutputFolderMigrationTest : public test::TempHomeTest {
protected:
    QString config() const { return home.documents() + QStringLiteral("/Quillmot"); }
    QString legacy() const { return home.documents() + QStringLiteral("/quillmot/outputs"); }
    QString root() const { return config() + QStringLiteral("/outputs"); }
    QString old(const QString &name) const { return legacy() + QLatin1Char('/') + name; }
    QString now(const QString &name) const { return root() + QLatin1Char('/') + name; }
    // Builds a new store for each call, so a load after the migration does not go through the
    // object that saved the entries.
    LogHistoryStore store() const { return LogHistoryStore(config(), root()); }

    // An earlier release's outputs: a text output, an image output with its folder, a file and
    // an image output whose names are already taken in the new folder, a hidden file, and a link
    // to a file elsewhere; and the Activity Log that points at them.
    void seed()
    {
        writeFile(old(QStringLiteral("a.md")), "text output\n");
        writeFile(old(QStringLiteral("b.md")), "![Generated image](b/image-1.png)\n");
        writeFile(old(QStringLiteral("b/image-1.png")), "PNG b");
        writeFile(old(QStringLiteral("c.md")), "old c\n");
        // Two links in one text, so that a rewrite which stops after the first one is noticed.
        writeFile(old(QStringLiteral("d.md")), "intro\n\n![Generated image](d/image-1.png)\n\n![x](d/image-2.png)\n");
        writeFile(old(QStringLiteral("d/image-1.png")), "PNG d1");
        writeFile(old(QStringLiteral("d/image-2.png")), "PNG d2");
        writeFile(old(QStringLiteral(".hidden")), "hidden");
        writeFile(outside.path() + QStringLiteral("/notes.md"), "my notes\n");
        // A failed ASSERT here leaves seed() but not the test that called it.
        ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/notes.md"), old(QStringLiteral("notes.md"))));

        // These two files cause the clashes. Their contents differ from the old c.md and d.md, so
        // an overwrite in either direction would show. There is no folder d here, only a d.md.
        writeFile(now(QStringLiteral("c.md")), "new c\n");
        writeFile(now(QStringLiteral("d.md")), "new d\n");

        RunHistoryEntry text = makeEntry(utc("2026-03-05T10:00:00Z"));
        text.outputFilePath = old(QStringLiteral("a.md"));
        text.artifactFilePaths = QStringList { old(QStringLiteral("a.md")) };
        RunHistoryEntry image = makeEntry(utc("2026-03-05T11:00:00Z"));
        image.outputFilePath = old(QStringLiteral("b.md"));
        image.artifactFilePaths = QStringList { old(QStringLiteral("b.md")), old(QStringLiteral("b/image-1.png")) };
        RunHistoryEntry clash = makeEntry(utc("2026-03-05T12:00:00Z"));
        clash.outputFilePath = old(QStringLiteral("c.md"));
        RunHistoryEntry imageClash = makeEntry(utc("2026-03-05T13:00:00Z"));
        imageClash.outputFilePath = old(QStringLiteral("d.md"));
        imageClash.artifactFilePaths = QStringList { old(QStringLiteral("d.md")), old(QStringLiteral("d/image-1.png")),
            old(QStringLiteral("d/image-2.png")) };
        // Both paths of this entry resemble the old folder without being in it. The first has the
        // same ending under another parent; the second starts with the same text but goes on with
        // "-other", so a prefix comparison that ignores the separator would wrongly change it.
        RunHistoryEntry elsewhere = makeEntry(utc("2026-03-05T14:00:00Z"));
        elsewhere.outputFilePath = home.path() + QStringLiteral("/quillmot/outputs/a.md");
        elsewhere.sourceImageFilePath = home.documents() + QStringLiteral("/quillmot/outputs-other/a.png");
        // The times run from 14:00 down to 10:00. The tests address the loaded log by position: 0
        // is elsewhere, 1 imageClash, 2 clash, 3 image and 4 text.
        entries = { elsewhere, imageClash, clash, image, text };
        store().save(entries);
    }

    QTemporaryDir outside;
    QList<RunHistoryEntry> entries; // newest first, as the log keeps them
};

TEST_F(OutputFolderMigrationTest, EveryFileMovesWithoutOverwritingAndTheActivityLogFollows)
{
    seed();
    const QMap<QString, QByteArray> before = tree(legacy());

    const OutputFolderMigration::Report report = OutputFolderMigration::run(legacy(), root(), config());

    // The streamed message is evaluated only if the check fails, so the failure is not
    // dereferenced when there is none.
    EXPECT_FALSE(report.failure) << report.failure->toStdString();
    EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join(QLatin1Char('\n')).toStdString();
    // Counts top-level entries: a.md, b.md, b, c.md, d.md, d, .hidden and notes.md. A folder
    // counts once, whatever it holds.
    EXPECT_EQ(report.moved.size(), 8);
    // Only d.md was taken, yet the folder d is renamed with it, so that an output and its images
    // keep matching names.
    EXPECT_EQ(report.renamed,
        (QStringList {
            QStringLiteral("c.md -> c-2.md"), QStringLiteral("d -> d-2"), QStringLiteral("d.md -> d-2.md") }));
    // The entries text, image, clash and imageClash change; elsewhere does not count.
    EXPECT_EQ(report.historyEntriesUpdated, 4);
    // The old folder and its parent are gone; the link's target is as it was.
    EXPECT_FALSE(QFileInfo::exists(home.documents() + QStringLiteral("/quillmot")));
    EXPECT_EQ(readFile(outside.path() + QStringLiteral("/notes.md")), QByteArray("my notes\n"));

    // Starting from the old snapshot covers the entries that move unchanged. The inserts for c.md
    // and d.md then replace the old content under those keys with that of the files already in the
    // new folder.
    QMap<QString, QByteArray> expected = before;
    expected.insert(QStringLiteral("c.md"), "new c\n");
    expected.insert(QStringLiteral("c-2.md"), before.value(QStringLiteral("c.md")));
    expected.insert(QStringLiteral("d.md"), "new d\n");
    // Both links follow the folder to d-2. The text of b.md stays as it was, because its folder
    // kept its name.
    expected.insert(
        QStringLiteral("d-2.md"), "intro\n\n![Generated image](d-2/image-1.png)\n\n![x](d-2/image-2.png)\n");
    expected.insert(QStringLiteral("d-2/image-1.png"), before.value(QStringLiteral("d/image-1.png")));
    expected.insert(QStringLiteral("d-2/image-2.png"), before.value(QStringLiteral("d/image-2.png")));
    expected.remove(QStringLiteral("d/image-1.png"));
    expected.remove(QStringLiteral("d/image-2.png"));
    EXPECT_EQ(tree(root()), expected);
    EXPECT_TRUE(QFileInfo(now(QStringLiteral("notes.md"))).isSymLink());

    const QList<RunHistoryEntry> saved = store().load();
    ASSERT_EQ(saved.size(), 5);
    EXPECT_EQ(saved[0], entries[0]); // paths outside the old folder stay
    EXPECT_EQ(saved[1].outputFilePath, now(QStringLiteral("d-2.md")));
    EXPECT_EQ(saved[1].artifactFilePaths,
        (QStringList { now(QStringLiteral("d-2.md")), now(QStringLiteral("d-2/image-1.png")),
            now(QStringLiteral("d-2/image-2.png")) }));
    EXPECT_EQ(saved[2].outputFilePath, now(QStringLiteral("c-2.md")));
    EXPECT_EQ(saved[3].artifactFilePaths,
        (QStringList { now(QStringLiteral("b.md")), now(QStringLiteral("b/image-1.png")) }));
    EXPECT_EQ(saved[4].outputFilePath, now(QStringLiteral("a.md")));

    // A second launch finds nothing to do.
    const OutputFolderMigration::Report again = OutputFolderMigration::run(legacy(), root(), config());
    EXPECT_TRUE(again.moved.isEmpty());
    EXPECT_FALSE(again.failure);
}

// When the Activity Log cannot be read, or cannot be saved with the new paths, every file is
// where it was and the log is unchanged: the next launch tries again.
TEST_F(OutputFolderMigrationTest, AnActivityLogThatCannotBeReadOrSavedKeepsEveryFileWhereItWas)
{
    seed();
    const QMap<QString, QByteArray> oldFiles = tree(legacy());
    const QMap<QString, QByteArray> newFiles = tree(root());
    const QByteArray history = readFile(store().filePath());

    {
        // The limit is half the size of the present log, too little for a log with the same five
        // entries. The block ends the lifetime of the limit before the log is written again below.
        test::FileSizeLimit full(history.size() / 2);
        const OutputFolderMigration::Report report = OutputFolderMigration::run(legacy(), root(), config());
        ASSERT_TRUE(report.failure);
        EXPECT_TRUE(
            report.failure->startsWith(QStringLiteral("The Activity Log could not be saved with the new paths")))
            << report.failure->toStdString();
        EXPECT_TRUE(report.moved.isEmpty());
    }
    EXPECT_EQ(tree(legacy()), oldFiles);
    EXPECT_EQ(tree(root()), newFiles);
    EXPECT_EQ(readFile(store().filePath()), history);

    // An array that breaks off inside its first object, so it cannot be parsed. This second
    // attempt relies on the failed first one having left the seeded files in place.
    writeFile(store().filePath(), "[{\"id\": ");
    const OutputFolderMigration::Report unreadable = OutputFolderMigration::run(legacy(), root(), config());
    ASSERT_TRUE(unreadable.failure);
    EXPECT_TRUE(unreadable.failure->startsWith(QStringLiteral("The Activity Log could not be read")));
    EXPECT_EQ(tree(legacy()), oldFiles);
    EXPECT_EQ(tree(root()), newFiles);
}

// Nothing to do: no old folder, an empty one (removed), or one that is the same folder under
// another name, as on a file system that ignores case.
TEST_F(OutputFolderMigrationTest, NoOldFolderOrTheSameFolderUnderAnotherNameIsLeftAsItIs)
{
    EXPECT_TRUE(OutputFolderMigration::run(legacy(), root(), config()).moved.isEmpty());
    // With nothing to move, the new folder is not created either.
    EXPECT_FALSE(QFileInfo::exists(root()));

    QDir().mkpath(legacy());
    EXPECT_FALSE(OutputFolderMigration::run(legacy(), root(), config()).failure);
    EXPECT_FALSE(QFileInfo::exists(home.documents() + QStringLiteral("/quillmot")));

    writeFile(now(QStringLiteral("a.md")), "a\n");
    // Makes Documents/quillmot a link to Documents/Quillmot, so legacy() and root() reach the same
    // folder. The link can be created because the previous step removed the empty folder of that
    // name.
    ASSERT_TRUE(QFile::link(config(), home.documents() + QStringLiteral("/quillmot")));
    const OutputFolderMigration::Report report = OutputFolderMigration::run(legacy(), root(), config());
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(report.moved.isEmpty());
    // Treating the two paths as separate folders would make a.md clash with itself, and a renamed
    // or missing file would show here.
    EXPECT_EQ(tree(root()), (QMap<QString, QByteArray> { { QStringLiteral("a.md"), "a\n" } }));
}

} // namespace
} // namespace quillmot
