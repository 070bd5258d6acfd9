/*
 * Keeps the run history as one sorted JSON file plus a journal of newer changes that is replayed
 * on top of it. The operations that rewrite the history share one path: load, edit the list, save,
 * and only then deleteArtifacts, so an exception from an earlier step leaves the outputs and
 * recordings alone. Between load and save, all of them but remove also prune by age.
 * appendToJournal is the cheap route, which adds lines without reading the history, and compact
 * later folds those lines into the file. A store holds nothing but two folder paths, so what one
 * call leaves for the next is on disk.
 */
#include "storage/LogHistoryStore.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"
#include "core/SetAsideFiles.h"
#include "storage/OutputStore.h"
#include "storage/RunHistoryJson.h"
#include "storage/StorageError.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace quillmot {
namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

// Gives the timing and size messages one common prefix, so they can be filtered out of the debug
// log together.
void logPerf(const QString &message)
{
    DebugLogger::log(QStringLiteral("perf: log history store ") + message);
}

// Names a file in error messages. The history file and the journal share the wording, and the path
// tells them apart.
QString describeLogFile(const QString &path)
{
    return QStringLiteral("the Activity Log file ") + path;
}

} // namespace

LogHistoryStore::LogHistoryStore(QString directoryPath, QString outputsDirectory)
    : m_directoryPath(std::move(directoryPath))
    , m_outputsDirectory(outputsDirectory.isEmpty() ? OutputStore::defaultRootDirectory() : std::move(outputsDirectory))
{
}

QString LogHistoryStore::filePath() const
{
    return m_directoryPath + QLatin1Char('/') + fileName();
}

QString LogHistoryStore::journalFilePath() const
{
    return m_directoryPath + QLatin1Char('/') + journalFileName();
}

// The sort is stable, so entries created in the same millisecond keep the order they had. That
// makes the position at which change() inserts an entry count when times are equal.
void LogHistoryStore::sortNewestFirst(QList<RunHistoryEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const RunHistoryEntry &a, const RunHistoryEntry &b) {
        return a.createdAt.toMSecsSinceEpoch() > b.createdAt.toMSecsSinceEpoch();
    });
}

QByteArray LogHistoryStore::encode(const QList<RunHistoryEntry> &entries)
{
    return runhistoryjson::encode(entries);
}

QList<RunHistoryEntry> LogHistoryStore::decode(const QByteArray &content, const QString &source)
{
    return runhistoryjson::decode(content, source);
}

// Replays the journal over the file's list, in that order, because the journal holds what came
// after the last save. An error in either read leaves as an exception, so the methods here that
// load and then save stop before they write anything.
QList<RunHistoryEntry> LogHistoryStore::load(QSet<QUuid> *journalled) const
{
    QList<RunHistoryEntry> entries = loadFile();
    const QString path = journalFilePath();
    SetAsideFiles::setAside(path);
    if (!QFileInfo::exists(path))
        return entries;
    QElapsedTimer timer;
    timer.start();
    bool tornTail = false;
    const QList<LogHistoryChange> changes = LogHistoryChange::fromJournal(
        storagejson::readWholeFile(path, describeLogFile(path)), describeLogFile(path), &tornTail);
    if (tornTail)
        logPerf(QStringLiteral("journal torn last line left out path=") + path);
    // The order of the lines matters, since a later change may replace or remove what an earlier
    // one added. Removed ids go into `journalled` as well, so that set can name entries the
    // returned list no longer holds.
    for (const LogHistoryChange &change : changes) {
        change.applyTo(entries);
        if (journalled && change.operation == LogHistoryChange::Operation::remove)
            *journalled += change.ids;
        else if (journalled)
            journalled->insert(change.entry.id);
    }
    // A replayed change need not land at its place by date. Sorting again keeps the newest-first
    // order that change() relies on when it takes the first match for an id as the newest.
    sortNewestFirst(entries);
    logPerf(QStringLiteral("journal applied durationMs=") + ms(timer) + QStringLiteral(" changes=")
        + number(changes.size()) + QStringLiteral(" entries=") + number(entries.size()));
    return entries;
}

