/*
 * Checks the wizard's rules as plain functions of step, flags and saved position, without a model,
 * and then the store that keeps the position in the defaults file. The rules decide which step
 * follows, when the primary button is held, what it does, which steps count as complete and where
 * the wizard opens. The store tests write real files in a temporary home, once through the store
 * and once as a user might edit them, and read them back. Most cases are rows of a table, each
 * named in the failure trace.
 */
#include "windows/Onboarding/OnboardingRules.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "windows/Onboarding/OnboardingProgressStore.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The first step is its own predecessor and the last its own successor, so a caller can move
// without checking for the ends.
TEST(OnboardingRulesTest, NavigationStopsAtBothEnds)
{
    const struct {
        OnboardingStep from, next, previous;
    } rows[] = {
        { OnboardingStep::apiKey, OnboardingStep::accessibility, OnboardingStep::apiKey },
        { OnboardingStep::accessibility, OnboardingStep::microphone, OnboardingStep::apiKey },
        { OnboardingStep::microphone, OnboardingStep::startOnLogin, OnboardingStep::accessibility },
        { OnboardingStep::startOnLogin, OnboardingStep::testDrive, OnboardingStep::microphone },
        { OnboardingStep::testDrive, OnboardingStep::finish, OnboardingStep::startOnLogin },
        { OnboardingStep::finish, OnboardingStep::finish, OnboardingStep::testDrive },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toString(row.from).toStdString());
        EXPECT_EQ(OnboardingRules::nextStep(row.from), row.next);
        EXPECT_EQ(OnboardingRules::previousStep(row.from), row.previous);
    }
    // Microphone is 2 and testDrive 4 in the saved form, so 6 lies one past finish. Numbers
    // outside the range give no step rather than the nearest one.
    EXPECT_EQ(onboardingStepFromRawValue(6), std::nullopt);
    EXPECT_EQ(onboardingStepFromRawValue(-1), std::nullopt);
}

// Being held and having an action are separate answers. For a missing microphone the action would
// be to skip it, yet the button is disabled, so that action is not reached through the button.
TEST(OnboardingRulesTest, ThePrimaryButtonHoldsOnlyTheRequiredStepsAndSkipsAMissingOptionalOne)
{
    const OnboardingFlags none;
    const OnboardingFlags all { true, true, true, true, true, true };
    const struct {
        OnboardingStep step;
        OnboardingFlags flags;
        bool disabled;
        // Holds the step to record as skipped, if there is one, and whether the wizard finishes.
        // An empty action just moves on to the next step.
        OnboardingPrimaryAction action;
    } rows[] = {
        { OnboardingStep::apiKey, none, true, {} },
        { OnboardingStep::apiKey, all, false, {} },
        { OnboardingStep::accessibility, none, true, {} },
        { OnboardingStep::accessibility, all, false, {} },
        // An unauthorised microphone is left through the page's Skip; the button stays held.
        { OnboardingStep::microphone, none, true, { OnboardingStep::microphone, false } },
        { OnboardingStep::microphone, all, false, {} },
        // Next without the login item records the step as skipped.
        { OnboardingStep::startOnLogin, none, false, { OnboardingStep::startOnLogin, false } },
        { OnboardingStep::startOnLogin, all, false, {} },
        { OnboardingStep::testDrive, none, false, {} },
        { OnboardingStep::finish, none, false, { std::nullopt, true } },
    };
    for (const auto &row : rows) {
        // The rows use either no flags or all of them, so the key flag alone is enough to name the
        // row.
        SCOPED_TRACE(toString(row.step).toStdString() + (row.flags.apiKeyVerified ? " granted" : " missing"));
        EXPECT_EQ(OnboardingRules::isPrimaryDisabled(row.step, row.flags), row.disabled);
        EXPECT_EQ(OnboardingRules::primaryAction(row.step, row.flags), row.action);
        EXPECT_EQ(OnboardingRules::primaryActionLabel(row.step),
            row.step == OnboardingStep::finish ? QStringLiteral("Finish setup") : QStringLiteral("Next"));
    }
}

