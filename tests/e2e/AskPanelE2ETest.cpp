// The Ask panel of the real binary on the test desktop: opened over a GTK entry whose selection it
// freezes, an instruction typed or dictated (espeak into the test microphone) and sent with the
// selection to a fake model on 127.0.0.1, and the answer delivered as the Ask action's output mode
// says. Run inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleStates.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString askPanelTitle = QStringLiteral("Quillmot Assistant");

// The Ask window action on Super+Shift+K, opening with the keyboard; and an Ask helper, "Asker",
// that pastes its answer, listed in the helpers panel.
const QByteArray askPanelSettings = R"({"askHelperMigrationCompleted": true,
    "windowHotkeys": {"ask": {"key": "k", "modifiers": ["command", "shift"], "enabled": true}},
    "singletons": {"ask": {"name": "Ask AI", "symbolName": "sparkles", "accent": "amber", "baselinePrompt": "",
        "lastInputMode": "keyboard", "lastCompactView": false}, "capture": {}}})";
const QByteArray askerHelper = "---\nname: Asker\nsource: assistant\nkind: custom\norder: 0\noutputMode: autoPaste\n"
                               "askLastInputMode: keyboard\n---\nAnswer in one short sentence.\n";

class AskPanelE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        writeFile(configFolder() + QStringLiteral("/settings.json"), askPanelSettings);
        QDir().mkpath(configFolder() + QStringLiteral("/helpers"));
        writeFile(configFolder() + QStringLiteral("/helpers/asker.md"), askerHelper);
        sealKeyAndFinishOnboarding(configFolder());
    }

    void TearDown() override
    {
        if (HasFailure())
            printLogTail(log(), 120);
        field.reset();
        app.stop();
    }

    QString configFolder() const { return app.configFolder(); }
    // The log written since the latest launch.
    QString log() const { return app.logSinceStart(); }
    bool waitForLog(const QString &text, int timeoutMs = 15000) const { return app.waitForLog(text, timeoutMs); }

    void launch()
    {
        app.start(server.url());
        ASSERT_TRUE(app.process().waitForStarted(10000));
        ASSERT_TRUE(waitForLog(QStringLiteral("window:ask=Super+Shift+K")));
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));
    }

    // A GTK entry in front holding the keyboard with `text` in it, all of it selected.
    void openFieldInFront(const QString &text)
    {
        field.reset();
        field = std::make_unique<TargetApplication>(
            TargetApplication::Options { text, 0, int(text.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field->waitUntilReady()) << field->output().toStdString();
    }

    // Runs xdotool in a process of its own while our event loop (and the fake server) keeps running.
    void keys(const QStringList &arguments) { ASSERT_TRUE(runXdotool(arguments)); }

    bool askPanelVisible() const { return !visibleWindowsNamed(QLatin1Char('^') + askPanelTitle + '$').isEmpty(); }

    // Waits until the panel shows (the `shows`-th time since the launch) holding the keyboard, with
    // the selection read and `title` on it.
    ::testing::AssertionResult waitForPanel(int shows, const QString &title)
    {
        if (!waitUntil([&] { return log().count(QStringLiteral("] ask panel show: mode=ask")) >= shows; }, 10000))
            return ::testing::AssertionFailure() << "the panel did not show";
        QString window;
        if (!waitUntil(
                [&] {
                    window = visibleWindowsNamed(QLatin1Char('^') + askPanelTitle + '$').value(0);
                    return !window.isEmpty() && activeWindow() == window;
                },
                5000))
            return ::testing::AssertionFailure() << "the panel is not in front holding the keyboard";
        QStringList texts;
        if (!waitUntil(
                [&] {
                    texts = accessibleTexts(app.process().processId(), askPanelTitle);
                    return texts.contains(title) && texts.contains(QStringLiteral("Selected text detected"));
                },
                10000))
            return ::testing::AssertionFailure()
                << "the panel does not say " << title.toStdString()
                << " with the selection read: " << texts.join(QStringLiteral(" | ")).toStdString();
        return ::testing::AssertionSuccess();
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

    // The Activity Log entry of the instruction `instruction`, as stored, once `done` holds for it.
    QJsonObject entryOf(const QString &instruction, const std::function<bool(const QJsonObject &)> &done)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                for (const QJsonValue &value : storedHistory(configFolder())) {
                    const QJsonObject entry = value.toObject();
                    if (entry.value(QStringLiteral("userPromptText")).toString() == instruction && done(entry)) {
                        found = entry;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }
    QJsonObject finishedEntryOf(const QString &instruction)
    {
        return entryOf(instruction, [](const QJsonObject &entry) {
            return entry.value(QStringLiteral("pipelineState")).toString() != QStringLiteral("processing");
        });
    }

    // Tab until the panel's element of that name has the keyboard, as the bus tells it.
    ::testing::AssertionResult tabTo(const QString &name)
    {
        std::optional<QString> focused;
        for (int tab = 0; tab < 14; ++tab) {
            keys({ QStringLiteral("key"), QStringLiteral("Tab") });
            if (waitUntil(
                    [&] {
                        focused = accessibleFocusedName(app.process().processId(), askPanelTitle);
                        return focused == name;
                    },
                    600))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name.toStdString() << " never took the keyboard; last "
                                             << focused.value_or(QStringLiteral("(nothing)")).toStdString();
    }

    // The panel shows ready: not "Running", Send enabled, and one of its elements holding the
    // keyboard in the window that holds it.
    ::testing::AssertionResult panelReady()
    {
        const qint64 pid = app.process().processId();
        std::optional<AccessibleElementStates> send;
        std::optional<QString> focused;
        const bool ready = waitUntil(
            [&] {
                send = accessibleElementStates(pid, askPanelTitle, QStringLiteral("Send"));
                focused = accessibleFocusedName(pid, askPanelTitle);
                return send && send->enabled && focused && askPanelVisible()
                    && activeWindow() == visibleWindowsNamed(QLatin1Char('^') + askPanelTitle + '$').value(0);
            },
            10000);
        if (ready)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "visible " << askPanelVisible() << ", Send "
            << (send ? (send->enabled ? "enabled" : "disabled") : "missing") << ", focus on "
            << focused.value_or(QStringLiteral("(nothing)")).toStdString()
            << "; the panel reads: " << accessibleTexts(pid, askPanelTitle).join(QStringLiteral(" | ")).toStdString();
    }

    // The panel opened over a field's selection, `question` typed into it.
    void openWithQuestion(const QString &question)
    {
        launch();
        openFieldInFront(QStringLiteral("Leave me as I am."));
        keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
        keys({ QStringLiteral("type"), question });
    }

    // The panel back in front holding the keyboard with `question` in it, at once and still a
    // moment later, when every watcher of the key has had its say.
    void expectBackWith(const QString &question)
    {
        const qint64 pid = app.process().processId();
        for (int look = 0; look < 2; ++look) {
            EXPECT_TRUE(panelReady()) << (look == 0 ? "at once" : "a moment later");
            EXPECT_TRUE(accessibleTexts(pid, askPanelTitle).contains(question))
                << accessibleTexts(pid, askPanelTitle).join(QStringLiteral(" | ")).toStdString();
            pump(1000);
        }
    }

    // Send reached with Tab and pressed: the question is answered.
    void sendAndExpectAnswered(const QString &question)
    {
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("# Kept\n\nYes.\n")));
        ASSERT_TRUE(tabTo(QStringLiteral("Send")));
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        EXPECT_EQ(
            finishedEntryOf(question).value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
    }

    QJsonObject storedAskSettings() const
    {
        return QJsonDocument::fromJson(readFile(configFolder() + QStringLiteral("/settings.json")))
            .object()
            .value(QStringLiteral("singletons"))
            .toObject()
            .value(QStringLiteral("ask"))
            .toObject();
    }

    FakeOpenAIServer server;
    AppProcess app { home.documents() };
    std::unique_ptr<TargetApplication> field;
};

} // namespace

// The Ask shortcut over a selection: the instruction and the trimmed selection reach the model, the
// Activity Log says it waits before the answer comes, and the answer opens in the result window
// (the Ask action's output mode). A second ask, cancelled with Escape while the model thinks,
// leaves a cancelled entry and the field as it was.
TEST_F(AskPanelE2ETest, TheAskShortcutSendsTheFrozenSelectionAndTheAnswerOpensInTheResultWindow)
{
    launch();
    openFieldInFront(QStringLiteral("  The fox jumps over the dog.  "));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    EXPECT_TRUE(waitForLog(QStringLiteral("ask frozen selection captured before panel show: chars=")));

    const int replyDelayMs = 4000;
    server.enqueue(QStringLiteral("/v1/responses"),
        FakeReply::responsesText(QStringLiteral("# Summary\n\nA fox jumps.\n")).withDelay(replyDelayMs));
    keys({ QStringLiteral("type"), QStringLiteral("Summarize") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    QElapsedTimer sinceSent;
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(QStringLiteral("/v1/responses")).isEmpty(); }, 10000));
    sinceSent.start();
    const QByteArray body = requestsTo(QStringLiteral("/v1/responses")).constFirst().body;
    EXPECT_TRUE(body.contains("The fox jumps over the dog.")) << body.toStdString();
    EXPECT_FALSE(body.contains("  The fox jumps")) << "the selection was not trimmed: " << body.toStdString();
    EXPECT_TRUE(body.contains("Summarize")) << body.toStdString();
    // Stored while the model still holds its answer.
    const QJsonObject waiting = entryOf(QStringLiteral("Summarize"), [](const QJsonObject &entry) {
        return entry.value(QStringLiteral("outputText")).toString() == QStringLiteral("Waiting for result.");
    });
    EXPECT_EQ(waiting.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("processing"));
    EXPECT_LT(sinceSent.elapsed(), replyDelayMs) << "seen only after the reply";

    const QJsonObject answered = finishedEntryOf(QStringLiteral("Summarize"));
    EXPECT_EQ(answered.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"))
        << QJsonDocument(answered).toJson().toStdString();
    const QString file = answered.value(QStringLiteral("outputFilePath")).toString();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    const QString result
        = QStringLiteral("^Quillmot Result - ") + QRegularExpression::escape(QFileInfo(file).completeBaseName()) + '$';
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(result).isEmpty(); }, 30000)) << result.toStdString();
    // Nothing was pasted.
    EXPECT_EQ(field->text(), QStringLiteral("  The fox jumps over the dog.  "));
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), visibleWindowsNamed(result).value(0),
        QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(result).isEmpty(); }, 10000));

    // Again, and Escape while the model thinks.
    openFieldInFront(QStringLiteral("wait for it"));
    pump(600); // past the shortcut's debounce
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(2, QStringLiteral("Ask AI")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
    keys({ QStringLiteral("type"), QStringLiteral("Translate") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/v1/responses")).size() == 2; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !askPanelVisible(); }, 5000));
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    const QJsonObject cancelled = finishedEntryOf(QStringLiteral("Translate"));
    EXPECT_EQ(cancelled.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("cancelled"))
        << QJsonDocument(cancelled).toJson().toStdString();
    EXPECT_EQ(field->text(), QStringLiteral("wait for it"));
}

// The Ask helper's row in the helpers panel opens the same panel, on that helper; its answer
// replaces the selection in the field that was in front (its output mode pastes).
TEST_F(AskPanelE2ETest, TheHelpersPanelsAskRowOpensThePanelAndAPastingAskReplacesTheSelection)
{
    launch();
    openFieldInFront(QStringLiteral("The quick brown fox jumps over the lazy dog."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
    ASSERT_TRUE(waitForLog(QStringLiteral("] helpers panel controller show complete: ")));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(QStringLiteral("^Quillmot helpers$")).isEmpty(); }));
    keys({ QStringLiteral("type"), QStringLiteral("asker") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("ask panel open requested: helper=Asker")));
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Asker")));

    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A fox jumps.")));
    keys({ QStringLiteral("type"), QStringLiteral("Shorten") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(field->waitForText(QStringLiteral("A fox jumps."), 20000)) << field->text().toStdString();
    ASSERT_EQ(requestsTo(QStringLiteral("/v1/responses")).size(), 1);
    const QByteArray body = requestsTo(QStringLiteral("/v1/responses")).constFirst().body;
    for (const char *part :
        { "The quick brown fox jumps over the lazy dog.", "Shorten", "Answer in one short sentence." })
        EXPECT_TRUE(body.contains(part)) << part << " not in " << body.toStdString();
    EXPECT_EQ(finishedEntryOf(QStringLiteral("Shorten")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("completed"));
}

// Ctrl+K switches the panel to voice and starts a dictation; Return sends what was said as the
// instruction. The next start of the application opens the panel for voice again.
TEST_F(AskPanelE2ETest, ADictatedInstructionIsSentAndTheVoiceModeIsRemembered)
{
    SpeakingMicrophone microphone { home.path() };
    if (!microphone.isReady() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs espeak-ng, sox and the test desktop's microphone";
    launch();
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    ASSERT_TRUE(waitForLog(QStringLiteral("ask panel show: mode=ask, inputMode=keyboard")));

    microphone.start(5.0);
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    ASSERT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
    // Voice is the stored default: the file no longer names the keyboard.
    EXPECT_TRUE(waitUntil(
        [&] {
            return storedAskSettings().value(QStringLiteral("lastInputMode")).toString(QStringLiteral("voice"))
                == QStringLiteral("voice");
        },
        5000))
        << readFile(configFolder() + QStringLiteral("/settings.json")).toStdString();
    pump(3500); // a few seconds of speech

    const QString said = QStringLiteral("Please deploy the new build to the cluster before lunch today.");
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(said));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("# Plan\n\nDeploy.\n")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("ask instruction transcribed chars=")));
    ASSERT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/v1/responses")).size() == 1; }, 10000));
    const QByteArray body = requestsTo(QStringLiteral("/v1/responses")).constFirst().body;
    EXPECT_TRUE(body.contains(said.toUtf8())) << body.toStdString();
    EXPECT_TRUE(body.contains("Deploy on Friday.")) << body.toStdString();
    EXPECT_EQ(finishedEntryOf(said).value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
    microphone.stop();

    app.stop();
    launch();
    openFieldInFront(QStringLiteral("Deploy on Monday."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    EXPECT_TRUE(waitForLog(QStringLiteral("ask panel show: mode=ask, inputMode=voice")));
    EXPECT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
}

// Ctrl+K back to the keyboard while dictating: the dictation goes, and the tray icon stops its
// recording animation at once, not at the next run.
TEST_F(AskPanelE2ETest, LeavingVoiceWhileDictatingPutsTheTrayIconAtRestAtOnce)
{
    SpeakingMicrophone microphone { home.path() };
    if (!microphone.isReady() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs espeak-ng, sox and the test desktop's microphone";
    if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier"))
        GTEST_SKIP() << "reads the icon docked in an XEmbed tray";
    launch();
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = dockedIconGeometry()) && icon->x() >= 0 && icon->y() >= 0; }, 15000))
        << "no icon in the tray";
    const auto grab = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, icon->x(), icon->y(), icon->width(), icon->height())
            .toImage();
    };
    // Still for a while: the same picture a quarter of a second apart.
    const auto still = [&](QImage *shown) {
        const QImage first = grab();
        pump(250);
        *shown = grab();
        return first == *shown;
    };
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    QImage idle;
    ASSERT_TRUE(waitUntil([&] { return still(&idle); }, 5000)) << "the icon does not rest before the dictation";
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));

    microphone.start(6.0);
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    ASSERT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
    QImage moving;
    EXPECT_TRUE(waitUntil([&] { return !still(&moving); }, 3000)) << "the icon does not show the recording";

    QElapsedTimer switched;
    switched.start();
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    QImage shown;
    const bool rests = waitUntil([&] { return still(&shown) && shown == idle; }, 3000);
    const qint64 restedAfter = switched.elapsed();
    std::printf("[measure] the tray icon at rest %lld ms after Ctrl+K (a still picture takes 250 ms)\n",
        qlonglong(restedAfter));
    ASSERT_TRUE(rests) << "the icon still shows a recording";
    EXPECT_LE(restedAfter, 1250);
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());

    // And it stays so, the panel open or closed.
    pump(1500);
    EXPECT_TRUE(still(&shown) && shown == idle);
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return !askPanelVisible(); }, 5000));
    pump(1000);
    EXPECT_TRUE(still(&shown) && shown == idle) << "the icon moved again once the panel closed";
    microphone.stop();
}

