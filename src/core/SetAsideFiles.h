#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One of the app's files that something else stood in place of (a link, a FIFO …): what stood
// there was moved to `movedTo`, and the app went on with a fresh file.
struct SetAsideFile {
    QString path; // where the app keeps the file
    QString movedTo;
    QString reason; // "it is a FIFO, not a regular file"

    friend bool operator==(const SetAsideFile &, const SetAsideFile &) = default;
};

// A file set aside leaves the user's history or key seeming to vanish, so each move is kept here
// until the app tells the user, once. Moves come from whichever thread made them (the history is
// read on a worker thread); the app takes them on the main thread when it can show a status.
namespace SetAsideFiles {

// Sets aside what stands at `path` (setAsideIrregularEntry) and keeps the move to be told. This
// one call, in place of setAsideIrregularEntry, is all a file whose loss the user should hear of
// needs. Returns the move, if one was made.
std::optional<SetAsideFile> setAside(const QString &path);
// Keeps a move made elsewhere to be told.
void keep(const SetAsideFile &file);
// The moves kept and not told yet, oldest first; they count as told from now on.
QList<SetAsideFile> takeUntold();

// "Data file set aside" or "<n> data files set aside".
QString title(const QList<SetAsideFile> &files);
// One line per file: "<file name>: <reason>. Moved to <new path>."
QString detail(const QList<SetAsideFile> &files);

} // namespace SetAsideFiles
} // namespace quillmot
