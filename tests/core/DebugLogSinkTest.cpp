/*
 * Checks how log text is masked, joined and cut, and how a sink buffers, writes and rotates its
 * lines. The sanitizing cases call a static function on plain strings; the other tests give a sink
 * a stepping clock, point it at a folder under a temporary home and read the files back. Until
 * configure() succeeds, lines wait in memory; after that they go to logs/quillmot.log, and a log
 * found there becomes quillmot.previous.log. Exact stamps in the expectations depend on how often
 * the sink reads its clock.
 */
#include "core/DebugLogSink.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using quillmot::DebugLogSink;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;
using quillmot::test::writeFile;

namespace {

// A clock that moves one millisecond per reading, so every stamp in a file is distinct.
DebugLogSink::Now steppingClock()
{
    // Held through a shared pointer so that copies of the returned callable advance one common
    // time instead of each starting again at 08:05:09.042.
    auto start = std::make_shared<QDateTime>(QDateTime(QDate(2026, 1, 31), QTime(8, 5, 9, 42), Qt::UTC));
    return [start] {
        // The value before the step is returned, so the first reading is exactly .042 and the
        // second .043.
        const QDateTime now = *start;
        *start = start->addMSecs(1);
        return now;
    };
}

QStringList fileLines(const QString &path)
{
    // A file that ends in a newline gives an empty last element, so its newest line sits at size()
    // - 2. A leading newline gives an empty first element in the same way.
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
}

// The message part of "[<stamp>] <message>".
QString messageOf(const QString &line)
{
    // The first match ends the stamp, so a later "] " stays part of the message. A line without
    // one, such as the session header, gives an empty string.
    const qsizetype close = line.indexOf(QStringLiteral("] "));
    return close < 0 ? QString() : line.mid(close + 2);
}

} // namespace

struct SanitizeCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    QString input;
    QString expected;
};

class DebugLogSanitize : public ::testing::TestWithParam<SanitizeCase> { };

TEST_P(DebugLogSanitize, MasksJoinsAndCuts)
{
    EXPECT_EQ(DebugLogSink::sanitize(GetParam().input).toStdString(), GetParam().expected.toStdString());
}

// 600 characters is the longest text kept whole. With one more, the first 600 stay and an ellipsis
// (U+2026) stands for the rest.
const QString x600(600, QLatin1Char('x'));

// In the query row the masked value runs up to the next space, so "abc123&model=x" goes as one
// piece. In the MaskedBeforeMeasured row the raw text has 580 + 8 + 600 = 1188 characters but the
// masked one only 580 + 8 + 10 = 598, so nothing is cut; measuring first would have added an
// ellipsis.
INSTANTIATE_TEST_SUITE_P(Cases, DebugLogSanitize,
    ::testing::Values(
        SanitizeCase { "LineBreaks", QStringLiteral("one\r\ntwo\nthree"), QStringLiteral("one | two | three") },
        SanitizeCase { "LoneCarriageReturnStays", QStringLiteral("a\rb"), QStringLiteral("a\rb") },
        SanitizeCase { "BearerCredential", QStringLiteral("Authorization: Bearer abc.DEF_12-3 sent"),
            QStringLiteral("Authorization: Bearer [REDACTED] sent") },
        SanitizeCase { "LowerCaseBearerKept", QStringLiteral("bearer abc"), QStringLiteral("bearer abc") },
        SanitizeCase { "JsonApiKeyMember", QStringLiteral(R"({"apiKey" :  "any value", "x": 1})"),
            QStringLiteral(R"({"apiKey":"[REDACTED]", "x": 1})") },
        SanitizeCase { "QueryParameter", QStringLiteral("GET /v1?api_key=abc123&model=x next"),
            QStringLiteral("GET /v1?apiKey=[REDACTED] next") },
        SanitizeCase { "HyphenatedKeyName", QStringLiteral("api-key: secret"), QStringLiteral("apiKey=[REDACTED]") },
        SanitizeCase { "UpperCaseKeyNameKept", QStringLiteral("API_KEY=abc"), QStringLiteral("API_KEY=abc") },
        SanitizeCase { "QuotedSnakeCaseMemberKept", QStringLiteral(R"({"api_key": "abc"})"),
            QStringLiteral(R"({"api_key": "abc"})") },
        // The whole key goes, hyphens and underscores included: stopping at the first one would
        // leave most of a project key readable.
        SanitizeCase { "WholeProjectKey", QStringLiteral("key sk-proj-Ab_c1-9XyZ_tail end"),
            QStringLiteral("key sk-[REDACTED] end") },
        SanitizeCase { "KeyInsideJsonMember", QStringLiteral(R"({"api_key": "sk-proj-abc_def"})"),
            QStringLiteral(R"({"api_key": "sk-[REDACTED]"})") },
        SanitizeCase { "KeyNeedsWordStart", QStringLiteral("task-list"), QStringLiteral("task-list") },
        SanitizeCase { "ExactlySixHundredKept", x600, x600 },
        SanitizeCase { "SixHundredOneCut", x600 + QLatin1Char('y'), x600 + QChar(0x2026) },
        // Masking comes first: 590 characters and a long credential end well under the limit.
        SanitizeCase { "MaskedBeforeMeasured", QString(580, QLatin1Char('x')) + QStringLiteral(" Bearer ") + x600,
            QString(580, QLatin1Char('x')) + QStringLiteral(" Bearer [REDACTED]") },
        // Characters are what a reader sees: "e" plus a combining accent counts once.
        SanitizeCase { "GraphemeClusters", QString(QStringLiteral("e\u0301")).repeated(601),
            QString(QStringLiteral("e\u0301")).repeated(600) + QChar(0x2026) }),
    [](const auto &info) { return std::string(info.param.name); });