// Return presses the button Tab reached, as everywhere on the desktop: "Keyboard input" switches a
// dictating panel to typing, and nothing is sent; "Close" closes it. In the field Return still sends.
TEST_F(AskPanelE2ETest, ReturnOnAFocusedButtonPressesThatButtonAndSendsNothing)
{
    // Speech goes in, so a Return taken as the panel's own would send a recording worth sending.
    SpeakingMicrophone microphone { home.path() };
    if (!microphone.isReady() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs espeak-ng, sox and the test desktop's microphone";
    launch();
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    microphone.start(6.0);
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    ASSERT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
    pump(2000); // some speech recorded
    // Stopped while the recording still drains the microphone: nothing is left in it for a later
    // recording.
    microphone.stop();
    pump(300);

    ASSERT_TRUE(tabTo(QStringLiteral("Keyboard input")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil(
        [&] {
            return storedAskSettings().value(QStringLiteral("lastInputMode")).toString() == QStringLiteral("keyboard");
        },
        5000))
        << readFile(configFolder() + QStringLiteral("/settings.json")).toStdString();
    EXPECT_TRUE(askPanelVisible());
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty()) << "the recording was sent";
    EXPECT_FALSE(log().contains(QStringLiteral("ask instruction transcription skipped")));
    EXPECT_FALSE(log().contains(QStringLiteral("Ask instruction stop failed")));

    // Typing goes to the instruction now, and Return there sends it.
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::hang());
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleFocusedName(app.process().processId(), askPanelTitle) != QStringLiteral("Keyboard input");
        },
        5000));
    keys({ QStringLiteral("type"), QStringLiteral("Shorten") });
    ASSERT_TRUE(tabTo(QStringLiteral("Close")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return !askPanelVisible(); }, 5000));
    pump(500);
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/responses")).isEmpty()) << "Close sent the instruction";
}

