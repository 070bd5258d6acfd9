#include "core/SetAsideFiles.h"

#include "core/RegularFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <utility>

namespace quillmot::SetAsideFiles {
namespace {

struct Untold {
    QMutex mutex;
    QList<SetAsideFile> files;
};

Untold &untold()
{
    static Untold instance;
    return instance;
}

} // namespace

std::optional<SetAsideFile> setAside(const QString &path)
{
    // The reason is read before the move: afterwards nothing stands at the name.
    const std::optional<QString> reason = irregularEntryReason(path);
    if (!reason)
        return std::nullopt;
    const std::optional<QString> movedTo = setAsideIrregularEntry(path);
    if (!movedTo)
        return std::nullopt;
    SetAsideFile file { path, *movedTo, *reason };
    keep(file);
    return file;
}

void keep(const SetAsideFile &file)
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    board.files.append(file);
}

QList<SetAsideFile> takeUntold()
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    return std::exchange(board.files, {});
}

QString title(const QList<SetAsideFile> &files)
{
    return files.size() == 1 ? QStringLiteral("Data file set aside")
                             : QStringLiteral("%1 data files set aside").arg(files.size());
}

QString detail(const QList<SetAsideFile> &files)
{
    QStringList lines;
    for (const SetAsideFile &file : files) {
        lines.append(QFileInfo(file.path).fileName() + QStringLiteral(": ") + file.reason
            + QStringLiteral(". Moved to ") + file.movedTo + QLatin1Char('.'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillmot::SetAsideFiles
