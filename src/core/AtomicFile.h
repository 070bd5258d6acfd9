#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

enum class LinkHandling {
    // A symbolic link at the path is followed: its target gets the new content, the link stays.
    followLinks,
    // A symbolic link at the path is refused: nothing is ever written through it.
    refuseLinks,
};

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed over it
// only once every byte is known to be on disk, so a failed write never replaces a good file.
// An existing file keeps its permission bits; a new one is readable by its owner only (0600).
// A read-only file (no write bit, or not writable by this user) is never replaced.
// The folder must exist; it is synced after the rename, so the new name survives a power loss.
// Returns the reason of a failure, nothing on success.
std::optional<QString> writeFileAtomically(
    const QString &path, const QByteArray &bytes, LinkHandling links = LinkHandling::followLinks);

// Why a save must not replace the regular file at `path` (a link is followed): the user made it
// read-only, or it is not this user's to write. Nothing when it may be replaced or is not there.
std::optional<QString> readOnlyFileReason(const QString &path);

// Whether a file name is one of the temporary files writeFileAtomically creates (a hidden name
// of a fixed shape that no one else uses). A process killed between creating such a file and
// renaming it leaves a complete or partial copy under that name.
bool isAtomicWriteTemporaryName(const QString &fileName);

// A fresh name of that shape, for a save that makes its temporary file itself: what a killed
// process leaves of it is then removed by removeStaleTemporaryFiles like any other.
QString newAtomicWriteTemporaryName();

// When this process started (taken when the program's static data was set up).
QDateTime processStartTime();

// Deletes the temporary files of earlier processes from `folder`: only regular files whose name
// isAtomicWriteTemporaryName() accepts and that were last modified before `olderThan` (by
// default, before this process started, so a write in progress is never touched). Each removal
// is logged. Returns the paths removed; a folder that cannot be listed gives none.
QStringList removeStaleTemporaryFiles(const QString &folder, const QDateTime &olderThan = processStartTime());

} // namespace quillmot
