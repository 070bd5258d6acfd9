#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmot {

// Writes `bytes` to `path` through a temporary file that is renamed over it only once every
// byte is known to be on disk, so a failed write never replaces a good file. The folder must
// exist. Returns the reason of a failure, nothing on success.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace quillmot