// A typed send the model refuses (an error status): the failure is told and logged, the panel that
// closed with the send is not left "Running", and the keyboard is back in the field in front. The
// panel opens again ready.
TEST_F(AskPanelE2ETest, ATypedSendTheModelRefusesLeavesThePanelReady)
{
    launch();
    openFieldInFront(QStringLiteral("The fox jumps over the dog."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::apiError(500, QStringLiteral("The model is down.")));
    keys({ QStringLiteral("type"), QStringLiteral("Summarize") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    const QJsonObject failed = finishedEntryOf(QStringLiteral("Summarize"));
    EXPECT_EQ(failed.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("failed"))
        << QJsonDocument(failed).toJson().toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("Ask action failed: ")));
    EXPECT_FALSE(askPanelVisible());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == QString::number(field->window()); }, 5000));

    pump(600); // past the shortcut's debounce
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(2, QStringLiteral("Ask AI")));
    keys({ QStringLiteral("type"), QStringLiteral("Again") });
    EXPECT_TRUE(panelReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("# Summary\n\nFox.\n")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_EQ(finishedEntryOf(QStringLiteral("Again")).value(QStringLiteral("pipelineState")).toString(),
        QStringLiteral("completed"));
}

// A spoken send with no audio behind it (the microphone delivered nothing): the failure is told,
// and the panel stays open ready, listening again, Send enabled and holding the keyboard; never
// a disabled "Running" with nothing focused.
TEST_F(AskPanelE2ETest, ASpokenSendWithNoAudioLeavesThePanelReady)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone";
    launch();
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    ASSERT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
    pump(1500); // nothing reaches the microphone
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("Ask instruction stop failed: ")));
    EXPECT_TRUE(panelReady());
    std::optional<QString> focused;
    EXPECT_TRUE(waitUntil(
        [&] {
            focused = accessibleFocusedName(app.process().processId(), askPanelTitle);
            return focused == QStringLiteral("Send");
        },
        5000))
        << focused.value_or(QStringLiteral("(nothing)")).toStdString();
    EXPECT_FALSE(accessibleTexts(app.process().processId(), askPanelTitle).contains(QStringLiteral("Running")));
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
}

