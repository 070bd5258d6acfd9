// The wizard's side of the test drive: the hold key watched only while the Test Drive step shows,
// presses turned into starts and stops, late answers of older presses dropped, the text that
// comes back, and a recording given up when the step or the window goes.
#include "windows/Onboarding/OnboardingModel.h"

#include "core/CancellableTask.h"
#include "core/Error.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// What the owner would do behind the callbacks: each start and stop answers after a delay on the
// virtual clock, with a scripted text or failure.
struct ScriptedTestDrive {
    struct Answer {
        std::chrono::milliseconds delay = 0ms;
        QString text;
        std::optional<QString> failure;
    };
    QList<Answer> starts;
    QList<Answer> stops;
    int startCalls = 0;
    int stopCalls = 0;
    int abandons = 0;
    QStringList chosenKeys;
};

KeyEvent testDriveFlags(ModifierFlags flags)
{
    return KeyEvent { KeyEvent::Type::flagsChanged, KeyEvent::unknownKeyCode, flags };
}

class OnboardingTestDriveKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OnboardingModel::Callbacks callbacks;
        callbacks.initialTestDriveHoldKey = [] { return QStringLiteral("right_command"); };
        callbacks.onTestDriveHoldKeyChanged = [this](const QString &key) { script.chosenKeys << key; };
        callbacks.onTestDriveStart = [this]() -> QCoro::Task<void> {
            const ScriptedTestDrive::Answer answer = script.starts.value(script.startCalls++);
            co_await sleepFor(answer.delay, {}, clock);
            if (answer.failure)
                throw Error(*answer.failure);
        };
        callbacks.onTestDriveStop = [this]() -> QCoro::Task<QString> {
            const ScriptedTestDrive::Answer answer = script.stops.value(script.stopCalls++);
            co_await sleepFor(answer.delay, {}, clock);
            if (answer.failure)
                throw Error(*answer.failure);
            co_return answer.text;
        };
        callbacks.onTestDriveAbandoned = [this] { ++script.abandons; };
        OnboardingModel::Environment environment;
        environment.keyEventMonitor = keys.get();
        model = std::make_unique<OnboardingModel>(callbacks, environment);
    }

    void showTestDrive()
    {
        model->setCurrentStep(OnboardingStep::testDrive);
        model->syncResourcesForCurrentStep(std::nullopt);
    }
    // The key goes down and up with time between, the way a user holds it.
    void dictate(ModifierFlags key = ModifierFlag::command)
    {
        keys->sendGlobal(testDriveFlags(key));
        clock.advance(10ms);
        keys->sendGlobal(testDriveFlags({}));
        clock.advance(10ms);
    }

    // Scripted answers still waiting on the virtual clock are let run out, whether or not the
    // wizard is still there to hear them, so no press is left suspended when the test ends.
    void TearDown() override
    {
        model.reset();
        clock.advance(1s);
    }

    VirtualClock clock;
    ScriptedTestDrive script;
    std::shared_ptr<FakeKeyEventMonitor> keys = std::make_shared<FakeKeyEventMonitor>();
    std::unique_ptr<OnboardingModel> model;
};

TEST_F(OnboardingTestDriveKeyTest, TheKeyIsWatchedOnlyWhileTheTestDriveStepShows)
{
    EXPECT_FALSE(model->hasTestDriveMonitors());
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    model->handleTestDriveFlagsChanged(ModifierFlag::command);
    EXPECT_EQ(script.startCalls, 0);
    model->handleTestDriveFlagsChanged({});

    showTestDrive();
    EXPECT_EQ(keys->globalMonitorCount(), 1);
    EXPECT_EQ(keys->localMonitorCount(), 1);
    // A key pressed in the wizard itself starts too, and the wizard's field still gets it.
    EXPECT_FALSE(keys->sendLocal(testDriveFlags(ModifierFlag::command)));
    EXPECT_EQ(script.startCalls, 1);
    keys->sendLocal(testDriveFlags({}));
    EXPECT_EQ(script.stopCalls, 1);

    model->goBack();
    EXPECT_FALSE(model->hasTestDriveMonitors());
    EXPECT_EQ(keys->globalMonitorCount(), 0);
    // Events the application's own hold path forwards are ignored off the step as well.
    model->handleTestDriveFlagsChanged(ModifierFlag::command);
    EXPECT_EQ(script.startCalls, 1);

    model->goNext();
    EXPECT_TRUE(model->hasTestDriveMonitors());
    model->windowDidClose();
    EXPECT_EQ(keys->globalMonitorCount() + keys->localMonitorCount(), 0);
}

