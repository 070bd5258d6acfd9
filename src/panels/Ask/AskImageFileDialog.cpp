/*
 * Runs the file dialog in a loop that ends with a path the policy accepts, a cancel, or a call to
 * `close` from outside; a refused file brings a warning and another round.
 */
#include "panels/Ask/AskImageFileDialog.h"

#include "core/DebugLogger.h"
#include "workflows/AskCapture/AskImageFilePolicy.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>

namespace quillmot {

std::optional<QString> chooseAskImageFileWithDialog(std::function<void()> &close)
{
    QFileDialog dialog(
        nullptr, QStringLiteral("Add Image"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(AskImageFilePolicy::fileDialogNameFilters());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // The dialog has no line of its own for the limit: the file-type row carries it.
    dialog.setLabelText(QFileDialog::FileType, AskImageFilePolicy::fileDialogMessage());
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    bool closed = false;
    // While the warning box is up, exec() has already returned, so reject() alone would not keep
    // the loop from opening the dialog again; the flag does.
    close = [&dialog, &closed] {
        closed = true;
        dialog.reject();
    };
    // Declared after the dialog and the flag, so it empties `close`, which refers to both, before
    // either is destroyed, also when an exception leaves the function.
    const auto forget = qScopeGuard([&close] { close = nullptr; });
    while (!closed && dialog.exec() == QDialog::Accepted) {
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return std::nullopt;
        try {
            AskImageFilePolicy::validate(files.constFirst());
            return files.constFirst();
        } catch (const AskImageFileError &error) {
            DebugLogger::log(QStringLiteral("ask image dialog refused a file: ") + error.title());
            QMessageBox::warning(&dialog, error.title(), error.advice());
        }
    }
    return std::nullopt;
}

} // namespace quillmot
