// The real binary running helpers in programs we did not write: a GTK entry, xterm and a Qt
// field. The shortcut is pressed with xdotool while our event loop runs, in the orders people let
// go of keys; the model is a fake server on 127.0.0.1. Run inside the test desktop.
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Builds a helper definition: settings between two --- lines, then the instruction text. The three
// values go in with one arg() call, which fills %1, %2 and %3 in a single pass, so a percent sign
// inside a value is not expanded again. The name has to match what the tests look for in the log,
// such as helper:Fix.
QByteArray helperFile(const QString &name, const QString &outputMode, const QString &hotkey)
{
    return QStringLiteral("---\nname: %1\nsource: selectedText\nworkflow: transform\nkind: custom\nhotkeyMode: press\n"
                          "order: 0\nsymbolName: sparkles\naccent: blue\noutputMode: %2\npressHotkey: %3\n---\n"
                          "Correct the spelling of the text.\n")
        .arg(name, outputMode, hotkey)
        .toUtf8();
}

// Reads one numeric field of /proc/<pid>/status. For a line "VmRSS:  51200 kB" the part after the
// colon is trimmed to "51200 kB", cut at the first space and returned as 51200. The result is 0
// when no line has the field, so a caller cannot tell a missing field from a real zero.
qint64 statusField(qint64 pid, const QByteArray &name)
{
    // The colon belongs to the match: without it a short name would also match a longer field that
    // begins with the same letters.
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Resident memory in KiB, the unit the kernel uses in this field; the memory test divides by 1024
// to print MiB.
qint64 residentKiB(qint64 pid)
{
    return statusField(pid, "VmRSS");
}

// Every process started by `root`, and by those, and so on.
QList<qint64> childProcesses(qint64 root)
{
    // One pass over /proc records each process's parent, and the search then works on that
    // snapshot. A process that starts or ends during the pass may be missing or have the parent 0,
    // which simply ends its walk below.
    QMap<qint64, qint64> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // /proc also holds entries that are not processes, such as "sys"; a name that does not
        // parse as a number is left out.
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            parentOf.insert(pid, statusField(pid, "PPid"));
    }
    QList<qint64> found;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Climbs from the process through its ancestors until it meets root, or reaches pid 1 or
        // an unknown parent. With 300 started by 200 and 200 by root 100, the walk for 300 visits
        // 200, then 100, and 300 is added. The root itself is not in the result, since its walk
        // begins at its own parent.
        for (qint64 parent = it.value(); parent > 1; parent = parentOf.value(parent, 0)) {
            if (parent == root) {
                found << it.key();
                break;
            }
        }
    }
    return found;
}

// A line of text in a picture: the rows it covers and the runs of columns holding ink.
struct InkLine {
    int top = 0;
    int height = 0;
    QList<std::pair<int, int>> runs; // first column, width
};

