/*
 * Takes the paths of dropped entries through one pass of checks and deletes what survives them.
 * Duplicates are merged first, then each path is tested for references from kept entries, for its
 * form and kind, and for its location. Location tests compare canonical paths, so a ".." or a
 * linked parent folder cannot disguise where a file lies. A Markdown path then leads to a second
 * round of checks for its image folder, even when the file itself no longer exists. A missing file
 * by itself adds nothing to the report.
 */
#include "storage/HistoryArtifactCleaner.h"

#include "core/DebugLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quillmot {
namespace {

// Recordings the voice-recovery folder may hold; its manifests are never ours to delete.
const QStringList audioSuffixes { QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wav"),
    QStringLiteral("m4a") };

// Gives an empty string for a path that does not exist; callers must treat that as no match.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty())
        return false;
    // The added slash keeps siblings apart: /data/outputs-old starts with /data/outputs but is not
    // inside it.
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Used for folders that are removed whole, so that the root itself can never qualify.
bool isStrictlyInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    return canonicalPath != canonicalRoot && isInside(canonicalPath, canonicalRoot);
}

// Every form under which a kept entry names a file: as written (cleaned) and, when it exists,
// with links resolved, so that two spellings of one file still count as the same file.
class ReferencedPaths {
public:
    explicit ReferencedPaths(const QList<RunHistoryEntry> &kept)
    {
        for (const RunHistoryEntry &entry : kept) {
            QStringList paths = HistoryArtifactCleaner::artifactPaths(entry);
            // artifactPaths() leaves the recording out, but a kept entry's recording must still
            // protect that file when a dropped entry lists it as an artifact.
            if (entry.audioFilePath && !entry.audioFilePath->trimmed().isEmpty())
                paths.append(entry.audioFilePath->trimmed());
            for (const QString &path : paths) {
                m_keys.insert(QDir::cleanPath(path));
                const QString resolved = canonical(path);
                if (!resolved.isEmpty())
                    m_keys.insert(resolved);
            }
        }
    }

    bool contains(const QString &path) const
    {
        // The cleaned spelling is tried first because it also matches files that no longer exist
        // and so have no canonical form.
        if (m_keys.contains(QDir::cleanPath(path)))
            return true;
        const QString resolved = canonical(path);
        return !resolved.isEmpty() && m_keys.contains(resolved);
    }

    // True when a kept entry names the folder itself or anything inside it.
    bool touchesFolder(const QString &folder) const
    {
        const QStringList forms { QDir::cleanPath(folder), canonical(folder) };
        for (const QString &key : m_keys) {
            for (const QString &form : forms) {
                if (!form.isEmpty() && (key == form || key.startsWith(form + QLatin1Char('/'))))
                    return true;
            }
        }
        return false;
    }

private:
    QSet<QString> m_keys;
};

} // namespace

HistoryArtifactCleaner::HistoryArtifactCleaner(QString outputsDirectory, QString voiceRecoveryDirectory)
    : m_outputsDirectory(std::move(outputsDirectory))
    , m_voiceRecoveryDirectory(std::move(voiceRecoveryDirectory))
{
}

QStringList HistoryArtifactCleaner::artifactPaths(const RunHistoryEntry &entry)
{
    QStringList paths;
    const auto add = [&paths](const QString &path) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            paths.append(trimmed);
    };
    if (entry.outputFilePath)
        add(*entry.outputFilePath);
    if (entry.sourceImageFilePath)
        add(*entry.sourceImageFilePath);
    if (entry.artifactFilePaths) {
        for (const QString &path : *entry.artifactFilePaths)
            add(path);
    }
    return paths;
}

