#include "core/SetAsideFiles.h"

#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace quillmot::SetAsideFiles {
namespace {

// Far above what a hundred entries take; a larger record is not ours.
constexpr qint64 maximumRecordBytes = 256 * 1024;
constexpr qsizetype maximumPathLength = 4096;
constexpr qsizetype maximumReasonLength = 1000;

struct Untold {
    QMutex mutex;
    QList<SetAsideFile> files;
    // Taken for a notice that is not read yet: no longer given, still recorded.
    QList<SetAsideFile> showing;
    QString recordPath;
    QStringList dataFolders;
};

Untold &untold()
{
    static Untold instance;
    return instance;
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Why a text read from the record is not one the app would have written there.
std::optional<QString> refusedPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is not an absolute path");
    if (path.size() > maximumPathLength)
        return QStringLiteral("it is longer than %1 characters").arg(maximumPathLength);
    if (holdsControlCharacter(path))
        return QStringLiteral("it holds a control character");
    return std::nullopt;
}

// "invalid.settings" and "json" of "/c/settings.json": an earlier invalid file's name is made of
// them around its time.
std::pair<QString, QString> invalidNameParts(const QString &path)
{
    const QFileInfo file(path);
    return { file.absolutePath() + QStringLiteral("/invalid.") + file.completeBaseName(), file.suffix() };
}

// Things are only ever moved to a name beside their own: "<name>.set-aside…" for what is not a
// regular file, "invalid.<name>" or its dated form for content that does not read.
bool isSetAsideNameBeside(const QString &path, const QString &movedTo)
{
    if (movedTo.startsWith(path + QStringLiteral(".set-aside")) || movedTo == invalidFilePath(path))
        return true;
    const auto [stem, suffix] = invalidNameParts(path);
    static const QString time = QStringLiteral(R"(\.\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}(-\d+)?)");
    const QRegularExpression dated(QRegularExpression::anchoredPattern(QRegularExpression::escape(stem) + time
        + (suffix.isEmpty() ? QString() : QRegularExpression::escape(QLatin1Char('.') + suffix))));
    return dated.match(movedTo).hasMatch();
}

std::optional<QString> refusedEntry(const SetAsideFile &file, const QStringList &dataFolders)
{
    if (const auto why = refusedPath(file.path))
        return QStringLiteral("its path: ") + *why;
    // Only the app's own files are ever set aside: an entry about anything else is not one of
    // ours, whatever it says. The folder is compared as written, so ".." leads nowhere.
    if (!dataFolders.contains(QFileInfo(file.path).path()))
        return QStringLiteral("its path: it is not a file of the app's own data folders");
    if (file.movedTo) {
        if (const auto why = refusedPath(*file.movedTo))
            return QStringLiteral("where it went: ") + *why;
        if (!isSetAsideNameBeside(file.path, *file.movedTo))
            return QStringLiteral("where it went is not a set-aside name beside it");
    }
    if (file.reason.trimmed().isEmpty())
        return QStringLiteral("it gives no reason");
    if (file.reason.size() > maximumReasonLength)
        return QStringLiteral("its reason is longer than %1 characters").arg(maximumReasonLength);
    if (holdsControlCharacter(file.reason))
        return QStringLiteral("its reason holds a control character");
    return std::nullopt;
}

void addUnlessKept(QList<SetAsideFile> &files, const SetAsideFile &file)
{
    if (!files.contains(file))
        files.append(file);
}

// With the board's lock held: the record follows the board, written whole so that a launch
// killed half way leaves the record before or after, never a part of it. Nothing to tell, no
// record.
void writeRecord(const Untold &board)
{
    if (board.recordPath.isEmpty())
        return;
    QList<SetAsideFile> recorded = board.showing;
    for (const SetAsideFile &file : board.files)
        addUnlessKept(recorded, file);
    if (recorded.isEmpty()) {
        if (QFileInfo(board.recordPath).isFile() && !QFile::remove(board.recordPath))
            DebugLogger::log(QStringLiteral("Could not remove the record of data files set aside ") + board.recordPath);
        return;
    }
    std::optional<QString> failure = createPrivateFolders(QFileInfo(board.recordPath).absolutePath());
    if (!failure)
        failure = writeFileAtomically(board.recordPath, encodeRecord(recorded), LinkHandling::refuseLinks);
    if (failure)
        DebugLogger::log(QStringLiteral("Could not write the record of data files set aside %1 (%2): a launch that "
                                        "ends before telling them leaves them untold")
                             .arg(board.recordPath, *failure));
}

// What an earlier launch recorded and never told; a record that cannot be read is left as it is
// (said in the log) until a new one replaces it.
QList<SetAsideFile> readRecord(const QString &path, const QStringList &dataFolders)
{
    QByteArray bytes;
    if (const auto failure = readRegularFile(path, bytes, maximumRecordBytes)) {
        DebugLogger::log(QStringLiteral("The record of data files set aside %1 was not read: %2").arg(path, *failure));
        return {};
    }
    QStringList leftOut;
    QList<SetAsideFile> files;
    try {
        files = decodeRecord(bytes, dataFolders, leftOut);
    } catch (const Error &error) {
        DebugLogger::log(QStringLiteral("The record of data files set aside %1 was not read: %2; nothing of it is told")
                             .arg(path, error.message()));
        return {};
    }
    for (const QString &why : std::as_const(leftOut))
        DebugLogger::log(QStringLiteral("The record of data files set aside %1: %2").arg(path, why));
    if (!files.isEmpty())
        DebugLogger::log(QStringLiteral("Data files set aside by an earlier launch and not told yet: %1 (from %2)")
                             .arg(files.size())
                             .arg(path));
    return files;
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
    if (board.files.contains(file))
        return;
    board.files.append(file);
    writeRecord(board);
}

bool hasUntold()
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    return !board.files.isEmpty();
}