QList<RunHistoryEntry> LogHistoryStore::loadFile() const
{
    const QString path = filePath();
    // A link or a FIFO at the history's name holds none of the user's history: it is moved out
    // of the way, and the history starts afresh, instead of being read through or waited on.
    SetAsideFiles::setAside(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        logPerf(QStringLiteral("load skipped missingFile path=") + path);
        return {};
    }
    QElapsedTimer total;
    total.start();
    logPerf(QStringLiteral("load begin path=") + path + QStringLiteral(" bytes=") + number(info.size()));

    QElapsedTimer step;
    step.start();
    const QByteArray content = storagejson::readWholeFile(path, describeLogFile(path));
    logPerf(QStringLiteral("load read durationMs=") + ms(step) + QStringLiteral(" bytes=") + number(content.size()));

    // Zero bytes are not valid JSON, so this case has to be caught before decode, which would
    // otherwise be handed an empty document.
    if (content.isEmpty()) {
        logPerf(QStringLiteral("load empty durationMs=") + ms(total));
        return {};
    }

    step.restart();
    QList<RunHistoryEntry> entries = decode(content, describeLogFile(path));
    sortNewestFirst(entries);
    logPerf(
        QStringLiteral("load decode durationMs=") + ms(step) + QStringLiteral(" entries=") + number(entries.size()));
    logPerf(QStringLiteral("load end durationMs=") + ms(total) + QStringLiteral(" entries=") + number(entries.size()));
    return entries;
}

// Writes the whole history and then drops the journal, whose changes must already be part of
// `entries`: a caller that passes a list not built on load() would lose them.
void LogHistoryStore::save(const QList<RunHistoryEntry> &entries) const
{
    const QString path = filePath();
    QElapsedTimer total;
    total.start();
    logPerf(QStringLiteral("save begin path=") + path + QStringLiteral(" entries=") + number(entries.size()));

    QElapsedTimer step;
    step.start();
    // A true result means failure here.
    if (createPrivateFolders(m_directoryPath))
        throw StorageError(QStringLiteral("Could not create the folder ") + m_directoryPath
            + QStringLiteral(" for the Activity Log."));
    logPerf(QStringLiteral("save create-directory durationMs=") + ms(step));

    step.restart();
    QList<RunHistoryEntry> sorted = entries;
    sortNewestFirst(sorted);
    // Cutting after the sort drops the oldest entries: of 2,100 entries the 100 at the end go. The
    // caller's list keeps its full length, because only this copy is cut.
    if (sorted.size() > maximumEntries)
        sorted.resize(maximumEntries);
    const QByteArray content = encode(sorted);
    logPerf(QStringLiteral("save encode durationMs=") + ms(step) + QStringLiteral(" entries=") + number(sorted.size())
        + QStringLiteral(" bytes=") + number(content.size()));

    step.restart();
    storagejson::writeFileAtomically(path, content, describeLogFile(path));
    logPerf(QStringLiteral("save write durationMs=") + ms(step) + QStringLiteral(" bytes=") + number(content.size()));
    // The file now holds what the journal added; replaying it again would be harmless (every
    // change applies idempotently) but slow.
    const QString journal = journalFilePath();
    // The journal goes only after the file is written, since until then it is the only place on
    // disk that holds its changes. If it cannot be removed the save counts as failed, and callers
    // do not go on to delete artifacts.
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throw StorageError(
            QStringLiteral("Could not remove ") + describeLogFile(journal) + QStringLiteral(" after saving."));
    logPerf(QStringLiteral("save end durationMs=") + ms(total) + QStringLiteral(" entries=") + number(sorted.size()));
}

int LogHistoryStore::clampedRetentionDays(int retentionDays)
{
    return std::clamp(retentionDays, minimumRetentionDays, maximumRetentionDays);
}

QList<RunHistoryEntry> LogHistoryStore::prune(
    const QList<RunHistoryEntry> &entries, int retentionDays, const QDateTime &now)
{
    // The days are widened to 64 bits before the multiplication, because 25 days are already
    // 2,160,000,000 ms, more than a 32-bit int holds. A retention of 0 is clamped to 1, which puts
    // the cutoff 86,400,000 ms before `now`; an entry created exactly at the cutoff is kept.
    const qint64 cutoff = now.toMSecsSinceEpoch() - qint64(clampedRetentionDays(retentionDays)) * 86'400'000;
    QList<RunHistoryEntry> kept;
    kept.reserve(entries.size());
    for (const RunHistoryEntry &entry : entries) {
        if (entry.createdAt.toMSecsSinceEpoch() >= cutoff)
            kept.append(entry);
    }
    sortNewestFirst(kept);
    return kept;
}

// Compares by id alone, so an entry that was replaced under the same id does not count as dropped.
// The cleaner also receives `kept`, which it needs to spare files that a remaining entry still
// refers to.
HistoryArtifactCleaner::Report LogHistoryStore::deleteArtifacts(
    const QList<RunHistoryEntry> &before, const QList<RunHistoryEntry> &kept) const
{
    QSet<QUuid> keptIds;
    for (const RunHistoryEntry &entry : kept)
        keptIds.insert(entry.id);
    QList<RunHistoryEntry> dropped;
    for (const RunHistoryEntry &entry : before) {
        if (!keptIds.contains(entry.id))
            dropped.append(entry);
    }
    if (dropped.isEmpty())
        return {};
    const HistoryArtifactCleaner cleaner(
        m_outputsDirectory, m_directoryPath + QLatin1Char('/') + voiceRecoveryDirectoryName());
    return cleaner.deleteArtifacts(dropped, kept);
}