HistoryArtifactCleaner::Report HistoryArtifactCleaner::deleteArtifacts(
    const QList<RunHistoryEntry> &dropped, const QList<RunHistoryEntry> &kept) const
{
    Report report;
    QStringList candidates;
    QSet<QString> seen;
    for (const RunHistoryEntry &entry : dropped) {
        for (const QString &path : artifactPaths(entry)) {
            // Only the comparison uses the cleaned form, so /out/./a.png and /out/a.png count
            // once, and the first spelling is the one that gets reported.
            if (!seen.contains(QDir::cleanPath(path))) {
                seen.insert(QDir::cleanPath(path));
                candidates.append(path);
            }
        }
    }
    if (candidates.isEmpty())
        return report;

    // Built before the first deletion, while the files kept entries name can still be resolved
    // through links.
    const ReferencedPaths referenced(kept);
    const QString outputsRoot = canonical(m_outputsDirectory);
    const QString recoveryRoot = canonical(m_voiceRecoveryDirectory);

    const auto refuse = [&report](const QString &path, const QString &reason) {
        report.refused.append(path + QStringLiteral(": ") + reason);
        DebugLogger::log(
            QStringLiteral("Refused to delete Activity Log artifact at ") + path + QStringLiteral(": ") + reason);
    };

    for (const QString &path : candidates) {
        // This comes first, so a shared path is reported as shared even if a later check would
        // refuse it. Skipping it also spares the image folder beside it.
        if (referenced.contains(path)) {
            report.shared.append(path);
            continue;
        }
        // A relative path would be resolved against the current directory, which has nothing to do
        // with the entry.
        if (!QDir::isAbsolutePath(path)) {
            refuse(path, QStringLiteral("the path is not absolute"));
            continue;
        }

        const QFileInfo info(path);
        // Must precede exists(), which follows links and would report a dangling link as a missing
        // file.
        if (info.isSymLink()) {
            refuse(path, QStringLiteral("it is a symbolic link"));
            continue;
        }
        if (info.exists()) {
            if (info.isDir()) {
                refuse(path, QStringLiteral("it is a folder, not a file"));
                continue;
            }
            if (!info.isFile()) {
                refuse(path, QStringLiteral("it is not a regular file"));
                continue;
            }
            // The parent is resolved rather than compared as written: if /out/pics links to
            // /home/me, then /out/pics/a.png has the parent /home/me and is refused.
            const QString parent = canonical(info.absolutePath());
            const bool inOutputs = isInside(parent, outputsRoot);
            // Suffixes match in either case, so take.OGG in the recovery folder may go while a
            // .json beside it may not.
            const bool recoveryAudio
                = isInside(parent, recoveryRoot) && audioSuffixes.contains(info.suffix(), Qt::CaseInsensitive);
            if (!inOutputs && !recoveryAudio) {
                refuse(path, QStringLiteral("it lies outside the outputs folder ") + m_outputsDirectory);
                continue;
            }
            QFile file(path);
            if (!file.remove()) {
                report.failed.append(path + QStringLiteral(": ") + file.errorString());
                DebugLogger::log(QStringLiteral("Failed to delete Activity Log artifact at ") + path
                    + QStringLiteral(": ") + file.errorString());
                continue;
            }
            report.deleted.append(path);
        }

        // An image result keeps its images in a folder named like its Markdown file without the
        // extension. The name must have a base (".md" alone would name the folder it stands in).
        const QString name = info.fileName();
        if (name.size() <= 3 || !name.endsWith(QStringLiteral(".md"), Qt::CaseInsensitive))
            continue;
        // Cuts off ".md", so /out/report.md leads to /out/report.
        const QString folder = path.chopped(3);
        const QFileInfo folderInfo(folder);
        if (folderInfo.isSymLink()) {
            refuse(folder, QStringLiteral("the image folder is a symbolic link"));
            continue;
        }
        if (!folderInfo.isDir())
            continue;
        // A Markdown file that is already gone has had no location check, so the folder needs its
        // own. With outputs in /data/out, a missing /data/out.md would lead to the outputs folder
        // itself, which the strict test refuses. The recovery folder is not accepted here.
        if (!isStrictlyInside(canonical(folder), outputsRoot)) {
            refuse(folder, QStringLiteral("the image folder lies outside the outputs folder ") + m_outputsDirectory);
            continue;
        }
        // One kept reference to anything inside spares the whole folder, since it can only be
        // removed as a unit.
        if (referenced.touchesFolder(folder)) {
            report.shared.append(folder);
            continue;
        }
        // removeRecursively() carries on past items it cannot delete, so a folder listed as failed
        // may already have lost part of its contents.
        if (!QDir(folder).removeRecursively()) {
            report.failed.append(folder + QStringLiteral(": the folder could not be removed completely"));
            DebugLogger::log(QStringLiteral("Failed to delete Activity Log generated image folder at ") + folder
                + QStringLiteral(": the folder could not be removed completely"));
            continue;
        }
        report.deleted.append(folder);
    }
    return report;
}

} // namespace quillmot
