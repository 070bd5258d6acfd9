/*
 * Reads, repairs and writes the dictionary's entries, and supplies the example entry. fromJson()
 * saves what it can of a damaged list, noting each repair in `problems`, and then makes the ids
 * distinct. Ids that have to be made up are name-based UUIDs, so reading the same list again gives
 * the same ids. The two-argument withDistinctIDs() goes further and uses an earlier reading to
 * keep a repeated id with the words it stood for then.
 */
#include "model/TranscriptionDictionarySettings.h"

#include "model/JsonCoding.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace quillmot {
namespace {

QByteArray compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: wrapped in a list to be written, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // QJsonDocument takes an object or an array at its top, so 5 is written as "[5]" and loses its
    // first and last byte.
    return wrapped.mid(1, wrapped.size() - 2);
}

// An id for an entry stored without one: the same for the same texts at the same position, so
// reading an unsaved file twice gives the dictionary editor the same entry both times.
QUuid derivedEntryID(const DictionaryEntry &entry, qsizetype index)
{
    static const QUuid space(QStringLiteral("6a0f4c8e-2b1d-4e57-9c3a-d81f5b7e2c90"));
    // The index keeps two entries with the same texts apart, and the line feeds keep "a" with "bc"
    // from giving the same key as "ab" with "c".
    const QString key = QString::number(index) + QLatin1Char('\n') + entry.preferred + QLatin1Char('\n')
        + entry.recognized.value_or(QString());
    return QUuid::createUuidV5(space, key);
}

// An id for the `occurrence`-th later entry that carried `id`.
QUuid idOfCopy(const QUuid &id, int occurrence)
{
    // A namespace separate from the one in derivedEntryID(), so equal key texts in the two
    // functions still give different ids. Changing either value would change the ids made for
    // lists already stored.
    static const QUuid space(QStringLiteral("b3e1a7d2-94c6-4f08-a5b1-3c7e9d20f4a6"));
    return QUuid::createUuidV5(
        space, id.toString(QUuid::WithoutBraces) + QLatin1Char('\n') + QString::number(occurrence));
}

} // namespace

QUuid TranscriptionDictionarySettings::defaultExampleEntryID()
{
    // A fixed id, so the example is the same entry each time the defaults are built.
    return QUuid(0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11);
}

DictionaryEntry TranscriptionDictionarySettings::defaultExampleEntry()
{
    return DictionaryEntry(defaultExampleEntryID(), QStringLiteral("Quillmot"), QStringLiteral("quill mot"));
}

TranscriptionDictionarySettings TranscriptionDictionarySettings::defaultSettings()
{
    return TranscriptionDictionarySettings { .entries = { defaultExampleEntry() } };
}

TranscriptionDictionarySettings TranscriptionDictionarySettings::normalizedStoredSettings(
    const TranscriptionDictionarySettings &settings)
{
    // An empty list counts as nothing stored and comes back as the example.
    if (settings.entries.isEmpty())
        return defaultSettings();
    if (settings.entries.size() == 1) {
        const DictionaryEntry &only = settings.entries.first();
        // A lone "Quillmot" in any letter case with no recognized text is replaced by the example,
        // which adds the heard form "quill mot". An entry whose recognized text is set, even to an
        // empty string, is kept.
        if (!only.recognized && only.preferred.compare(QLatin1String("Quillmot"), Qt::CaseInsensitive) == 0)
            return defaultSettings();
    }
    return settings;
}

