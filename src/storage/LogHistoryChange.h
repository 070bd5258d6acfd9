#pragma once

#include "storage/RunHistoryEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace quillmot {

// One change of the run history, as the live list, the writer and the history's journal apply it.
struct LogHistoryChange {
    enum class Operation { append, upsert, remove };
    Operation operation = Operation::append;
    RunHistoryEntry entry; // append, upsert
    QSet<QUuid> ids; // remove
    // remove: entries that were taken out before their own change reached the disk. The file
    // never names them, yet their outputs and recordings exist and go with the removal. Not part
    // of the journal.
    QList<RunHistoryEntry> unwrittenEntries;

    static LogHistoryChange append(RunHistoryEntry entry);
    static LogHistoryChange upsert(RunHistoryEntry entry);
    static LogHistoryChange remove(QSet<QUuid> ids);

    // As the store applies it. An appended entry whose id is already listed replaces it, so
    // applying a change again never doubles an entry (a journal replayed twice reads the same).
    // Entries taken out go to `removed`, and so do a removal's unwritten entries.
    void applyTo(QList<RunHistoryEntry> &entries, QList<RunHistoryEntry> *removed = nullptr) const;

    // One line of the journal: compact JSON ending in a newline.
    QByteArray journalLine() const;
    // The changes of a journal, in order. A last line without its newline is what a crash in the
    // middle of an append leaves: it is not a change and is left out (`tornTail` says so). Any
    // other line that is no change throws StorageError naming `source` and the line.
    static QList<LogHistoryChange> fromJournal(
        const QByteArray &content, const QString &source, bool *tornTail = nullptr);

    friend bool operator==(const LogHistoryChange &, const LogHistoryChange &) = default;
};

} // namespace quillmot
