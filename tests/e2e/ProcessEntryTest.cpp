// The real quillmot binary, started from outside with its own home.
#include "core/AppRuntimeMetadata.h"
#include "core/SingleInstanceGuard.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <csignal>

using quillmot::AppRuntimeMetadata;
using quillmot::SingleInstanceGuard;
using quillmot::test::quillmotExecutable;
using quillmot::test::readFile;
using quillmot::test::TempHomeTest;
using quillmot::test::waitUntil;

namespace {

// Runs the built executable as child processes and judges it only by what shows from outside: exit
// status, standard streams, the lock file and the log file. The fixture owns two processes, so
// that one start can meet another. Both inherit the test's environment, which is why the lock and
// log paths worked out here are the ones the children use. The start tests poll those files for a
// known state before the next step, since a started process has not necessarily taken its lock or
// written its log yet.
class ProcessEntryTest : public TempHomeTest {
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway leaves no child behind. A
    // process that was never launched is already NotRunning and is skipped.
    void TearDown() override
    {
        for (QProcess *process : { &first, &second }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The environment now holds the temporary home (TempHome set it).
    void launch(QProcess &process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The update check must not reach for the real feed host from a test.
        environment.insert(
            QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/quillmot-appcast.xml"));
        process.setProcessEnvironment(environment);
        process.start(quillmotExecutable(), {});
        // This only proves that the executable was started. Whether it holds the lock is for the
        // caller to wait for through lockFile().
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    QString lockFile() const
    {
        const QString identifier = AppRuntimeMetadata::bundleIdentifier();
        // XDG_RUNTIME_DIR is read from the test's own environment, the same one launch() copies
        // for the child, so both sides arrive at one path.
        return qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + SingleInstanceGuard::folderName(identifier)
            + QLatin1Char('/') + SingleInstanceGuard::lockFileName(identifier);
    }

    QString logFile() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName()
            + QStringLiteral("/logs/quillmot.log");
    }

    QProcess first;
    QProcess second;
};

} // namespace

TEST_F(ProcessEntryTest, SecondStartLeavesTheFirstRunningAndSigtermEndsItCleanly)
{
    launch(first);
    // Kept in a variable because QProcess reports 0 once the process has ended, and the log is
    // checked for this number after that.
    const qint64 firstPid = first.processId();
    // The lock file is compared as a whole: process 4321 must have written exactly "4321\n", so an
    // empty or partly written file keeps the wait going.
    const QByteArray pid = QByteArray::number(firstPid) + '\n';
    ASSERT_TRUE(waitUntil([&] { return readFile(lockFile()) == pid; }, 15000))
        << "lock file holds: " << readFile(lockFile()).constData()
        << "\nstderr: " << first.readAllStandardError().constData();
    // Its session is logged once the event loop runs.
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("Launch identity: "); }, 15000))
        << first.readAllStandardError().constData();

    // Started only now that the first one's pid is in the lock file; launched together, either
    // could have become the running instance.
    launch(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError(), QByteArray("Quillmot is already running. Second instance will exit.\n"));

    EXPECT_EQ(first.state(), QProcess::Running);
    // The refused start must not have written its own pid over the owner's.
    EXPECT_EQ(readFile(lockFile()), pid);

    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(first.waitForFinished(15000));
    // QProcess reports CrashExit when a signal itself ends the child, so NormalExit means SIGTERM
    // was handled and the program returned by its own path.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();

    const QString log = QString::fromUtf8(readFile(logFile()));
    EXPECT_TRUE(log.startsWith(QStringLiteral("\n=== Session "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] Log file: ") + logFile() + QLatin1Char('\n'))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] Build info: version="))) << log.toStdString();
    // The line break closes the number: without it, pid 432 would also match a log that says 4321.
    EXPECT_TRUE(log.contains(QStringLiteral(", pid=") + QString::number(firstPid) + QLatin1Char('\n')))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] Received SIGTERM, quitting\n"))) << log.toStdString();
    // The very last thing it logged before exiting made it to the file.
    EXPECT_TRUE(log.endsWith(QStringLiteral("] Event loop ended, exiting with status 0\n"))) << log.toStdString();
}

TEST_F(ProcessEntryTest, StartsAgainAfterTheFirstWasKilled)
{
    launch(first);
    const QByteArray firstPid = QByteArray::number(first.processId()) + '\n';
    ASSERT_TRUE(waitUntil([&] { return readFile(lockFile()) == firstPid; }, 15000));
    first.kill(); // no chance to clean up, as in a crash
    // The first process has to be gone before the second starts, or the second would meet a live
    // owner.
    ASSERT_TRUE(first.waitForFinished(15000));

    launch(second);
    const QByteArray secondPid = QByteArray::number(second.processId()) + '\n';
    // The killed process's pid does not satisfy this; the second start must have replaced it with
    // its own.
    EXPECT_TRUE(waitUntil([&] { return readFile(lockFile()) == secondPid; }, 15000))
        << "lock file holds: " << readFile(lockFile()).constData();
    EXPECT_EQ(second.state(), QProcess::Running);
    ASSERT_TRUE(waitUntil([&] { return readFile(logFile()).contains("Launch identity: "); }, 15000));
    ::kill(static_cast<pid_t>(second.processId()), SIGINT);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(readFile(logFile()).contains("] Received SIGINT, quitting\n"));
}

// Help, the version and a mistyped option answer in the terminal at once, without a display, and
// start nothing: no lock, no data folder, no log, no tray icon (the process is gone).
TEST_F(ProcessEntryTest, HelpVersionAndAMistypedOptionAnswerAndStartNothing)
{
    // One command line and its expected answer. An empty output or errors means that stream must
    // stay empty, not that its content is ignored.
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray output; // its start
        QByteArray errors; // its start
    };
    const Case cases[] = {
        { { QStringLiteral("--help") }, 0, "Quillmot " + AppRuntimeMetadata::shortVersion().toUtf8() + ": a tray", "" },
        { { QStringLiteral("--version") }, 0, "Quillmot " + AppRuntimeMetadata::shortVersion().toUtf8() + " (build ",
            "" },
        { { QStringLiteral("--frobnicate") }, 2, "",
            "quillmot: unknown option '--frobnicate'\nTry 'quillmot --help' for the options.\n" },
    };
    // A runtime folder of their own, so that a lock left by another start cannot hide one.
    const QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These changes go into a copy handed to the children; the test's own environment keeps its
    // values.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const Case &row : cases) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer elapsed;
        elapsed.start();
        process.start(quillmotExecutable(), row.arguments);
        // Also covers the start: it returns false if the executable could not be started, as well
        // as on timeout.
        ASSERT_TRUE(process.waitForFinished(10000));
        std::printf("[measure] quillmot %s answered in %lld ms\n", qPrintable(row.arguments.join(u' ')),
            qlonglong(elapsed.elapsed()));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), row.exitCode);
        const QByteArray output = process.readAllStandardOutput();
        const QByteArray errors = process.readAllStandardError();
        EXPECT_TRUE(output.startsWith(row.output)) << output.constData();
        EXPECT_TRUE(errors.startsWith(row.errors)) << errors.constData();
        // Every text starts with the empty string, so startsWith alone would accept anything for
        // "". For --frobnicate, this is what fails if something is printed to standard output.
        EXPECT_EQ(output.isEmpty(), row.output.isEmpty()) << output.constData();
        EXPECT_EQ(errors.isEmpty(), row.errors.isEmpty()) << errors.constData();
        // The rows share this folder, so anything one of them leaves there fails the later rows as
        // well.
        EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "the lock was taken";
        EXPECT_FALSE(QFileInfo::exists(home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName()));
    }
}
