#include "core/RegularFile.h"
#include "core/AtomicFile.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// A FIFO that a blocking open would wait on forever ends the test program instead of hanging it.
class HangGuard {
public:
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
};

enum class Entry { file, linkToFile, danglingLink, fifo, folder };

// Puts `kind` at `path`; a link points at `outside`, which holds `outsideBytes`.
void makeEntry(Entry kind, const QString &path, const QString &outside)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Entry::file:
        writeFile(path, "mine");
        break;
    case Entry::linkToFile:
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), native.constData()), 0);
        break;
    case Entry::danglingLink:
        ASSERT_EQ(::symlink("/nonexistent/quillmot-target", native.constData()), 0);
        break;
    case Entry::fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case Entry::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    }
}

} // namespace

// Each kind of entry at a data file's name: what a read says, whether it is set aside, and that a
// link's target outside stays byte for byte as it was.
TEST(RegularFileTest, OnlyRegularFilesAreReadAndEverythingElseButAFolderIsSetAside)
{
    const HangGuard guard;
    struct Case {
        Entry kind;
        const char *readFailure; // nothing for a successful read
        bool setAside;
    };
    const Case cases[] = {
        { Entry::file, nullptr, false },
        { Entry::linkToFile, "symbolic link", true },
        { Entry::danglingLink, "symbolic link", true },
        { Entry::fifo, "FIFO", true },
        { Entry::folder, "Is a directory", false },
    };
    TempHome home;
    const QString outside = home.file(QStringLiteral("elsewhere/notes.txt"));
    const QByteArray outsideBytes = "the user's notes\n";
    writeFile(outside, outsideBytes);

    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(index);
        const QString folder = home.path() + QStringLiteral("/data") + QString::number(index++);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/index.json");
        makeEntry(c.kind, path, outside);

        QByteArray bytes = "untouched";
        const std::optional<QString> failure = readRegularFile(path, bytes);
        if (c.readFailure) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->contains(QLatin1String(c.readFailure))) << failure->toStdString();
            EXPECT_EQ(bytes, QByteArray("untouched"));
        } else {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(bytes, QByteArray("mine"));
        }

        const std::optional<QString> aside = setAsideIrregularEntry(path);
        EXPECT_EQ(aside.has_value(), c.setAside);
        if (aside) {
            EXPECT_EQ(*aside, path + QStringLiteral(".set-aside"));
            EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
        }
        EXPECT_EQ(readFile(outside), outsideBytes);
    }
}

TEST(RegularFileTest, ASecondSetAsideTakesANameOfItsOwn)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/log-history.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_EQ(setAsideIrregularEntry(path), path + QStringLiteral(".set-aside"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(setAsideIrregularEntry(path), path + QStringLiteral(".set-aside-2"));
}

// Opening for writing, as an append does: a FIFO without a reader and a link are refused at
// once; a new file is created with the mode asked for.
TEST(RegularFileTest, OpeningForWritingRefusesFifosAndLinksWithoutWaiting)
{
    const HangGuard guard;
    TempHome home;
    const QString outside = home.file(QStringLiteral("elsewhere/notes.txt"));
    writeFile(outside, "notes");
    const QString fifo = home.path() + QStringLiteral("/journal");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = home.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));

    QString failure;
    EXPECT_EQ(openRegularFile(fifo, O_RDWR | O_CREAT, 0600, failure), -1);
    EXPECT_TRUE(failure.contains(QStringLiteral("FIFO"))) << failure.toStdString();
    EXPECT_EQ(openRegularFile(link, O_WRONLY | O_APPEND, 0600, failure), -1);
    EXPECT_TRUE(failure.contains(QStringLiteral("symbolic link"))) << failure.toStdString();
    EXPECT_EQ(readFile(outside), QByteArray("notes"));

    const QString fresh = home.path() + QStringLiteral("/fresh");
    const int fd = openRegularFile(fresh, O_RDWR | O_CREAT, 0600, failure);
    ASSERT_GE(fd, 0) << failure.toStdString();
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    EXPECT_EQ(permissionsOf(fresh), mode_t(0600));

    // The settings file may live in a dotfiles folder: followed when asked, still never a FIFO.
    QByteArray bytes;
    EXPECT_EQ(readRegularFile(link, bytes, 1024, LinkHandling::followLinks), std::nullopt);
    EXPECT_EQ(bytes, QByteArray("notes"));
    const QString linkToFifo = home.path() + QStringLiteral("/link-to-fifo");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    EXPECT_TRUE(readRegularFile(linkToFifo, bytes, 1024, LinkHandling::followLinks).has_value());
}

// A file the user made read-only is not replaced even though its folder lets a rename do it; the
// failure names the cause, and the file keeps its content.
TEST(RegularFileTest, AReadOnlyFileIsNotReplacedByAnAtomicWrite)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/settings.json");
    writeFile(path, "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QString link = home.path() + QStringLiteral("/dotfile.json");
    ASSERT_TRUE(QFile::link(path, link));

    for (const QString &target : { path, link }) {
        const std::optional<QString> failure = writeFileAtomically(target, "replaced");
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains(QStringLiteral("read-only"))) << failure->toStdString();
    }
    // Nor appended to (a journal, the log), which root's open would allow.
    for (const int flags : { O_WRONLY | O_APPEND, O_RDWR | O_CREAT }) {
        QString failure;
        EXPECT_EQ(openRegularFile(path, flags, 0600, failure), -1);
        EXPECT_TRUE(failure.contains(QStringLiteral("read-only"))) << failure.toStdString();
    }
    QString failure;
    const int reader = openRegularFile(path, O_RDONLY, 0, failure);
    EXPECT_GE(reader, 0);
    ::close(reader);
    EXPECT_EQ(readFile(path), QByteArray("kept"));
    EXPECT_EQ(permissionsOf(path), mode_t(0444));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(writeFileAtomically(path, "replaced"), std::nullopt);
    EXPECT_EQ(readFile(path), QByteArray("replaced"));
}
