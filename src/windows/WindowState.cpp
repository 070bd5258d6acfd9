/*
 * Gathers borrowed pointers to the owned controllers; the includes supply the complete types that
 * converting to the base class needs.
 */
#include "windows/WindowState.h"

#include "windows/WindowControllers.h"

namespace quillmot {

std::array<AppWindowController *, 9> WindowState::all() const
{
    return { settings.get(), runHistory.get(), helperEdit.get(), dictionary.get(), usageStatistics.get(),
        promptSandbox.get(), generatePrompt.get(), createHelperWizard.get(), onboarding.get() };
}

} // namespace quillmot
