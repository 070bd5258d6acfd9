// Dictating the Ask instruction with a fake microphone and a real HTTP model server: the text
// joins what was typed, the recording stays on disk until its text is in the panel, and a
// dictation that ends without text gives back what was typed.
#include "app/VoiceRunFixture.h"
#include "panels/Ask/AskPanelController.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"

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
