#include "windows/Onboarding/OnboardingRules.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "windows/Onboarding/OnboardingProgressStore.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using Step = OnboardingStep;

namespace {

TEST(OnboardingRulesTest, NavigationStopsAtBothEnds)
{
    const struct {
        Step from, next, previous;
    } rows[] = {
        { Step::apiKey, Step::accessibility, Step::apiKey },
        { Step::accessibility, Step::microphone, Step::apiKey },
        { Step::microphone, Step::startOnLogin, Step::accessibility },
        { Step::startOnLogin, Step::testDrive, Step::microphone },
        { Step::testDrive, Step::finish, Step::startOnLogin },
        { Step::finish, Step::finish, Step::testDrive },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toString(row.from).toStdString());
        EXPECT_EQ(OnboardingRules::nextStep(row.from), row.next);
        EXPECT_EQ(OnboardingRules::previousStep(row.from), row.previous);
    }
    EXPECT_EQ(onboardingStepFromRawValue(6), std::nullopt);
    EXPECT_EQ(onboardingStepFromRawValue(-1), std::nullopt);
}

TEST(OnboardingRulesTest, ThePrimaryButtonHoldsOnlyTheRequiredStepsAndSkipsAMissingOptionalOne)
{
    const OnboardingFlags none;
    const OnboardingFlags all { true, true, true, true, true };
    const struct {
        Step step;
        OnboardingFlags flags;
        bool disabled;
        OnboardingPrimaryAction action;
    } rows[] = {
        { Step::apiKey, none, true, {} },
        { Step::apiKey, all, false, {} },
        { Step::accessibility, none, true, {} },
        { Step::accessibility, all, false, {} },
        // An unauthorised microphone is left through the page's Skip; the button stays held.
        { Step::microphone, none, true, { Step::microphone, false } },
        { Step::microphone, all, false, {} },
        // Next without the login item records the step as skipped.
        { Step::startOnLogin, none, false, { Step::startOnLogin, false } },
        { Step::startOnLogin, all, false, {} },
        { Step::testDrive, none, false, {} },
        { Step::finish, none, false, { std::nullopt, true } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toString(row.step).toStdString() + (row.flags.apiKeyVerified ? " granted" : " missing"));
        EXPECT_EQ(OnboardingRules::isPrimaryDisabled(row.step, row.flags), row.disabled);
        EXPECT_EQ(OnboardingRules::primaryAction(row.step, row.flags), row.action);
        EXPECT_EQ(OnboardingRules::primaryActionLabel(row.step),
            row.step == Step::finish ? QStringLiteral("Finish setup") : QStringLiteral("Next"));
    }
}

TEST(OnboardingRulesTest, CompletionAndStatusFollowTheFlagsAndThePosition)
{
    OnboardingFlags flags;
    flags.microphoneAuthorized = true;
    // Beyond the test drive it counts as passed, tried or not; Finish only once it is shown.
    EXPECT_FALSE(OnboardingRules::isStepComplete(Step::testDrive, Step::testDrive, flags));
    EXPECT_TRUE(OnboardingRules::isStepComplete(Step::testDrive, Step::finish, flags));
    EXPECT_FALSE(OnboardingRules::isStepComplete(Step::finish, Step::testDrive, flags));
    EXPECT_TRUE(OnboardingRules::isStepComplete(Step::finish, Step::finish, flags));
    EXPECT_TRUE(OnboardingRules::isStepComplete(Step::microphone, Step::apiKey, flags));
    EXPECT_FALSE(OnboardingRules::isStepComplete(Step::startOnLogin, Step::finish, flags));

    const OnboardingFlags all { true, true, true, true, true };
    const struct {
        Step step;
        OnboardingStepStatus granted;
    } rows[] = {
        { Step::apiKey, { {}, true } },
        { Step::accessibility, { QStringLiteral("Accessibility support is turned on."), true } },
        { Step::microphone, { QStringLiteral("A microphone is available."), true } },
        { Step::startOnLogin, { QStringLiteral("Start on Login is enabled."), true } },
        { Step::testDrive, { {}, false } },
        { Step::finish, { {}, true } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toString(row.step).toStdString());
        EXPECT_EQ(OnboardingRules::stepStatus(row.step, all), row.granted);
        // Nothing granted: no detail anywhere, and only Finish is a success.
        EXPECT_EQ(OnboardingRules::stepStatus(row.step, {}), (OnboardingStepStatus { {}, row.step == Step::finish }));
    }
}