class DebugLogSinkTest : public TempHomeTest {
protected:
    // The folder handed to configure(). The sink adds "logs" and the file names itself, so the two
    // paths below must match what it builds.
    QString root() const { return home.path() + QStringLiteral("/Config"); }
    QString logFile() const { return root() + QStringLiteral("/logs/quillmot.log"); }
    QString previousLogFile() const { return root() + QStringLiteral("/logs/quillmot.previous.log"); }
};

TEST_F(DebugLogSinkTest, NewLogStartsWithSessionHeaderAndLogFileLine)
{
    DebugLogSink sink(steppingClock());
    sink.configure(root());
    sink.log(QStringLiteral("first"));

    // Three clock readings give three consecutive stamps: .042 for the header, .043 for the log
    // file line and .044 for the message. A further reading in between would shift the later ones.
    EXPECT_EQ(QString::fromUtf8(readFile(logFile())).toStdString(),
        (QStringLiteral("\n=== Session 2026-01-31T08:05:09.042Z ===\n"
                        "[2026-01-31T08:05:09.043Z] Log file: ")
            + logFile() + QStringLiteral("\n[2026-01-31T08:05:09.044Z] first\n"))
            .toStdString());
}

TEST_F(DebugLogSinkTest, KeepsTheNewest200LinesUntilConfigured)
{
    DebugLogSink sink(steppingClock());
    for (int i = 1; i <= 250; ++i)
        sink.log(QStringLiteral("message %1").arg(i));
    // The buffer is bounded: of 250 messages the oldest 50 are dropped, which leaves 51 to 250.
    EXPECT_EQ(sink.pendingLineCount(), 200);
    sink.configure(root());
    sink.log(QStringLiteral("after"));

    const QStringList lines = fileLines(logFile());
    ASSERT_EQ(lines.size(), 1 + 1 + 1 + 200 + 1 + 1); // empty, header, log file, 200, after, end
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("=== Session ")));
    EXPECT_TRUE(messageOf(lines[2]).startsWith(QStringLiteral("Log file: ")));
    // The blank line, the header and the log file line take indexes 0 to 2, so the buffered
    // messages fill 3 to 202 in their order and "after" follows at 203.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(messageOf(lines[3 + i]), QStringLiteral("message %1").arg(51 + i));
    // The stamps are then compared as text, which works because their fixed 24 characters sort by
    // time: mid(1, 24) skips the bracket and mid(12, 24) skips "=== Session ".
    EXPECT_EQ(messageOf(lines[203]), QStringLiteral("after"));
    // Buffered lines keep the stamp of the moment they were handled, before the header's.
    EXPECT_LT(lines[3].mid(1, 24), lines[1].mid(12, 24));
}

