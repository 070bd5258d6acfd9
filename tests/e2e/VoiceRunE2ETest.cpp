// The real binary taking dictation: right Ctrl held over a GTK entry while the test desktop's
// microphone hears espeak-ng speech, the upload reaching the fake server, the corrected text
// pasted, and the recording's files gone. Run inside the test desktop.
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "platform/OggOpusReader.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr unsigned int rightControlX11Keycode = 105;
QByteArray voiceHelperFile(const QString &name, const QString &prompt)
{
    return QStringLiteral(
        "---\nname: %1\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
        "holdKey: right_control\norder: 0\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n%2\n")
        .arg(name, prompt)
        .toUtf8();
}

class VoiceRunE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
        // The user's own dictionary word, and no countdown: the recording is as long as the hold.
        writeFile(configFolder() + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0},
                "dictionary": {"entries": [{"preferred": "Kubernetes", "recognized": "cooper netties"}]}})");
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
        sealKeyAndFinishOnboarding(configFolder());
    }

    void TearDown() override
    {
        microphone.stop();
        fakeKeycode(rightControlX11Keycode, false);
        if (HasFailure()) {
            std::cerr << "--- the application's standard error ---\n"
                      << app.process().readAllStandardError().toStdString() << '\n';
            printLogTail(app.log(), 120);
        }
        app.stop();
    }

    QString configFolder() const { return app.configFolder(); }
    // The log written since the latest launch.
    QString log() const { return app.logSinceStart(); }
    bool waitForLog(const QString &text, int timeoutMs = 15000) const { return app.waitForLog(text, timeoutMs); }

    void launch(const QString &helperName, const QString &prompt,
        const QString &firstStatus = QStringLiteral("title=Ready to Help"))
    {
        writeFile(configFolder() + QStringLiteral("/helpers/voice.md"), voiceHelperFile(helperName, prompt));
        app.start(server.url());
        ASSERT_TRUE(app.process().waitForStarted(10000));
        ASSERT_TRUE(waitForLog(QStringLiteral("hold monitor configured bindingsCount=1")));
        ASSERT_TRUE(waitForLog(firstStatus, 20000));
    }

    void quit()
    {
        app.process().terminate();
        ASSERT_TRUE(app.process().waitForFinished(10000));
    }

    // Starts the program again with a good transcription waiting, and retries the kept recording
    // the offer points to from the Activity Log; the retried text is then on its way to the clipboard.
    void relaunchAndRetryTheOffer(const QString &transcript)
    {
        launch(QStringLiteral("Dictate"), QString(), QStringLiteral("title=Recording can be retried"));
        retryTheOfferFromTheActivityLog(transcript);
    }

    // The offer's "Open Log" opens the Activity Log on the recording's entry, whose Retry sends it
    // again. Retried from our own window, the transcript is copied, not typed into the field.
    void retryTheOfferFromTheActivityLog(const QString &transcript)
    {
        ASSERT_TRUE(waitForLog(QStringLiteral("] perf: panel mapped name=status")));
        server.enqueue(
            QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(transcript).withDelay(2500));
        const qsizetype opened = log().count(QStringLiteral("status panel: open Activity Log at entry "));
        // Where the accessibility bus puts the button, else where the compact layout has it.
        const std::optional<QPoint> openLog = accessibleElementSettledCentre(
            app.process().processId(), QStringLiteral("Quillmot status"), QStringLiteral("Open Log"), 3000);
        if (openLog)
            ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(openLog->x()),
                QString::number(openLog->y()), QStringLiteral("click"), QStringLiteral("1") }));
        else
            clickStatusButton({ QStringLiteral("Open Log"), QStringLiteral("Dismiss") }, 1);
        ASSERT_TRUE(waitUntil(
            [&] { return log().count(QStringLiteral("status panel: open Activity Log at entry ")) > opened; }, 5000));
        const std::optional<QPoint> retry = accessibleElementSettledCentre(
            app.process().processId(), QStringLiteral("Quillmot Activity Log"), QStringLiteral("Retry"), 10000);
        ASSERT_TRUE(retry) << "the Activity Log offers no Retry";
        const qsizetype started = log().count(QStringLiteral("Voice recovery retry started: id="));
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(retry->x()), QString::number(retry->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
        ASSERT_TRUE(waitUntil(
            [&] { return log().count(QStringLiteral("Voice recovery retry started: id=")) > started; }, 5000));
    }

    // Until the clipboard holds `text`, read as another program reads it.
    static bool waitForClipboard(const QString &text)
    {
        return waitUntil(
            [&] {
                return QString::fromUtf8(
                           xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")).value_or(QByteArray()))
                    == text;
            },
            20000);
    }

    // Clicks the status panel's button that stands `fromRight` places from the right end of its
    // row, in the compact layout (one line, buttons centred on it).
    void clickStatusButton(const QStringList &titles, int fromRight)
    {
        QFont font = QGuiApplication::font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // The panel's own place: it keeps clear of the tray icon, so it is not always 12 px
        // from the top.
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Quillmot status$"), QStringLiteral("getwindowgeometry"), QStringLiteral("%1") });
        waitUntil([&] { return search.state() == QProcess::NotRunning; }, 5000);
        const auto match = QRegularExpression(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
            QRegularExpression::DotMatchesEverythingOption)
                               .match(QString::fromUtf8(search.readAllStandardOutput()));
        ASSERT_TRUE(match.hasMatch()) << "no status panel";
        double right = match.captured(1).toInt() + 352 - 8;
        double centre = 0;
        for (int i = int(titles.size()) - 1; i >= int(titles.size()) - 1 - fromRight; --i) {
            const double width = metrics.horizontalAdvance(titles.at(i)) + 18;
            centre = right - width / 2;
            right -= width + 6;
        }
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(qRound(centre)),
            QString::number(match.captured(2).toInt() + 25), QStringLiteral("click"), QStringLiteral("1") }));
    }

    // Holds right Ctrl for `seconds` while the microphone speaks, then lets go. The speech ends
    // before the key is let go: what the microphone says after the recording would wait in its
    // pipe and be heard by the next recording in this desktop.
    void holdAndSpeak(double seconds)
    {
        microphone.start(seconds);
        pump(300);
        fakeKeycode(rightControlX11Keycode, true);
        pump(int(seconds * 1000));
        fakeKeycode(rightControlX11Keycode, false);
    }

    // The microphone speaks for `seconds` and the hold key goes down; returns once recording runs.
    void startHoldingWhileSpeaking(double seconds)
    {
        microphone.start(seconds);
        pump(300);
        fakeKeycode(rightControlX11Keycode, true);
        ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording started: helper=Dictate")));
    }

    // Escape in the application in front while the key is held: the dictation pauses; then the
    // key is let go and the voice stops.
    void pauseTheHeldDictationWithEscapeAfter(int milliseconds)
    {
        pump(milliseconds);
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Recording paused")));
        fakeKeycode(rightControlX11Keycode, false);
        microphone.stop();
    }

    QJsonObject finishedEntryOf(const QString &helperName)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                const QJsonArray entries = storedHistory(configFolder());
                for (const QJsonValue &value : entries) {
                    const QJsonObject entry = value.toObject();
                    const QString state = entry.value(QStringLiteral("pipelineState")).toString();
                    if (entry.value(QStringLiteral("helperName")).toString() == helperName
                        && (state == QStringLiteral("completed") || state == QStringLiteral("failed")
                            || state == QStringLiteral("cancelled"))) {
                        found = entry;
                        return true;
                    }
                }
                return false;
            },
            15000);
        return found;
    }

    QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    // The audio file of a multipart upload, written out to be decoded.
    QString uploadedAudio(const RecordedRequest &request)
    {
        const QByteArray body = request.body;
        const qsizetype part = body.indexOf("Content-Type: audio/ogg\r\n\r\n");
        if (part < 0)
            return {};
        const qsizetype start = part + qsizetype(strlen("Content-Type: audio/ogg\r\n\r\n"));
        const qsizetype end = body.lastIndexOf("\r\n--");
        const QString path = home.path() + QStringLiteral("/uploaded.ogg");
        writeFile(path, body.mid(start, end - start));
        return path;
    }

    QStringList recoveryFiles() const
    {
        return QDir(configFolder() + QStringLiteral("/voicerecoiver"))
            .entryList({ QStringLiteral("*.json"), QStringLiteral("*.ogg") }, QDir::Files);
    }

    // The log-history entry of a recording, once it reached `state`.
    QJsonObject entryOfRecording(const QString &state)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                const QJsonArray entries = storedHistory(configFolder());
                for (const QJsonValue &value : entries) {
                    if (value.toObject().value(QStringLiteral("pipelineState")).toString() == state) {
                        found = value.toObject();
                        return true;
                    }
                }
                return false;
            },
            15000);
        return found;
    }

    QString recoveryFolder() const { return configFolder() + QStringLiteral("/voicerecoiver"); }

    // When the first status after `from` in the log (a place in `log()`) that hides by itself
    // will hide: from the moment it began counting down, its seconds as the settings give them
    // and the quarter second it stays at 0. None till such a status shows.
    std::optional<QDateTime> nextStatusHidesAt(qsizetype from, int timeoutMs = 20000) const
    {
        static const QRegularExpression counting(
            QStringLiteral(R"(\n\[([^\]]+)\] perf: terminal status scheduling auto-dismiss seconds=(\d+))"));
        std::optional<QDateTime> hidesAt;
        waitUntil(
            [&] {
                const QRegularExpressionMatch line = counting.match(log(), std::max<qsizetype>(0, from - 1));
                if (line.hasMatch())
                    hidesAt = QDateTime::fromString(line.captured(1), Qt::ISODateWithMs)
                                  .addMSecs(line.captured(2).toInt() * 1000 + statusHidingBeatMs);
                return hidesAt.has_value();
            },
            timeoutMs);
        return hidesAt;
    }
    static constexpr int statusHidingBeatMs = 260;

    // Holds right Ctrl down from `pressAt` for `seconds` while the microphone speaks, as
    // holdAndSpeak does. Fails when that moment has passed already.
    void holdAndSpeakFrom(const QDateTime &pressAt, double seconds)
    {
        const qint64 untilSpeech = QDateTime::currentDateTimeUtc().msecsTo(pressAt) - 300;
        ASSERT_GT(untilSpeech, 0) << "the moment to press had passed";
        pump(int(untilSpeech));
        microphone.start(seconds);
        pump(int(QDateTime::currentDateTimeUtc().msecsTo(pressAt)));
        fakeKeycode(rightControlX11Keycode, true);
        pump(int(seconds * 1000));
        fakeKeycode(rightControlX11Keycode, false);
    }

    // In the log after `from`: the press, then the status hiding by itself, then the hold's run.
    ::testing::AssertionResult pressedBeforeTheStatusHidAndRan(qsizetype from) const
    {
        const QString text = log();
        const qsizetype press = text.indexOf(QStringLiteral("hold monitor press binding=right_control"), from);
        const qsizetype hidden = text.indexOf(QStringLiteral("source=auto-dismiss"), from);
        const qsizetype run = text.indexOf(QStringLiteral("hold run starting: helper=Dictate"), from);
        if (press < 0 || hidden < 0 || run < 0 || !(press < hidden && hidden < run))
            return ::testing::AssertionFailure()
                << "press at " << press << ", status hidden at " << hidden << ", run at " << run;
        return ::testing::AssertionSuccess();
    }

    static int sinkPercent()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@") });
        pactl.waitForFinished(5000);
        const auto match = QRegularExpression(QStringLiteral("(\\d+)%")).match(QString::fromUtf8(pactl.readAll()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    static void setSinkPercent(int percent)
    {
        QProcess::execute(QStringLiteral("pactl"),
            { QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"),
                QString::number(percent) + QLatin1Char('%') });
    }

    SpeakingMicrophone microphone { home.path() };
    FakeOpenAIServer server;
    AppProcess app { home.documents() };
};

TEST_F(VoiceRunE2ETest, HoldingRightCtrlDictatesIntoAGtkEntryWithTheDictionarysWord)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build to cooper netties.")));

    holdAndSpeak(4.0);
    ASSERT_TRUE(field.waitForText(QStringLiteral("Please deploy the new build to Kubernetes."), 20000))
        << field.text().toStdString();

    const auto uploads = requestsTo(QStringLiteral("/v1/audio/transcriptions"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads.first().header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QString audio = uploadedAudio(uploads.first());
    ASSERT_FALSE(audio.isEmpty()) << "no audio/ogg part";
    const double seconds = double(OggOpusReader(audio).totalFrames()) / OggOpusReader::sampleRate;
    std::printf("[ upload   ] %.2f s of Ogg/Opus, %lld bytes\n", seconds, qlonglong(readFile(audio).size()));
    EXPECT_NEAR(seconds, 4.0, 0.6);

    const QJsonObject entry = finishedEntryOf(QStringLiteral("Dictate"));
    EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
    EXPECT_EQ(entry.value(QStringLiteral("outputText")).toString(),
        QStringLiteral("Please deploy the new build to Kubernetes."));
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000)) << recoveryFiles().join(' ').toStdString();
}