// Finds lines of text in two passes: neighbouring rows with ink form a line, then neighbouring
// columns with ink within those rows form a run. A single blank row or column ends a line or run,
// so separate letters usually become separate runs. Lines come top to bottom and runs left to
// right, an order startsWithBullet relies on.
QList<InkLine> inkLines(const QImage &image)
{
    // Ink is a dark pixel, so this works for dark text on a light background; in a dark appearance
    // the background itself would count as ink.
    auto ink = [&](int x, int y) { return QColor(image.pixel(x, y)).lightness() < 110; };
    QList<InkLine> lines;
    // The loop header has no step because the body moves y: by one over a blank row, or past the
    // whole line once one is found. The column loop below works the same way.
    for (int y = 0; y < image.height();) {
        auto rowHasInk = [&](int row) {
            for (int x = 0; x < image.width(); ++x) {
                if (ink(x, row))
                    return true;
            }
            return false;
        };
        if (!rowHasInk(y)) {
            ++y;
            continue;
        }
        InkLine line { y, 0, {} };
        // The bounds check has to come first, as rowHasInk would otherwise read a row below the
        // picture when ink reaches its last row.
        while (y < image.height() && rowHasInk(y))
            ++y;
        line.height = y - line.top;
        for (int x = 0; x < image.width();) {
            auto columnHasInk = [&](int column) {
                for (int row = line.top; row < line.top + line.height; ++row) {
                    if (ink(column, row))
                        return true;
                }
                return false;
            };
            if (!columnHasInk(x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && columnHasInk(x))
                ++x;
            line.runs.append({ start, x - start });
        }
        lines.append(line);
    }
    return lines;
}

// A list item: a small round mark, a gap, then its text.
bool startsWithBullet(const InkLine &line)
{
    // Takes the first run as the mark and measures the blank columns up to the second. Runs {40,
    // 6} and {58, 9} pass: the mark is 6 wide and the gap is 58 - 46 = 12. A narrow letter
    // followed by a gap of 2 fails. The size check keeps the indexing in range for a line with one
    // run.
    return line.runs.size() >= 2 && line.runs[0].second <= 7
        && line.runs[1].first - (line.runs[0].first + line.runs[0].second) >= 5;
}

// Fixture that gives a test its own configuration folder, a fake model server and the app as a
// separate process. SetUp only prepares files; the test starts the app itself, so it can first
// replace the helper or the settings. Results are checked from outside: the target field, the log,
// the stored history and the requests the server recorded.
class HelperRunE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        // Files are written before the app starts, and a test that needs others overwrites them
        // before it calls launch().
        writeFile(configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
        writeFile(configFolder() + QStringLiteral("/helpers/fix.md"),
            helperFile(QStringLiteral("Fix"), QStringLiteral("autoPaste"), QStringLiteral("command + shift + g")));
        sealKeyAndFinishOnboarding(configFolder());
    }

    void TearDown() override
    {
        // The log is printed before the app is stopped and just for a failed test. TearDown also
        // runs after a skip in SetUp, so stop() is reached with an app that was not started too.
        if (HasFailure())
            printLogTail(log(), 80);
        app.stop();
    }

    QString configFolder() const { return app.configFolder(); }
    // The log written since the latest launch.
    QString log() const { return app.logSinceStart(); }
    bool waitForLog(const QString &text, int timeoutMs = 15000) const { return app.waitForLog(text, timeoutMs); }

    // Starts the app and returns once the shortcut is registered and the ready status has been
    // logged; a key pressed earlier could go unnoticed. The expected line is fixed to
    // Super+Shift+G, which is how "command + shift + g" from the helper file shows up, so a test
    // with another shortcut has to do these steps itself.
    void launch()
    {
        app.start(server.url());
        ASSERT_TRUE(app.process().waitForStarted(10000));
        ASSERT_TRUE(waitForLog(QStringLiteral("registrations=helper:Fix=Super+Shift+G")));
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));
    }

    QJsonArray history() const { return storedHistory(configFolder()); }
    // The history entry whose input is `input`, once it is no longer in progress.
    QJsonObject finishedEntry(const QString &input)
    {
        QJsonObject found;
        // Polls the stored history, which another process writes. Whatever state is not
        // "processing" ends the wait, so failed, cancelled and interrupted runs are returned as
        // well. On a timeout the object stays empty and its fields read as empty strings, which
        // makes the caller's comparison fail. The first entry with the input wins, so repeated
        // runs need distinct inputs here.
        waitUntil(
            [&] {
                for (const QJsonValue &value : history()) {
                    const QJsonObject entry = value.toObject();
                    const QString state = entry.value(QStringLiteral("pipelineState")).toString();
                    if (entry.value(QStringLiteral("inputText")).toString() == input
                        && state != QStringLiteral("processing")) {
                        found = entry;
                        return true;
                    }
                }
                return false;
            },
            10000);
        return found;
    }
    // Counts the answer files below outputs, subfolders included. TempHome gives the test its own
    // folder, so the count can be compared with the number of runs so far.
    int outputFileCount() const
    {
        int count = 0;
        QDirIterator it(configFolder() + QStringLiteral("/outputs"), { QStringLiteral("*.md") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    }

    // How many entries with this input completed.
    int completedEntries(const QString &input) const
    {
        // Serves the tests that send the same input in several runs, where finishedEntry() could
        // return an earlier run's entry; there the count has to reach the run number.
        int count = 0;
        for (const QJsonValue &value : history()) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("inputText")).toString() == input
                && entry.value(QStringLiteral("pipelineState")).toString() == QStringLiteral("completed"))
                ++count;
        }
        return count;
    }

    // The visible windows whose name matches the pattern, asked of xdotool without stopping our
    // event loop.
    // The window's inside on the screen, once it stayed the same for a moment, as a picture.
    QImage settledScreenshot(const QString &window) const
    {
        auto inside = [&] {
            QProcess info;
            info.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window });
            // Waits through waitUntil rather than waitForFinished so that this process's event
            // loop goes on running while xwininfo works.
            waitUntil([&] { return info.state() == QProcess::NotRunning; }, 5000);
            const QString text = QString::fromUtf8(info.readAllStandardOutput());
            auto field = [&](const QString &name) {
                // The sign is optional because a window can begin left of or above the screen. A
                // field that is not found gives an empty capture and so 0.
                return QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(text).captured(1).toInt();
            };
            return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                field(QStringLiteral("Width")), field(QStringLiteral("Height")));
        };
        QRect previous;
        QRect current;
        QImage previousShot;
        QImage shot;
        // Compares both the position and the pixels with the round before, 200 ms earlier, so a
        // window that is still moving, growing or painting does not pass. The result of the wait
        // is not checked: if the window keeps changing, the last picture taken is returned.
        waitUntil([&] {
            previous = current;
            previousShot = shot;
            pump(200);
            current = inside();
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, current.x(), current.y(), current.width(), current.height())
                       .toImage();
            return current == previous && shot == previousShot;
        });
        return shot;
    }

    // What reached the model; the update check goes to the same server.
    QList<RecordedRequest> modelRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            // Filtering by path is what makes counts and positions in this list usable: the n-th
            // element is the n-th question to the model, whatever else the app fetched meanwhile.
            if (request.path == QStringLiteral("/v1/responses"))
                found << request;
        }
        return found;
    }

    // Declared before app, so it is destroyed after it: members go in reverse order, and the
    // server is still there while the app process is being taken down.
    FakeOpenAIServer server;
    AppProcess app { home.documents() };
};

