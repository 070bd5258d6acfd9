/*
 * Remembers which skipped files were already reported, so that a reload brings up just the new
 * ones. setSkipped() comes first with the result of a load, then takeUntold() hands out what is
 * left to tell.
 */
#include "model/SkippedHelperFiles.h"

#include <QStringList>

namespace quillmot {
namespace {

QString toldKey(const SkippedHelperFile &file)
{
    // The reason is part of the key, so the same file with a new reason counts as untold.
    return file.fileName + QLatin1Char('\n') + file.reason;
}

} // namespace

void SkippedHelperFilesNotice::setSkipped(QList<SkippedHelperFile> skipped)
{
    m_skipped = std::move(skipped);
    QSet<QString> current;
    for (const SkippedHelperFile &file : std::as_const(m_skipped))
        current.insert(toldKey(file));
    // With a and b told and only b still skipped, a is forgotten and will be reported if it breaks
    // again.
    m_told.intersect(current);
}

QList<SkippedHelperFile> SkippedHelperFilesNotice::takeUntold()
{
    QList<SkippedHelperFile> untold;
    for (const SkippedHelperFile &file : std::as_const(m_skipped)) {
        if (!m_told.contains(toldKey(file))) {
            m_told.insert(toldKey(file));
            untold.append(file);
        }
    }
    return untold;
}

QString SkippedHelperFilesNotice::title(const QList<SkippedHelperFile> &files)
{
    return files.size() == 1 ? QStringLiteral("Helper file skipped")
                             : QStringLiteral("%1 helper files skipped").arg(files.size());
}

QString SkippedHelperFilesNotice::detail(const QList<SkippedHelperFile> &files)
{
    QStringList lines;
    for (const SkippedHelperFile &file : files)
        lines.append(file.fileName + QStringLiteral(": ") + file.reason);
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillmot
