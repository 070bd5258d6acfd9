// The setup wizard's skipped steps as a user may have edited them in the defaults file.

#include "FuzzSupport.h"
#include "windows/Onboarding/OnboardingProgressStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const OnboardingStepSet steps = OnboardingProgressStore::parseSkippedSteps(text);
    for (const int value : steps.rawValues())
        fuzz::check(onboardingStepFromRawValue(value).has_value(), "only steps are read");
    const QString written = OnboardingProgressStore::skippedStepsText(steps);
    fuzz::check(OnboardingProgressStore::parseSkippedSteps(written) == steps, "what is written reads back the same");
    return 0;
}