TEST(OnboardingRulesTest, CompletionAndStatusFollowTheFlagsAndThePosition)
{
    OnboardingFlags flags;
    flags.microphoneAuthorized = true;
    // Beyond the test drive it counts as passed, tried or not; Finish only once it is shown.
    EXPECT_FALSE(OnboardingRules::isStepComplete(OnboardingStep::testDrive, OnboardingStep::testDrive, flags));
    // The first argument is the step asked about, the second the one being shown. With the same
    // flags, the test drive is open while it is shown and complete once Finish is.
    EXPECT_TRUE(OnboardingRules::isStepComplete(OnboardingStep::testDrive, OnboardingStep::finish, flags));
    EXPECT_FALSE(OnboardingRules::isStepComplete(OnboardingStep::finish, OnboardingStep::testDrive, flags));
    EXPECT_TRUE(OnboardingRules::isStepComplete(OnboardingStep::finish, OnboardingStep::finish, flags));
    // Decided by the flag, not the position: the microphone is complete with the wizard still on
    // the first step, while startOnLogin is incomplete even at Finish.
    EXPECT_TRUE(OnboardingRules::isStepComplete(OnboardingStep::microphone, OnboardingStep::apiKey, flags));
    EXPECT_FALSE(OnboardingRules::isStepComplete(OnboardingStep::startOnLogin, OnboardingStep::finish, flags));

    // The accessibility step is done only once its page stops offering to turn the support on,
    // though trust alone already lets the person on.
    for (const auto &[trusted, supportOn] : { std::pair { false, false }, std::pair { true, false },
             std::pair { false, true }, std::pair { true, true } }) {
        OnboardingFlags accessibility;
        accessibility.accessibilityTrusted = trusted;
        accessibility.accessibilitySupportOn = supportOn;
        SCOPED_TRACE(testing::Message() << "trusted " << trusted << ", support on " << supportOn);
        // With trust but no support the step is neither complete nor a success, yet the primary
        // button is free. With support but no trust all three say no.
        EXPECT_EQ(OnboardingRules::isStepComplete(OnboardingStep::accessibility, OnboardingStep::finish, accessibility),
            trusted && supportOn);
        EXPECT_EQ(
            OnboardingRules::stepStatus(OnboardingStep::accessibility, accessibility).isSuccess, trusted && supportOn);
        EXPECT_EQ(OnboardingRules::isPrimaryDisabled(OnboardingStep::accessibility, accessibility), !trusted);
    }

    const OnboardingFlags all { true, true, true, true, true, true };
    // With every flag set, the key step is a success without any text, and the test drive claims
    // no success, because no flag stands for it in its status.
    const struct {
        OnboardingStep step;
        OnboardingStepStatus granted;
    } rows[] = {
        { OnboardingStep::apiKey, { {}, true } },
        { OnboardingStep::accessibility, { QStringLiteral("Accessibility support is turned on."), true } },
        { OnboardingStep::microphone, { QStringLiteral("A microphone is available."), true } },
        { OnboardingStep::startOnLogin, { QStringLiteral("Start on Login is enabled."), true } },
        { OnboardingStep::testDrive, { {}, false } },
        { OnboardingStep::finish, { {}, true } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toString(row.step).toStdString());
        // The empty flags below are the other extreme. Finish is a success in both, so its status
        // does not depend on the flags.
        EXPECT_EQ(OnboardingRules::stepStatus(row.step, all), row.granted);
        // Nothing granted: no detail anywhere, and only Finish is a success.
        EXPECT_EQ(OnboardingRules::stepStatus(row.step, {}),
            (OnboardingStepStatus { {}, row.step == OnboardingStep::finish }));
    }
    // Trusted (X11) with the desktop's support still off: the page offers its switch, so it
    // claims nothing yet.
    OnboardingFlags supportOff = all;
    supportOff.accessibilitySupportOn = false;
    EXPECT_EQ(OnboardingRules::stepStatus(OnboardingStep::accessibility, supportOff), OnboardingStepStatus {});
}