// Dictation after dictation: the next hold goes down as the status before it is about to hide
// by itself (the launch's greeting, then the first dictation's), during the hold's delay. The
// hiding does not end the countdown: each is recorded and pasted.
TEST_F(VoiceRunE2ETest, AHoldPressedAsTheStatusBeforeItHidesItselfIsRecordedAndPasted)
{
    // A second's delay before a hold records; the statuses stay their usual three seconds.
    writeFile(configFolder() + QStringLiteral("/settings.json"),
        R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 3,
            "voice": {"holdActivationDelaySeconds": 1.0}})");
    const int delayMs = 1000;
    // In front before the launch, which is when the greeting begins counting down.
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("First sentence.")));
    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Second sentence.")));
    launch(QStringLiteral("Dictate"), QString());

    struct Step {
        const char *after;
        QString pasted;
    };
    const Step steps[] = {
        { "the greeting", QStringLiteral("First sentence.") },
        { "the first dictation's status", QStringLiteral("Second sentence.") },
    };
    qsizetype from = log().indexOf(QStringLiteral("title=Ready to Help"));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.after);
        const std::optional<QDateTime> hidesAt = nextStatusHidesAt(from);
        ASSERT_TRUE(hidesAt) << "no status counting down to its hiding";
        // Half the delay before the status hides: the hiding falls in the middle of the countdown.
        // Held long enough that what is recorded after the delay (over three seconds) is never
        // judged a short recording of noise, whichever words of the speech it catches.
        ASSERT_NO_FATAL_FAILURE(holdAndSpeakFrom(hidesAt->addMSecs(-delayMs / 2), 4.5));
        EXPECT_TRUE(waitUntil([&] { return field.text().contains(step.pasted); }, 20000)) << field.text().toStdString();
        EXPECT_TRUE(pressedBeforeTheStatusHidAndRan(from));
        // The next status to hide comes after this recording.
        from = log().indexOf(QStringLiteral("Voice recording stopped: helper=Dictate"), from);
        ASSERT_GE(from, 0) << "nothing was recorded";
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 2);
}