TEST_F(HelperRunE2ETest, TheAnswerReplacesTheSelectionInAGtkEntryWhateverTheReleaseOrder)
{
    launch();
    int run = 0;
    for (const ReleaseOrder order : { ReleaseOrder::modifiersFirst, ReleaseOrder::letterFirst }) {
        SCOPED_TRACE(toString(order).toStdString());
        // The number makes the input distinct, helo1 then helo2, so the history entry and the
        // request body found below belong to this run and not to the one before.
        const QString word = QStringLiteral("helo%1").arg(++run);
        TargetApplication field(
            { word + QStringLiteral(" world"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field.waitUntilReady());
        // The reply is queued before the keys are pressed, because the app may ask as soon as the
        // shortcut arrives.
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Hello")));
        const auto keys = startXdotool(superShiftHArguments(order, QStringLiteral("g")));
        ASSERT_TRUE(field.waitForText(QStringLiteral("Hello world"), 10000)) << field.text().toStdString();
        const QJsonObject entry = finishedEntry(word);
        EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
        // One answer file per run: after the second release order the folder must hold exactly
        // two, so a run that fired twice would show up here.
        EXPECT_EQ(outputFileCount(), run);
        // Fatal, since at(run - 1) in the next check needs the list to be that long.
        ASSERT_GE(int(modelRequests().size()), run);
        EXPECT_TRUE(modelRequests().at(run - 1).body.contains(word.toUtf8()));
        keys->waitForFinished(5000);
        pump(600); // the status of the last run dismisses before the next
    }
}

// The shortcut's keys held down through a fast answer and let go only after it came, in the
// orders people let go of them: the key still held repeats, and every repeat comes to our own
// grab of it; a Ctrl+V sent then would come to us too and the answer would never reach the field.
TEST_F(HelperRunE2ETest, AnAnswerArrivingWhileTheShortcutIsStillHeldIsPastedOnceItsKeysAreUp)
{
    writeFile(configFolder() + QStringLiteral("/helpers/fix.md"),
        helperFile(QStringLiteral("Fix"), QStringLiteral("autoPaste"), QStringLiteral("command + option + j")));
    // launch() would wait for the registration of Super+Shift+G, so its steps are repeated here
    // with this test's shortcut.
    app.start(server.url());
    ASSERT_TRUE(app.process().waitForStarted(10000));
    ASSERT_TRUE(waitForLog(QStringLiteral("registrations=helper:Fix=Super+Alt+J")));
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));

    // Arguments for xdotool, run in order. The sleep of 0.03 leaves 30 ms in which one part of the
    // shortcut is up and the other still down: first the modifiers alone, then the letter alone.
    // The third case has no pause between the releases.
    const struct {
        const char *name;
        QStringList release;
    } orders[] = {
        { "letter first", { "keyup", "j", "sleep", "0.03", "keyup", "alt", "keyup", "super" } },
        { "modifiers first", { "keyup", "alt", "keyup", "super", "sleep", "0.03", "keyup", "j" } },
        { "all at once", { "keyup", "alt", "keyup", "j", "keyup", "super" } },
    };
    constexpr int runsPerOrder = 4;
    int run = 0;
    int lost = 0;
    for (const auto &order : orders) {
        int lostInOrder = 0;
        for (int attempt = 0; attempt < runsPerOrder; ++attempt) {
            const QString word = QStringLiteral("helo%1").arg(++run);
            TargetApplication field(
                { word + QStringLiteral(" world"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
            ASSERT_TRUE(field.waitUntilReady());
            server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Hello")));
            // Taken before the press, so that a count above it can only come from a request made
            // after this point; earlier runs have already left theirs in the list.
            const qsizetype asked = modelRequests().size();
            // Sends key-down events without releases, so the keys stay down after xdotool has
            // exited and until the release command below.
            const auto press = startXdotool(
                { "keydown", "super", "sleep", "0.02", "keydown", "alt", "sleep", "0.02", "keydown", "j" });
            ASSERT_TRUE(waitUntil([&] { return modelRequests().size() > asked; }, 10000)) << "the run did not start";
            // Held on well past the answer: its key repeats meanwhile.
            pump(900);
            press->waitForFinished(2000);
            const auto release = startXdotool(order.release);
            const bool pasted = field.waitForText(QStringLiteral("Hello world"), 5000);
            release->waitForFinished(5000);
            if (!pasted) {
                // A lost answer is counted instead of ending the test, so all three orders get
                // their four runs and the output shows which order loses how many. The check after
                // the loops then fails the test if the sum is not 0.
                ++lostInOrder;
                std::printf(
                    "[ lost     ] %s, run %d: the field holds \"%s\"\n", order.name, run, qPrintable(field.text()));
            }
            EXPECT_EQ(
                finishedEntry(word).value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
            pump(600); // the status of the run dismisses before the next
        }
        std::printf("[ measure  ] %s: %d of %d answers lost\n", order.name, lostInOrder, runsPerOrder);
        lost += lostInOrder;
    }
    EXPECT_EQ(lost, 0);
}

// The default sound is the shortest click; it is heard only when the output plays out what it
// holds before it stops. Every run's sound is heard, not only the first few.
TEST_F(HelperRunE2ETest, APastedAnswerIsHeardAsTheCompletionSoundRunAfterRun)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test desktop's PulseAudio";
    // Recording starts before the app does and goes on through all five runs; mark() notes where
    // in it a run begins.
    SpeakerRecording speakers;
    ASSERT_TRUE(speakers.waitUntilRecording()) << "parec records nothing";
    launch();
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        const QString word = QStringLiteral("teh%1").arg(run);
        TargetApplication field(
            { word + QStringLiteral(" end"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field.waitUntilReady());
        const QString answer = QStringLiteral("the%1").arg(run);
        // The position just before the run, so that sounds of earlier runs are left out of the
        // search.
        const qsizetype from = speakers.mark();
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(field.waitForText(answer + QStringLiteral(" end"), 10000)) << field.text().toStdString();
        // Heard, and over before the next run: a quarter of a second of silence after it.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto span = speakers.audibleSpan(from);
                // The samples recorded since the mark, divided by the rate, give the seconds
                // passed; subtracting the end of the audible span leaves the silence after it.
                // With 1.5 s recorded and the sound ending at 1.1 s, 0.4 is over 0.25 and the wait
                // ends. Without an audible span the condition stays false until the timeout.
                return span && double(speakers.mark() - from) / SpeakerRecording::rate - span->second > 0.25;
            },
            5000))
            << "nothing audible reached the speakers";
        keys->waitForFinished(5000);
        pump(600); // the next press comes after the shortcut's debounce
    }
}

// Quitting (SIGTERM, as the session's end does) while a run waits for the model, once a run has
// played its sound: the process ends cleanly, and the waiting run is on disk as interrupted.
// Twenty launches and quits in a row.
TEST_F(HelperRunE2ETest, AQuitWhileARunWaitsEndsCleanlyAndLeavesTheRunInterrupted)
{
    for (int quit = 1; quit <= 20; ++quit) {
        SCOPED_TRACE(quit);
        launch();
        // The configuration folder and its history carry over from launch to launch, so the number
        // keeps the entries of the twenty rounds apart.
        const QString word = QStringLiteral("teh%1").arg(quit);
        TargetApplication field(
            { word + QStringLiteral(" end"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field.waitUntilReady());
        const QString answer = QStringLiteral("the%1").arg(quit);
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(field.waitForText(answer + QStringLiteral(" end"), 10000)) << field.text().toStdString();
        // The text can reach the field before the sound is played; this wait makes sure the quit
        // below happens in a process that has already used its sound output.
        ASSERT_TRUE(waitForLog(QStringLiteral("perf: completion sound play returned")));
        keys->waitForFinished(5000);

        // The second run: the whole field, and a model that does not answer.
        pump(1000); // past the shortcut's debounce
        // Selects the whole field, which now holds for example "the1 end". That text becomes the
        // second run's input, and it is how the waiting run is found in the history below.
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
        const qsizetype asked = modelRequests().size();
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
        keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(waitUntil([&] { return modelRequests().size() > asked; }, 10000)) << "the run never asked";
        keys->waitForFinished(5000);

        // terminate() sends SIGTERM on Linux. The request has been received by now and is left
        // unanswered, so the signal meets a run that is still waiting.
        app.process().terminate();
        ASSERT_TRUE(app.process().waitForFinished(10000)) << "still running after SIGTERM";
        // NormalExit means the process returned by itself; dying from the signal would be reported
        // as a crash.
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit)
            << app.process().readAllStandardError().toStdString();
        EXPECT_EQ(app.process().exitCode(), 0);
        // Read after the process has ended and before the next launch, so the interrupted state
        // must have been written during the quit and not by a later start.
        const QJsonObject waiting = finishedEntry(answer + QStringLiteral(" end"));
        EXPECT_EQ(waiting.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("interrupted"));
        EXPECT_EQ(waiting.value(QStringLiteral("outputText")).toString(),
            QStringLiteral("Interrupted because Quillmot was restarted before a result was produced."));
        // EXPECT failures do not leave the loop. Stopping here keeps the failed round as the
        // latest launch, so TearDown prints that round's log.
        if (HasFailure())
            return;
    }
}

TEST_F(HelperRunE2ETest, InXtermTheSelectionIsReadWithoutInterruptAndTheAnswerIsTyped)
{
    launch();
    int run = 0;
    for (const ReleaseOrder order : { ReleaseOrder::modifiersFirst, ReleaseOrder::letterFirst }) {
        SCOPED_TRACE(toString(order).toStdString());
        // The answer carries the run number, so the text awaited in the terminal is this run's
        // own.
        const QByteArray answer = "Hi there " + QByteArray::number(++run);
        XtermTarget terminal;
        ASSERT_TRUE(terminal.waitUntilReady());
        ASSERT_TRUE(terminal.selectHello());
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QString::fromLatin1(answer)));
        const auto keys = startXdotool(superShiftHArguments(order, QStringLiteral("g")));
        EXPECT_TRUE(terminal.waitForReceived(answer, 10000)) << terminal.received().toStdString();
        // Ctrl+C in a terminal interrupts the program instead of copying, so the usual way of
        // fetching a selection would leave this mark in what the terminal received.
        EXPECT_FALSE(terminal.received().contains("<SIGINT>"));
        // Both runs send "hello", so the number of completed entries is compared with the run
        // number.
        EXPECT_TRUE(waitUntil([&] { return completedEntries(QStringLiteral("hello")) == run; }, 10000));
        keys->waitForFinished(5000);
        pump(600);
    }
}

