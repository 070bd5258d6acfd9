#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quillmot {

// What the settings file and the helper files held when the application last read or wrote
// them, as a digest per file. A file event that leaves them all as they were (our own save seen
// late, a file put back as it was) is then not taken for an outside edit.
class ConfigFilesSnapshot {
public:
    // The settings file and every file directly in the helpers folder; a missing file or folder
    // is recorded as missing.
    static ConfigFilesSnapshot take(const QString &settingsFile, const QString &helpersFolder);

    // Whether the files hold now what they held when the snapshot was taken.
    bool isCurrent() const { return take(m_settingsFile, m_helpersFolder) == *this; }

    bool operator==(const ConfigFilesSnapshot &other) const = default;

    const QString &settingsFile() const { return m_settingsFile; }
    const QString &helpersFolder() const { return m_helpersFolder; }

private:
    QString m_settingsFile;
    QString m_helpersFolder;
    QMap<QString, QByteArray> m_digests; // path → digest of its bytes
};

} // namespace quillmot
