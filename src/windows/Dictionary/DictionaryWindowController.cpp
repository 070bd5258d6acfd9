/*
 * Joins the dictionary editor's model to the window that the setup's factory makes around it, and
 * supplies the real factory and the modal file dialogs. Construction goes from model to window to
 * presence object; without a factory it stops after the model, so the other methods must cope with
 * a null window. Showing and closing go straight to the window, while window() hands out the
 * presence object wrapped around it.
 */
#include "windows/Dictionary/DictionaryWindowController.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

// Qt's build generates this function for the QML module at global scope, so the declaration has to
// stay outside the namespace.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

DictionaryWindowController::DictionaryWindowController()
    : DictionaryWindowController(Setup())
{
}

DictionaryWindowController::DictionaryWindowController(Setup setup)
    : m_model(std::make_unique<DictionaryEditorModel>(std::move(setup.entries), std::move(setup.callbacks)))
{
    if (!setup.makeWindow)
        return;
    // The window is given a reference to the model, and the presence one to the window. The
    // members are declared in that order, so they are destroyed in reverse, with the model last.
    m_window = setup.makeWindow(*m_model);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_window->escapeHandler = [window = m_window.get()] { window->close(); };
}

DictionaryWindowController::~DictionaryWindowController()
{
    // Drops the handler before the members go, so Escape cannot call close() on a window being
    // destroyed.
    if (m_window)
        m_window->escapeHandler = nullptr;
}

PresentableWindow *DictionaryWindowController::window() const
{
    // Null when the setup had no factory.
    return m_presence.get();
}

void DictionaryWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("dictionary: the editor has no window to show"));
        return;
    }
    m_window->show();
}

void DictionaryWindowController::closeWindow()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

std::unique_ptr<AppWindow> DictionaryWindowController::makeQuickWindow(DictionaryEditorModel &model)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("DictionaryRootView.qml"));
    options.title = QStringLiteral("Dictionary");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.fixedSize = true;
    options.minimizable = false;
    // No autosave name: the editor opens centred; while the process runs, a reopen of a window not
    // yet let go shows it where it was.
    options.releaseDelay = std::chrono::seconds(3);
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

namespace {

QString dictionaryDialogFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

// Runs a modal dialog for one JSON file; none when the user cancels.
std::optional<QString> runDictionaryFileDialog(
    const QString &title, QFileDialog::AcceptMode mode, const QString &proposedName = QString())
{
    QFileDialog dialog(nullptr, title, dictionaryDialogFolder(), QStringLiteral("JSON (*.json)"));
    dialog.setAcceptMode(mode);
    // Saving must accept a name that does not exist yet, and a name typed as "words" comes back as
    // "words.json". Opening accepts only a file already on disk.
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.selectFile(proposedName);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> DictionaryWindowController::chooseImportFileWithDialog()
{
    return runDictionaryFileDialog(QStringLiteral("Import Dictionary"), QFileDialog::AcceptOpen);
}

std::optional<QString> DictionaryWindowController::chooseExportFileWithDialog(const QString &proposedName)
{
    return runDictionaryFileDialog(QStringLiteral("Export Dictionary"), QFileDialog::AcceptSave, proposedName);
}

} // namespace quillmot
