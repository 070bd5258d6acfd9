#pragma once

#include "core/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>
#include <sys/types.h>

namespace quillmot {

// The app's own files are only ever regular files. A symbolic link at one of their names (a sync
// tool, a dotfiles folder) would have the app read or replace a file it does not own, and a FIFO
// would have it wait for a writer that never comes; both are refused before a byte moves.

// Why the entry at `path` is not a regular file ("it is a symbolic link", "it is a FIFO" …);
// nothing when it is one or when nothing is there. A link is not followed.
std::optional<QString> irregularEntryReason(const QString &path);

// Opens the regular file at `path` without following a link (unless `links` says so, for the one
// file the user may keep elsewhere) and without waiting on a FIFO, in blocking mode once it is
// known to be a file. `flags` are open(2)'s access flags (O_CREAT and
// O_APPEND are allowed; a created file gets `mode`). A read-only file (no write bit) is not
// opened for writing, by root neither. Returns the descriptor (the caller closes it), or -1 with
// `failure` set to the reason.
int openRegularFile(
    const QString &path, int flags, mode_t mode, QString &failure, LinkHandling links = LinkHandling::refuseLinks);

// Reads the whole regular file at `path` as openRegularFile opens it, refusing one larger than
// `maxBytes`. Returns the reason of a failure, nothing on success.
std::optional<QString> readRegularFile(const QString &path, QByteArray &bytes,
    qint64 maxBytes = std::numeric_limits<qint64>::max(), LinkHandling links = LinkHandling::refuseLinks);

// A link, FIFO, socket or device standing where the app keeps one of its files is moved out of
// the way, itself and never its target, to "<name>.set-aside" beside it ("-2", "-3" … when that
// is taken), so the app can go on with a fresh file and the user finds what stood there. A
// folder is left alone (the user may keep things in it; reading it fails with a clear reason).
// Each move is logged with the reason. Returns the new path when something was moved.
std::optional<QString> setAsideIrregularEntry(const QString &path);

} // namespace quillmot