TEST(OnboardingRulesTest, TheWizardOpensOnTheFirstStepThatStillNeedsTheUser)
{
    const struct {
        const char *name;
        OnboardingPrerequisites prerequisites;
        std::optional<Step> saved;
        OnboardingStepSet skipped;
        Step expected;
    } rows[] = {
        { "no key, whatever is saved", { false, true, true, true }, Step::testDrive, {}, Step::apiKey },
        { "key but no trust", { true, false, true, true }, Step::finish, {}, Step::accessibility },
        { "both, API Key saved", { true, true, false, false }, Step::apiKey, {}, Step::apiKey },
        { "both, Finish saved", { true, true, false, false }, Step::finish, {}, Step::finish },
        { "nothing saved, no microphone", { true, true, false, false }, std::nullopt, {}, Step::microphone },
        { "nothing saved, microphone skipped, login item off", { true, true, false, false }, std::nullopt,
            { Step::microphone }, Step::startOnLogin },
        { "nothing saved, microphone there, login item off", { true, true, true, false }, std::nullopt, {},
            Step::startOnLogin },
        { "nothing saved, microphone there, login item skipped", { true, true, true, false }, std::nullopt,
            { Step::startOnLogin }, Step::testDrive },
        { "nothing saved, microphone there, login item on", { true, true, true, true }, std::nullopt, {},
            Step::testDrive },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OnboardingRules::initialStep(row.prerequisites, row.saved, row.skipped), row.expected);
    }
}

// ---- The saved position ----

class OnboardingProgressStoreTest : public TempHomeTest {
protected:
    // The defaults file as a user would edit it.
    void writeDefaults(const QByteArray &lines) { writeFile(path, "[General]\n" + lines + "\n"); }

    QString path = home.file(QStringLiteral("defaults.conf"));
};

TEST_F(OnboardingProgressStoreTest, ThePositionIsWrittenAsNumbersAndReadBack)
{
    {
        UserDefaults defaults(path);
        OnboardingProgressStore(defaults).save(Step::testDrive, { Step::startOnLogin, Step::microphone });
    }
    const QString file = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(file.contains(QStringLiteral("Quillmot.Onboarding.CurrentStep=4"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("Quillmot.Onboarding.SkippedSteps=\"[2, 3]\""))) << file.toStdString();

    UserDefaults reread(path);
    const OnboardingProgressStore store(reread);
    EXPECT_EQ(store.loadCurrentStep(), Step::testDrive);
    EXPECT_EQ(store.loadSkippedSteps(), (OnboardingStepSet { Step::microphone, Step::startOnLogin }));

    OnboardingProgressStore(reread).save(Step::apiKey, {});
    EXPECT_EQ(reread.string(QString::fromLatin1(OnboardingProgressStore::skippedStepsKey)), QStringLiteral("[]"));
    EXPECT_EQ(store.loadCurrentStep(), Step::apiKey);
}

TEST_F(OnboardingProgressStoreTest, AnEditedValueThatDoesNotParseReadsAsNothing)
{
    const struct {
        QByteArray line;
        std::optional<Step> current;
        OnboardingStepSet skipped;
    } rows[] = {
        { "", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, 9, -1]\"", std::nullopt, { Step::microphone } },
        // Without quotes the file's format splits the value at its commas.
        { "Quillmot.Onboarding.SkippedSteps=[3, 2, 2]", std::nullopt, { Step::microphone, Step::startOnLogin } },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, \\\"x\\\"]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, 3.5]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[[2]]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=2", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"{\\\"2\\\": 3}\"", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=7", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=-1", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=two", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep= 3 ", Step::startOnLogin, {} },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        writeDefaults(row.line);
        UserDefaults defaults(path);
        const OnboardingProgressStore store(defaults);
        EXPECT_EQ(store.loadCurrentStep(), row.current);
        EXPECT_EQ(store.loadSkippedSteps(), row.skipped);
    }
}

} // namespace
