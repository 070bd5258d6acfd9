// Dictating the Ask instruction with a fake microphone and a real HTTP model server: the text
// joins what was typed, the recording stays on disk until its text is in the panel, and a
// dictation that ends without text gives back what was typed.
#include "app/VoiceRunFixture.h"
#include "panels/Ask/AskPanelController.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/AskRun.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

class AskDictationTest : public VoiceRunFixture {
protected:
    void SetUp() override
    {
        startWith({});
        delegate->ensurePanels();
        ASSERT_TRUE(askPanel());
        AskPanelOpening opening;
        opening.inputMode = RuntimeInputMode::voice;
        askPanel()->show(opening, false, std::nullopt);
        askPanel()->model().setInstruction(QStringLiteral("Summarize "));
    }

    AskPanelController *askPanel() const { return delegate->askPanel(); }

    // Speaks for `length`, then stops; `autoSubmit` as the panel's Send does.
    void dictate(std::chrono::milliseconds length, bool autoSubmit)
    {
        delegate->startAskInstructionRecording();
        ASSERT_TRUE(askPanel()->isRecording());
        clock.advance(length);
        spoke();
        delegate->stopAskInstructionRecordingAndTranscribe(autoSubmit);
        EXPECT_FALSE(askPanel()->isRecording());
    }
};

TEST_F(AskDictationTest, TheTranscriptJoinsTheTypedTextAndTheRecordingGoesOnlyOnceItIsThere)
{
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral(" in French \n")).withDelay(200));
    dictate(3s, false);
    EXPECT_FALSE(recoveryFiles().isEmpty()) << "kept while the text is on its way";
    EXPECT_EQ(panel().phase, StatusPanelPhase::transcribing);
    ASSERT_TRUE(finish());

    EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("Summarize\n\nin French"));
    EXPECT_TRUE(askPanel()->isVisible());
    EXPECT_TRUE(recoveryFiles().isEmpty()) << recoveryFiles().join(", ").toStdString();
    EXPECT_FALSE(delegate->askCaptureRuns().instructionRecordingEntryID());
}

TEST_F(AskDictationTest, ADictationEndingWithoutTextGivesBackTheTypedInstruction)
{
    // Too short to be speech: nothing is sent, nothing is kept.
    dictate(500ms, true);
    EXPECT_EQ(model.requestCount(), 0);
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_TRUE(askPanel()->isVisible());
    EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("Summarize"));

    // The transcription fails: the recording stays for a retry, and the typed text comes back.
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::json(500, { { QStringLiteral("error"), QJsonObject { { QStringLiteral("message"), "down" } } } }));
    dictate(3s, true);
    EXPECT_FALSE(askPanel()->isVisible()) << "a sending stop closes the panel";
    ASSERT_TRUE(finish());
    EXPECT_EQ(panel().title, QStringLiteral("Voice prompt failed"));
    EXPECT_FALSE(recoveryFiles().isEmpty());
    EXPECT_TRUE(askPanel()->isVisible());
    EXPECT_EQ(askPanel()->model().instruction(), QStringLiteral("Summarize"));
    EXPECT_EQ(askPanel()->model().inputMode(), RuntimeInputMode::keyboard);
}

// The panel's own Send (Return) on a dictation, to every end it can meet: none leaves the panel
// showing "Running". A send that goes on closes the panel; one that comes back gives back the
// typed text; one whose recording never reached the disk stays open and listens again.
TEST_F(AskDictationTest, EveryEndOfASpokenSendTakesThePanelOutOfRunning)
{
    const QJsonObject refused { { QStringLiteral("error"), QJsonObject { { QStringLiteral("message"), "down" } } } };
    struct Case {
        const char *name;
        std::function<void()> script; // before the recording starts
        std::chrono::milliseconds length;
        std::function<void()> meanwhile; // once the send is on its way
        bool visible;
        bool listening;
        QString instruction;
    };
    const Case cases[] = {
        { "an answer",
            [&] {
                model.enqueue(
                    QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("in French")));
                model.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Résumé.")));
            },
            3s, [] {}, false, false, QString() },
        { "the service refuses",
            [&] { model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::json(500, refused)); }, 3s,
            [] {}, true, false, QStringLiteral("Summarize") },
        { "a recording missing on disk", [&] { recorder->secondsCaptured = 0; }, 3s, [] {}, true, true,
            QStringLiteral("Summarize ") },
        { "a recording too short to hold speech", [] {}, 500ms, [] {}, true, false, QStringLiteral("Summarize") },
        { "the user's cancel", [&] { model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::hang()); },
            3s, [&] { delegate->cancelCurrentWorkflow(); }, true, false, QStringLiteral("Summarize") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.clear();
        recorder->secondsCaptured = 2;
        c.script();
        AskPanelOpening opening;
        opening.inputMode = RuntimeInputMode::voice;
        askPanel()->show(opening, false, std::nullopt);
        askPanel()->model().setInstruction(QStringLiteral("Summarize "));
        delegate->startAskInstructionRecording();
        ASSERT_TRUE(askPanel()->isRecording());
        clock.advance(c.length);
        spoke();

        askPanel()->submitRecording();
        c.meanwhile();
        ASSERT_TRUE(drive(
            [&] { return !delegate->workflows().processingTask().current() && !delegate->askRun().isRunning(); }));
        processEvents();
        ASSERT_TRUE(finish());
        EXPECT_FALSE(askPanel()->isRunning());
        EXPECT_FALSE(askPanel()->model().submitLabel() == QStringLiteral("Running"));
        EXPECT_EQ(askPanel()->isVisible(), c.visible);
        if (c.visible)
            EXPECT_EQ(askPanel()->model().instruction(), c.instruction);
        clock.advance(10ms);
        processEvents();
        EXPECT_EQ(askPanel()->isRecording(), c.listening) << "a panel left open in voice input listens again";
        EXPECT_EQ(askPanel()->model().submitEnabled(), c.visible);
        delegate->hideAskCaptureInstructionPanel();
        clock.advance(2s);
    }
}

TEST_F(AskDictationTest, SwitchingTheInputModeThrowsTheRunningDictationAway)
{
    delegate->startAskInstructionRecording();
    clock.advance(2s);
    ASSERT_FALSE(recoveryFiles().isEmpty());
    ASSERT_EQ(delegate->status.animationKind, StatusAnimationKind::voiceRecording);
    const int menuBuilds = tray.menuBuilds;
    askPanel()->switchInputMode(RuntimeInputMode::keyboard);
    EXPECT_FALSE(delegate->askCaptureRuns().instructionRecording());
    EXPECT_FALSE(askPanel()->isRecording());
    EXPECT_TRUE(recoveryFiles().isEmpty());
    EXPECT_EQ(model.requestCount(), 0);
    // The tray and the status panel rest as after any ended run, and the menu says so.
    EXPECT_FALSE(delegate->status.animationKind);
    EXPECT_EQ(delegate->status.indicatorSymbolName, QStringLiteral("checkmark.circle"));
    EXPECT_EQ(panel().phase, StatusPanelPhase::idle);
    EXPECT_GT(tray.menuBuilds, menuBuilds);
    EXPECT_TRUE(log().contains(QStringLiteral("ask/capture instruction recording canceled by input mode switch")));
    clock.advance(2s);
    EXPECT_FALSE(delegate->status.animationKind) << "nothing starts it again";
}

} // namespace
