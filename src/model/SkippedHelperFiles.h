#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace quillmot {

// A file of the helpers folder that a load did not read as a helper, and why (a link, a FIFO, a
// file too large, text that is not UTF-8, a header that does not parse).
struct SkippedHelperFile {
    QString fileName;
    QString reason;

    friend bool operator==(const SkippedHelperFile &, const SkippedHelperFile &) = default;
};

// Tells the user once about each skipped file: the helpers folder is read again at every change,
// and a file that stays broken must not bring the same warning back each time. A file that reads
// again, or is skipped for another reason, is told anew when it is next skipped.
class SkippedHelperFilesNotice {
public:
    // The skipped files of the last load.
    void setSkipped(QList<SkippedHelperFile> skipped);
    // The files of the last load not told yet, which count as told from now on.
    QList<SkippedHelperFile> takeUntold();

    // "Helper file skipped" or "<n> helper files skipped".
    static QString title(const QList<SkippedHelperFile> &files);
    // One line per file: "<file name>: <reason>".
    static QString detail(const QList<SkippedHelperFile> &files);

private:
    QList<SkippedHelperFile> m_skipped;
    QSet<QString> m_told;
};

} // namespace quillmot
