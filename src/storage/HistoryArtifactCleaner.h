#pragma once

#include "storage/RunHistoryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmot {

// Deletes the files of run-history entries that left the history. The paths come from a file
// the user can edit, so nothing is trusted: only regular files (and the image folder beside a
// Markdown output) that lie inside the outputs folder are deleted, plus audio files inside the
// voice-recovery folder; anything else is refused and written to the debug log. A path that a
// kept entry still references is never deleted, so entries that share a file cannot lose it.
class HistoryArtifactCleaner {
public:
    struct Report {
        QStringList deleted; // files and image folders removed
        QStringList shared; // left alone because a kept entry references them
        QStringList refused; // "<path>: <reason>", also logged
        QStringList failed; // "<path>: <error>", also logged
    };

    HistoryArtifactCleaner(QString outputsDirectory, QString voiceRecoveryDirectory);

    // The files an entry owns: outputFilePath, sourceImageFilePath, then artifactFilePaths, each
    // trimmed, empty ones dropped. The recording (audioFilePath) is never among them.
    static QStringList artifactPaths(const RunHistoryEntry &entry);

    // Deletes the artifacts of `dropped` that no entry of `kept` references. Failures and
    // refusals are logged and reported, never thrown.
    Report deleteArtifacts(const QList<RunHistoryEntry> &dropped, const QList<RunHistoryEntry> &kept) const;

private:
    QString m_outputsDirectory;
    QString m_voiceRecoveryDirectory;
};

} // namespace quillmot
