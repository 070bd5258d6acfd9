// The Activity Log's detail pane on the real binary in the test desktop, opened from the tray menu
// and driven as a person does (buttons found on the accessibility bus by their captions, clicked
// with the pointer): a dictation whose upload the server refused shows its card, plays its
// recording into the speakers and is retried from there, leaving no recovery files; a finished
// run is run again with another helper's prompt, its result edited (written to its output file
// when the window closes) and copied, and Delete, clicked twice, removes it with its file. Run
// inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString detailE2ETitle = QStringLiteral("Quillmot Activity Log");
constexpr unsigned int detailE2ERightControl = 105;

QString detailE2EWindow()
{
    return xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QLatin1Char('^') + detailE2ETitle + QLatin1Char('$') })
        .section(QLatin1Char('\n'), 0, 0);
}

QJsonObject detailE2EEntry(const QJsonArray &history, const QString &id)
{
    for (const QJsonValue &value : history) {
        if (value.toObject().value(QStringLiteral("id")).toString().compare(id, Qt::CaseInsensitive) == 0)
            return value.toObject();
    }
    return {};
}

class ActivityLogDetailE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier"))
            GTEST_SKIP() << "drives the menu of an XEmbed tray icon";
        ASSERT_TRUE(server.isListening());
        app = std::make_unique<ApplicationUnderTest>(home.documents());
        // Dictation from the moment right Ctrl goes down; a second text helper to run on a source.
        writeFile(app->configFolder() + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
        writeFile(app->configFolder() + QStringLiteral("/helpers/dictate.md"),
            "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
            "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
        writeFile(app->configFolder() + QStringLiteral("/helpers/formal.md"),
            "---\nname: Formal\nsource: selectedText\nkind: custom\norder: 2\n---\n"
            "Rewrite the text in a formal tone.\n");
    }
    void TearDown() override
    {
        microphone.stop();
        fakeKeycode(detailE2ERightControl, false);
        if (HasFailure() && app) {
            std::fprintf(
                stderr, "--- the window's accessible texts ---\n%s\n", qPrintable(texts().join(QStringLiteral(" | "))));
            printLogTail(app->log(), 80);
        }
        app.reset();
    }

    // Until the launch status says `title`; "Ready to Help" goes by itself, an offer stays.
    void launch(const QString &title = QStringLiteral("Ready to Help"))
    {
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady(20000, title));
        if (title == QStringLiteral("Ready to Help"))
            ASSERT_TRUE(waitForLog(QStringLiteral("status dismiss reset"), 10000));
    }
    bool waitForLog(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return app->logSinceStart().contains(text); }, timeoutMs);
    }
    QJsonArray history() const { return storedHistory(app->configFolder()); }
    QString recoveryFolder() const { return app->configFolder() + QStringLiteral("/voicerecoiver"); }
    QStringList recoveryFiles() const
    {
        return QDir(recoveryFolder()).entryList({ QStringLiteral("*.json"), QStringLiteral("*.ogg") }, QDir::Files);
    }

    // The tray menu's "Open Activity Log": below "Show All Helpers" and the recent-activity rows
    // (up to two, one per entry). Whether the window showed.
    bool openFromTrayMenu()
    {
        // A person takes a moment after closing a window; the menu would close at once otherwise.
        QTest::qWait(1200);
        std::optional<QRect> icon;
        if (!waitUntil(
                [&] {
                    icon = dockedIconGeometry();
                    return icon && icon->x() >= 0 && icon->y() >= 0;
                },
                15000))
            return false;
        const int recentRows = int(std::min<qsizetype>(2, history().size()));
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = app->logSinceStart().count(rebuilt);
        const qsizetype shown = app->logSinceStart().count(QStringLiteral("activity log: shown"));
        keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y()),
            QStringLiteral("click"), QStringLiteral("3") });
        if (!waitUntil([&] { return app->logSinceStart().count(rebuilt) > before; }, 5000))
            return false;
        QTest::qWait(300);
        keys(repeated(QStringLiteral("Down"), 2 + recentRows) + QStringList { QStringLiteral("Return") });
        return waitUntil(
                   [&] { return app->logSinceStart().count(QStringLiteral("activity log: shown")) > shown; }, 10000)
            && waitUntil([] { return !detailE2EWindow().isEmpty(); }, 10000);
    }
    void closeWindow()
    {
        keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), detailE2EWindow() });
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        ASSERT_TRUE(waitUntil([] { return detailE2EWindow().isEmpty(); }, 5000)) << "Escape left the window open";
        // The window is let go 5 s after its close; the next open builds a fresh page. (A window
        // shown again before that was not seen on the accessibility bus again.)
        QTest::qWait(6000);
    }

    QStringList texts() const
    {
        return app ? accessibleTexts(app->process().processId(), detailE2ETitle) : QStringList();
    }
    bool shows(const QString &text, int timeoutMs = 5000) const
    {
        return waitUntil([&] { return texts().contains(text); }, timeoutMs);
    }
    // Clicks the window's element of that caption where it is on the screen.
    bool click(const QString &caption) const
    {
        const std::optional<QPoint> at
            = accessibleElementSettledCentre(app->process().processId(), detailE2ETitle, caption);
        return at
            && keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
                QStringLiteral("click"), QStringLiteral("1") });
    }
    // The clipboard's text, read as another program reads it.
    static QString clipboardText()
    {
        return QString::fromUtf8(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")).value_or(""));
    }

    // Fix (Super+Shift+G) on `word`, selected in a GTK field; the model answers `answer`.
    void runFix(const QString &word, const QString &answer)
    {
        TargetApplication field(
            { word + QStringLiteral(" end"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field.waitUntilReady());
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        QTest::qWait(1500);
        const auto keystrokes = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(field.waitForText(answer + QStringLiteral(" end"), 20000)) << field.text().toStdString();
        keystrokes->waitForFinished(5000);
    }

    // Three seconds of dictation whose upload the server refuses with a 500; the recording is kept.
    void dictateIntoARefusingServer()
    {
        server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::httpError(500));
        microphone.start(3.0);
        pump(300);
        fakeKeycode(detailE2ERightControl, true);
        pump(3000);
        fakeKeycode(detailE2ERightControl, false);
        ASSERT_TRUE(waitForLog(QStringLiteral("Voice transcription failed")));
        ASSERT_TRUE(waitUntil([&] { return recoveryFiles().size() == 2; }, 5000))
            << recoveryFiles().join(' ').toStdString();
    }

    // The audio part of the latest upload.
    QByteArray lastUploadedAudio() const
    {
        QByteArray body;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/v1/audio/transcriptions"))
                body = request.body;
        }
        const QByteArray header = "Content-Type: audio/ogg\r\n\r\n";
        const qsizetype part = body.indexOf(header);
        if (part < 0)
            return {};
        const qsizetype start = part + header.size();
        return body.mid(start, body.lastIndexOf("\r\n--") - start);
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
    SpeakingMicrophone microphone { home.path() };
};

} // namespace

