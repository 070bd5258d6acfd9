#include "core/RegularFile.h"

#include "core/DebugLogger.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindReason(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, and the app reads and writes its own files only");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISDIR(mode))
        return systemReason(EISDIR);
    return QStringLiteral("it is not a regular file");
}

} // namespace

std::optional<QString> irregularEntryReason(const QString &path)
{
    struct stat entry { };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0 || S_ISREG(entry.st_mode))
        return std::nullopt;
    return kindReason(entry.st_mode);
}

int openRegularFile(const QString &path, int flags, mode_t mode, QString &failure, LinkHandling links)
{
    const QByteArray native = QFile::encodeName(path);
    const int noFollow = links == LinkHandling::refuseLinks ? O_NOFOLLOW : 0;
    const int fd = ::open(native.constData(), flags | noFollow | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        struct stat entry { };
        // ELOOP for a link; a FIFO opened for writing with no reader says ENXIO; a socket ENXIO
        // too. The entry's own kind is the clearer reason.
        const auto inspect = links == LinkHandling::refuseLinks ? ::lstat : ::stat;
        if (inspect(native.constData(), &entry) == 0 && !S_ISREG(entry.st_mode))
            failure = kindReason(entry.st_mode);
        else
            failure = systemReason(error);
        return -1;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        failure = systemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = kindReason(info.st_mode);
        ::close(fd);
        return -1;
    }
    // A file the user made read-only is kept as it is, as every save keeps one: root's open
    // succeeds whatever the mode, so the mode bits decide.
    if ((flags & O_ACCMODE) != O_RDONLY && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        failure = QStringLiteral("it is read-only (make it writable to save changes to it)");
        ::close(fd);
        return -1;
    }
    // A regular file never blocks, but the descriptor is handed on and may be read by code that
    // expects a blocking one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QString> readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes, LinkHandling links)
{
    QString failure;
    const int fd = openRegularFile(path, O_RDONLY, 0, failure, links);
    if (fd < 0)
        return failure;
    std::optional<QString> result;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && info.st_size > maxBytes) {
        ::close(fd);
        return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    }
    QByteArray content;
    content.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result = systemReason(errno);
            break;
        }
        if (got == 0)
            break;
        content.append(buffer, got);
        // A file that grows while it is read is held to the same limit.
        if (content.size() > maxBytes) {
            result = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
            break;
        }
    }
    ::close(fd);
    if (!result)
        bytes = std::move(content);
    return result;
}

std::optional<QString> setAsideIrregularEntry(const QString &path)
{
    struct stat entry { };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &entry) != 0 || S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode))
        return std::nullopt;
    const QString reason = kindReason(entry.st_mode);
    for (int counter = 1; counter < 1000; ++counter) {
        const QString aside = path + QStringLiteral(".set-aside")
            + (counter == 1 ? QString() : QLatin1Char('-') + QString::number(counter));
        const QByteArray nativeAside = QFile::encodeName(aside);
        struct stat taken { };
        if (::lstat(nativeAside.constData(), &taken) == 0)
            continue;
        // rename(2) moves the link itself; its target is never opened.
        if (::rename(native.constData(), nativeAside.constData()) != 0) {
            DebugLogger::log(QStringLiteral("Could not set aside ") + path + QStringLiteral(" (") + reason
                + QStringLiteral("): ") + systemReason(errno));
            return std::nullopt;
        }
        DebugLogger::log(QStringLiteral("Set aside ") + path + QStringLiteral(" as ") + aside + QStringLiteral(": ")
            + reason + QStringLiteral("; a fresh file takes its place"));
        return aside;
    }
    DebugLogger::log(QStringLiteral("Could not set aside ") + path + QStringLiteral(" (") + reason
        + QStringLiteral("): every set-aside name beside it is taken"));
    return std::nullopt;
}

} // namespace quillmot