TEST_F(HelperRunE2ETest, AQtFieldGetsTheAnswer)
{
    launch();
    int run = 0;
    // Includes the order in which the modifiers are held on after the letter is up, besides the
    // two orders the GTK and xterm tests use.
    for (const ReleaseOrder order :
        { ReleaseOrder::modifiersHeldAfterLetter, ReleaseOrder::modifiersFirst, ReleaseOrder::letterFirst }) {
        SCOPED_TRACE(toString(order).toStdString());
        const QString answer = QStringLiteral("the%1").arg(++run);
        // The first three characters, "teh", are selected, so a correct paste leaves " cat" in
        // place and gives "the1 cat" in the first run.
        TargetApplication field({ QStringLiteral("teh cat"), 0, 3, true, TargetApplication::Kind::qtLineEdit });
        ASSERT_TRUE(field.waitUntilReady());
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        const auto keys = startXdotool(superShiftHArguments(order, QStringLiteral("g")));
        EXPECT_TRUE(field.waitForText(answer + QStringLiteral(" cat"), 10000)) << field.text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return completedEntries(QStringLiteral("teh")) == run; }, 10000));
        keys->waitForFinished(5000);
        pump(600);
    }
}

TEST_F(HelperRunE2ETest, TheResultWindowModeLeavesTheClipboardAloneAndOpensTheAnswer)
{
    // Replaces the helper written by SetUp. It must happen before launch(), and the shortcut stays
    // the same because launch() waits for its registration.
    writeFile(configFolder() + QStringLiteral("/helpers/fix.md"),
        helperFile(QStringLiteral("Fix"), QStringLiteral("popupWindow"), QStringLiteral("command + shift + g")));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Another program holds the clipboard, with a text and a small picture, before the app starts.
    // The text is read back at the end to show that the run left it in place.
    const auto owner = ClipboardOwner::qt(QStringLiteral("the user's clipboard"), png);
    ASSERT_TRUE(owner->waitUntilOwning());
    launch();
    TargetApplication field({ QStringLiteral("teh answer"), 0, 3, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    // The web engine is no part of the tray process, and no viewer runs before the first answer.
    EXPECT_FALSE(readFile(QStringLiteral("/proc/%1/maps").arg(app.process().processId())).contains("WebEngine"));
    EXPECT_EQ(childProcesses(app.process().processId()), QList<qint64>());
    // Taken before the first answer, as the base for the comparison after the viewer has closed.
    const qint64 idleKiB = residentKiB(app.process().processId());
    server.enqueue(QStringLiteral("/v1/responses"),
        FakeReply::responsesText(QStringLiteral("# The answer\n\n- first point\n- second point\n")));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));

    const QJsonObject entry = finishedEntry(QStringLiteral("teh"));
    EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
    const QString file = entry.value(QStringLiteral("outputFilePath")).toString();
    // The file's name is part of the window title searched for next; an empty path would make that
    // search pointless.
    ASSERT_FALSE(file.isEmpty());
    // The answer's file opens in a window of the result viewer, which says when it shows.
    const QString title
        = QStringLiteral("^Quillmot Result - ") + QRegularExpression::escape(QFileInfo(file).completeBaseName()) + '$';
    EXPECT_TRUE(waitUntil([&] { return !visibleWindowsNamed(title).isEmpty(); }, 30000)) << title.toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("perf: result viewer shown durationMs=")));
    const QString window = visibleWindowsNamed(title).value(0);
    const QImage shot = settledScreenshot(window);
    shot.save(testBuildPath(QStringLiteral("result-window-mode.png")));
    // On the screen: a heading (a line of large text), then two list items.
    const QList<InkLine> lines = inkLines(shot);
    bool headingThenList = false;
    // Slides over three neighbouring lines at a time. With five lines i goes from 0 to 2; with
    // fewer than three the body does not run, as the size is signed and i + 2 is already too
    // large.
    for (qsizetype i = 0; i + 2 < lines.size() && !headingThenList; ++i) {
        // The heading is told by its height of at least 16 pixels, and the two items by their
        // marks, which must begin in the same column as in one list. A page showing the raw "- "
        // and "# " text should not pass as a list with round marks.
        headingThenList = lines[i].height >= 16 && startsWithBullet(lines[i + 1]) && startsWithBullet(lines[i + 2])
            && lines[i + 1].runs[0].first == lines[i + 2].runs[0].first;
    }
    EXPECT_TRUE(headingThenList) << "see result-window-mode.png";
    // The debug log holds the time of each of the viewer's steps.
    ASSERT_TRUE(waitForLog(QStringLiteral("perf: result viewer steps id=")));
    // The first section() drops everything up to the marker, the second keeps the text up to the
    // end of that line, so steps holds just the first such log entry.
    const QString steps = log().section(QStringLiteral("perf: result viewer steps id="), 1).section('\n', 0, 0);
    std::printf("result viewer steps: %s\n", qPrintable(steps));
    for (const char *step : { "open=", "fileRead=", "resultSent=", "windowShown=", "firstHeight=" })
        EXPECT_TRUE(steps.contains(QLatin1String(step))) << step << " in " << steps.toStdString();
    // Nothing was pasted, and the clipboard is still the user's.
    EXPECT_EQ(field.text(), QStringLiteral("teh answer"));
    EXPECT_EQ(
        xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("the user's clipboard"));
    keys->waitForFinished(5000);

    // Escape closes the viewer; its processes end with it, and this one stays near its idle size.
    const QList<qint64> viewerProcesses = childProcesses(app.process().processId());
    EXPECT_FALSE(viewerProcesses.isEmpty());
    qint64 viewersKiB = 0;
    for (const qint64 pid : viewerProcesses)
        viewersKiB += residentKiB(pid);
    const qint64 openKiB = residentKiB(app.process().processId());
    // --sync makes xdotool wait until the window is active, so that Escape goes to the viewer and
    // not to the field that had the focus.
    QProcess escape;
    escape.start(QStringLiteral("xdotool"),
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
            QStringLiteral("Escape") });
    waitUntil([&] { return escape.state() == QProcess::NotRunning; }, 10000);
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(title).isEmpty(); }, 10000));
    // Started once the window is gone, so the time measures how long the processes outlive their
    // window. Up to five seconds are allowed.
    QElapsedTimer sinceClose;
    sinceClose.start();
    EXPECT_TRUE(waitUntil([&] { return childProcesses(app.process().processId()).isEmpty(); }, 5000));
    const qint64 goneAfterMs = sinceClose.elapsed();
    const qint64 afterKiB = residentKiB(app.process().processId());
    std::printf("memory: tray process idle %lld MiB, viewer open %lld MiB (viewer processes %lld MiB), after close "
                "%lld MiB; viewer processes gone %lld ms after the window closed\n",
        idleKiB / 1024, openKiB / 1024, viewersKiB / 1024, afterKiB / 1024, goneAfterMs);
    // Both values are in KiB, so the limit is 40 MiB of growth over the idle size: from 60 MiB, 95
    // would pass and 100 would not. It covers the app's own process, not the viewer's.
    EXPECT_LT(afterKiB - idleKiB, 40 * 1024);
}