// A missing key or missing trust comes first and overrides the saved step: with no trust and
// Finish saved, the wizard opens on accessibility. When both are there, a saved step is taken as
// it is. With nothing saved, it opens on the first optional step that is neither granted nor
// skipped, and on the test drive if there is none.
TEST(OnboardingRulesTest, TheWizardOpensOnTheFirstStepThatStillNeedsTheUser)
{
    const struct {
        const char *name;
        // In the rows the four values are the key, the trust, the microphone and the login item,
        // in that order.
        OnboardingPrerequisites prerequisites;
        std::optional<OnboardingStep> saved;
        OnboardingStepSet skipped;
        OnboardingStep expected;
    } rows[] = {
        { "no key, whatever is saved", { false, true, true, true }, OnboardingStep::testDrive, {},
            OnboardingStep::apiKey },
        { "key but no trust", { true, false, true, true }, OnboardingStep::finish, {}, OnboardingStep::accessibility },
        { "both, API Key saved", { true, true, false, false }, OnboardingStep::apiKey, {}, OnboardingStep::apiKey },
        { "both, Finish saved", { true, true, false, false }, OnboardingStep::finish, {}, OnboardingStep::finish },
        { "nothing saved, no microphone", { true, true, false, false }, std::nullopt, {}, OnboardingStep::microphone },
        { "nothing saved, microphone skipped, login item off", { true, true, false, false }, std::nullopt,
            { OnboardingStep::microphone }, OnboardingStep::startOnLogin },
        { "nothing saved, microphone there, login item off", { true, true, true, false }, std::nullopt, {},
            OnboardingStep::startOnLogin },
        { "nothing saved, microphone there, login item skipped", { true, true, true, false }, std::nullopt,
            { OnboardingStep::startOnLogin }, OnboardingStep::testDrive },
        { "nothing saved, microphone there, login item on", { true, true, true, true }, std::nullopt, {},
            OnboardingStep::testDrive },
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

    // Not constant, because the test with edited values points it to a new file for each row
    // before it writes.
    QString path = home.file(QStringLiteral("defaults.conf"));
};

TEST_F(OnboardingProgressStoreTest, ThePositionIsWrittenAsNumbersAndReadBack)
{
    {
        // The inner block ends the writer's life before the file is read, so the checks below see
        // what reached the disk.
        UserDefaults defaults(path);
        // The steps are given in reverse on purpose: the file must hold them as `[2, 3]`, ordered
        // by number.
        OnboardingProgressStore(defaults).save(
            OnboardingStep::testDrive, { OnboardingStep::startOnLogin, OnboardingStep::microphone });
    }
    const QString file = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(file.contains(QStringLiteral("Quillmot.Onboarding.CurrentStep=4"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("Quillmot.Onboarding.SkippedSteps=\"[2, 3]\""))) << file.toStdString();

    // A second reader of the same file, so the values do not come from the object that saved them.
    UserDefaults reread(path);
    const OnboardingProgressStore store(reread);
    EXPECT_EQ(store.loadCurrentStep(), OnboardingStep::testDrive);
    EXPECT_EQ(
        store.loadSkippedSteps(), (OnboardingStepSet { OnboardingStep::microphone, OnboardingStep::startOnLogin }));

    // An empty set is written as an empty list and replaces the old one; otherwise the earlier
    // skips would come back at the next start. The older store object sees the change too, as both
    // go through the same defaults.
    OnboardingProgressStore(reread).save(OnboardingStep::apiKey, {});
    EXPECT_EQ(reread.string(QString::fromLatin1(OnboardingProgressStore::skippedStepsKey)), QStringLiteral("[]"));
    EXPECT_EQ(store.loadCurrentStep(), OnboardingStep::apiKey);
}

// A list that parses keeps the steps it knows: from `[2, 9, -1]` only 2 remains, and `[3, 2, 2]`
// gives two steps. One element that is not a whole number spoils the entire list, and so does a
// value that is no list at all. A step number may have blanks around it, but 7, -1 and a word give
// no step.
TEST_F(OnboardingProgressStoreTest, AnEditedValueThatDoesNotParseReadsAsNothing)
{
    const struct {
        QByteArray line;
        std::optional<OnboardingStep> current;
        OnboardingStepSet skipped;
    } rows[] = {
        { "", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, 9, -1]\"", std::nullopt, { OnboardingStep::microphone } },
        // Without quotes the file's format splits the value at its commas.
        { "Quillmot.Onboarding.SkippedSteps=[3, 2, 2]", std::nullopt,
            { OnboardingStep::microphone, OnboardingStep::startOnLogin } },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, \\\"x\\\"]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[2, 3.5]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"[[2]]\"", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=2", std::nullopt, {} },
        { "Quillmot.Onboarding.SkippedSteps=\"{\\\"2\\\": 3}\"", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=7", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=-1", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep=two", std::nullopt, {} },
        { "Quillmot.Onboarding.CurrentStep= 3 ", OnboardingStep::startOnLogin, {} },
    };
    int file = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        // A file of its own for each row: the settings reader keeps what it read of a path and
        // trusts it while the file's time and size stay the same, and two rows here are one size.
        path = home.file(QStringLiteral("defaults-%1.conf").arg(++file));
        // Written before the defaults are opened, so they read the edited line from the start.
        writeDefaults(row.line);
        UserDefaults defaults(path);
        const OnboardingProgressStore store(defaults);
        // The two values are read independently: a bad list leaves the step alone, and a bad step
        // leaves the list alone.
        EXPECT_EQ(store.loadCurrentStep(), row.current);
        EXPECT_EQ(store.loadSkippedSteps(), row.skipped);
    }
}

} // namespace
