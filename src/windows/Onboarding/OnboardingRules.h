#pragma once

#include "windows/Onboarding/OnboardingStep.h"

#include <QString>

#include <optional>

namespace quillmot {

// What the footer and the step circles look at.
struct OnboardingFlags {
    bool apiKeyVerified = false;
    bool accessibilityTrusted = false;
    bool microphoneAuthorized = false;
    bool startOnLoginEnabled = false;
    bool testDriveCompleted = false;
    // The desktop's accessibility support (AT-SPI) is on: trust alone passes the step, but only
    // this makes the page's "turned on" true.
    bool accessibilitySupportOn = false;
};

// The status card of a step: whether it is granted (or, on Finish, reached), and the text the
// permission pages show while it is.
struct OnboardingStepStatus {
    QString detail;
    bool isSuccess = false;
    friend bool operator==(const OnboardingStepStatus &, const OnboardingStepStatus &) = default;
};

// What the application knows at launch, before any wizard exists.
struct OnboardingPrerequisites {
    bool hasStoredAPIKey = false; // a key store that cannot be read counts as none
    bool accessibilityTrusted = false;
    bool microphoneAuthorized = false;
    bool startOnLoginEnabled = false;
};

// What the primary button does on a step: records the step as skipped when its permission is
// missing, then moves on; or, on Finish, finishes.
struct OnboardingPrimaryAction {
    std::optional<OnboardingStep> skips;
    bool finishes = false;
    friend bool operator==(const OnboardingPrimaryAction &, const OnboardingPrimaryAction &) = default;
};

namespace OnboardingRules {

// One step on, staying on Finish; one step back, staying on API Key.
OnboardingStep nextStep(OnboardingStep step);
OnboardingStep previousStep(OnboardingStep step);

// The test drive counts as passed once the wizard is beyond it, tried or not. A skipped step is
// not complete (the views draw it done all the same).
bool isStepComplete(OnboardingStep step, OnboardingStep current, const OnboardingFlags &flags);
// The required steps hold the button until their condition holds; an unauthorised microphone is
// left through the page's own Skip.
bool isPrimaryDisabled(OnboardingStep current, const OnboardingFlags &flags);
QString primaryActionLabel(OnboardingStep current);
OnboardingPrimaryAction primaryAction(OnboardingStep current, const OnboardingFlags &flags);
OnboardingStepStatus stepStatus(OnboardingStep current, const OnboardingFlags &flags);

// Where a new wizard opens: the key first, then the session's trust; with both, the saved step;
// with nothing saved, the first optional step not yet done, else the test drive.
OnboardingStep initialStep(const OnboardingPrerequisites &prerequisites, std::optional<OnboardingStep> savedStep,
    OnboardingStepSet skippedSteps);

} // namespace OnboardingRules

} // namespace quillmot
