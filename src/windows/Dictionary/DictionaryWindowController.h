#pragma once

#include "model/DictionaryEntry.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"
#include "windows/Dictionary/DictionaryEditorModel.h"

#include <QList>

#include <functional>
#include <memory>

namespace quillmot {

class AppWindowPresence;

// The dictionary editor as the application holds it: made the first time Settings' "Edit
// dictionary" opens it and kept for the life of the process. The model (with an open sheet or
// banner) lives here; the window is built on show, at a fixed 600 × 400, and let go a while after
// it closes. Escape closes it like its close button.
class DictionaryWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 400;

    struct Setup {
        QList<DictionaryEntry> entries;
        DictionaryEditorModel::Callbacks callbacks;
        // Makes the window around the model; unset, the editor has no window (tests of the owner).
        std::function<std::unique_ptr<AppWindow>(DictionaryEditorModel &)> makeWindow;
    };

    // Without a window, callbacks or words (the owner's tests).
    DictionaryWindowController();
    explicit DictionaryWindowController(Setup setup);
    ~DictionaryWindowController() override;

    DictionaryEditorModel &model() { return *m_model; }
    const DictionaryEditorModel &model() const { return *m_model; }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: the page's QML on the kit's engine at the fixed size, centred.
    static std::unique_ptr<AppWindow> makeQuickWindow(DictionaryEditorModel &model);
    // The desktop's modal open and save dialogs for JSON files, titled "Import Dictionary" and
    // "Export Dictionary".
    static std::optional<QString> chooseImportFileWithDialog();
    static std::optional<QString> chooseExportFileWithDialog(const QString &proposedName);

private:
    std::unique_ptr<DictionaryEditorModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
