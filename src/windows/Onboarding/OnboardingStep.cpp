/*
 * Converts wizard steps to and from the forms used outside the enum: a range-checked step from a
 * stored number, a title, a log name and an ascending list of a set's numbers. The conversions
 * keep no state; a set holds one bit per step.
 */
#include "windows/Onboarding/OnboardingStep.h"

namespace quillmot {

std::optional<OnboardingStep> onboardingStepFromRawValue(qint64 value)
{
    // Checked at full 64-bit width before the cast narrows it: 4294967297 is refused here, where a
    // 32-bit int would wrap it to 1, Accessibility.
    if (value < 0 || value > rawValue(OnboardingStep::finish))
        return std::nullopt;
    return OnboardingStep(int(value));
}

bool isSkippable(OnboardingStep step)
{
    return step == OnboardingStep::microphone || step == OnboardingStep::startOnLogin;
}

QString onboardingStepTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::apiKey:
        return QStringLiteral("API Key");
    case OnboardingStep::accessibility:
        return QStringLiteral("Accessibility");
    case OnboardingStep::microphone:
        return QStringLiteral("Microphone");
    case OnboardingStep::startOnLogin:
        return QStringLiteral("Start on Login");
    case OnboardingStep::testDrive:
        return QStringLiteral("Test Drive");
    case OnboardingStep::finish:
        return QStringLiteral("Finish");
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // about a step that has no case.
    return {};
}

QString toString(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::apiKey:
        return QStringLiteral("apiKey");
    case OnboardingStep::accessibility:
        return QStringLiteral("accessibility");
    case OnboardingStep::microphone:
        return QStringLiteral("microphone");
    case OnboardingStep::startOnLogin:
        return QStringLiteral("startOnLogin");
    case OnboardingStep::testDrive:
        return QStringLiteral("testDrive");
    case OnboardingStep::finish:
        return QStringLiteral("finish");
    }
    return {};
}

OnboardingStepSet::OnboardingStepSet(std::initializer_list<OnboardingStep> steps)
{
    for (const OnboardingStep step : steps)
        insert(step);
}

QList<int> OnboardingStepSet::rawValues() const
{
    QList<int> values;
    // Walking the wizard's order rather than the insertion order gives the ascending result: a set
    // built from finish, apiKey, finish yields 0, 5.
    for (const OnboardingStep step : allOnboardingSteps) {
        if (contains(step))
            values.append(rawValue(step));
    }
    return values;
}

} // namespace quillmot