// Every opening starts as a fresh one does: a panel closed with the keyboard on another of its
// buttons (Tab moved it off Send) opens again in voice mode with the keyboard on Send, where Space
// and Return act on what is said, not on "Close".
TEST_F(AskPanelE2ETest, APanelOpenedAgainInVoiceModeHasTheKeyboardOnSend)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone";
    launch();
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    const qint64 pid = app.process().processId();
    std::optional<QString> focused;
    const auto focusOnSend = [&] {
        return waitUntil(
            [&] {
                focused = accessibleFocusedName(pid, askPanelTitle);
                return focused == QStringLiteral("Send");
            },
            5000);
    };
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
    ASSERT_TRUE(waitForLog(QStringLiteral("assistant instruction recording started")));
    ASSERT_TRUE(focusOnSend()) << focused.value_or(QStringLiteral("(nothing)")).toStdString();
    for (int opening = 2; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        keys({ QStringLiteral("key"), QStringLiteral("Tab") });
        ASSERT_TRUE(
            waitUntil([&] { return accessibleFocusedName(pid, askPanelTitle) != QStringLiteral("Send"); }, 3000));
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        ASSERT_TRUE(waitUntil([&] { return !askPanelVisible(); }, 5000)) << "Escape left the panel open";
        pump(600); // past the shortcut's debounce
        keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        ASSERT_TRUE(waitForPanel(opening, QStringLiteral("Ask AI")));
        EXPECT_TRUE(waitForLog(QStringLiteral("ask panel show: mode=ask, inputMode=voice")));
        EXPECT_TRUE(focusOnSend()) << "the keyboard is on "
                                   << focused.value_or(QStringLiteral("(nothing)")).toStdString();
        pump(300);
        EXPECT_EQ(accessibleFocusedName(pid, askPanelTitle), QStringLiteral("Send")) << "and stays there";
    }
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/responses")).isEmpty());
}