TEST_F(VoiceRunE2ETest, AVoiceHelpersPromptPastesTheModelsAnswer)
{
    launch(QStringLiteral("Tidy"), QStringLiteral("Rewrite the dictation as a polite request."));
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("deploy the build to cooper netties before lunch")));
    server.enqueue(QStringLiteral("/v1/responses"),
        FakeReply::responsesText(QStringLiteral("Could you deploy the build to Kubernetes before lunch?")));

    holdAndSpeak(4.0);
    ASSERT_TRUE(field.waitForText(QStringLiteral("Could you deploy the build to Kubernetes before lunch?"), 20000))
        << field.text().toStdString();
    const auto asked = requestsTo(QStringLiteral("/v1/responses"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().body.contains("deploy the build to Kubernetes before lunch"));
    EXPECT_TRUE(asked.first().body.contains("Rewrite the dictation as a polite request."));
    EXPECT_EQ(finishedEntryOf(QStringLiteral("Tidy")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("completed"));
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000));
}

// A voice helper on a press shortcut records until the same shortcut is pressed again, also when
// the helper files were read again in between (here, because another helper file appeared).
TEST_F(VoiceRunE2ETest, AToggleHelpersShortcutStopsItsRecordingAfterTheHelpersReload)
{
    writeFile(configFolder() + QStringLiteral("/helpers/voice-note.md"),
        QByteArrayLiteral("---\nname: Voice Note\nsource: voice\nworkflow: dictate\nkind: custom\n"
                          "hotkeyMode: press\npressHotkey: command + shift + v\norder: 1\nsymbolName: mic\n"
                          "accent: blue\noutputMode: autoPaste\n---\n\n"));
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());

    microphone.start(8.0);
    auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("v")));
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording started: helper=Voice Note, trigger=press")));
    keys->waitForFinished(5000);
    pump(1000);

    writeFile(configFolder() + QStringLiteral("/helpers/another.md"),
        QByteArrayLiteral("---\nname: Another\nsource: selectedText\nkind: custom\norder: 2\n---\nFix it.\n"));
    ASSERT_TRUE(
        waitUntil([&] { return log().count(QStringLiteral("] reloadConfiguration: settingsURL=")) == 2; }, 10000))
        << "the new file was not read";
    pump(1000);

    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Call me after lunch.")));
    keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("v")));
    EXPECT_TRUE(field.waitForText(QStringLiteral("Call me after lunch."), 20000)) << field.text().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Voice stop requested: helper=Voice Note")));
    EXPECT_FALSE(log().contains(QStringLiteral("is already running")));
    EXPECT_EQ(finishedEntryOf(QStringLiteral("Voice Note")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("completed"));
    keys->waitForFinished(5000);
}