QList<SetAsideFile> takeUntold()
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    QList<SetAsideFile> taken = std::exchange(board.files, {});
    for (const SetAsideFile &file : std::as_const(taken))
        addUnlessKept(board.showing, file);
    return taken;
}

void told(const QList<SetAsideFile> &files)
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    const qsizetype removed = board.showing.removeIf([&](const SetAsideFile &file) { return files.contains(file); });
    if (removed > 0)
        writeRecord(board);
}

void keepRecordIn(const QString &recordPath, const QStringList &dataFolders)
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    board.recordPath = recordPath;
    board.dataFolders.clear();
    for (const QString &folder : dataFolders)
        board.dataFolders.append(QDir::cleanPath(folder));
    if (recordPath.isEmpty()) {
        // Without a record, what a notice shows is kept for nothing.
        board.showing.clear();
        return;
    }
    QList<SetAsideFile> files;
    // A link or a FIFO at the record's name is moved aside like one at any file of the app's.
    const std::optional<QString> irregular = irregularEntryReason(recordPath);
    if (const std::optional<QString> movedTo = irregular ? setAsideIrregularEntry(recordPath) : std::nullopt)
        files.append({ recordPath, *movedTo, *irregular });
    else if (QFileInfo::exists(recordPath))
        files = readRecord(recordPath, board.dataFolders);
    // A record that could not be read stays as it is until there is something to write.
    if (files.isEmpty() && board.files.isEmpty() && board.showing.isEmpty())
        return;
    for (const SetAsideFile &file : std::as_const(board.files))
        addUnlessKept(files, file);
    board.files = files;
    writeRecord(board);
}

void followMove(const QString &from, const QString &to)
{
    Untold &board = untold();
    const QMutexLocker lock(&board.mutex);
    bool followed = false;
    for (SetAsideFile &file : board.files) {
        if (file.movedTo == from) {
            file.movedTo = to;
            followed = true;
        }
    }
    // The notice on the screen names where the file was: it waits to be told again, where it is.
    for (qsizetype i = 0; i < board.showing.size();) {
        if (board.showing.at(i).movedTo != from) {
            ++i;
            continue;
        }
        SetAsideFile file = board.showing.takeAt(i);
        file.movedTo = to;
        addUnlessKept(board.files, file);
        followed = true;
    }
    if (followed) {
        DebugLogger::log(QStringLiteral("The record of data files set aside follows %1 to %2").arg(from, to));
        writeRecord(board);
    }
}