// The two input switches tell a screen reader which mode is on, and follow a switch made through
// the bus.
TEST_F(AskPanelE2ETest, TheInputSwitchesSayWhichModeIsOn)
{
    launch();
    openFieldInFront(QStringLiteral("Deploy on Friday."));
    keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
    ASSERT_TRUE(waitForPanel(1, QStringLiteral("Ask AI")));
    const qint64 pid = app.process().processId();
    QString seen;
    const auto modesAre = [&](bool voice, bool keyboard) {
        return waitUntil(
            [&] {
                seen.clear();
                for (const AccessibleElement &element : accessibleElements(pid, askPanelTitle)) {
                    if (element.name == QStringLiteral("Voice input")
                        || element.name == QStringLiteral("Keyboard input"))
                        seen += element.name + (element.checked ? QStringLiteral(" on; ") : QStringLiteral(" off; "));
                }
                return seen
                    == QStringLiteral("Voice input %1; Keyboard input %2; ")
                           .arg(voice ? QStringLiteral("on") : QStringLiteral("off"),
                               keyboard ? QStringLiteral("on") : QStringLiteral("off"));
            },
            5000);
    };
    EXPECT_TRUE(modesAre(false, true)) << seen.toStdString();
    ASSERT_TRUE(accessiblePress(pid, askPanelTitle, QStringLiteral("Voice input")));
    EXPECT_TRUE(modesAre(true, false)) << seen.toStdString();
    ASSERT_TRUE(accessiblePress(pid, askPanelTitle, QStringLiteral("Keyboard input")));
    EXPECT_TRUE(modesAre(false, true)) << seen.toStdString();
}