TEST_F(VoiceRunE2ETest, ARecordingTheServerRefusedIsOfferedAtTheNextStartAndItsRetryFromTheLogCopiesIt)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::httpError(500));

    holdAndSpeak(3.0);
    const QJsonObject failed = finishedEntryOf(QStringLiteral("Dictate"));
    EXPECT_EQ(failed.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("failed"));
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice transcription failed")));
    EXPECT_EQ(recoveryFiles().size(), 2) << recoveryFiles().join(' ').toStdString();
    EXPECT_TRUE(field.text().isEmpty());
    quit();

    server.clear();
    relaunchAndRetryTheOffer(QStringLiteral("Please deploy the new build to cooper netties."));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recovery retry started: id="), 10000));
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Please deploy the new build to Kubernetes.")));
    EXPECT_TRUE(field.text().isEmpty()) << field.text().toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 1);
    EXPECT_FALSE(entryOfRecording(QStringLiteral("completed")).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000)) << recoveryFiles().join(' ').toStdString();
}

TEST_F(VoiceRunE2ETest, EveryKeptRecordingIsOfferedAtTheNextStartOneAfterAnother)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    for (int i = 1; i <= 2; ++i) {
        server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::httpError(500));
        holdAndSpeak(3.0);
        ASSERT_TRUE(waitUntil([&] { return log().count(QStringLiteral("Voice transcription failed")) == i; }, 20000));
        pump(500);
    }
    EXPECT_EQ(recoveryFiles().size(), 4) << recoveryFiles().join(' ').toStdString();
    quit();

    server.clear();
    relaunchAndRetryTheOffer(QStringLiteral("Second part."));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Second part.")));
    // The older one follows once the pasted status has gone.
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recovery offered: id="), 20000));
    pump(500);
    retryTheOfferFromTheActivityLog(QStringLiteral("First part."));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForClipboard(QStringLiteral("First part.")));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000)) << recoveryFiles().join(' ').toStdString();
}