TEST_F(OnboardingTestDriveKeyTest, OnlyTheChosenKindOfKeyStartsAndEndsARecording)
{
    showTestDrive();
    struct Step {
        ModifierFlags flags;
        bool recording;
        int starts;
        int stops;
    };
    // Command chosen: Shift alone does nothing, Command under a held Shift starts once, Shift
    // let go under Command changes nothing, and either Command key counts.
    const QList<Step> steps {
        { ModifierFlag::shift, false, 0, 0 },
        { ModifierFlag::shift | ModifierFlag::command, true, 1, 0 },
        { ModifierFlag::command, true, 1, 0 },
        { ModifierFlag::command | ModifierFlag::control, true, 1, 0 },
        { ModifierFlag::control, false, 1, 1 },
        { {}, false, 1, 1 },
    };
    for (const Step &step : steps) {
        keys->sendGlobal(testDriveFlags(step.flags));
        clock.advance(10ms);
        EXPECT_EQ(model->isTestDriveRecording(), step.recording) << int(step.flags);
        EXPECT_EQ(script.startCalls, step.starts) << int(step.flags);
        EXPECT_EQ(script.stopCalls, step.stops) << int(step.flags);
    }
    EXPECT_TRUE(model->testDriveCompleted());
}

TEST_F(OnboardingTestDriveKeyTest, EachDictationAddsItsTrimmedTextOnALineOfItsOwn)
{
    script.stops = { { 0ms, QStringLiteral("  Hello there \n") }, { 0ms, QStringLiteral(" \n ") },
        { 0ms, QStringLiteral("Second line") } };
    showTestDrive();
    dictate();
    EXPECT_EQ(model->testDriveInputText(), QStringLiteral("Hello there"));
    dictate();
    EXPECT_EQ(model->testDriveInputText(), QStringLiteral("Hello there"));
    dictate();
    EXPECT_EQ(model->testDriveInputText(), QStringLiteral("Hello there\nSecond line"));
    EXPECT_EQ(model->stepMessageText(), QString());
}

TEST_F(OnboardingTestDriveKeyTest, FailuresOfTheLatestPressAreShownAndTheNextPressStartsAgain)
{
    script.starts = { { 0ms, {}, QStringLiteral("No microphone input is available") } };
    script.stops = { { 0ms, {}, QStringLiteral("OpenAI returned empty output") } };
    showTestDrive();

    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    clock.advance(10ms);
    EXPECT_FALSE(model->isTestDriveRecording());
    EXPECT_EQ(model->stepMessageText(), QStringLiteral("No microphone input is available"));
    keys->sendGlobal(testDriveFlags({}));
    EXPECT_EQ(script.stopCalls, 0);

    // The next press clears the message and records; its failed stop says why.
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    EXPECT_TRUE(model->isTestDriveRecording());
    EXPECT_EQ(model->stepMessageText(), QString());
    keys->sendGlobal(testDriveFlags({}));
    clock.advance(10ms);
    EXPECT_EQ(model->stepMessageText(), QStringLiteral("OpenAI returned empty output"));
    EXPECT_EQ(model->testDriveInputText(), QString());
}

