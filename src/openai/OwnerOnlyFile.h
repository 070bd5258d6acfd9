#pragma once

// Files that only their owner may read: the sealed API key and its sealing key. Every file and
// folder made here carries its owner-only mode from the moment it exists, before any byte of
// content is written; nothing is created readable and tightened afterwards.

#include <QByteArray>
#include <QString>

#include <functional>

namespace quillmot::ownerOnly {

// Creates `path` and any missing parent folders, each with mode 0700. Existing folders keep
// their mode. Throws `quillmot::Error` on failure.
void createDirectories(const QString &path);

// Like `createDirectories`, and then gives `path` itself mode 0700 when it already existed
// with another (the folder is meant to hold secrets only).
void createPrivateDirectory(const QString &path);

// Replaces `path` atomically with `contents`: a temporary file beside it (named as every save's,
// see isAtomicWriteTemporaryName) is created with mode 0600, filled, flushed to disk and renamed
// over `path`. The folder must exist. A symbolic link or a read-only file at `path` is refused. Throws
// `quillmot::Error` on failure and leaves no temporary file behind. `beforeFirstByte`, when
// set, is called with the temporary file's path after it was created and before anything is
// written to it (tests look at its mode there).
void writeAtomically(const QString &path, const QByteArray &contents,
    const std::function<void(const QString &temporaryPath)> &beforeFirstByte = {});

} // namespace quillmot::ownerOnly