TEST_F(VoiceRunE2ETest, ADictationCutOffByAKillIsOfferedAtTheNextStartWithWhatWasSaid)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());

    setSinkPercent(60);
    startHoldingWhileSpeaking(5.0);
    if (HasFatalFailure())
        return;
    pump(3500);
    EXPECT_EQ(sinkPercent(), 18); // ducked while recording
    ::kill(pid_t(app.process().processId()), SIGKILL);
    ASSERT_TRUE(app.process().waitForFinished(5000));
    fakeKeycode(rightControlX11Keycode, false);
    microphone.stop();
    ASSERT_FALSE(recoveryFiles().isEmpty());
    EXPECT_EQ(sinkPercent(), 18); // nobody put it back

    relaunchAndRetryTheOffer(QStringLiteral("Please deploy the new build to the cluster before lunch today."));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(sinkPercent(), 60); // the next start put it back
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Please deploy the new build to the cluster before lunch today.")));

    // What was uploaded is what was said before the kill.
    const auto uploads = requestsTo(QStringLiteral("/v1/audio/transcriptions"));
    ASSERT_EQ(uploads.size(), 1);
    const QString audio = uploadedAudio(uploads.first());
    ASSERT_FALSE(audio.isEmpty());
    const double seconds = double(OggOpusReader(audio).totalFrames()) / OggOpusReader::sampleRate;
    std::printf("[ upload   ] %.2f s of Ogg/Opus recovered after SIGKILL\n", seconds);
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 5.0); // the microphone spoke for 4.7 s after the key went down
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000)) << recoveryFiles().join(' ').toStdString();
}

TEST_F(VoiceRunE2ETest, EscapeInAnotherApplicationPausesTheDictationOnceAndASecondEscapeDropsTheOffer)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());

    startHoldingWhileSpeaking(4.0);
    if (HasFatalFailure())
        return;
    pauseTheHeldDictationWithEscapeAfter(1500);
    if (HasFatalFailure())
        return;
    pump(500);
    // One press, one pause: the release of the hold key after it stops nothing.
    EXPECT_EQ(log().count(QStringLiteral("title=Recording paused")), 1);
    EXPECT_FALSE(log().contains(QStringLiteral("Voice stop requested")));

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitForLog(QStringLiteral("voice resume wait cancelled by Escape")));
    ASSERT_TRUE(waitForLog(QStringLiteral("source=cancel-pending-voice-resume")));
    // The paused audio stays for a retry, its entry saying so.
    const QJsonObject kept = entryOfRecording(QStringLiteral("recovery"));
    EXPECT_EQ(kept.value(QStringLiteral("kind")).toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(recoveryFiles().size(), 2) << recoveryFiles().join(' ').toStdString();
}

