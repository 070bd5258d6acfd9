/*
 * Records the state of the settings file and the helpers folder as a map from path to digest,
 * which isCurrent() compares with a freshly taken one. Content decides for files of ordinary size,
 * so rewriting the same bytes changes nothing, while adding, removing or renaming a file changes
 * the map's keys.
 */
#include "model/ConfigFilesSnapshot.h"

#include "model/ConfigLoader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmot {
namespace {

// A file too large to be a helper or a settings file (the loader skips it) is told by its size
// and time rather than read whole.
constexpr qint64 largestDigestedBytes = 4 * ConfigLoader::maxHelperFileBytes;

QByteArray digest(const QString &path)
{
    const QFileInfo info(path);
    // Also true of a FIFO or a dangling link, so neither is ever opened here.
    if (!info.isFile())
        return QByteArrayLiteral("missing");
    if (info.size() > largestDigestedBytes)
        return QByteArrayLiteral("large:") + QByteArray::number(info.size()) + ':'
            + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("unreadable:") + file.errorString().toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

ConfigFilesSnapshot ConfigFilesSnapshot::take(const QString &settingsFile, const QString &helpersFolder)
{
    ConfigFilesSnapshot snapshot;
    snapshot.m_settingsFile = settingsFile;
    snapshot.m_helpersFolder = helpersFolder;
    snapshot.m_digests.insert(QDir::cleanPath(settingsFile), digest(settingsFile));
    const QDir folder(helpersFolder);
    if (!folder.exists()) {
        // The folder gets an entry of its own, so that creating it later, even empty, makes the
        // snapshots differ.
        snapshot.m_digests.insert(QDir::cleanPath(helpersFolder), QByteArrayLiteral("missing"));
        return snapshot;
    }
    // Takes in files the loader would not read as helpers, hidden ones included; subfolders are
    // left out.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        snapshot.m_digests.insert(entry.absoluteFilePath(), digest(entry.absoluteFilePath()));
    return snapshot;
}

} // namespace quillmot