TEST_F(OnboardingTestDriveKeyTest, AnAnswerOvertakenByANewerPressIsDropped)
{
    script.stops = { { 500ms, QStringLiteral("late text") }, { 500ms, {}, QStringLiteral("late failure") },
        { 0ms, QStringLiteral("kept") } };
    showTestDrive();
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    keys->sendGlobal(testDriveFlags({}));
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    keys->sendGlobal(testDriveFlags({}));
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    keys->sendGlobal(testDriveFlags({}));
    clock.advance(600ms);
    EXPECT_EQ(model->testDriveInputText(), QStringLiteral("kept"));
    EXPECT_EQ(model->stepMessageText(), QString());
}

TEST_F(OnboardingTestDriveKeyTest, LeavingTheStepOrClosingTheWindowWhileRecordingGivesTheRecordingUp)
{
    // The start is still waiting when the step is left: its late failure is shown nowhere.
    script.starts = { { 500ms, {}, QStringLiteral("late start failure") } };
    showTestDrive();
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    model->goBack();
    EXPECT_EQ(script.abandons, 1);
    EXPECT_FALSE(model->isTestDriveRecording());
    EXPECT_FALSE(model->hasTestDriveMonitors());
    clock.advance(600ms);
    EXPECT_EQ(model->stepMessageText(), QString());
    // The key's release off the step asks for no stop.
    keys->sendGlobal(testDriveFlags({}));
    EXPECT_EQ(script.stopCalls, 0);

    // Back on the step a press records; closing the window gives that recording up too.
    model->goNext();
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    EXPECT_TRUE(model->isTestDriveRecording());
    model->windowDidClose();
    EXPECT_EQ(script.abandons, 2);
    EXPECT_FALSE(model->isTestDriveRecording());

    // A recording already handed to its stop is not given up: its text still arrives.
    script.stops = { { 100ms, QStringLiteral("finished") } };
    showTestDrive();
    dictate();
    model->goBack();
    clock.advance(200ms);
    EXPECT_EQ(script.abandons, 2);
    EXPECT_EQ(model->testDriveInputText(), QStringLiteral("finished"));

    // A wizard dropped while a press records gives it up as well, and takes its monitors along.
    model->goNext();
    keys->sendGlobal(testDriveFlags(ModifierFlag::command));
    model.reset();
    EXPECT_EQ(script.abandons, 3);
    EXPECT_EQ(keys->globalMonitorCount() + keys->localMonitorCount(), 0);
}

TEST_F(OnboardingTestDriveKeyTest, TheHoldKeyMenuOffersTheOtherKeysAndReportsEveryChoice)
{
    EXPECT_EQ(model->testDriveInstructionKeyTitle(), QStringLiteral("Right Super"));
    model->selectTestDriveHoldKey(QStringLiteral("  RIGHT_SHIFT\n"));
    EXPECT_EQ(model->selectedTestDriveHoldKey(), QStringLiteral("right_shift"));
    EXPECT_EQ(model->testDriveInstructionKeyTitle(), QStringLiteral("Right Shift"));
    QStringList offered;
    for (const QVariant &option : model->testDriveHoldKeyOptionsForView())
        offered << option.toMap().value(QStringLiteral("id")).toString();
    EXPECT_EQ(offered,
        (QStringList {
            QStringLiteral("right_control"), QStringLiteral("right_option"), QStringLiteral("right_command") }));

    model->selectTestDriveHoldKey(QStringLiteral("right_shift"));
    model->selectTestDriveHoldKey(QStringLiteral("caps_lock"));
    EXPECT_EQ(script.chosenKeys, (QStringList { QStringLiteral("right_shift"), QStringLiteral("right_shift") }));
    EXPECT_EQ(model->selectedTestDriveHoldKey(), QStringLiteral("right_shift"));

    // The new key is the one listened to.
    showTestDrive();
    dictate(ModifierFlag::command);
    EXPECT_EQ(script.startCalls, 0);
    dictate(ModifierFlag::shift);
    EXPECT_EQ(script.startCalls, 1);
}

} // namespace
