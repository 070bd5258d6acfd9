#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace quillmot::configfiles {

// The file work of the configuration loader. Each operation throws quillmot::Error with the path
// and the system's reason when it fails.

// Creates the folder with any missing parents, each new one owner-only (0700); an existing folder
// is no error and keeps its mode.
void createDirectories(const QString &path);
// Writes through a temporary file in the same folder that then replaces the target, so a failure
// leaves the earlier content whole. A link at the path is followed.
void writeFileAtomically(const QString &path, const QByteArray &bytes);
// The same, but a symbolic link at the path is refused: nothing is written through it.
void writeRegularFileAtomically(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Reads a regular file of at most `maxBytes` without following a link and without blocking on a
// FIFO or a device; anything else throws with the reason.
QByteArray readRegularFile(const QString &path, qint64 maxBytes);
// Why the entry at `path` is not a regular file (a symbolic link, a FIFO, a folder …); nothing
// for a regular file or a missing entry.
std::optional<QString> irregularEntryReason(const QString &path);
// The bytes as UTF-8 text; throws for bytes that are not valid UTF-8.
QString decodeUtf8(const QByteArray &bytes);
void removeFile(const QString &path);
void moveFile(const QString &from, const QString &to);
void copyFile(const QString &from, const QString &to);
// The names of the folder's own entries (no "." and ".."), in no particular order.
QStringList listDirectory(const QString &path);
// Whether anything is at the path, a dangling symbolic link included.
bool entryExists(const QString &path);

// The error's type name without namespaces ("Error", "ConfigError"), for log lines.
QString errorTypeName(const std::exception &error);

} // namespace quillmot::configfiles
