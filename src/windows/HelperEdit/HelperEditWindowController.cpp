/*
 * Joins one helper edit form to its window. The constructor builds the form model first, then the
 * window around it, and hooks the window's Escape and close events to the form. A close flushes
 * the form's waiting edits and only then tells the host. Changes to the configuration go the other
 * way, into the model, matched by helper id. Without a window the model still works, and the
 * window calls do nothing.
 */
#include "HelperEditWindowController.h"

#include "HelperEditFormModel.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

// Declared at global scope because the QML module's registration function lives there; inside the
// namespace this would name a different function.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

namespace {

QString helperEditFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HelperEditWindowController::HelperEditWindowController(Setup setup)
    : m_target(std::move(setup.target))
    , m_callbacks(std::move(setup.callbacks))
{
    // A copy, so that the two hooks replaced below leave the host's own set in m_callbacks as it
    // was given.
    HelperEditFormModel::Callbacks form = m_callbacks.form;
    // The form's own close (after a delete) does nothing once the window is gone.
    form.onClose = [this] { closeWindow(); };
    form.onRecorderExit = [this] { refocusAfterHotkeyRecording(); };
    m_model = std::make_unique<HelperEditFormModel>(m_target, std::move(form), std::move(setup.environment));

    if (!setup.makeWindow)
        return;
    m_window = setup.makeWindow(*m_model);
    // Refers to the window, so it must go first: members are destroyed in reverse order, presence,
    // then window, then the model the window shows.
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_window->escapeHandler = [this] {
        DebugLogger::log(QStringLiteral("helper edit window cancelOperation"));
        closeWindow();
    };
    m_window->onWillClose = [this] {
        DebugLogger::log(QStringLiteral("helper edit windowWillClose: visible=%1, isKey=%2")
                             .arg(helperEditFlag(m_window->isVisible()), helperEditFlag(m_window->isKeyWindow())));
    };
    // The form goes away with the window: what it still holds is saved before the host hears of
    // the close, so a host that reopens or re-reads finds it stored.
    m_window->onClose = [this] {
        m_model->flushPendingSaves(QStringLiteral("viewDisappear"));
        // The host may drop this controller in the callback, so nothing here may touch a member
        // after it.
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    };
}

// The handlers capture this, so they are cleared before the members go. Destroying the controller
// therefore runs no flush and no onClose through them; closeWindow() or writeWaitingChanges() has
// to come first.
HelperEditWindowController::~HelperEditWindowController()
{
    if (m_window) {
        m_window->escapeHandler = nullptr;
        m_window->onWillClose = nullptr;
        m_window->onClose = nullptr;
    }
}

PresentableWindow *HelperEditWindowController::window() const
{
    return m_presence.get();
}

void HelperEditWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("helper edit: the form has no window to show"));
        return;
    }
    m_model->refreshHoldKeysAvailable();
    m_window->show();
}

void HelperEditWindowController::closeWindow()
{
    // A window that is already hidden is not closed again, so its close handlers do not run a
    // second time from here.
    if (m_window && m_window->isVisible())
        m_window->close();
}

void HelperEditWindowController::writeWaitingChanges()
{
    m_model->flushPendingSaves(QStringLiteral("applicationWillTerminate"));
}

void HelperEditWindowController::followConfiguration(const AppConfig &config)
{
    if (!m_model->isCustom())
        return;
    for (const Helper &helper : config.helpers) {
        // Only the helper with the form's own id matters. When the configuration no longer holds
        // it, the loop ends and the form keeps what it has.
        if (helper.id == m_model->helper().id) {
            m_model->followStoredHelper(helper);
            return;
        }
    }
}

void HelperEditWindowController::refocusAfterHotkeyRecording()
{
    // A window closed while the recorder ran is left closed.
    if (!m_window || !m_window->isVisible())
        return;
    m_window->show();
    DebugLogger::log(QStringLiteral("helper edit hotkey recorder refocus: isKey=%1, firstResponder=%2")
                         .arg(helperEditFlag(m_window->isKeyWindow()),
                             m_window->isKeyWindow() ? QStringLiteral("HelperEditWindow") : QStringLiteral("nil")));
}

std::unique_ptr<AppWindow> HelperEditWindowController::makeQuickWindow(HelperEditFormModel &model)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    registerHelperStyleControls();
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("HelperEditRootView.qml"));
    options.title = QStringLiteral("Edit Helper");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.minimumSize = QSize(minimumWidth, minimumHeight);
    options.minimizable = false;
    // No autosave name: the window opens centred.
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
