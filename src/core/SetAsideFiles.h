#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// One of the app's files that something else stood in place of (a link, a FIFO …): what stood
// there was moved to `movedTo`, and the app went on with a fresh file. A folder is never moved
// (the user's things are in it): it stays, `movedTo` is empty, and the app goes on without the
// file.
struct SetAsideFile {
    QString path; // where the app keeps the file
    std::optional<QString> movedTo;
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
// Keeps a move made elsewhere (or a file left where it is) to be told; one already kept is not
// kept twice.
void keep(const SetAsideFile &file);
// Whether anything kept waits to be told.
bool hasUntold();
// The moves kept and not told yet, oldest first, for the notice that tells them: this launch does
// not give them again, but the record keeps them until `told` says the notice was read.
QList<SetAsideFile> takeUntold();
// The notice of `files` (as takeUntold gave them) was read: it counted down or the user dismissed
// it. They leave the record.
void told(const QList<SetAsideFile> &files);

// From now on what waits to be told is also written to `recordPath`, so that a launch killed
// before the user read of it (the notice not shown yet, or still on the screen) leaves it to the
// next one; what an earlier launch left there is taken up now, to be told first, as far as it
// speaks of files kept directly in `dataFolders` (the folders of the app's own data files). The
// record goes once everything in it was told. An empty path stops the record (tests).
void keepRecordIn(const QString &recordPath, const QStringList &dataFolders = {});
// The app moved a file it set aside earlier from `from` to `to` (an older "invalid.settings.json"
// making way for a newer one): what waits to be told of it, or shows now, tells `to` from now
// on. One on the screen is told again, so that the last word names where the file is.
void followMove(const QString &from, const QString &to);

// The record's content: JSON, an object with a "files" array of {"path", "movedTo", "reason"}.
QByteArray encodeRecord(const QList<SetAsideFile> &files);
// Reads a record as encodeRecord writes it. The record lies beside the user's data, where anyone
// may have written anything: an entry that is not one the app would write (no absolute path, a
// control character, an overlong text, a file that is not kept directly in one of `dataFolders`,
// a file said to have gone anywhere but to a name the app sets files aside under beside it) is
// left out and said in `leftOut`; at most `maximumRecordedFiles` are read. Throws Error when the
// whole is not such a record.
QList<SetAsideFile> decodeRecord(const QByteArray &bytes, const QStringList &dataFolders, QStringList &leftOut);
inline constexpr qsizetype maximumRecordedFiles = 100;

// Where a file of the app's whose content does not read is set aside: "invalid.<its name>" beside it
// ("invalid.settings.json").
QString invalidFilePath(const QString &path);
// Where a file set aside there earlier goes when a newer one takes that name: after the time it was
// last changed, with "-2", "-3" … from `counter` 2 on ("invalid.settings.2026-12-12T07-15-03.json").
QString earlierInvalidFilePath(const QString &path, const QDateTime &lastChanged, int counter);

// "Data file set aside", "<n> data files set aside", "Data file not used" (nothing was moved) …
QString title(const QList<SetAsideFile> &files);
// One line per file: "<file name>: <reason>. Moved to <new path>." or, for a file left where it
// is, "<file name>: <reason>. Left where it is: …".
QString detail(const QList<SetAsideFile> &files);

} // namespace SetAsideFiles
} // namespace quillmot
