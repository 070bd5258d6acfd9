/*
 * Stores changes to the run history as one JSON object per line and replays them on a list of
 * entries. Reading splits the journal at its newlines, decodes each complete line and returns the
 * changes in file order; they must be applied in that order, since each one works on the list the
 * previous one left. A complete line that cannot be decoded throws a StorageError naming the
 * source and line, while an unfinished last line is only signalled to the caller.
 */
#include "storage/LogHistoryChange.h"

#include "storage/StorageError.h"
#include "storage/StorageJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quillmot {

using Operation = LogHistoryChange::Operation;

namespace {

QString operationName(Operation operation)
{
    // These names are the journal format and must match the ones changeFromLine() compares
    // against; a new operation needs both.
    switch (operation) {
    case Operation::append:
        return QStringLiteral("append");
    case Operation::upsert:
        return QStringLiteral("upsert");
    case Operation::remove:
        return QStringLiteral("remove");
    }
    return {};
}

LogHistoryChange changeFromLine(const QByteArray &line, const QString &where)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw StorageError(where + QStringLiteral(" is not a JSON object: ") + parseError.errorString());
    const QJsonObject object = document.object();
    const QString operation = object.value(QLatin1String("op")).toString();
    if (operation == QLatin1String("remove")) {
        const QJsonValue ids = object.value(QLatin1String("ids"));
        if (!ids.isArray())
            throw StorageError(where + QStringLiteral(" removes no list of ids."));
        QSet<QUuid> parsed;
        // One bad id rejects the whole line instead of removing just some of the entries. An empty
        // list is accepted and gives a change that does nothing.
        for (const QJsonValue &id : ids.toArray()) {
            const std::optional<QUuid> uuid = storagejson::parseUuid(id.toString());
            if (!id.isString() || !uuid)
                throw StorageError(where + QStringLiteral(" removes an id that is not a UUID."));
            parsed.insert(*uuid);
        }
        return LogHistoryChange::remove(std::move(parsed));
    }
    if (operation != QLatin1String("append") && operation != QLatin1String("upsert"))
        throw StorageError(where + QStringLiteral(" has no known operation."));
    const QJsonValue entry = object.value(QLatin1String("entry"));
    if (!entry.isObject())
        throw StorageError(where + QStringLiteral(" holds no entry."));
    try {
        RunHistoryEntry decoded = RunHistoryEntry::fromJson(entry.toObject());
        return operation == QLatin1String("append") ? LogHistoryChange::append(std::move(decoded))
                                                    : LogHistoryChange::upsert(std::move(decoded));
    } catch (const std::exception &error) {
        // Decoding errors are wrapped so that the message also tells where in the journal the
        // entry stands.
        throw StorageError(
            where + QStringLiteral(" holds an entry that cannot be read: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

LogHistoryChange LogHistoryChange::append(RunHistoryEntry entry)
{
    LogHistoryChange change;
    change.operation = Operation::append;
    change.entry = std::move(entry);
    return change;
}

LogHistoryChange LogHistoryChange::upsert(RunHistoryEntry entry)
{
    LogHistoryChange change;
    change.operation = Operation::upsert;
    change.entry = std::move(entry);
    return change;
}

LogHistoryChange LogHistoryChange::remove(QSet<QUuid> ids)
{
    LogHistoryChange change;
    change.operation = Operation::remove;
    change.ids = std::move(ids);
    return change;
}

void LogHistoryChange::applyTo(QList<RunHistoryEntry> &entries, QList<RunHistoryEntry> *removed) const
{
    if (operation == Operation::remove) {
        // With no ids nothing happens at all; unwrittenEntries are not handed to the caller
        // either.
        if (ids.isEmpty())
            return;
        QList<RunHistoryEntry> kept;
        kept.reserve(entries.size());
        // Entries are moved out one by one and the list is replaced afterwards, so the kept ones
        // stay in order and the removed ones arrive in list order.
        for (RunHistoryEntry &candidate : entries) {
            if (!ids.contains(candidate.id))
                kept.append(std::move(candidate));
            else if (removed)
                removed->append(std::move(candidate));
        }
        entries = std::move(kept);
        // These follow the entries taken from the list. journalLine() does not write them.
        if (removed)
            *removed += unwrittenEntries;
        return;
    }
    const auto existing = std::find_if(
        entries.begin(), entries.end(), [this](const RunHistoryEntry &candidate) { return candidate.id == entry.id; });
    // A known id is replaced in place by either operation, so replaying the same append twice
    // still leaves one entry. The operations differ only for a new id: on [A, B], an upsert of C
    // gives [C, A, B] and an append gives [A, B, C].
    if (existing != entries.end())
        *existing = entry;
    else if (operation == Operation::upsert)
        entries.prepend(entry);
    else
        entries.append(entry);
}

QByteArray LogHistoryChange::journalLine() const
{
    QJsonObject object;
    object.insert(QStringLiteral("op"), operationName(operation));
    if (operation == Operation::remove) {
        QStringList sorted;
        for (const QUuid &id : ids)
            sorted.append(storagejson::uuidString(id));
        // A QSet iterates in no fixed order; sorting makes the same set of ids always produce the
        // same line.
        sorted.sort();
        object.insert(QStringLiteral("ids"), QJsonArray::fromStringList(sorted));
    } else {
        object.insert(QStringLiteral("entry"), entry.toJson());
    }
    // Compact JSON contains no raw line breaks, because those inside strings are escaped. The
    // newline added here is thus the only one and marks the line as complete for fromJournal().
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QList<LogHistoryChange> LogHistoryChange::fromJournal(const QByteArray &content, const QString &source, bool *tornTail)
{
    QList<LogHistoryChange> changes;
    if (tornTail)
        *tornTail = false;
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < content.size()) {
        const qsizetype end = content.indexOf('\n', start);
        // A tail without its newline counts as torn even if it happens to be valid JSON, and is
        // never decoded. Content of one full line followed by half a line gives one change and
        // sets tornTail to true.
        if (end < 0) {
            if (tornTail)
                *tornTail = true;
            break;
        }
        // Counted before blank lines are skipped, so the number in an error matches the line in
        // the file.
        ++lineNumber;
        const QByteArray line = content.mid(start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        changes.append(changeFromLine(line, source + QStringLiteral(", line ") + QString::number(lineNumber)));
    }
    return changes;
}

} // namespace quillmot