// A dictation the server refused: its card offers Play and Retry. Play is heard in the speakers;
// Retry against a server that now answers delivers the transcript and leaves the recovery folder
// empty.
TEST_F(ActivityLogDetailE2ETest, ARefusedDictationPlaysAndIsRetriedFromItsCard)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO") || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test desktop's microphone and speakers";
    ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    ASSERT_NO_FATAL_FAILURE(launch());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    ASSERT_NO_FATAL_FAILURE(dictateIntoARefusingServer());
    // The next start offers the kept recording, whose entry then waits in the Activity Log.
    app->stop();
    ASSERT_NO_FATAL_FAILURE(launch(QStringLiteral("Recording can be retried")));

    ASSERT_TRUE(openFromTrayMenu()) << "\"Open Activity Log\" did not open the window";
    // The interrupted-run card of the kept recording, with its Play and Retry.
    ASSERT_TRUE(shows(QStringLiteral("Retry"))) << "no Retry on the refused dictation";
    ASSERT_TRUE(shows(QStringLiteral("Play")));

    // Play: the recording reaches the speakers, and the button reads Stop while it plays.
    SpeakerRecording speakers;
    ASSERT_TRUE(speakers.waitUntilRecording());
    const qsizetype from = speakers.mark();
    ASSERT_TRUE(click(QStringLiteral("Play")));
    EXPECT_TRUE(shows(QStringLiteral("Stop"), 3000));
    EXPECT_TRUE(waitUntil([&] { return speakers.audibleSpan(from).has_value(); }, 5000))
        << "nothing audible reached the speakers";
    EXPECT_TRUE(shows(QStringLiteral("Play"), 8000)) << "the button did not go back to Play";
    const auto heard = speakers.audibleSpan(from);
    if (heard)
        std::printf("[measure] recording heard for %.0f ms\n", (heard->second - heard->first) * 1000);

    // Retry against a server that answers now.
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build.")));
    const QString started = QStringLiteral("Voice recovery retry started: id=");
    const qsizetype retries = app->log().count(started);
    ASSERT_TRUE(click(QStringLiteral("Retry")));
    ASSERT_TRUE(waitUntil([&] { return app->log().count(started) > retries; }, 10000));
    // The window is in front: the transcript is copied rather than typed into it.
    EXPECT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("Please deploy the new build."); }, 20000))
        << clipboardText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 10000)) << recoveryFiles().join(' ').toStdString();
    EXPECT_TRUE(field.text().isEmpty()) << field.text().toStdString();
}