// A kept spoken instruction on a copied picture, retried from the Activity Log while the outputs
// folder cannot be written: the answer's first image waits on the clipboard (the Activity Log has
// the keyboard, and a paste never goes into a window of ours), and the status warns that its two
// images could not be saved instead of announcing a pasted image.
TEST_F(VoiceRunE2ETest, ARetriedInstructionWhoseTwoImagesCannotBeSavedCopiesTheFirstAndWarns)
{
    QList<QByteArray> images;
    for (const Qt::GlobalColor colour : { Qt::red, Qt::yellow, Qt::blue }) {
        QImage drawn(24, 16, QImage::Format_RGB32);
        drawn.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        drawn.save(&buffer, "PNG");
        images << png;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString audio = recoveryFolder() + QLatin1Char('/') + id + QStringLiteral(".ogg");
    ASSERT_TRUE(QDir().mkpath(recoveryFolder()));
    writeToneFile(audio, 1.0);
    const QJsonObject context { { QStringLiteral("helperName"), QStringLiteral("Draw") },
        { QStringLiteral("prompt"), QString() },
        { QStringLiteral("mode"), QStringLiteral("voiceInstructionTransformsSource") },
        { QStringLiteral("sourceImageData"), QString::fromLatin1(images.first().toBase64()) },
        { QStringLiteral("sourceImageMimeType"), QStringLiteral("image/png") },
        { QStringLiteral("sourceImageFileExtension"), QStringLiteral("png") } };
    const QJsonObject manifest { { QStringLiteral("id"), id },
        { QStringLiteral("audioFileURL"), QUrl::fromLocalFile(audio).toString() },
        { QStringLiteral("createdAt"), QStringLiteral("2098-12-31T10:00:00Z") },
        { QStringLiteral("recordingEndedAt"), QStringLiteral("2098-12-31T10:00:00Z") },
        { QStringLiteral("expiresAt"), QStringLiteral("2099-01-01T10:00:00Z") },
        { QStringLiteral("status"), QStringLiteral("pendingRetry") }, { QStringLiteral("promptContext"), context } };
    writeFile(recoveryFolder() + QLatin1Char('/') + id + QStringLiteral(".json"), QJsonDocument(manifest).toJson());
    const QString outputs = configFolder() + QStringLiteral("/outputs");
    QDir(outputs).removeRecursively();
    writeFile(outputs, QByteArray("not a folder"));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesMixed(QString(), images.mid(1)));

    launch(QStringLiteral("Draw"), QString(), QStringLiteral("title=Recording can be retried"));
    if (HasFatalFailure())
        return;
    retryTheOfferFromTheActivityLog(QStringLiteral("make it yellow and blue"));
    if (HasFatalFailure())
        return;
    QStringList read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = accessibleTexts(app.process().processId(), QStringLiteral("Quillmot status"));
            return read.join(QLatin1Char('\n'))
                .contains(
                    QStringLiteral("The 2 images could not be saved. Draw done. The first one is on the clipboard."));
        },
        20000))
        << read.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("Pasted image")));
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")), images.at(1));
    const auto asked = requestsTo(QStringLiteral("/v1/responses"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().body.contains(images.first().toBase64()));
    EXPECT_EQ(finishedEntryOf(QStringLiteral("Draw")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("completed"));
}

TEST_F(VoiceRunE2ETest, ManifestsNamingFilesOutsideTheFolderLeaveThemIntactAndTheLaunchReachesReady)
{
    // Files of the home that manifests name: they must come out byte for byte.
    const QString key = home.file(QStringLiteral(".ssh/id_rsa"));
    writeFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n-----END OPENSSH PRIVATE KEY-----\n");
    const QString song = home.file(QStringLiteral("Music/song.ogg"));
    writeToneFile(song, 1.0);
    ASSERT_GT(OggOpusReader::frameCount(song).value_or(0), 0);
    const QByteArray keyBytes = readFile(key);
    const QByteArray songBytes = readFile(song);

    const auto manifest = [&](const QString &audio, bool expired, QString id = QString()) {
        if (id.isEmpty())
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString ended = expired ? QStringLiteral("2020-01-01T10:00:00Z") : QStringLiteral("2098-12-31T10:00:00Z");
        const QString expires
            = expired ? QStringLiteral("2020-01-02T10:00:00Z") : QStringLiteral("2099-01-01T10:00:00Z");
        writeFile(recoveryFolder() + QLatin1Char('/') + id + QStringLiteral(".json"),
            QStringLiteral(R"({"id": "%1", "audioFileURL": "%2", "createdAt": "%3", "recordingEndedAt": "%3",
                "expiresAt": "%4", "status": "pendingRetry"})")
                .arg(id, audio, ended, expires)
                .toUtf8());
    };
    // Expired: their audio would be deleted at launch.
    manifest(QStringLiteral("file:.ssh/id_rsa"), true);
    manifest(QUrl::fromLocalFile(recoveryFolder()).toString() + QStringLiteral("/../../../.ssh/id_rsa"), true);
    // Not expired: its audio would be offered and uploaded.
    manifest(QUrl::fromLocalFile(song).toString(), false);
    // An expired recording whose audio cannot be deleted: a folder stands where it should be.
    const QString stuck = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString stuckAudio = recoveryFolder() + QLatin1Char('/') + stuck + QStringLiteral(".ogg");
    manifest(QUrl::fromLocalFile(stuckAudio).toString(), true, stuck);
    writeFile(stuckAudio + QStringLiteral("/inside"), "x");
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("stolen")));

    launch(QStringLiteral("Dictate"), QString()); // waits for "Ready to Help"
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(log().contains(QStringLiteral("names audio outside its folder")));
    EXPECT_TRUE(log().contains(QStringLiteral("Could not delete the voice recovery file")));
    EXPECT_FALSE(log().contains(QStringLiteral("Failed to start")));
    quit();
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
    EXPECT_EQ(readFile(key), keyBytes);
    EXPECT_EQ(readFile(song), songBytes);
    EXPECT_EQ(QDir(recoveryFolder()).entryList({ QStringLiteral("*.json") }, QDir::Files).size(), 0);
}

