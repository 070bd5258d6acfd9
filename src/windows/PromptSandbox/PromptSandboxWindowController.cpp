/*
 * Puts the sandbox together: the model's setup is filled from a given catalog or from the library,
 * then the model is made, and a window around it if the setup has a maker for one. Showing and
 * closing act on that window, and Escape closes it as well. Without a window the model still
 * exists, and both calls leave it untouched.
 */
#include "PromptSandboxWindowController.h"

#include "PromptSandboxModel.h"

#include "core/DebugLogger.h"
#include "model/PromptCatalogLoader.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

// Declared outside the namespace because the function that Qt's build generates for the QML module
// is global; inside quillmot this would name another function and fail to link.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

PromptSandboxWindowController::PromptSandboxWindowController(Setup setup)
{
    PromptSandboxModel::Setup model;
    // A catalog passed in is used as it is, without reading the library, and so brings no problems
    // for the notice.
    if (setup.catalog) {
        model.catalog = std::move(*setup.catalog);
    } else {
        PromptLibrary library = PromptLibrary::read();
        model.catalog = std::move(library.catalog);
        model.libraryProblems = std::move(library.problems);
    }
    model.sourceText = std::move(setup.initialSourceText);
    model.recentEntries = std::move(setup.recentEntries);
    model.callbacks = std::move(setup.callbacks);
    model.clock = setup.clock;
    // The model comes before the window, which is built on a reference to it.
    m_model = std::make_unique<PromptSandboxModel>(std::move(model));

    if (!setup.makeWindow)
        return;
    m_window = setup.makeWindow(*m_model);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_window->escapeHandler = [this] { closeWindow(); };
}

PromptSandboxWindowController::~PromptSandboxWindowController()
{
    // The handler holds a bare pointer to this controller, so it is removed before the members go
    // and cannot be called during their destruction.
    if (m_window)
        m_window->escapeHandler = nullptr;
}

PresentableWindow *PromptSandboxWindowController::window() const
{
    // Null when no window was made.
    return m_presence.get();
}

void PromptSandboxWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("prompt sandbox: the sandbox has no window to show"));
        return;
    }
    m_window->show();
}

void PromptSandboxWindowController::closeWindow()
{
    // A hidden window is left alone, so closing twice does nothing the second time.
    if (m_window && m_window->isVisible())
        m_window->close();
}

std::unique_ptr<AppWindow> PromptSandboxWindowController::makeQuickWindow(PromptSandboxModel &model)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("PromptSandboxRootView.qml"));
    options.title = QStringLiteral("Quillmot Prompt Sandbox");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.minimizable = false;
    // The panes and the three sections each keep their least size: a smaller window would cut
    // them off rather than shrink them.
    const int divider = Theme::borderWidth();
    // Has to be set before narrowLayoutSize, whose height starts from this one. The width is both
    // panes at their least plus the one divider between them.
    options.minimumSize
        = QSize(Theme::promptSandboxEditorPaneMinWidth() + divider + Theme::promptSandboxLibraryPaneMinWidth(),
            2 * Theme::promptSandboxInset() + 3 * Theme::promptSandboxSectionMinHeight() + Theme::spacingHair()
                + 2 * Theme::promptSandboxInset() + Theme::spacingTight() + 2 * divider);
    // Too narrow for both panes side by side, the library lies under the editors, as high as it
    // is wide beside them, and the page scrolls up and down only.
    options.narrowLayoutSize = QSize(Theme::promptSandboxEditorPaneMinWidth(),
        options.minimumSize.height() + divider + Theme::promptSandboxLibraryPaneWidth());
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
