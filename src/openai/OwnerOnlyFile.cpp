#include "openai/OwnerOnlyFile.h"

#include "core/AtomicFile.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot::ownerOnly {
namespace {

Error systemError(const QString &action, const QString &path, int error)
{
    return Error(
        QStringLiteral("Could not %1 \"%2\": %3").arg(action, path, QString::fromLocal8Bit(std::strerror(error))));
}

// The umask can only take bits away; this puts back exactly the owner's bits, on an item that
// is still empty.
void ensureMode(const QByteArray &nativePath, mode_t mode, const QString &path)
{
    struct stat info { };
    if (::stat(nativePath.constData(), &info) != 0)
        throw systemError(QStringLiteral("inspect"), path, errno);
    if ((info.st_mode & 07777) != mode && ::chmod(nativePath.constData(), mode) != 0)
        throw systemError(QStringLiteral("set the permissions of"), path, errno);
}

} // namespace

void createDirectories(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList components = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &component : components) {
        current += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            ensureMode(native, 0700, current);
            continue;
        }
        const int error = errno;
        struct stat info { };
        if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        throw systemError(QStringLiteral("create the folder"), current, error == EEXIST ? ENOTDIR : error);
    }
}

void createPrivateDirectory(const QString &path)
{
    createDirectories(path);
    ensureMode(QFile::encodeName(path), 0700, path);
}

void writeAtomically(const QString &path, const QByteArray &contents,
    const std::function<void(const QString &temporaryPath)> &beforeFirstByte)
{
    const QFileInfo target(path);
    // A link at the name would have the rename replace the link, but the sealed key must never
    // be meant for a file elsewhere: refused, so the caller sets the link aside first.
    if (target.isSymLink())
        throw Error(
            QStringLiteral("Could not write \"%1\": it is a symbolic link, and nothing is written through a link")
                .arg(path));
    // A key file the user made read-only is kept as it is, as every other save keeps such a file.
    if (const auto readOnly = readOnlyFileReason(path))
        throw Error(QStringLiteral("Could not write \"%1\": %2").arg(path, *readOnly));
    // The shared temporary name: a process killed before the rename leaves a copy that the
    // launch's clean-up removes, as it does for every other save.
    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = QFile::encodeName(target.absolutePath() + QLatin1Char('/') + newAtomicWriteTemporaryName());
        // Created exclusively with mode 0600 (less, under a strict umask).
        descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0 && errno != EEXIST)
            throw systemError(QStringLiteral("create a temporary file for"), path, errno);
    }
    if (descriptor < 0)
        throw systemError(QStringLiteral("create a temporary file for"), path, EEXIST);
    const QString temporaryPath = QFile::decodeName(temporary);

    const auto fail = [&](const QString &action, int error) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        return systemError(action, path, error);
    };

    if (::fchmod(descriptor, 0600) != 0)
        throw fail(QStringLiteral("set the permissions of"), errno);
    if (beforeFirstByte)
        beforeFirstByte(temporaryPath);

    const char *data = contents.constData();
    qsizetype remaining = contents.size();
    while (remaining > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw fail(QStringLiteral("write"), errno);
        }
        data += written;
        remaining -= written;
    }
    if (::fsync(descriptor) != 0)
        throw fail(QStringLiteral("write"), errno);
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw systemError(QStringLiteral("write"), path, error);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw systemError(QStringLiteral("replace"), path, error);
    }
}

} // namespace quillmot::ownerOnly
