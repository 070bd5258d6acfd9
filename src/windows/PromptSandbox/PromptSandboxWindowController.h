#pragma once

#include "PromptSandboxTypes.h"

#include "core/Clock.h"
#include "model/PromptCatalog.h"
#include "platform/PresentableWindow.h"
#include "storage/RunHistoryEntry.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AppWindowPresence;
class PromptSandboxModel;

// The "Quillmot Prompt Sandbox" window: 1060 × 680 at first, resizable, not minimisable, centred.
// Made on the first opening and kept until the application quits: closing it (its close button
// or Escape) only hides it, and the next opening shows the same texts, library and entries.
class PromptSandboxWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 1060;
    static constexpr int contentHeight = 680;

    struct Setup {
        QString initialSourceText;
        QList<RunHistoryEntry> recentEntries;
        PromptSandboxCallbacks callbacks;
        // Unset: the prompt library as the file holds it now (PromptLibrary::read), its problems
        // shown in the library pane.
        std::optional<PromptCatalog> catalog;
        Clock *clock = nullptr; // unset: the system clock
        // Makes the window around the model; unset, there is no window (the owner's tests).
        std::function<std::unique_ptr<AppWindow>(PromptSandboxModel &)> makeWindow;
    };

    explicit PromptSandboxWindowController(Setup setup);
    ~PromptSandboxWindowController() override;

    PromptSandboxModel *model() const { return m_model.get(); }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    // Hides the window as its close button does.
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: the sandbox's QML on the kit's engine.
    static std::unique_ptr<AppWindow> makeQuickWindow(PromptSandboxModel &model);

private:
    std::unique_ptr<PromptSandboxModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