// Without a relaunch: the refused dictation's error card offers its kept recording at once, and
// Retry sends that very audio.
TEST_F(ActivityLogDetailE2ETest, ARefusedDictationOffersRetryAtOnceAndRetrySendsTheKeptAudio)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone";
    ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    ASSERT_NO_FATAL_FAILURE(launch());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    ASSERT_NO_FATAL_FAILURE(dictateIntoARefusingServer());
    const QStringList kept = QDir(recoveryFolder()).entryList({ QStringLiteral("*.ogg") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QByteArray keptAudio = readFile(recoveryFolder() + QLatin1Char('/') + kept.first());
    ASSERT_FALSE(keptAudio.isEmpty());

    ASSERT_TRUE(openFromTrayMenu()) << "\"Open Activity Log\" did not open the window";
    // The failure's own "System Error" entry is the newest: the dictation's is the next one.
    if (!shows(QStringLiteral("Retry"), 2000))
        keys({ QStringLiteral("key"), QStringLiteral("Down") });
    ASSERT_TRUE(shows(QStringLiteral("Retry"))) << "no Retry on the refused dictation";
    EXPECT_TRUE(shows(QStringLiteral("Play")));

    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build.")));
    const QString started = QStringLiteral("Voice recovery retry started: id=");
    ASSERT_TRUE(click(QStringLiteral("Retry")));
    ASSERT_TRUE(waitUntil([&] { return app->log().count(started) == 1; }, 10000));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("Please deploy the new build."); }, 20000))
        << clipboardText().toStdString();
    EXPECT_EQ(lastUploadedAudio(), keptAudio) << "the retry did not send the kept recording";
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 10000)) << recoveryFiles().join(' ').toStdString();
}

