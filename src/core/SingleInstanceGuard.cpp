#include "core/SingleInstanceGuard.h"

#include "core/AppRuntimeMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace quillmot {
namespace {

// An open descriptor of a lock folder that passed the checks; closed when dropped.
class FolderHandle {
public:
    FolderHandle(QString path, int fd)
        : m_path(std::move(path))
        , m_fd(fd)
    {
    }
    FolderHandle(FolderHandle &&other) noexcept
        : m_path(std::move(other.m_path))
        , m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    FolderHandle &operator=(FolderHandle &&) = delete;
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    const QString &path() const { return m_path; }
    int fd() const { return m_fd; }

private:
    QString m_path;
    int m_fd;
};

// Creates the folder (0700) when it is missing and opens it. Returns -1 when it cannot be created,
// or when what stands at the path is a symbolic link, not a folder, not ours, or open to others:
// such a folder in /tmp may have been planted by someone else.
int prepareFolder(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // A restrictive umask may have taken bits away; the folder is ours, so set them right.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        return -1;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 0777) != 0700) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int flockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Whether an earlier version, which kept its lock in the Documents folder, still holds it there.
// A lock there that nobody holds is stale: it is removed, and its folder with it when nothing else
// is left inside. Only a folder of ours that is no symbolic link is looked into.
bool earlierLockIsHeld(const QString &folder, const QByteArray &fileName)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const FolderHandle handle(folder, folderFd);
    struct stat info { };
    if (::fstat(folderFd, &info) != 0 || info.st_uid != ::geteuid())
        return false;
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat file { };
        const bool regular = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
        if (regular && flockRetrying(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return true;
        }
        // Removed while we hold it, so a start of an earlier version cannot be holding it now.
        // What cannot be removed stays behind harmlessly: nothing reads it.
        if (regular)
            ::unlinkat(folderFd, fileName.constData(), 0);
        ::close(fd);
    }
    ::unlinkat(AT_FDCWD, QFile::encodeName(folder).constData(), AT_REMOVEDIR);
    return false;
}

} // namespace

SingleInstanceError::SingleInstanceError(Kind kind, QString description)
    : Error(std::move(description))
    , m_kind(kind)
{
}

SingleInstanceError SingleInstanceError::failedToPrepareLockDirectory(const QString &paths)
{
    return { Kind::failedToPrepareLockDirectory, QStringLiteral("Failed to prepare lock directory: ") + paths };
}

SingleInstanceError SingleInstanceError::failedToOpenLockFile(const QString &paths)
{
    return { Kind::failedToOpenLockFile, QStringLiteral("Failed to open lock file: ") + paths };
}

SingleInstanceError SingleInstanceError::alreadyRunning()
{
    return { Kind::alreadyRunning, QStringLiteral("Quillmot is already running") };
}

QString SingleInstanceGuard::folderName(const QString &identifier)
{
    QString name = identifier;
    return name.replace(QLatin1Char('.'), QLatin1Char('-'));
}

QString SingleInstanceGuard::lockFileName(const QString &identifier)
{
    return identifier + QStringLiteral(".lock");
}

SingleInstanceGuard::SingleInstanceGuard(const std::optional<QString> &bundleIdentifier)
    : SingleInstanceGuard(bundleIdentifier,
        Locations {
            AppRuntimeMetadata::documentsDirectory(), QStringLiteral("/tmp"), qEnvironmentVariable("XDG_RUNTIME_DIR") })
{
}

SingleInstanceGuard::SingleInstanceGuard(const std::optional<QString> &bundleIdentifier, const Locations &locations)
{
    const QString identifier
        = bundleIdentifier && !bundleIdentifier->isEmpty() ? *bundleIdentifier : QStringLiteral("Quillmot");
    const QString folder = folderName(identifier);
    const QString fileName = lockFileName(identifier);
    // The runtime folder is the session's own: it goes when the user logs out, and a lock is
    // not a document. A relative path is not one the XDG rules allow: it counts as unset.
    const bool useRuntimeFolder
        = !locations.runtimeDirectory.isEmpty() && QDir::isAbsolutePath(locations.runtimeDirectory);
    const QString documentsFolder = QDir::cleanPath(locations.documentsDirectory + QLatin1Char('/') + folder);
    const QStringList candidates = {
        useRuntimeFolder ? QDir::cleanPath(locations.runtimeDirectory + QLatin1Char('/') + folder) : documentsFolder,
        QDir::cleanPath(locations.temporaryDirectory + QLatin1Char('/') + folder),
    };
    if (useRuntimeFolder && earlierLockIsHeld(documentsFolder, QFile::encodeName(fileName)))
        throw SingleInstanceError::alreadyRunning();

    // Both folders are prepared, also when the first works, so "/tmp" is ready for a later start
    // that cannot use the first.
    std::vector<FolderHandle> usable;
    for (const QString &candidate : candidates) {
        const int fd = prepareFolder(candidate);
        if (fd >= 0)
            usable.emplace_back(candidate, fd);
    }
    if (usable.empty())
        throw SingleInstanceError::failedToPrepareLockDirectory(candidates.join(QStringLiteral(", ")));

    const QByteArray nativeName = QFile::encodeName(fileName);
    QStringList failed;
    for (const FolderHandle &handle : usable) {
        const QString path = handle.path() + QLatin1Char('/') + fileName;
        // O_NOFOLLOW: a symbolic link planted at the lock path is refused, its target untouched.
        // O_NONBLOCK: a planted FIFO must not hang the start. O_CLOEXEC: programs we start must
        // not inherit the lock and keep it after we end.
        const int fd = ::openat(
            handle.fd(), nativeName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            failed << path;
            continue;
        }
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            failed << path;
            continue;
        }
        if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFileDescriptor = fd;
            m_lockFilePath = path;
            // Nothing reads the content back; a failed write does not matter.
            if (::ftruncate(fd, 0) == 0) {
                const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
                [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), pid.size(), 0);
            }
            return;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw SingleInstanceError::alreadyRunning();
        failed << path;
    }
    throw SingleInstanceError::failedToOpenLockFile(failed.join(QStringLiteral(", ")));
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_lockFileDescriptor >= 0) {
        flockRetrying(m_lockFileDescriptor, LOCK_UN);
        ::close(m_lockFileDescriptor);
    }
}

} // namespace quillmot
