#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quillmot {

// The wizard's steps in wizard order; the raw values are what the saved position stores.
enum class OnboardingStep : int {
    apiKey = 0,
    accessibility = 1,
    microphone = 2,
    startOnLogin = 3,
    testDrive = 4,
    finish = 5
};

inline constexpr std::array<OnboardingStep, 6> allOnboardingSteps
    = { OnboardingStep::apiKey, OnboardingStep::accessibility, OnboardingStep::microphone, OnboardingStep::startOnLogin,
          OnboardingStep::testDrive, OnboardingStep::finish };

inline constexpr int rawValue(OnboardingStep step)
{
    return int(step);
}
// None outside 0 to 5.
std::optional<OnboardingStep> onboardingStepFromRawValue(qint64 value);
// Microphone and Start on Login may be skipped; every other step must be passed.
bool isSkippable(OnboardingStep step);
// The title under the step's circle: "API Key", "Accessibility" …
QString onboardingStepTitle(OnboardingStep step);
// Used in the debug log: "apiKey", "accessibility" …
QString toString(OnboardingStep step);

// A set of steps, iterated in wizard order.
class OnboardingStepSet {
public:
    OnboardingStepSet() = default;
    OnboardingStepSet(std::initializer_list<OnboardingStep> steps);

    bool contains(OnboardingStep step) const { return m_bits & bit(step); }
    bool isEmpty() const { return m_bits == 0; }
    void insert(OnboardingStep step) { m_bits |= bit(step); }
    void remove(OnboardingStep step) { m_bits &= ~bit(step); }
    // The raw values, ascending.
    QList<int> rawValues() const;

    friend bool operator==(OnboardingStepSet, OnboardingStepSet) = default;

private:
    static unsigned bit(OnboardingStep step) { return 1u << unsigned(rawValue(step)); }
    unsigned m_bits = 0;
};

} // namespace quillmot