// A question typed, then "Add File" or "Capture" reached with Tab and left with Escape: the picker
// or the region overlay goes, and the panel is back in front holding the keyboard, the question
// still in it; it stays so a moment later, when every watcher of the key has had its say. The
// panel then sends that question.
TEST_F(AskPanelE2ETest, EscapeFromTheImagePickerOrTheCaptureBringsThePanelBackWithTheQuestion)
{
    const QString question = QStringLiteral("Kept question");
    ASSERT_NO_FATAL_FAILURE(openWithQuestion(question));

    struct Way {
        const char *button;
        QString window; // what it puts on screen, by name
        int grace; // ms before its Escape counts
    };
    const Way ways[] = {
        { "Add File", QStringLiteral("^Add Image$"), 0 },
        { "Capture", QStringLiteral("^Quillmot Capture Region$"), 500 },
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.button);
        ASSERT_TRUE(tabTo(QString::fromLatin1(way.button)));
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(way.window).isEmpty(); }, 10000))
            << way.window.toStdString() << " did not show";
        pump(way.grace);
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        EXPECT_TRUE(waitUntil([&] { return visibleWindowsNamed(way.window).isEmpty(); }, 5000))
            << way.window.toStdString() << " is still on screen";
        expectBackWith(question);
        EXPECT_TRUE(visibleWindowsNamed(QStringLiteral("^Add Image$")).isEmpty()) << "a picker outlived its use";
    }

    sendAndExpectAnswered(question);
}

// On a screen whose pixels cannot be read (15 bits per pixel), a question typed and "Capture"
// reached with Tab: the capture fails and says why, and the panel that stepped aside for it is back
// in front holding the keyboard, the question still in it; it stays so a moment later. The panel
// then sends that question.
TEST_F(AskPanelE2ETest, ACaptureThatFailsBringsThePanelBackWithTheQuestion)
{
    if (QGuiApplication::primaryScreen()->depth() != 15)
        GTEST_SKIP() << "needs a screen of depth 15 (QUILLMOT_TEST_SCREEN_DEPTH=15)";
    const QString question = QStringLiteral("Kept question");
    ASSERT_NO_FATAL_FAILURE(openWithQuestion(question));

    ASSERT_TRUE(tabTo(QStringLiteral("Capture")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    const QString reason = QStringLiteral("The screen uses a pixel format that cannot be read");
    ASSERT_TRUE(waitForLog(QStringLiteral("Capture region failed: ") + reason));
    QStringList told;
    EXPECT_TRUE(waitUntil(
        [&] {
            told = accessibleTexts(app.process().processId(), QStringLiteral("Quillmot status"));
            return told.contains(QStringLiteral("Screenshot failed")) && !told.filter(reason).isEmpty();
        },
        10000))
        << "the status panel reads: " << told.join(QStringLiteral(" | ")).toStdString();
    expectBackWith(question);
    EXPECT_TRUE(visibleWindowsNamed(QStringLiteral("^Quillmot Capture Region$")).isEmpty());

    sendAndExpectAnswered(question);
}

namespace {

// A GTK entry in front reading "alpha WORD omega", WORD selected: what a key that escapes the
// panel would replace.
const QString wordField = QStringLiteral("alpha WORD omega");

class AskStepAsideE2ETest : public AskPanelE2ETest {
protected:
    void SetUp() override
    {
        AskPanelE2ETest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(launch());
        field = std::make_unique<TargetApplication>(
            TargetApplication::Options { wordField, 6, 4, true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field->waitUntilReady()) << field->output().toStdString();
    }

    // The question typed in the helpers panel, which no helper's name holds, goes to its Ask AI row;
    // Return there opens the panel (its `shows`-th opening) in typing mode with the question in it.
    void openFromHelpersPanelAndType(int shows, const QString &question)
    {
        keys({ QStringLiteral("key"), QStringLiteral("super+shift+h") });
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(QStringLiteral("^Quillmot helpers$")).isEmpty(); }));
        keys({ QStringLiteral("type"), question });
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        ASSERT_TRUE(waitForPanel(shows, QStringLiteral("Ask AI")));
        ASSERT_EQ(log().count(QStringLiteral("ask panel show: mode=ask, inputMode=keyboard")), shows);
        ASSERT_TRUE(waitUntil(
            [&] { return accessibleTexts(app.process().processId(), askPanelTitle).contains(question); }, 5000))
            << "the panel reads "
            << accessibleTexts(app.process().processId(), askPanelTitle).join(QStringLiteral(" | ")).toStdString();
    }

    // Presses the panel's button of that caption as a person does: a click where it is, or Tab to
    // it and Return.
    void press(const QString &caption, bool byMouse)
    {
        if (!byMouse) {
            ASSERT_TRUE(tabTo(caption));
            keys({ QStringLiteral("key"), QStringLiteral("Return") });
            return;
        }
        const std::optional<QPoint> at
            = accessibleElementSettledCentre(app.process().processId(), askPanelTitle, caption);
        ASSERT_TRUE(at) << caption.toStdString() << " is not on screen";
        keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()), QStringLiteral("click"),
            QStringLiteral("1") });
    }

    // Nothing reached the person's application or the model.
    void expectNothingEscaped()
    {
        pump(300);
        EXPECT_EQ(field->text().toStdString(), wordField.toStdString()) << "keys reached the application in front";
        EXPECT_TRUE(requestsTo(QStringLiteral("/v1/responses")).isEmpty()) << "the question was sent";
    }

    // Escape closes the panel and gives the keyboard back to the person's application.
    void closeWithEscape()
    {
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        EXPECT_TRUE(waitUntil([&] { return !askPanelVisible(); }, 5000)) << "Escape left the panel open";
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == QString::number(field->window()); }, 5000))
            << "the keyboard did not go back to the application";
        pump(600); // past the shortcuts' debounce
    }
};

} // namespace

