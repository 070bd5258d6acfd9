/*
 * Decides how the wizard moves and what its footer and status card show, as pure functions of the
 * current step, a set of flags and, at opening, the saved position. Nothing is stored here, so the
 * caller must pass fresh flags and ask again after a change. Completion, the disabled button and
 * the status card are separate rules that can differ for the same step.
 */
#include "windows/Onboarding/OnboardingRules.h"

#include <algorithm>

namespace quillmot::OnboardingRules {

OnboardingStep nextStep(OnboardingStep step)
{
    // The clamp makes the last step its own successor: 4 gives 5, and 5 gives min(6, 5) = 5, so
    // the cast stays within the enum.
    return OnboardingStep(std::min(rawValue(step) + 1, rawValue(OnboardingStep::finish)));
}

OnboardingStep previousStep(OnboardingStep step)
{
    return OnboardingStep(std::max(rawValue(step) - 1, rawValue(OnboardingStep::apiKey)));
}

bool isStepComplete(OnboardingStep step, OnboardingStep current, const OnboardingFlags &flags)
{
    switch (step) {
    case OnboardingStep::apiKey:
        return flags.apiKeyVerified;
    case OnboardingStep::accessibility:
        // Trust alone lets the person on, but the page keeps offering to turn the support on
        // until it is: the bar must not call the step done beside that offer.
        return flags.accessibilityTrusted && flags.accessibilitySupportOn;
    case OnboardingStep::microphone:
        return flags.microphoneAuthorized;
    case OnboardingStep::startOnLogin:
        return flags.startOnLoginEnabled;
    case OnboardingStep::testDrive:
        // Being past this step counts as having done it, so at step 5 it is complete even if
        // nothing was dictated. Going back to step 4 makes it depend on the flag again.
        return flags.testDriveCompleted || rawValue(current) > rawValue(OnboardingStep::testDrive);
    case OnboardingStep::finish:
        return current == OnboardingStep::finish;
    }
    return false;
}

bool isPrimaryDisabled(OnboardingStep current, const OnboardingFlags &flags)
{
    // Looser than isStepComplete: accessibility needs trust but not the support, and the last
    // three steps never block, whatever their flags say.
    switch (current) {
    case OnboardingStep::apiKey:
        return !flags.apiKeyVerified;
    case OnboardingStep::accessibility:
        return !flags.accessibilityTrusted;
    case OnboardingStep::microphone:
        return !flags.microphoneAuthorized;
    case OnboardingStep::startOnLogin:
    case OnboardingStep::testDrive:
    case OnboardingStep::finish:
        return false;
    }
    return false;
}

QString primaryActionLabel(OnboardingStep current)
{
    return current == OnboardingStep::finish ? QStringLiteral("Finish setup") : QStringLiteral("Next");
}

OnboardingPrimaryAction primaryAction(OnboardingStep current, const OnboardingFlags &flags)
{
    switch (current) {
    case OnboardingStep::microphone:
        // The step is returned only while its flag is off. For the microphone that is exactly when
        // isPrimaryDisabled holds, whereas the login step can reach this with its button enabled.
        return { flags.microphoneAuthorized ? std::nullopt : std::optional(current), false };
    case OnboardingStep::startOnLogin:
        return { flags.startOnLoginEnabled ? std::nullopt : std::optional(current), false };
    case OnboardingStep::finish:
        return { std::nullopt, true };
    case OnboardingStep::apiKey:
    case OnboardingStep::accessibility:
    case OnboardingStep::testDrive:
        return {};
    }
    return {};
}

OnboardingStepStatus stepStatus(OnboardingStep current, const OnboardingFlags &flags)
{
    switch (current) {
    case OnboardingStep::apiKey:
        return { {}, flags.apiKeyVerified };
    case OnboardingStep::accessibility:
        // Trusted with the support off, the page still offers its button: saying "turned on"
        // beside it, or drawing a failed switch's message with a check mark, would be false.
        if (flags.accessibilityTrusted && flags.accessibilitySupportOn)
            return { QStringLiteral("Accessibility support is turned on."), true };
        return {};
    case OnboardingStep::microphone:
        if (flags.microphoneAuthorized)
            return { QStringLiteral("A microphone is available."), true };
        return {};
    case OnboardingStep::startOnLogin:
        if (flags.startOnLoginEnabled)
            return { QStringLiteral("Start on Login is enabled."), true };
        return {};
    case OnboardingStep::testDrive:
        return {};
    case OnboardingStep::finish:
        return { {}, true };
    }
    return {};
}

OnboardingStep initialStep(const OnboardingPrerequisites &prerequisites, std::optional<OnboardingStep> savedStep,
    OnboardingStepSet skippedSteps)
{
    // The order of these checks is the rule. A missing key or lost trust overrides the saved
    // position, so a saved step 5 without trust still opens at accessibility.
    if (!prerequisites.hasStoredAPIKey)
        return OnboardingStep::apiKey;
    if (!prerequisites.accessibilityTrusted)
        return OnboardingStep::accessibility;
    // From here a saved step wins over the microphone and login checks below, which therefore
    // matter only when no position was saved.
    if (savedStep)
        return *savedStep;
    if (!prerequisites.microphoneAuthorized && !skippedSteps.contains(OnboardingStep::microphone))
        return OnboardingStep::microphone;
    // A skipped step is passed over like a granted one. With nothing saved, a skipped microphone
    // and login neither enabled nor skipped, the result is the login step; once login is skipped
    // too, it is the test drive.
    if (prerequisites.startOnLoginEnabled || skippedSteps.contains(OnboardingStep::startOnLogin))
        return OnboardingStep::testDrive;
    return OnboardingStep::startOnLogin;
}

} // namespace quillmot::OnboardingRules
