#pragma once

#include "windows/Onboarding/OnboardingStep.h"

#include <QString>

#include <optional>

namespace quillmot {

class UserDefaults;

// Where the wizard stands, kept across launches in the user's defaults: the step shown and the
// optional steps skipped. The file is the user's to edit, so nothing read from it is trusted: a
// value that is missing or does not parse reads as no step, or as no skipped steps.
class OnboardingProgressStore {
public:
    static constexpr const char *currentStepKey = "Quillmot.Onboarding.CurrentStep";
    // An array of step numbers, ascending without repeats, written as "[2, 3]".
    static constexpr const char *skippedStepsKey = "Quillmot.Onboarding.SkippedSteps";

    explicit OnboardingProgressStore(UserDefaults &defaults);

    void save(OnboardingStep currentStep, OnboardingStepSet skippedSteps);
    // None when nothing is saved or the number is not a step.
    std::optional<OnboardingStep> loadCurrentStep() const;
    // Empty unless the value is an array of integers; integers that are not steps are dropped.
    OnboardingStepSet loadSkippedSteps() const;
    // The skipped-steps value as written, and read back from text a user may have edited.
    static QString skippedStepsText(OnboardingStepSet steps);
    static OnboardingStepSet parseSkippedSteps(const QString &text);

private:
    UserDefaults &m_defaults;
};

} // namespace quillmot