// Shared body of append and upsert; `operation` only labels the log lines. The steps run in the
// order load, edit, prune, save, delete, and the deletion compares the edited list with the pruned
// one, so a new entry that is already past the retention loses its files too.
QList<RunHistoryEntry> LogHistoryStore::change(const QString &operation, const RunHistoryEntry &entry,
    int retentionDays, const QDateTime &now, bool replaceExisting) const
{
    QElapsedTimer timer;
    timer.start();
    logPerf(operation + QStringLiteral(" begin entryID=") + storagejson::uuidString(entry.id)
        + QStringLiteral(" retentionDays=") + number(retentionDays));

    QList<RunHistoryEntry> entries = load();
    logPerf(operation + QStringLiteral(" after-load durationMs=") + ms(timer) + QStringLiteral(" loaded=")
        + number(entries.size()));

    if (replaceExisting) {
        const auto existing = std::find_if(entries.begin(), entries.end(),
            [&entry](const RunHistoryEntry &candidate) { return candidate.id == entry.id; });
        // A replaced entry stays at its index and a new one goes to the front. As prune sorts
        // stably, the new one ends up ahead of entries with the same time, whereas one added by
        // append ends up behind them.
        if (existing != entries.end()) {
            logPerf(operation + QStringLiteral(" replaced index=") + number(existing - entries.begin()));
            *existing = entry;
        } else {
            logPerf(operation + QStringLiteral(" inserted new entry"));
            entries.prepend(entry);
        }
    } else {
        entries.append(entry);
    }

    const QList<RunHistoryEntry> kept = prune(entries, retentionDays, now);
    logPerf(operation + QStringLiteral(" after-prune durationMs=") + ms(timer) + QStringLiteral(" kept=")
        + number(kept.size()));

    save(kept);
    deleteArtifacts(entries, kept);
    logPerf(operation + QStringLiteral(" after-delete-artifacts durationMs=") + ms(timer));
    logPerf(
        operation + QStringLiteral(" end durationMs=") + ms(timer) + QStringLiteral(" entries=") + number(kept.size()));
    return kept;
}

QList<RunHistoryEntry> LogHistoryStore::append(
    const RunHistoryEntry &entry, int retentionDays, const QDateTime &now) const
{
    return change(QStringLiteral("append"), entry, retentionDays, now, false);
}

QList<RunHistoryEntry> LogHistoryStore::upsert(
    const RunHistoryEntry &entry, int retentionDays, const QDateTime &now) const
{
    return change(QStringLiteral("upsert"), entry, retentionDays, now, true);
}

QList<RunHistoryEntry> LogHistoryStore::remove(const QSet<QUuid> &ids) const
{
    const QList<RunHistoryEntry> entries = load();
    // The check comes after load, so an empty set still returns the current history and still
    // throws if that cannot be read.
    if (ids.isEmpty())
        return entries;
    QList<RunHistoryEntry> kept;
    kept.reserve(entries.size());
    for (const RunHistoryEntry &entry : entries) {
        if (!ids.contains(entry.id))
            kept.append(entry);
    }
    save(kept);
    deleteArtifacts(entries, kept);
    return kept;
}

// Saves even when pruning dropped nothing, which also folds in a waiting journal. reload() writes
// only when there is something to drop.
QList<RunHistoryEntry> LogHistoryStore::loadPruneAndSave(int retentionDays, const QDateTime &now) const
{
    const QList<RunHistoryEntry> entries = load();
    const QList<RunHistoryEntry> kept = prune(entries, retentionDays, now);
    save(kept);
    deleteArtifacts(entries, kept);
    return kept;
}

LogHistoryStore::ReloadResult LogHistoryStore::reload(int retentionDays, const QDateTime &now) const
{
    ReloadResult result;
    // Stands outside the try block below, so a history that cannot be read throws instead of
    // coming back as a failed save.
    const QList<RunHistoryEntry> entries = load(&result.journalled);
    const QList<RunHistoryEntry> kept = prune(entries, retentionDays, now);
    // Pruning only takes entries out, so the difference in size is the number expired. With 2,100
    // entries loaded and 50 of them too old, `kept` has 2,050, `overLimit` is 50 and the log
    // reports kept=2000.
    result.expired = int(entries.size() - kept.size());
    result.overLimit = int(std::max<qsizetype>(0, kept.size() - maximumEntries));
    if (result.expired > 0 || result.overLimit > 0)
        DebugLogger::log(QStringLiteral("run history: pruned at load expired=%1 overLimit=%2 kept=%3")
                             .arg(result.expired)
                             .arg(result.overLimit)
                             .arg(std::min<qsizetype>(kept.size(), maximumEntries)));
    const auto newest = [](QList<RunHistoryEntry> list) {
        if (list.size() > maximumEntries) {
            list.resize(maximumEntries);
            list.squeeze();
        }
        return list;
    };
    // Nothing to drop means no write, so the journal stays in place and its changes are replayed
    // at the next load.
    if (result.expired == 0 && result.overLimit == 0) {
        result.entries = newest(kept);
        return result;
    }
    try {
        save(kept);
    } catch (const StorageError &error) {
        QList<RunHistoryEntry> asRead = entries;
        sortNewestFirst(asRead);
        result.entries = newest(std::move(asRead));
        result.saveFailure = error.message();
        return result;
    }
    result.saved = true;
    // `kept` is passed uncut, so entries beyond the limit count as kept and their files stay.
    deleteArtifacts(entries, kept);
    result.entries = newest(kept);
    return result;
}