TEST_F(HelperRunE2ETest, ViewOnAPastedAnswersStatusOpensItInTheResultViewer)
{
    // Long enough to reach the status before it dismisses itself.
    writeFile(configFolder() + QStringLiteral("/settings.json"),
        R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 30})");
    launch();
    TargetApplication field({ QStringLiteral("teh end"), 0, 3, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("The")));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    ASSERT_TRUE(field.waitForText(QStringLiteral("The end"), 10000)) << field.text().toStdString();
    keys->waitForFinished(5000);
    const QString file = finishedEntry(QStringLiteral("teh")).value(QStringLiteral("outputFilePath")).toString();
    ASSERT_FALSE(file.isEmpty());

    // The status offers the answer; a click on it opens the answer's file in a result viewer.
    QStringList status;
    // The assignment inside the condition keeps the windows found, so the click below can use the
    // first one without searching again.
    ASSERT_TRUE(waitUntil(
        [&] { return !(status = visibleWindowsNamed(QStringLiteral("^Quillmot status$"))).isEmpty(); }, 10000));
    // The window's title is the same for different statuses, so the log is what tells that the one
    // offering the answer has begun; a click before that could land on an earlier status.
    ASSERT_TRUE(waitForLog(QStringLiteral("perf: status result-available begin helper=Fix hasOutputFile=true")));
    QTest::qWait(300); // drawn
    ASSERT_TRUE(clickInWindow(status.first(), QPoint(120, 25)));
    const QString title
        = QStringLiteral("^Quillmot Result - ") + QRegularExpression::escape(QFileInfo(file).completeBaseName()) + '$';
    EXPECT_TRUE(waitUntil([&] { return !visibleWindowsNamed(title).isEmpty(); }, 30000)) << title.toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("result panel: show fallback output for helper=Fix, path=") + file));
    // The page laid the answer out: its first height reached the window.
    EXPECT_TRUE(waitForLog(QStringLiteral("perf: result viewer shown durationMs=")));
    // Opening the answer has to close the status well before the 30 seconds set above, so its
    // disappearance comes from the click and not from the timer.
    EXPECT_TRUE(waitUntil([&] { return visibleWindowsNamed(QStringLiteral("^Quillmot status$")).isEmpty(); }, 5000))
        << "the status stays after View";
    const QImage shot = settledScreenshot(visibleWindowsNamed(title).value(0));
    shot.save(testBuildPath(QStringLiteral("result-view-from-status.png")));
    // Dark pixels show that the page painted its text; a window that opened blank would have the
    // right title and still fail here.
    EXPECT_FALSE(inkLines(shot).isEmpty()) << "see result-view-from-status.png";
    EXPECT_FALSE(log().contains(QStringLiteral("status panel: could not open result")));
}