TEST_F(VoiceRunE2ETest, AHoldOverSteadyNoiseUploadsNothingAndPastesNothing)
{
    SpeakingMicrophone noise(home.path(), SpeakingMicrophone::Sound::noise);
    ASSERT_TRUE(noise.isReady());
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    // What the model makes of noise.
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Thank you.")));

    noise.start(5.5);
    pump(300);
    fakeKeycode(rightControlX11Keycode, true);
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording started: helper=Dictate")));
    pump(4000);
    fakeKeycode(rightControlX11Keycode, false);
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording stopped: helper=Dictate")));
    noise.stop();
    pump(1500);
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
    EXPECT_TRUE(field.text().isEmpty()) << field.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return recoveryFiles().isEmpty(); }, 5000)) << recoveryFiles().join(' ').toStdString();
}

TEST_F(VoiceRunE2ETest, HoldingTheKeyAgainAfterAPauseKeepsThePausedRecording)
{
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());

    startHoldingWhileSpeaking(4.0);
    if (HasFatalFailure())
        return;
    pauseTheHeldDictationWithEscapeAfter(2500);
    if (HasFatalFailure())
        return;
    const QStringList paused = recoveryFiles();
    ASSERT_EQ(paused.size(), 2) << paused.join(' ').toStdString();

    // Within the offer, the user holds the key again to go on.
    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Second part.")));
    pump(300);
    holdAndSpeak(2.5);
    ASSERT_TRUE(field.waitForText(QStringLiteral("Second part."), 20000)) << field.text().toStdString();
    // The paused recording is still there, and still offered for a retry.
    for (const QString &file : paused)
        EXPECT_TRUE(QFile::exists(recoveryFolder() + QLatin1Char('/') + file)) << file.toStdString();
    EXPECT_FALSE(entryOfRecording(QStringLiteral("recovery")).isEmpty());
}

// A small file system mounted over the recovery folder for one test (root only), unmounted when
// the test ends however it ends.
class SmallDisk {
public:
    SmallDisk(const QString &folder, const QString &size)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder })
            == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }
    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

TEST_F(VoiceRunE2ETest, AFullDiskDuringAHoldWarnsAndTheUsableSecondsAreTranscribedAtRelease)
{
    SmallDisk disk(recoveryFolder(), QStringLiteral("24k"));
    if (!disk.isMounted())
        GTEST_SKIP()
            << "mount refused a small tmpfs over the recovery folder (it needs root): the full disk is not tried";
    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build.")));

    startHoldingWhileSpeaking(12.0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForLog(QStringLiteral("reason=The disk is full."), 15000));
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Recording interrupted")));
    pump(1000);
    fakeKeycode(rightControlX11Keycode, false);
    microphone.stop();

    ASSERT_TRUE(field.waitForText(QStringLiteral("Please deploy the new build."), 20000)) << field.text().toStdString();
    const auto uploads = requestsTo(QStringLiteral("/v1/audio/transcriptions"));
    ASSERT_EQ(uploads.size(), 1);
    const QString audio = uploadedAudio(uploads.first());
    ASSERT_FALSE(audio.isEmpty());
    const double seconds = double(OggOpusReader(audio).totalFrames()) / OggOpusReader::sampleRate;
    std::printf("[ upload   ] %.2f s of Ogg/Opus sent from a full disk\n", seconds);
    EXPECT_GT(seconds, 2.0);
    quit();
}