// Adds the changes as whole lines at the end, after making sure the journal ends in a newline. The
// history file is not touched.
void LogHistoryStore::appendToJournal(const QList<LogHistoryChange> &changes) const
{
    if (changes.isEmpty())
        return;
    const QString path = journalFilePath();
    if (createPrivateFolders(m_directoryPath))
        throw StorageError(QStringLiteral("Could not create the folder ") + m_directoryPath
            + QStringLiteral(" for the Activity Log."));
    SetAsideFiles::setAside(path);
    QString failure;
    // Reading is needed besides writing, because the end of the journal is inspected before
    // anything is added.
    const int fd = openRegularFile(path, O_RDWR | O_CREAT, 0600, failure);
    if (fd < 0)
        throw StorageError(QStringLiteral("Could not open ") + describeLogFile(path) + QStringLiteral(": ") + failure);
    QFile file;
    // Once open succeeds, the QFile owns the descriptor and closes it on every way out, exceptions
    // included. If it fails, the descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw StorageError(
            QStringLiteral("Could not open ") + describeLogFile(path) + QStringLiteral(": ") + file.errorString());
    }
    // A crash in the middle of an append leaves a line without its end; the next line must not
    // be glued to it.
    const qint64 size = file.size();
    // The size check keeps an empty journal from being searched at position -1. For the six bytes
    // `{a}\n{b` the last newline is at index 3, so the file is cut to 4 bytes; with no newline at
    // all the index is -1 and the file is cut to 0.
    if (size > 0 && (file.seek(size - 1), file.read(1)) != "\n") {
        file.seek(0);
        const qsizetype end = file.readAll().lastIndexOf('\n');
        if (!file.resize(end + 1))
            throw StorageError(QStringLiteral("Could not repair ") + describeLogFile(path) + QStringLiteral(": ")
                + file.errorString());
        logPerf(QStringLiteral("journal torn tail cut path=") + path);
    }
    QByteArray content;
    for (const LogHistoryChange &change : changes)
        content += change.journalLine();
    file.seek(file.size());
    // The flush hands QFile's own buffer to the system. Without it, the sync below could miss
    // bytes that have not left the process.
    if (file.write(content) != content.size() || !file.flush())
        throw StorageError(
            QStringLiteral("Could not write ") + describeLogFile(path) + QStringLiteral(": ") + file.errorString());
    // LogHistoryWriter forgets a change once this method returns, so the data has to be on the
    // disk by then and not just in the system's cache.
    if (::fdatasync(file.handle()) != 0)
        throw StorageError(
            QStringLiteral("Could not write ") + describeLogFile(path) + QStringLiteral(" to the disk."));
    logPerf(QStringLiteral("journal append changes=") + number(changes.size()) + QStringLiteral(" bytes=")
        + number(content.size()));
}

bool LogHistoryStore::journalWantsCompaction() const
{
    const QFileInfo journal(journalFilePath());
    if (!journal.exists())
        return false;
    // A missing history file has size 0, so the minimum of 524,288 bytes applies. Beside a file of
    // 3,000,000 bytes, the journal has to reach 3,000,000 bytes as well.
    return journal.size() >= std::max(minimumJournalBytesToCompact, QFileInfo(filePath()).size());
}

void LogHistoryStore::compact(const QList<LogHistoryChange> &changes, int retentionDays, const QDateTime &now) const
{
    QList<RunHistoryEntry> entries = load();
    QList<RunHistoryEntry> left;
    // load() has already replayed the journal, and these changes are newer, so they go on top in
    // their given order. `left` collects the entries that are taken out, including those that
    // never reached the disk.
    for (const LogHistoryChange &change : changes)
        change.applyTo(entries, &left);
    const QList<RunHistoryEntry> kept = prune(entries, retentionDays, now);
    save(kept);
    // Adding the list as it was before pruning brings in the expired entries too. Those still in
    // `kept` are filtered out by id, so an entry that was removed and then added again keeps its
    // files.
    left += entries;
    deleteArtifacts(left, kept);
}

} // namespace quillmot
