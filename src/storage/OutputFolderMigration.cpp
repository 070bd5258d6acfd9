#include "storage/OutputFolderMigration.h"

#include "core/AppRuntimeMetadata.h"
#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"
#include "storage/LogHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace quillmot {
namespace {

void logMove(const QString &message)
{
    DebugLogger::log(QStringLiteral("Output folder move: ") + message);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat info { };
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool exists(const QString &path)
{
    return linkStatus(path).has_value();
}

// Renames without ever replacing what stands at `to`. Returns the reason of a failure.
std::optional<QString> renameWithoutReplacing(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A file system that cannot refuse the replacement itself: the check and the rename are
    // apart, but nothing else writes into this folder while the app starts.
    if (exists(to))
        return QString::fromLocal8Bit(std::strerror(EEXIST));
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What an entry's name is grouped by: an image folder "x" and its Markdown file "x.md" belong
// together and must keep sharing a name.
QString stemOf(const QString &name, bool isFolder)
{
    if (isFolder)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The first of "stem", "stem-2", "stem-3", … under which no member would meet an existing entry.
QString freeStem(const QString &stem, const QStringList &suffixes, const QString &root)
{
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? stem : stem + QLatin1Char('-') + QString::number(number);
        bool free = true;
        for (const QString &suffix : suffixes)
            free = free && !exists(root + QLatin1Char('/') + candidate + suffix);
        if (free)
            return candidate;
    }
}

// The path in the new folder, when `path` pointed at a moved entry of the old one.
std::optional<QString> movedPath(
    const QString &path, const QString &legacyRoot, const QString &root, const QHash<QString, QString> &names)
{
    const QString clean = QDir::cleanPath(path.trimmed());
    if (!clean.startsWith(legacyRoot + QLatin1Char('/')))
        return std::nullopt;
    const QString relative = clean.mid(legacyRoot.size() + 1);
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    const QString first = slash < 0 ? relative : relative.left(slash);
    const auto found = names.constFind(first);
    if (found == names.constEnd())
        return std::nullopt;
    return root + QLatin1Char('/') + *found + (slash < 0 ? QString() : relative.mid(slash));
}

bool updatePath(QString &path, const QString &legacyRoot, const QString &root, const QHash<QString, QString> &names)
{
    if (const auto moved = movedPath(path, legacyRoot, root, names)) {
        path = *moved;
        return true;
    }
    return false;
}

bool updatePath(
    std::optional<QString> &path, const QString &legacyRoot, const QString &root, const QHash<QString, QString> &names)
{
    return path && updatePath(*path, legacyRoot, root, names);
}

// Removes the folder when it is empty; a folder with anything left in it stays.
void removeIfEmpty(const QString &folder)
{
    ::rmdir(native(folder).constData());
}

} // namespace

QString OutputFolderMigration::legacyRootDirectory()
{
    if (AppRuntimeMetadata::isDevelopmentBuild())
        return {};
    return AppRuntimeMetadata::documentsDirectory() + QStringLiteral("/quillmot/outputs");
}

OutputFolderMigration::Report OutputFolderMigration::run(
    const QString &legacyRootPath, const QString &rootPath, const QString &historyDirectory)
{
    Report report;
    const QString legacyRoot = QDir::cleanPath(legacyRootPath);
    const QString root = QDir::cleanPath(rootPath);
    const QString legacyParent = QFileInfo(legacyRoot).path();
    const auto fail = [&](const QString &why) {
        report.failure = why;
        logMove(why);
        return report;
    };

    struct stat legacy { };
    if (::stat(native(legacyRoot).constData(), &legacy) != 0)
        return report;
    struct stat current { };
    // On a file system that ignores case (or through a link) both names are one folder.
    if (::stat(native(root).constData(), &current) == 0 && current.st_dev == legacy.st_dev
        && current.st_ino == legacy.st_ino)
        return report;
    const auto legacyEntry = linkStatus(legacyRoot);
    const auto parent = linkStatus(legacyParent);
    // A linked folder is the user's arrangement; its files are not ours to move around.
    if (!legacyEntry || !S_ISDIR(legacyEntry->st_mode) || !parent || !S_ISDIR(parent->st_mode))
        return fail(QStringLiteral("%1 is not a plain folder; its files stay where they are.").arg(legacyRoot));

    const QStringList names
        = QDir(legacyRoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty()) {
        removeIfEmpty(legacyRoot);
        removeIfEmpty(legacyParent);
        return report;
    }

    // The Activity Log is read first: files moved under a log that cannot be rewritten would
    // leave its entries pointing at nothing.
    const LogHistoryStore store(historyDirectory, root);
    QList<RunHistoryEntry> entries;
    try {
        entries = store.load();
    } catch (const std::exception &error) {
        return fail(QStringLiteral("The Activity Log could not be read (%1); the files in %2 stay there.")
                        .arg(QString::fromUtf8(error.what()), legacyRoot));
    }
    if (const auto problem = createPrivateFolders(root))
        return fail(QStringLiteral("Could not create the outputs folder %1: %2; the files in %3 stay there.")
                        .arg(root, *problem, legacyRoot));

    QMap<QString, QStringList> groups; // stem → member names
    for (const QString &name : names) {
        const auto info = linkStatus(legacyRoot + QLatin1Char('/') + name);
        groups[stemOf(name, info && S_ISDIR(info->st_mode))].append(name);
    }

    QHash<QString, QString> newNames; // old name → new name, of what moved
    QList<std::pair<QString, QString>> relinks; // Markdown files whose image links follow a new stem
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString &stem = group.key();
        QStringList suffixes;
        for (const QString &name : *group)
            suffixes.append(name.mid(stem.size()));
        const QString stemThere = freeStem(stem, suffixes, root);
        for (const QString &name : *group) {
            const QString newName = stemThere + name.mid(stem.size());
            const QString from = legacyRoot + QLatin1Char('/') + name;
            const QString to = root + QLatin1Char('/') + newName;
            if (const auto problem = renameWithoutReplacing(from, to)) {
                report.failed.append(from + QStringLiteral(": ") + *problem);
                logMove(QStringLiteral("could not move %1 to %2: %3; it stays where it was.").arg(from, to, *problem));
                continue;
            }
            newNames.insert(name, newName);
            report.moved.append(from + QStringLiteral(" -> ") + to);
            if (newName != name) {
                report.renamed.append(name + QStringLiteral(" -> ") + newName);
                if (name.endsWith(QStringLiteral(".md")) && group->contains(stem))
                    relinks.append({ to, stem });
            }
        }
    }

    int updated = 0;
    for (RunHistoryEntry &entry : entries) {
        bool changed = updatePath(entry.outputFilePath, legacyRoot, root, newNames);
        changed = updatePath(entry.sourceImageFilePath, legacyRoot, root, newNames) || changed;
        changed = updatePath(entry.audioFilePath, legacyRoot, root, newNames) || changed;
        if (entry.artifactFilePaths) {
            for (QString &path : *entry.artifactFilePaths)
                changed = updatePath(path, legacyRoot, root, newNames) || changed;
        }
        updated += changed ? 1 : 0;
    }
    if (updated > 0) {
        try {
            store.save(entries);
        } catch (const std::exception &error) {
            // Everything goes back, so the entries the log keeps still find their files.
            for (auto moved = newNames.cbegin(); moved != newNames.cend(); ++moved) {
                const QString from = root + QLatin1Char('/') + moved.value();
                const QString to = legacyRoot + QLatin1Char('/') + moved.key();
                if (const auto problem = renameWithoutReplacing(from, to))
                    logMove(QStringLiteral("could not move %1 back to %2: %3; it stays in the new folder.")
                                .arg(from, to, *problem));
            }
            report.moved.clear();
            report.renamed.clear();
            return fail(QStringLiteral("The Activity Log could not be saved with the new paths (%1); the files "
                                       "went back to %2 and the next launch tries again.")
                            .arg(QString::fromUtf8(error.what()), legacyRoot));
        }
    }
    report.historyEntriesUpdated = updated;

    // A Markdown output names its image folder; the folder's new name goes into the links.
    for (const auto &[path, oldStem] : relinks) {
        const auto info = linkStatus(path);
        if (!info || !S_ISREG(info->st_mode))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logMove(QStringLiteral("could not read %1 to follow its image folder's new name: %2")
                        .arg(path, file.errorString()));
            continue;
        }
        const QByteArray content = file.readAll();
        file.close();
        const QString newStem = QFileInfo(path).completeBaseName();
        QByteArray relinked = content;
        relinked.replace("](" + oldStem.toUtf8() + '/', "](" + newStem.toUtf8() + '/');
        if (relinked == content)
            continue;
        if (const auto problem = writeFileAtomically(path, relinked, LinkHandling::refuseLinks))
            logMove(QStringLiteral("could not point %1 at its image folder's new name: %2").arg(path, *problem));
    }

    removeIfEmpty(legacyRoot);
    removeIfEmpty(legacyParent);
    logMove(QStringLiteral("moved %1 of %2 entries from %3 to %4 (%5 renamed, %6 left behind); %7 Activity Log "
                           "entries updated.")
                .arg(report.moved.size())
                .arg(names.size())
                .arg(legacyRoot, root)
                .arg(report.renamed.size())
                .arg(report.failed.size())
                .arg(updated));
    for (const QString &renamed : report.renamed)
        logMove(QStringLiteral("renamed, the name was taken: ") + renamed);
    return report;
}

} // namespace quillmot