// A finished run: "Run Prompt" with Formal sends its source with Formal's prompt and adds an entry;
// its result, edited and the window closed, is in its output file; Copy Result copies the edit;
// Delete, clicked twice, removes the entry and its file.
TEST_F(ActivityLogDetailE2ETest, AFinishedRunIsRunAgainEditedCopiedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(runFix(QStringLiteral("recieve"), QStringLiteral("receive")));
    ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }, 5000));
    const QJsonObject fixed = history().first().toObject();
    const QString fixedID = fixed.value(QStringLiteral("id")).toString();
    const QString outputFile = fixed.value(QStringLiteral("outputFilePath")).toString();
    ASSERT_TRUE(QFile::exists(outputFile)) << outputFile.toStdString();

    // Run Prompt, then Formal's row: a new run on the same source with Formal's prompt.
    ASSERT_TRUE(openFromTrayMenu()) << "\"Open Activity Log\" did not open the window";
    ASSERT_TRUE(shows(QStringLiteral("Run Prompt")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("I acknowledge receipt.")));
    ASSERT_TRUE(click(QStringLiteral("Run Prompt")));
    ASSERT_TRUE(shows(QStringLiteral("Formal"))) << "the popover does not list Formal";
    ASSERT_TRUE(click(QStringLiteral("Formal")));
    ASSERT_TRUE(waitUntil([&] { return history().size() == 2; }, 20000)) << "no entry for the new run";
    const QList<RecordedRequest> asked = server.requests();
    ASSERT_FALSE(asked.isEmpty());
    const QByteArray request = asked.last().body;
    EXPECT_TRUE(request.contains("recieve")) << request.toStdString();
    EXPECT_TRUE(request.contains("Rewrite the text in a formal tone.")) << request.toStdString();

    // Back on the first run (the new one is selected): edit its result and close the window.
    closeWindow();
    ASSERT_TRUE(openFromTrayMenu());
    keys({ QStringLiteral("key"), QStringLiteral("Down") });
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleTextCentre(app->process().processId(), detailE2ETitle, QStringLiteral("receive"))
                .has_value();
        },
        5000))
        << "the result of the first run does not show";
    const QPoint result = *accessibleTextCentre(app->process().processId(), detailE2ETitle, QStringLiteral("receive"));
    keys({ QStringLiteral("mousemove"), QString::number(result.x()), QString::number(result.y()),
        QStringLiteral("click"), QStringLiteral("1") });
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+End") });
    keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" it all") });
    ASSERT_TRUE(click(QStringLiteral("Copy Result")));
    EXPECT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("receive it all"); }, 5000))
        << clipboardText().toStdString();
    closeWindow();
    EXPECT_TRUE(waitUntil(
        [&] { return QString::fromUtf8(readFile(outputFile)).endsWith(QStringLiteral("\n\nreceive it all\n")); }, 5000))
        << readFile(outputFile).toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return detailE2EEntry(history(), fixedID).value(QStringLiteral("outputText")).toString()
                == QStringLiteral("receive it all");
        },
        5000));

    // Delete, twice, on that run.
    ASSERT_TRUE(openFromTrayMenu());
    keys({ QStringLiteral("key"), QStringLiteral("Down") });
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleTextCentre(app->process().processId(), detailE2ETitle, QStringLiteral("receive it all"))
                .has_value();
        },
        5000));
    ASSERT_TRUE(click(QStringLiteral("Delete")));
    ASSERT_TRUE(shows(QStringLiteral("Delete, click again to confirm")));
    EXPECT_EQ(history().size(), 2) << "one click deleted";
    ASSERT_TRUE(click(QStringLiteral("Delete, click again to confirm")));
    EXPECT_TRUE(waitUntil([&] { return history().size() == 1; }, 5000));
    EXPECT_TRUE(detailE2EEntry(history(), fixedID).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(outputFile); }, 5000)) << "the output file is still there";
}

// From the keyboard alone: Tab walks from the search field to the selected run's Delete, and
// Return, pressed twice, deletes the run.
TEST_F(ActivityLogDetailE2ETest, DeleteIsReachedWithTabAndPressedWithReturnTwice)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(runFix(QStringLiteral("recieve"), QStringLiteral("receive")));
    ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }, 5000));
    ASSERT_TRUE(openFromTrayMenu()) << "\"Open Activity Log\" did not open the window";
    ASSERT_TRUE(shows(QStringLiteral("Delete")));
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), detailE2EWindow() });

    const qint64 pid = app->process().processId();
    std::optional<QString> focused;
    int tabs = 0;
    for (; tabs < 40; ++tabs) {
        keys({ QStringLiteral("key"), QStringLiteral("Tab") });
        if (waitUntil(
                [&] {
                    focused = accessibleFocusedName(pid, detailE2ETitle);
                    return focused == QStringLiteral("Delete");
                },
                400))
            break;
    }
    ASSERT_LT(tabs, 40) << "Tab never reached Delete; last focused: " << focused.value_or("none").toStdString();
    std::printf("[measure] Delete reached after %d presses of Tab\n", tabs + 1);

    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(shows(QStringLiteral("Delete, click again to confirm"))) << "the first Return did not arm Delete";
    EXPECT_EQ(history().size(), 1) << "one Return deleted";
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return history().isEmpty(); }, 5000)) << "the second Return did not delete";
}
