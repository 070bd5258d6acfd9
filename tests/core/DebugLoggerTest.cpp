/*
 * Exercises the process-wide logger through its static functions: several threads at once, an
 * exception with its context, and lines logged right before the process exits. The tests that log
 * in this process call flush() before they read the file back. The exit test instead starts this
 * same program again, with an environment variable that makes a static initializer log and leave.
 */
#include "core/DebugLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <thread>
#include <vector>

using quillmot::DebugLogger;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;

namespace {

// Shared by the child that writes the lines and the test that counts them.
constexpr int childLineCount = 2000;

// Started again as a child by the exit test below: logs and leaves at once through exit(),
// before the test main runs, without flushing. Nothing logged may be lost.
[[maybe_unused]] const bool childMode = [] {
    const QString folder = qEnvironmentVariable("QUILLMOT_TEST_LOG_EXIT_CHILD");
    // An ordinary test run has no such variable, so the initializer does nothing and main goes on.
    // When set, its value is the folder to log to.
    if (folder.isEmpty())
        return false;
    DebugLogger::configure(folder);
    for (int i = 1; i <= childLineCount; ++i)
        DebugLogger::log(QStringLiteral("child line %1").arg(i));
    // Unlike _exit() or abort(), exit() still runs exit handlers and static destructors, so the
    // logger gets its chance to write what is left.
    std::exit(0);
}();

} // namespace

class DebugLoggerTest : public TempHomeTest {
protected:
    QString root() const { return home.path() + QStringLiteral("/Config"); }
    QString logFile() const { return root() + QStringLiteral("/logs/quillmot.log"); }
};

TEST_F(DebugLoggerTest, LinesFromManyThreadsArriveWholeAndInTheirOrder)
{
    DebugLogger::configure(root());
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                DebugLogger::log(
                    QStringLiteral("writer %1 line %2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('z'))));
        });
    }
    for (auto &writer : writers)
        writer.join();
    DebugLogger::flush();
    EXPECT_EQ(DebugLogger::logFilePath(), logFile());

    const QStringList lines = QString::fromUtf8(readFile(logFile())).split(QLatin1Char('\n'));
    // The number expected next from each writer. Lines of different writers may mix freely; only
    // the order within one writer is fixed.
    std::vector<int> next(threads, 0);
    int seen = 0;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(QStringLiteral("] writer "));
        if (at < 0)
            continue;
        // Skipping "] " leaves five words: "writer", its number, "line", the line's number and the
        // run of z's. A line torn or merged with another would break the count.
        const QStringList words = line.mid(at + 2).split(QLatin1Char(' '));
        ASSERT_EQ(words.size(), 5) << line.toStdString();
        const int t = words[1].toInt();
        EXPECT_EQ(words[3].toInt(), next[t]++) << line.toStdString();
        ++seen;
    }
    // The order check cannot notice lines missing from a writer's end; the total does.
    EXPECT_EQ(seen, threads * perThread);
}

TEST_F(DebugLoggerTest, ErrorLinesCarryTheirContext)
{
    DebugLogger::configure(root());
    DebugLogger::log(std::runtime_error("disk full"), QStringLiteral("Saving settings failed"));
    DebugLogger::flush();
    EXPECT_TRUE(readFile(logFile()).contains("] Saving settings failed: disk full\n"));
}

TEST_F(DebugLoggerTest, LinesLoggedJustBeforeExitReachTheFile)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMOT_TEST_LOG_EXIT_CHILD"), root());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    const QByteArray content = readFile(logFile());
    EXPECT_TRUE(content.contains("] child line 1\n"));
    EXPECT_TRUE(content.endsWith(QStringLiteral("] child line %1\n").arg(childLineCount).toUtf8()));
    EXPECT_EQ(content.count("] child line "), childLineCount);
}