TEST_F(DebugLogSinkTest, RotatesTheLogOfTheRunBefore)
{
    // Both names are taken beforehand, so the rotation has to replace the older file: only one
    // earlier log is kept.
    writeFile(logFile(), "run before\n");
    writeFile(previousLogFile(), "two runs before\n");

    DebugLogSink sink(steppingClock());
    sink.configure(root());

    EXPECT_EQ(readFile(previousLogFile()), QByteArray("run before\n"));
    EXPECT_TRUE(readFile(logFile()).startsWith("\n=== Session "));
}

TEST_F(DebugLogSinkTest, SameFolderTwiceIsOneSession)
{
    writeFile(logFile(), "run before\n");
    DebugLogSink sink(steppingClock());
    sink.configure(root());
    // Both spellings lead back to the folder already in use. Taking them for a new one would
    // rotate the running session's log and push "run before" out of the previous file, which the
    // last check would show.
    sink.configure(root() + QStringLiteral("/."));
    sink.configure(root() + QStringLiteral("/logs/.."));

    EXPECT_EQ(readFile(logFile()).count("=== Session "), 1);
    EXPECT_EQ(readFile(previousLogFile()), QByteArray("run before\n"));
}

TEST_F(DebugLogSinkTest, AnotherFolderStartsItsOwnSessionAndLeavesTheOldFile)
{
    DebugLogSink sink(steppingClock());
    sink.configure(root());
    sink.log(QStringLiteral("in first"));
    const QString other = home.path() + QStringLiteral("/Other");
    sink.configure(other);
    sink.log(QStringLiteral("in second"));

    // A line belongs to the folder configured when it was logged: the first file keeps what it had
    // and gets nothing more after the switch.
    const QByteArray first = readFile(logFile());
    const QByteArray second = readFile(other + QStringLiteral("/logs/quillmot.log"));
    EXPECT_TRUE(first.contains("in first"));
    EXPECT_FALSE(first.contains("in second"));
    EXPECT_TRUE(second.startsWith("\n=== Session "));
    EXPECT_TRUE(second.contains("in second"));
}

TEST_F(DebugLogSinkTest, UncreatableLogsFolderKeepsBuffering)
{
    // A plain file under this name makes creating the folder fail even for root, whom missing
    // permissions would not stop.
    writeFile(root() + QStringLiteral("/logs"), "a file where the folder should be");
    DebugLogSink sink(steppingClock());
    sink.log(QStringLiteral("early"));
    sink.configure(root());
    sink.log(QStringLiteral("still early"));
    // A failed configure() leaves the path empty and the sink buffering, so the lines from before
    // and after it both count as pending.
    EXPECT_TRUE(sink.logFilePath().isEmpty());
    EXPECT_EQ(sink.pendingLineCount(), 2);

    const QString other = home.path() + QStringLiteral("/Other");
    sink.configure(other);
    const QStringList lines = fileLines(other + QStringLiteral("/logs/quillmot.log"));
    // Guards the indexes below: three opening lines, then the two buffered ones at 3 and 4.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(messageOf(lines[3]), QStringLiteral("early"));
    EXPECT_EQ(messageOf(lines[4]), QStringLiteral("still early"));
}

TEST_F(DebugLogSinkTest, FileShowsMaskedTextOnly)
{
    DebugLogSink sink(steppingClock());
    sink.configure(root());
    sink.log(QStringLiteral(
        "request headers: Authorization: Bearer sk-proj-Zq81_aa-bb9\r\nbody: {\"apiKey\": \"sk-proj-Zq81_aa-bb9\"}"));
    sink.log(QStringLiteral("settings saved with api_key=sk-proj-Zq81_aa-bb9"));

    const QByteArray content = readFile(logFile());
    // The two fragments lie on either side of the key's last underscore and hyphen, so a mask that
    // stopped at either would leave "bb9" in the file.
    EXPECT_FALSE(content.contains("Zq81")) << content.constData();
    EXPECT_FALSE(content.contains("bb9")) << content.constData();
    EXPECT_TRUE(content.contains("Authorization: Bearer [REDACTED] | body: {\"apiKey\":\"[REDACTED]\"}"))
        << content.constData();
}