// A capture left with Escape on its screen, a capture that fails by itself (on a screen of depth
// 15, whose pixels cannot be read) and the image picker closed with Escape, each pressed by a click
// and by Tab and Return: the panel comes back with the keyboard in the question, its caret after
// the words, so the person's next words join the question; nothing is sent, the application in
// front keeps its selection, and Escape still closes the panel back to it.
TEST_F(AskStepAsideE2ETest, WordsTypedAfterAStepAsideEndsWithoutAPictureJoinTheQuestion)
{
    const bool captureFails = QGuiApplication::primaryScreen()->depth() == 15;
    struct Way {
        const char *button;
        bool byMouse;
        QString window; // what it puts on screen to be left with Escape; none when it fails
        int grace; // ms before its Escape counts
    };
    const QString capture = captureFails ? QString() : QStringLiteral("^Quillmot Capture Region$");
    const Way ways[] = {
        { "Capture", true, capture, 500 },
        { "Capture", false, capture, 500 },
        { "Add File", true, QStringLiteral("^Add Image$"), 0 },
        { "Add File", false, QStringLiteral("^Add Image$"), 0 },
    };
    const QString question = QStringLiteral("Kept question");
    int shows = 0;
    int failures = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(std::string(way.button) + (way.byMouse ? " clicked" : " by keys")
            + (way.window.isEmpty() ? ", failing" : ", left with Escape"));
        ASSERT_NO_FATAL_FAILURE(openFromHelpersPanelAndType(++shows, question));
        ASSERT_NO_FATAL_FAILURE(press(QString::fromLatin1(way.button), way.byMouse));
        if (way.window.isEmpty()) {
            ASSERT_TRUE(waitUntil(
                [&] { return log().count(QStringLiteral("Capture region failed: ")) == failures + 1; }, 10000))
                << "the capture did not fail";
            ++failures;
        } else {
            ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(way.window).isEmpty(); }, 10000))
                << way.window.toStdString() << " did not show";
            pump(way.grace);
            keys({ QStringLiteral("key"), QStringLiteral("Escape") });
            ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(way.window).isEmpty(); }, 5000))
                << way.window.toStdString() << " is still on screen";
        }
        ASSERT_TRUE(panelReady());
        pump(500); // every watcher of the step-aside's end has had its say

        keys({ QStringLiteral("type"), QStringLiteral(" and why") });
        const qint64 pid = app.process().processId();
        EXPECT_TRUE(waitUntil(
            [&] { return accessibleTexts(pid, askPanelTitle).contains(QStringLiteral("Kept question and why")); },
            5000))
            << "the panel reads: " << accessibleTexts(pid, askPanelTitle).join(QStringLiteral(" | ")).toStdString()
            << "; the keyboard is on "
            << accessibleFocusedName(pid, askPanelTitle).value_or(QStringLiteral("(nothing)")).toStdString();
        EXPECT_TRUE(askPanelVisible()) << "the words closed the panel";
        expectNothingEscaped();
        ASSERT_NO_FATAL_FAILURE(closeWithEscape());
        EXPECT_EQ(field->text().toStdString(), wordField.toStdString());
    }
}

