/*
 * Builds a folder path from the root downwards, so that every missing level gets the private mode,
 * not just the last one. For "/a/b" it handles "/a", then "/a/b", and stops at the first failure,
 * leaving the levels already made in place.
 */
#include "core/PrivateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quillmot {

std::optional<QString> createPrivateFolders(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList components = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &component : components) {
        current += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(current);
        struct stat info { };
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return QString::fromLocal8Bit(std::strerror(ENOTDIR));
        }
        // The umask may only take bits away from 0700, never add any.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return QString::fromLocal8Bit(std::strerror(errno));
        // EEXIST is let through above because another process may have created the entry
        // meanwhile; this confirms that it is a folder.
        if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    return std::nullopt;
}

} // namespace quillmot