TEST_F(VoiceRunE2ETest, AMicrophoneRemovedDuringAHoldWarnsAndLosesNothing)
{
    // The test microphone's module, put back afterwards for the tests that follow.
    QProcess modules;
    modules.start(
        QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") });
    ASSERT_TRUE(modules.waitForFinished(5000));
    QString module;
    for (const QString &line : QString::fromUtf8(modules.readAll()).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("module-pipe-source")) && line.contains(QStringLiteral("source_name=testmic")))
            module = line.section(QLatin1Char('\t'), 0, 0);
    }
    ASSERT_FALSE(module.isEmpty());
    struct PutBack {
        ~PutBack()
        {
            const QString fifo = qEnvironmentVariable("QUILLMOT_TEST_MIC_FIFO");
            QFile::remove(fifo); // the module makes its FIFO itself
            QProcess::execute(QStringLiteral("pactl"),
                { QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                    QStringLiteral("source_name=testmic"), QStringLiteral("file=") + fifo,
                    QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1") });
            QProcess::execute(
                QStringLiteral("pactl"), { QStringLiteral("set-default-source"), QStringLiteral("testmic") });
        }
    } putBack;
    std::signal(SIGPIPE, SIG_IGN); // the FIFO's reader goes away under the speaking thread

    launch(QStringLiteral("Dictate"), QString());
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build.")));

    startHoldingWhileSpeaking(10.0);
    if (HasFatalFailure())
        return;
    pump(3000);
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("unload-module"), module }), 0);
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording capture ended early"), 10000));
    ASSERT_TRUE(waitForLog(QStringLiteral("title=Recording interrupted")));
    // A long hold after the loss: the silence rule must not take what was said before. All along,
    // the status panel says the recording was interrupted, never "Recording" with a running clock
    // over words nobody hears.
    QElapsedTimer held;
    held.start();
    int reads = 0;
    int interrupted = 0;
    QStringList recordingAgain;
    while (held.elapsed() < 6000) {
        const QStringList texts = accessibleTexts(app.process().processId(), QStringLiteral("Quillmot status"));
        ++reads;
        if (texts.contains(QStringLiteral("Recording interrupted")))
            ++interrupted;
        if (texts.contains(QStringLiteral("Recording")))
            recordingAgain = texts;
        pump(100);
    }
    std::printf("[ panel    ] %d reads over the hold, %d of them \"Recording interrupted\"\n", reads, interrupted);
    EXPECT_GT(interrupted, reads / 2) << "the panel was not read";
    EXPECT_TRUE(recordingAgain.isEmpty())
        << "\"Recording\" came back: " << recordingAgain.join(QStringLiteral(" | ")).toStdString();
    fakeKeycode(rightControlX11Keycode, false);
    microphone.stop();
    ASSERT_TRUE(waitForLog(QStringLiteral("Voice recording stopped: helper=Dictate")));

    // Either transcribed as said, or kept for a retry: never deleted unheard.
    ASSERT_TRUE(waitUntil(
        [&] {
            return field.text() == QStringLiteral("Please deploy the new build.")
                || log().contains(QStringLiteral("Voice recording kept for a retry"));
        },
        20000))
        << field.text().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("reason=The microphone was disconnected.")));
    if (field.text().isEmpty()) {
        std::printf("[ outcome  ] kept for a retry\n");
        EXPECT_EQ(recoveryFiles().size(), 2) << recoveryFiles().join(' ').toStdString();
        EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
    } else {
        const auto uploads = requestsTo(QStringLiteral("/v1/audio/transcriptions"));
        ASSERT_EQ(uploads.size(), 1);
        const QString audio = uploadedAudio(uploads.first());
        const double seconds = double(OggOpusReader(audio).totalFrames()) / OggOpusReader::sampleRate;
        std::printf("[ outcome  ] transcribed: %.2f s of Ogg/Opus sent\n", seconds);
        EXPECT_GT(seconds, 2.0); // what was said before the microphone went
    }
    quit();
}

} // namespace
