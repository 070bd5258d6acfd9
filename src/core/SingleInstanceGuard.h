#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

namespace quillmot {

// Why the single-instance lock could not be taken.
class SingleInstanceError : public Error {
public:
    enum class Kind { failedToPrepareLockDirectory, failedToOpenLockFile, alreadyRunning };

    // `paths`: the folders that were tried, joined by ", ".
    static SingleInstanceError failedToPrepareLockDirectory(const QString &paths);
    // `paths`: the lock files that failed, joined by ", ", in the order tried.
    static SingleInstanceError failedToOpenLockFile(const QString &paths);
    static SingleInstanceError alreadyRunning();

    Kind kind() const { return m_kind; }
    QString errorDescription() const { return message(); }

private:
    SingleInstanceError(Kind kind, QString description);
    Kind m_kind;
};

// One running instance per user: an exclusive `flock` on "<identifier>.lock", held for the life
// of the process and released by the kernel when it ends, also after a crash.
//
// The lock folder is "<XDG runtime folder>/<identifier with '.' → '-'>" (the Documents folder
// when the session names no runtime folder), else "/tmp/<same name>". A lock folder is used only
// when it is a real folder (not a symbolic link) owned by us with mode 0700, and the lock file is
// opened without following a symbolic link: someone who can write to /tmp must not be able to make
// us truncate a file of theirs choosing.
//
// Earlier versions kept the lock in the Documents folder. While one of them runs, its lock there
// is held and this start is refused; a lock there that nobody holds is removed with its folder
// when it is the only thing left in it.
class SingleInstanceGuard {
public:
    struct Locations {
        QString documentsDirectory; // the user's Documents folder
        QString temporaryDirectory = QStringLiteral("/tmp");
        QString runtimeDirectory; // $XDG_RUNTIME_DIR; empty when unset
    };

    // Takes the lock for `bundleIdentifier` ("Quillmot" when absent), in the session's folders.
    // Throws `SingleInstanceError`.
    explicit SingleInstanceGuard(const std::optional<QString> &bundleIdentifier);
    // The same in the given folders (tests).
    SingleInstanceGuard(const std::optional<QString> &bundleIdentifier, const Locations &locations);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    int lockFileDescriptor() const { return m_lockFileDescriptor; }
    QString lockFilePath() const { return m_lockFilePath; }

    static QString folderName(const QString &identifier);
    static QString lockFileName(const QString &identifier);

private:
    int m_lockFileDescriptor = -1;
    QString m_lockFilePath;
};

} // namespace quillmot
