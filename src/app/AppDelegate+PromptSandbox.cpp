// The Prompt Sandbox as the application opens and answers it.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "windows/WindowControllers.h"

namespace quillmot {

PromptSandboxCallbacks AppDelegate::makePromptSandboxCallbacks()
{
    return {};
}

void AppDelegate::savePromptSandboxAsHelper(const PromptSandboxSaveAsHelperContext &, std::function<void()> onComplete)
{
    if (onComplete)
        onComplete();
}

void AppDelegate::openPromptLibrary()
{
    if (!windows.promptSandbox) {
        PromptSandboxWindowController::Setup setup;
        setup.callbacks = makePromptSandboxCallbacks();
        setup.makeWindow = windows.makePromptSandboxWindow ? windows.makePromptSandboxWindow
                                                           : &PromptSandboxWindowController::makeQuickWindow;
        windows.promptSandbox = std::make_unique<PromptSandboxWindowController>(std::move(setup));
    }
    windows.promptSandbox->showWindow();
    presentAppWindow(windows.promptSandbox->window(), false);
}

} // namespace quillmot