std::optional<TranscriptionDictionarySettings> TranscriptionDictionarySettings::fromJson(
    const QJsonValue &value, QStringList *problems)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue list = value.toObject().value(QLatin1String("entries"));
    // A missing list gives nullopt, while an empty one gives settings without entries, so the
    // caller can tell the two apart.
    if (!list.isArray())
        return std::nullopt;

    const auto note = [problems](qsizetype index, const QJsonValue &item, const QString &problem) {
        if (problems) {
            // Entries are counted from 1 for the reader, and the quoted JSON is cut to 200 bytes.
            // Both texts go into one arg() call, so a "%3" inside them is not taken for a
            // placeholder.
            problems->append(QStringLiteral("entry %1 %2: %3")
                                 .arg(index + 1)
                                 .arg(problem, QString::fromUtf8(compactJson(item).left(200))));
        }
    };

    TranscriptionDictionarySettings settings;
    // Items left out shift the entries: with the second of three items dropped, this holds 0 and
    // 2, and later notes still name the right item.
    QList<qsizetype> itemIndex; // where each entry read stands in the file's list
    const QJsonArray items = list.toArray();
    for (qsizetype index = 0; index < items.size(); ++index) {
        const QJsonValue item = items.at(index);
        // An item that reads whole is taken as it is; the rest of the loop rescues the parts of
        // one that does not.
        if (std::optional<DictionaryEntry> entry = DictionaryEntry::fromJson(item)) {
            settings.entries.append(std::move(*entry));
            itemIndex.append(index);
            continue;
        }
        const QJsonObject object = item.toObject();
        const QJsonValue preferred = object.value(QLatin1String("preferred"));
        // The preferred text is the one part that cannot be made up, so an item without it is
        // dropped. toObject() gives an empty object for a non-object, which keeps the lookup above
        // harmless.
        if (!item.isObject() || !preferred.isString()) {
            note(index, item, QStringLiteral("has no \"preferred\" text and was left out"));
            continue;
        }
        DictionaryEntry entry;
        entry.preferred = preferred.toString();
        const QJsonValue recognized = object.value(QLatin1String("recognized"));
        if (recognized.isString())
            entry.recognized = recognized.toString();
        else if (!recognized.isUndefined() && !recognized.isNull())
            note(index, item, QStringLiteral("has a \"recognized\" value that is not text, which was dropped"));

        // Lets the entry's own reader judge the id, with just the preferred text beside it, so a
        // bad "recognized" value does not cost the entry a good id.
        const std::optional<DictionaryEntry> withGivenID = DictionaryEntry::fromJson(QJsonObject {
            { QLatin1String("id"), object.value(QLatin1String("id")) }, { QLatin1String("preferred"), preferred } });
        if (withGivenID) {
            entry.id = withGivenID->id;
        } else {
            // Must come after the texts are filled in, as the id is derived from them.
            entry.id = derivedEntryID(entry, index);
            note(index, item, QStringLiteral("has no readable \"id\" and was given one"));
        }
        settings.entries.append(std::move(entry));
        itemIndex.append(index);
    }
    // Kept to see which ids change below; withDistinctIDs() preserves length and order, so the
    // same index means the same entry in both lists.
    const QList<DictionaryEntry> read = settings.entries;
    settings.entries = withDistinctIDs(std::move(settings.entries));
    for (qsizetype index = 0; index < read.size(); ++index) {
        if (read[index].id != settings.entries[index].id)
            note(itemIndex[index], items.at(itemIndex[index]),
                QStringLiteral("has the id of an earlier entry and was given one of its own"));
    }
    return settings;
}

QList<DictionaryEntry> TranscriptionDictionarySettings::withDistinctIDs(QList<DictionaryEntry> entries)
{
    QSet<QUuid> taken;
    for (const DictionaryEntry &entry : std::as_const(entries))
        taken.insert(entry.id);
    // The set drops repeats, so equal sizes mean there is nothing to change.
    if (taken.size() == entries.size())
        return entries;
    // Every id in the list is taken from the start, so a derived id never lands on a later
    // entry's own.
    QSet<QUuid> seen;
    // The first holder of an id keeps it. For A, A, A the second entry gets copy 1 of A; that id
    // is then taken, so the third gets copy 2.
    for (DictionaryEntry &entry : entries) {
        if (!seen.contains(entry.id)) {
            seen.insert(entry.id);
            continue;
        }
        int occurrence = 1;
        while (taken.contains(idOfCopy(entry.id, occurrence)))
            ++occurrence;
        entry.id = idOfCopy(entry.id, occurrence);
        taken.insert(entry.id);
        seen.insert(entry.id);
    }
    return entries;
}

QList<DictionaryEntry> TranscriptionDictionarySettings::withDistinctIDs(
    QList<DictionaryEntry> entries, const QList<DictionaryEntry> &read)
{
    // From here on each id stands for one entry, which the position table relies on.
    entries = withDistinctIDs(std::move(entries));
    const auto sameWords = [](const DictionaryEntry &a, const DictionaryEntry &b) {
        return a.preferred == b.preferred && a.recognized == b.recognized;
    };
    QHash<QUuid, qsizetype> position;
    for (qsizetype index = 0; index < entries.size(); ++index)
        position.insert(entries[index].id, index);
    for (const DictionaryEntry &known : withDistinctIDs(read)) {
        const auto holder = position.constFind(known.id);
        // Nothing to do when the known id is gone from the list or still sits on its own words.
        if (holder == position.cend() || sameWords(entries[*holder], known))
            continue;
        // The first entry with the id kept it; the word read under it may be one of the later
        // ones, which were given the ids of copies.
        for (int occurrence = 1; occurrence <= entries.size(); ++occurrence) {
            // Say A was read with "x" and the list now holds A "y", then A "x". The pass above
            // left A on "y" and gave "x" copy 1; this finds "x" under copy 1 and the swap hands A
            // back to it.
            const auto copy = position.constFind(idOfCopy(known.id, occurrence));
            if (copy == position.cend() || !sameWords(entries[*copy], known))
                continue;
            // Both indexes are copied out before the table is updated, because the first insert
            // overwrites the value `holder` points at.
            const qsizetype original = *copy;
            const qsizetype other = *holder;
            // Swapping the two ids keeps them distinct and leaves the order of the words as it
            // was. The table is brought up to date for the known entries still to come.
            std::swap(entries[original].id, entries[other].id);
            position.insert(entries[original].id, original);
            position.insert(entries[other].id, other);
            break;
        }
    }
    return entries;
}

QJsonObject TranscriptionDictionarySettings::toJson() const
{
    return QJsonObject { { QLatin1String("entries"), json::encode(entries) } };
}

} // namespace quillmot