// Keys typed the moment "Capture" is pressed, before its screen is up (Return among them), reach
// neither the application in front nor Send: they go nowhere until the capture screen has the
// keyboard.
TEST_F(AskStepAsideE2ETest, KeysTypedAsTheCaptureScreenComesUpGoNowhere)
{
    if (QGuiApplication::primaryScreen()->depth() == 15)
        GTEST_SKIP() << "needs a screen the capture can read";
    const QString question = QStringLiteral("Kept question");
    ASSERT_NO_FATAL_FAILURE(openFromHelpersPanelAndType(1, question));
    ASSERT_TRUE(tabTo(QStringLiteral("Capture")));
    // One xdotool run: the words follow the press within the panel's time to leave the screen.
    QStringList press { QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("sleep"),
        QStringLiteral("0.03"), QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15") };
    for (const char *key : { "x", "y", "space", "a", "n", "d", "space", "w", "h", "y", "Return" })
        press << QString::fromLatin1(key);
    keys(press);
    const QString overlay = QStringLiteral("^Quillmot Capture Region$");
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(overlay).isEmpty(); }, 10000)) << "no capture screen";
    expectNothingEscaped();
    pump(500);
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(overlay).isEmpty(); }, 5000));
    EXPECT_TRUE(panelReady());
    EXPECT_TRUE(accessibleTexts(app.process().processId(), askPanelTitle).contains(question));
    expectNothingEscaped();
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    EXPECT_EQ(field->text().toStdString(), wordField.toStdString());
}

// A listening panel that stepped aside for a capture or the picker, left with Escape, comes back
// listening with the keyboard on Send, as every voice opening does; Escape still closes it back to
// the application in front, and nothing was sent.
TEST_F(AskStepAsideE2ETest, AListeningPanelComesBackWithTheKeyboardOnSend)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone";
    const qint64 pid = app.process().processId();
    struct Way {
        const char *button;
        QString window;
        int grace;
    };
    const Way ways[] = {
        { "Capture", QStringLiteral("^Quillmot Capture Region$"), 500 },
        { "Add File", QStringLiteral("^Add Image$"), 0 },
    };
    int shows = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.button);
        const int started = int(log().count(QStringLiteral("assistant instruction recording started")));
        keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        ASSERT_TRUE(waitForPanel(++shows, QStringLiteral("Ask AI")));
        // The first opening types (the stored mode); Ctrl+K turns it to listening, which the next
        // opening remembers.
        const QString opened
            = log().mid(log().lastIndexOf(QStringLiteral("ask panel show: mode=ask, inputMode="))).section(u'\n', 0, 0);
        if (opened.contains(QStringLiteral("inputMode=keyboard")))
            keys({ QStringLiteral("key"), QStringLiteral("ctrl+k") });
        ASSERT_TRUE(waitUntil(
            [&] { return log().count(QStringLiteral("assistant instruction recording started")) > started; }, 10000));
        ASSERT_NO_FATAL_FAILURE(press(QString::fromLatin1(way.button), true));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(way.window).isEmpty(); }, 10000));
        pump(way.grace);
        keys({ QStringLiteral("key"), QStringLiteral("Escape") });
        ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(way.window).isEmpty(); }, 5000));
        ASSERT_TRUE(panelReady());
        std::optional<QString> focused;
        EXPECT_TRUE(waitUntil(
            [&] {
                focused = accessibleFocusedName(pid, askPanelTitle);
                return focused == QStringLiteral("Send");
            },
            5000))
            << "the keyboard is on " << focused.value_or(QStringLiteral("(nothing)")).toStdString();
        pump(300);
        EXPECT_EQ(accessibleFocusedName(pid, askPanelTitle), QStringLiteral("Send")) << "and stays there";
        expectNothingEscaped();
        EXPECT_TRUE(requestsTo(QStringLiteral("/v1/audio/transcriptions")).isEmpty());
        ASSERT_NO_FATAL_FAILURE(closeWithEscape());
        EXPECT_EQ(field->text().toStdString(), wordField.toStdString());
    }
}
