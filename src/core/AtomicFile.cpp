#include "core/AtomicFile.h"

#include <QSaveFile>

#include <sys/stat.h>

namespace quillmot {

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Check the flush and the size on disk before the rename: on a full disk the first write can
    // land partly while the file engine reports success, and committing would then replace a
    // good file with a truncated one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    struct stat status { };
    if (::fstat(file.handle(), &status) != 0 || status.st_size != bytes.size()) {
        file.cancelWriting();
        return QStringLiteral("the file was written only in part");
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace quillmot