// A log that would pass its size limit becomes the previous log (the older one goes) and the
// line starts a new file; both are readable by their owner only.
TEST_F(DebugLogSinkTest, RotatesAtTheSizeLimitWhileRunningAndKeepsFilesPrivate)
{
    DebugLogSink sink(steppingClock());
    sink.setRotationBytes(400);
    sink.configure(root());
    for (int i = 1; i <= 20; ++i)
        sink.log(QStringLiteral("line %1").arg(i));

    const QStringList current = fileLines(logFile());
    const QStringList previous = fileLines(previousLogFile());
    EXPECT_LE(QFileInfo(logFile()).size(), 400);
    EXPECT_LE(QFileInfo(previousLogFile()).size(), 400);
    EXPECT_EQ(messageOf(current.at(current.size() - 2)), QStringLiteral("line 20"));
    // No line is lost at the seam: the new file goes on from where the previous one stopped.
    const QString lastBefore = messageOf(previous.at(previous.size() - 2));
    // A file begun by a rotation has no blank line or session header, so its first element is
    // already a logged line. mid(5) drops "line " to leave the number.
    const QString firstAfter = messageOf(current.first());
    EXPECT_EQ(lastBefore.mid(5).toInt() + 1, firstAfter.mid(5).toInt()) << lastBefore.toStdString();

    for (const QString &path : { logFile(), previousLogFile() })
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(QFileInfo(root() + QStringLiteral("/logs")).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
        0);
}

// What stands at the log's names when the app starts or rotates: a link to a file of the user's
// or to nowhere, a FIFO. The log is never written, rotated or created through a link, and never
// waits on a FIFO; the entry is moved aside and the log starts afresh as a plain file.
TEST_F(DebugLogSinkTest, TheLogIsNeverOpenedThroughALinkNorWaitsOnAFifo)
{
    ::alarm(20); // a blocking open of a FIFO ends the test program instead of hanging it
    const QString notes = home.path() + QStringLiteral("/notes/todo.txt");
    const QByteArray notesBytes = "call the bank\n";
    writeFile(notes, notesBytes);
    const QString nowhere = home.path() + QStringLiteral("/elsewhere/quillmot.log");
    // The folder exists, so opening the log through the dangling link could really create the
    // target. Only then does its absence at the end prove anything.
    QDir().mkpath(QFileInfo(nowhere).absolutePath());
    enum class Planted { linkToNotes, danglingLink, fifo };
    for (const QString &name : { logFile(), previousLogFile() }) {
        for (const Planted planted : { Planted::linkToNotes, Planted::danglingLink, Planted::fifo }) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(int(planted)));
            // Clears the logs and the set-aside entry of the round before, so that each of the six
            // combinations starts with just its planted entry.
            QDir(root()).removeRecursively();
            QDir().mkpath(root() + QStringLiteral("/logs"));
            const QByteArray native = QFile::encodeName(name);
            if (planted == Planted::fifo)
                ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            else
                ASSERT_EQ(::symlink(QFile::encodeName(planted == Planted::linkToNotes ? notes : nowhere).constData(),
                              native.constData()),
                    0);

            DebugLogSink sink(steppingClock());
            // Ten lines need 9 * 34 + 35 = 341 bytes even without the header, so at least one
            // rotation takes place and the previous log's name is used in every round too.
            sink.setRotationBytes(300);
            sink.configure(root());
            for (int i = 1; i <= 10; ++i)
                sink.log(QStringLiteral("line %1").arg(i));

            EXPECT_EQ(readFile(notes), notesBytes);
            EXPECT_FALSE(QFileInfo::exists(nowhere));
            // isFile() follows links and would accept a link to a plain file, hence the second
            // condition.
            EXPECT_TRUE(QFileInfo(logFile()).isFile() && !QFileInfo(logFile()).isSymLink());
            EXPECT_TRUE(readFile(logFile()).contains("line 10"));
            struct stat aside { };
            // lstat() looks at the entry itself. stat() would follow the link to the notes, or
            // fail on the dangling one.
            ASSERT_EQ(::lstat(QFile::encodeName(name + QStringLiteral(".set-aside")).constData(), &aside), 0);
            EXPECT_EQ(planted == Planted::fifo ? S_ISFIFO(aside.st_mode) : S_ISLNK(aside.st_mode), true);
        }
    }
    ::alarm(0);
}