QByteArray encodeRecord(const QList<SetAsideFile> &files)
{
    QJsonArray entries;
    for (const SetAsideFile &file : files) {
        QJsonObject entry { { QStringLiteral("path"), file.path }, { QStringLiteral("reason"), file.reason } };
        if (file.movedTo)
            entry.insert(QStringLiteral("movedTo"), *file.movedTo);
        entries.append(entry);
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("files"), entries } }).toJson(QJsonDocument::Indented);
}

QList<SetAsideFile> decodeRecord(const QByteArray &bytes, const QStringList &dataFolders, QStringList &leftOut)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("it is not valid JSON (") + parseError.errorString() + QLatin1Char(')'));
    const QJsonValue entries = document.object().value(QStringLiteral("files"));
    if (!document.isObject() || !entries.isArray())
        throw Error(QStringLiteral("it holds no list of files"));
    QList<SetAsideFile> files;
    qsizetype number = 0;
    for (const QJsonValue &value : entries.toArray()) {
        ++number;
        if (files.size() == maximumRecordedFiles) {
            leftOut.append(QStringLiteral("entries after the first %1 are left out").arg(maximumRecordedFiles));
            break;
        }
        const QJsonObject entry = value.toObject();
        const QJsonValue movedTo = entry.value(QStringLiteral("movedTo"));
        std::optional<QString> why;
        if (!value.isObject() || !entry.value(QStringLiteral("path")).isString()
            || !entry.value(QStringLiteral("reason")).isString() || !(movedTo.isUndefined() || movedTo.isString()))
            why = QStringLiteral("it is not an object of texts \"path\", \"reason\" and \"movedTo\"");
        const SetAsideFile file { entry.value(QStringLiteral("path")).toString(),
            movedTo.isString() ? std::optional(movedTo.toString()) : std::nullopt,
            entry.value(QStringLiteral("reason")).toString() };
        if (!why)
            why = refusedEntry(file, dataFolders);
        if (why)
            leftOut.append(QStringLiteral("entry %1 is left out: %2").arg(number).arg(*why));
        else
            addUnlessKept(files, file);
    }
    return files;
}

QString invalidFilePath(const QString &path)
{
    const QFileInfo file(path);
    return file.absolutePath() + QStringLiteral("/invalid.") + file.fileName();
}

QString earlierInvalidFilePath(const QString &path, const QDateTime &lastChanged, int counter)
{
    const auto [stem, suffix] = invalidNameParts(path);
    return stem + QLatin1Char('.') + lastChanged.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"))
        + (counter > 1 ? QLatin1Char('-') + QString::number(counter) : QString())
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString title(const QList<SetAsideFile> &files)
{
    const auto moved = std::count_if(files.cbegin(), files.cend(), [](const SetAsideFile &f) { return f.movedTo; });
    if (moved == files.size())
        return files.size() == 1 ? QStringLiteral("Data file set aside")
                                 : QStringLiteral("%1 data files set aside").arg(files.size());
    if (moved == 0)
        return files.size() == 1 ? QStringLiteral("Data file not used")
                                 : QStringLiteral("%1 data files not used").arg(files.size());
    return QStringLiteral("%1 data files set aside or not used").arg(files.size());
}

QString detail(const QList<SetAsideFile> &files)
{
    QStringList lines;
    for (const SetAsideFile &file : files) {
        const QString fate = file.movedTo
            ? QStringLiteral("Moved to ") + *file.movedTo + QLatin1Char('.')
            : QStringLiteral("Left where it is: move it away and the app makes its own file there.");
        lines.append(
            QFileInfo(file.path).fileName() + QStringLiteral(": ") + file.reason + QStringLiteral(". ") + fate);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillmot::SetAsideFiles
