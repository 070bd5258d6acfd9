#include "core/AtomicFile.h"

#include "core/DebugLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

// Taken while the program's static data is set up, before anything could write a file.
const QDateTime startOfProcess = QDateTime::currentDateTimeUtc();

const QLatin1StringView temporaryPrefix(".quillmot-save-");
constexpr int temporarySuffixLength = 10;
constexpr char temporaryAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString temporaryName()
{
    QString name(temporaryPrefix);
    for (int i = 0; i < temporarySuffixLength; ++i)
        name.append(
            QLatin1Char(temporaryAlphabet[QRandomGenerator::global()->bounded(int(sizeof temporaryAlphabet) - 1)]));
    return name;
}

// The file a write at `path` replaces: a symbolic link is followed to its end, so the link
// stays and its target gets the new content.
QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error a close may carry (a network file system reports a
    // failed write only here).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

std::optional<QString> writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemReason(errno);
        }
        data += written;
        left -= written;
    }
    return std::nullopt;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder (EINVAL); the rename itself has happened.
    if (::fsync(fd) != 0 && errno != EINVAL)
        DebugLogger::log(
            QStringLiteral("Could not sync the folder ") + folder + QStringLiteral(": ") + systemReason(errno));
    ::close(fd);
}

} // namespace

QString newAtomicWriteTemporaryName()
{
    return temporaryName();
}

QDateTime processStartTime()
{
    return startOfProcess;
}

bool isAtomicWriteTemporaryName(const QString &fileName)
{
    if (fileName.size() != temporaryPrefix.size() + temporarySuffixLength || !fileName.startsWith(temporaryPrefix))
        return false;
    for (qsizetype i = temporaryPrefix.size(); i < fileName.size(); ++i) {
        const char16_t c = fileName.at(i).unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

std::optional<QString> readOnlyFileReason(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat existing { };
    if (::stat(native.constData(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return std::nullopt;
    // The folder being writable lets a rename replace any file in it; a file the user made
    // read-only says they want it kept as it is. Root may write anything, so the mode bits
    // decide, and access(2) covers a file of someone else's that this user may not write.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || (::access(native.constData(), W_OK) != 0 && errno == EACCES))
        return QStringLiteral("it is read-only (make it writable to save changes to it)");
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes, LinkHandling links)
{
    if (links == LinkHandling::refuseLinks) {
        struct stat entry { };
        if (::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISLNK(entry.st_mode))
            return QStringLiteral("it is a symbolic link, and nothing is written through a link");
    }
    // Without following, a link put there after the check is replaced by the rename, never its
    // target.
    const QString target = links == LinkHandling::followLinks ? finalTarget(path) : QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat existing { };
    const bool replacesFile = ::stat(nativeTarget.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacesFile) {
        if (auto readOnly = readOnlyFileReason(target))
            return readOnly;
    }

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(folder + QLatin1Char('/') + temporaryName());
        // Owner-only from the first byte: what the user writes is nobody else's to read.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return systemReason(errno);
    }
    if (fd < 0)
        return QStringLiteral("no temporary file could be created beside it");
    Descriptor file(fd);
    const auto fail = [&temporary](const QString &reason) -> std::optional<QString> {
        ::unlink(temporary.constData());
        return reason;
    };

    // The new file takes the place of the old one, with its permissions (a failure here only
    // leaves the default ones).
    if (replacesFile)
        (void)::fchmod(file.get(), existing.st_mode & 07777);

    if (const auto reason = writeAll(file.get(), bytes))
        return fail(*reason);
    if (::fsync(file.get()) != 0)
        return fail(systemReason(errno));
    // On a full disk some file systems accept the write and lose part of it: never rename a
    // short file over a good one.
    struct stat written { };
    if (::fstat(file.get(), &written) != 0 || written.st_size != bytes.size())
        return fail(QStringLiteral("the file was written only in part"));
    if (const int error = file.close())
        return fail(systemReason(error));

    if (::rename(temporary.constData(), nativeTarget.constData()) != 0)
        return fail(systemReason(errno));
    syncFolder(folder);
    return std::nullopt;
}

QStringList removeStaleTemporaryFiles(const QString &folder, const QDateTime &olderThan)
{
    QStringList removed;
    const QDir directory(folder);
    const QFileInfoList candidates = directory.entryInfoList(
        { QString(temporaryPrefix) + QLatin1Char('*') }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        if (!isAtomicWriteTemporaryName(candidate.fileName()) || candidate.isSymLink() || !candidate.isFile())
            continue;
        if (candidate.lastModified() >= olderThan)
            continue;
        const QString path = candidate.absoluteFilePath();
        if (QFile::remove(path)) {
            DebugLogger::log(QStringLiteral("Removed an unfinished save left by an earlier run: ") + path);
            removed.append(path);
        } else {
            DebugLogger::log(QStringLiteral("Could not remove an unfinished save left by an earlier run: ") + path);
        }
    }
    return removed;
}

} // namespace quillmot