TEST_F(HelperRunE2ETest, ARateLimitShowsItsTitleAndTheWholeMessageStaysReachable)
{
    launch();
    TargetApplication field({ QStringLiteral("teh end"), 0, 3, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    // What the service answers when the rate limit is reached, word for word.
    const QString message = QStringLiteral(
        "Rate limit reached for gpt-4.1 in organization org-Zx81kQvT0pLmN3aR on tokens per min (TPM): Limit 30000, "
        "Used 29412, Requested 1873. Please try again in 20s. Visit https://platform.openai.com/account/rate-limits "
        "to learn more.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::apiError(429, message));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    const QJsonObject entry = finishedEntry(QStringLiteral("teh"));
    EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("failed"));
    // The Activity Log keeps the whole message.
    EXPECT_TRUE(
        entry.value(QStringLiteral("outputText")).toString().contains(QStringLiteral("Please try again in 20s.")))
        << QJsonDocument(entry).toJson().toStdString();
    keys->waitForFinished(5000);

    QStringList status;
    // Waits for the status window and keeps it, as the card's pictures are taken from it below.
    ASSERT_TRUE(waitUntil(
        [&] { return !(status = visibleWindowsNamed(QStringLiteral("^Quillmot status$"))).isEmpty(); }, 10000));
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Could not transform text")));
    // The card grew for the message, within its limit: the whole text is laid out in it.
    QImage card;
    // The window can appear before it has its final size, so the picture is taken again until it
    // is higher than 72 pixels. The last picture stays in card and is the one examined below.
    EXPECT_TRUE(waitUntil(
        [&] {
            card = settledScreenshot(status.first());
            return card.height() > 72;
        },
        5000))
        << card.height();
    // Together with the wait above this asks for a height from 73 to 167 pixels: grown for the
    // message, but still below the limit at which text would be cut.
    EXPECT_LT(card.height(), 168) << "the message was cut short";
    card.save(testBuildPath(QStringLiteral("rate-limit-status.png")));
    // Red text in bands, line by line: the title at the top (the error's red, 0.68, 0.20, 0.24 in
    // the light appearance), then the detail's lines down to near the card's bottom.
    const auto red = [&](int y) {
        // Looks at columns 54 to 249 and leaves out what lies to the left of the text and further
        // right.
        for (int x = 54; x < 250; ++x) {
            const QColor c = card.pixelColor(x, y);
            // Asks for red clearly above green and blue. The title's colour is about (173, 51,
            // 61): 173 is over 120, and the differences 122 and 112 are over 60 and 50. Grey and
            // white fail, as their channels are equal; the margins let in the blended edges of
            // letters.
            if (c.red() > 120 && c.red() - c.green() > 60 && c.red() - c.blue() > 50)
                return true;
        }
        return false;
    };
    QList<std::pair<int, int>> bands; // first row, last row
    for (int y = 0; y < card.height(); ++y) {
        if (!red(y))
            continue;
        // A red row directly below the last band extends it, otherwise a new band begins. Red rows
        // 8 to 17 and 22 to 31 give {8, 17} and {22, 31}: one blank row between lines of text is
        // enough to separate them.
        if (!bands.isEmpty() && bands.last().second >= y - 1)
            bands.last().second = y;
        else
            bands.append({ y, y });
    }
    // Fatal, because first() and last() below need at least one band.
    ASSERT_FALSE(bands.isEmpty()) << "see rate-limit-status.png";
    EXPECT_LT(bands.first().first, 12) << "the title is not at the top; see rate-limit-status.png";
    // The title and at least three lines of detail, so the long message was wrapped and not
    // reduced to one line.
    EXPECT_GE(bands.size(), 4) << "see rate-limit-status.png";
    // The last red row must lie within the bottom part of the card: at a height of 140 it has to
    // be below row 120. Text ending higher would mean that the card grew but its lines were not
    // drawn to the end.
    EXPECT_GT(bands.last().second, card.height() - 20) << "see rate-limit-status.png";
}

TEST_F(HelperRunE2ETest, NothingSelectedWarnsAndSendsNothing)
{
    launch();
    // A start of -1 with length 0 stands for no selection; the text is there and the view is
    // ready, so the missing selection is the one thing for the helper to reject.
    TargetApplication field({ QStringLiteral("no selection here"), -1, 0, true, TargetApplication::Kind::gtkTextView });
    ASSERT_TRUE(field.waitUntilReady());
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    ASSERT_TRUE(waitForLog(QStringLiteral("transform helper rejected missing selection: helper=Fix")));
    EXPECT_TRUE(
        waitForLog(QStringLiteral("title=Select text first")) || log().contains(QStringLiteral("Select text first")));
    EXPECT_TRUE(waitForLog(QStringLiteral("] beep"), 5000));
    // With no selected text to record, the warning itself is stored as the entry's input, which is
    // why it is the key to search for here.
    EXPECT_EQ(finishedEntry(QStringLiteral("Select text first")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("failed"));
    // Checked after the failed entry is stored, when the run is over, so a request sent along the
    // way would already be in the list.
    EXPECT_EQ(int(modelRequests().size()), 0);
    EXPECT_EQ(field.text(), QStringLiteral("no selection here"));
    keys->waitForFinished(5000);
}

TEST_F(HelperRunE2ETest, EscapeWhileTheModelThinksCancelsTheRun)
{
    launch();
    TargetApplication field({ QStringLiteral("wait for it"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    // The server takes the request and gives no answer, which keeps the run in progress until
    // Escape is pressed.
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::modifiersFirst, QStringLiteral("g")));
    // Escape must meet a run that is already waiting for the model, and the recorded request is
    // the proof of that.
    ASSERT_TRUE(waitUntil([&] { return !modelRequests().isEmpty(); }, 10000));
    // The shortcut's keys have to be up first; with Super or Shift still down the next key would
    // arrive as a different combination.
    keys->waitForFinished(5000);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    const QJsonObject entry = finishedEntry(QStringLiteral("wait"));
    EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("cancelled"));
    EXPECT_TRUE(waitForLog(QStringLiteral("title=Cancelled")) || log().contains(QStringLiteral("Cancelled")));
    // A cancelled run leaves the field as it was, with the selected word still in it.
    EXPECT_EQ(field.text(), QStringLiteral("wait for it"));
}

} // namespace

// The app killed outright while its result viewer is still starting (the web engine loading):
// the viewer and what it started end with it instead of living on without a window.
TEST_F(HelperRunE2ETest, AViewerStartingWhenTheAppIsKilledEndsWithIt)
{
    writeFile(configFolder() + QStringLiteral("/helpers/fix.md"),
        helperFile(QStringLiteral("Fix"), QStringLiteral("popupWindow"), QStringLiteral("command + shift + g")));
    launch();
    TargetApplication field({ QStringLiteral("teh answer"), 0, 3, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("# The answer\n")));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));

    QList<qint64> viewers;
    // Polls from the moment the keys are sent and stops at the first child seen, to catch the
    // viewer early in its start. The list is taken while the app lives: after the kill its
    // children get another parent and childProcesses() would no longer find them.
    ASSERT_TRUE(waitUntil(
        [&] {
            viewers = childProcesses(app.process().processId());
            return !viewers.isEmpty();
        },
        20000));
    ::kill(static_cast<pid_t>(app.process().processId()), SIGKILL);
    ASSERT_TRUE(app.process().waitForFinished(5000));
    keys->waitForFinished(5000);

    // A process that has ended keeps its status file, with state Z, until its parent collects it.
    // It no longer runs, so it counts as gone, just like one whose file cannot be read any more.
    const auto running = [](qint64 pid) {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
        return !status.isEmpty() && !status.contains("\nState:\tZ");
    };
    QElapsedTimer sinceKill;
    sinceKill.start();
    const bool allGone = waitUntil([&] { return std::none_of(viewers.cbegin(), viewers.cend(), running); }, 5000);
    std::printf("[measure] viewer processes gone %lld ms after the app was killed (%lld of them)\n",
        static_cast<long long>(sinceKill.elapsed()), static_cast<long long>(viewers.size()));
    EXPECT_TRUE(allGone);
    // Ends whatever is still running after a failed check, so that viewers left over do not
    // disturb the tests that follow on the same desktop.
    for (const qint64 pid : viewers) {
        if (running(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}
