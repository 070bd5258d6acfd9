/*
 * Joins the wizard's model to its window and keeps both for as long as the controller lives. The
 * constructor settles the templates, wraps the recorder callback and builds the model first, then
 * the window around it if a factory was given. Escape and the model's own close request both end
 * in closeWindow, and the window's close hook tells the opener.
 */
#include "CreateHelperWizardWindowController.h"

#include "CreateHelperWizardModel.h"

#include "core/DebugLogger.h"
#include "model/PromptCatalogLoader.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

// Declared outside the namespace because the registration function generated for the QML module is
// global; inside, this would name a different function.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

namespace {

QList<PromptTemplate> createHelperWizardLibraryTemplates(const std::optional<QString> &directory)
{
    // A library that cannot be read offers nothing to import; its problems are in the debug log.
    return PromptLibrary::read(PromptCatalogLoader(directory)).catalog.allTemplates();
}

} // namespace

CreateHelperWizardWindowController::CreateHelperWizardWindowController(Setup setup)
    : m_onClose(std::move(setup.onClose))
{
    // A list that is given is used even when empty; only an unset one reads the library. The
    // directory is read here, before the environment is moved into the model.
    QList<PromptTemplate> templates = setup.templates
        ? std::move(*setup.templates)
        : createHelperWizardLibraryTemplates(setup.environment.promptLibraryDirectory);
    Callbacks callbacks = std::move(setup.callbacks);
    // Taken out before the field is replaced, so the wrapper below can still call it.
    std::function<void()> userRecorderExit = std::move(callbacks.onRecorderExit);
    // A shortcut recorder stopped: the wizard comes back to the front with the keyboard.
    callbacks.onRecorderExit = [this, userRecorderExit] {
        // There may be no window at all, and one that is no longer visible must not be brought
        // back.
        if (m_window && m_window->isVisible())
            m_window->show();
        if (userRecorderExit)
            userRecorderExit();
    };
    // The model's close closes this window, and nothing once the window is gone.
    m_model = std::make_unique<CreateHelperWizardModel>(
        std::move(templates), std::move(callbacks), [this] { closeWindow(); }, std::move(setup.initialDraft),
        std::move(setup.environment));

    if (!setup.makeWindow)
        return;
    // The window borrows the model. Members are destroyed in reverse order of declaration, so
    // presence, window and model go in that order.
    m_window = setup.makeWindow(*m_model);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_window->escapeHandler = [this] {
        DebugLogger::log(QStringLiteral("create helper wizard cancelOperation"));
        closeWindow();
    };
    m_window->onClose = [this] {
        if (m_onClose)
            m_onClose();
    };
}

CreateHelperWizardWindowController::~CreateHelperWizardWindowController()
{
    // Both hooks capture this controller, so they are cleared before its members start to go.
    if (m_window) {
        m_window->escapeHandler = nullptr;
        m_window->onClose = nullptr;
    }
}

PresentableWindow *CreateHelperWizardWindowController::window() const
{
    return m_presence.get();
}

void CreateHelperWizardWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("create helper wizard: the wizard has no window to show"));
        return;
    }
    m_window->show();
}

void CreateHelperWizardWindowController::closeWindow()
{
    // A window already closed is left alone, so repeated requests do nothing.
    if (m_window && m_window->isVisible())
        m_window->close();
}

std::unique_ptr<AppWindow> CreateHelperWizardWindowController::makeQuickWindow(CreateHelperWizardModel &model)
{
    // Types and controls are registered before the window that uses the QML is made.
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    registerHelperStyleControls();
    QuickAppWindow::Options options;
    options.source
        = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("CreateHelperWizardRootView.qml"));
    options.title = QStringLiteral("Create Helper");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.fixedSize = true;
    options.minimizable = false;
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
