/*
 * Checks dictionary entries from construction through storage to import and export. Entries trim
 * their texts and derive a key that ignores case, and the merge uses this key to decide whether a
 * line of an imported file updates a stored entry or adds a new one. An import runs in two steps:
 * decodeImportData checks the shape and version of the file, then mergedSettings checks the
 * entries and the size limit and returns new settings. The helpers below turn thrown errors into
 * messages that can be compared.
 */
#include "model/TranscriptionDictionaryError.h"
#include "model/TranscriptionDictionarySettings.h"
#include "model/TranscriptionDictionaryStore.h"

#include "JsonTestSupport.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::jsonObject;

namespace {

// Each call makes a fresh random id, so two entries with the same texts are still unequal. Tests
// that compare whole entries must keep the entry they made.
DictionaryEntry entry(const QString &preferred, const std::optional<QString> &recognized = std::nullopt)
{
    return DictionaryEntry(QUuid::createUuid(), preferred, recognized);
}

DictionaryFile fileOf(QList<DictionaryFileEntry> entries)
{
    return DictionaryFile { .version = 1, .entries = entries };
}

// The error a merge throws, as its message; "" when it succeeds.
QString mergeError(const TranscriptionDictionarySettings &existing, const DictionaryFile &file)
{
    // Only dictionary errors are turned into text. Any other exception leaves this function and
    // fails the test that called it.
    try {
        TranscriptionDictionaryStore::mergedSettings(existing, file);
    } catch (const TranscriptionDictionaryError &error) {
        return error.message();
    }
    return QString();
}

// Returns the message of a refused import, or an empty string when the data is accepted. It
// catches the general Error, since broken JSON and an unsupported version need not be reported by
// the same type.
QString importError(const char *json)
{
    try {
        TranscriptionDictionaryStore::decodeImportData(QByteArray(json));
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

// Every entry gets its own recognized text, so the settings hold exactly `count` different keys,
// from "map:heard 0" up. The limit test depends on that.
TranscriptionDictionarySettings numbered(int count)
{
    TranscriptionDictionarySettings settings;
    for (int index = 0; index < count; ++index)
        settings.entries.append(entry(QStringLiteral("Word%1").arg(index), QStringLiteral("heard %1").arg(index)));
    return settings;
}

} // namespace

TEST(DictionaryEntryTest, ConstructionTrimsAndKeysIgnoreCase)
{
    const DictionaryEntry mapped = entry("  Kubernetes\n", " Cube Netties ");
    EXPECT_EQ(mapped.preferred, QString("Kubernetes"));
    EXPECT_EQ(mapped.recognized, QString("Cube Netties"));
    // The prefix says which text the key was made from: "map:" for a recognized text, "word:" for
    // a preferred text without one. It keeps a plain word apart from an entry that is heard as
    // that same word.
    EXPECT_EQ(mapped.deduplicationKey(), QString("map:cube netties"));

    const DictionaryEntry word = entry("Über", " \t ");
    EXPECT_EQ(word.recognized, std::nullopt);
    EXPECT_EQ(word.deduplicationKey(), QString("word:über"));

    // Nothing is left after trimming, and an entry without a preferred text is not stored at all.
    EXPECT_EQ(entry("   ").normalizedForStorage(), std::nullopt);
    // The fields are assigned directly to get past the trimming in the constructor, which leaves
    // the cleaning to normalizedForStorage.
    DictionaryEntry untrimmed = entry("x");
    untrimmed.preferred = " Quillmot ";
    untrimmed.recognized = " ";
    const auto stored = untrimmed.normalizedForStorage();
    ASSERT_TRUE(stored.has_value());
    // Cleaning the texts must not give the entry a new identity.
    EXPECT_EQ(stored->id, untrimmed.id);
    EXPECT_EQ(stored->preferred, QString("Quillmot"));
    EXPECT_EQ(stored->recognized, std::nullopt);
}

TEST(DictionaryEntryTest, StoredForm)
{
    const DictionaryEntry withRecognized = TranscriptionDictionarySettings::defaultExampleEntry();
    EXPECT_EQ(withRecognized.toJson(), jsonObject(R"({"id": "00000000-0000-0000-0000-000000000011",
        "preferred": "Quillmot", "recognized": "quill mot"})"));
    EXPECT_EQ(DictionaryEntry::fromJson(withRecognized.toJson()), withRecognized);
    // A missing spoken form is left out of the object, not written as null, although reading
    // accepts both.
    EXPECT_FALSE(entry("Papaya").toJson().contains("recognized"));

    struct Case {
        const char *json;
        bool readable;
    };
    // The id is read in either letter case but not with braces, and the 36-character row shows
    // that the right length is not enough. A recognized value of the wrong type makes the whole
    // entry unreadable instead of being dropped.
    const Case cases[] = {
        { R"({"id": "7D3B4F5E-1C2A-4B6D-8E9F-0A1B2C3D4E5F", "preferred": "a"})", true },
        { R"({"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "a", "recognized": null})", true },
        { R"({"preferred": "a"})", false },
        { R"({"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f"})", false },
        { R"({"id": "{7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f}", "preferred": "a"})", false },
        { R"({"id": "not-a-uuid-at-all-but-36-characters!", "preferred": "a"})", false },
        { R"({"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "a", "recognized": 4})", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictionaryEntry::fromJson(jsonObject(c.json)).has_value(), c.readable) << c.json;
}

TEST(TranscriptionDictionarySettingsTest, StoredDictionaryRule)
{
    const auto defaults = TranscriptionDictionarySettings::defaultSettings();
    ASSERT_EQ(defaults.entries.size(), 1);
    EXPECT_EQ(defaults.entries[0].id.toString(QUuid::WithoutBraces), QString("00000000-0000-0000-0000-000000000011"));

    struct Case {
        const char *label;
        TranscriptionDictionarySettings stored;
        // True where the stored list counts as untouched and is replaced by the default one: when
        // it is empty, or when its only entry is the product name, in any capitals, without a
        // spoken form.
        bool becomesDefault;
    };
    const Case cases[] = {
        { "empty", {}, true },
        { "only the product name", { { entry("QUILLMOT") } }, true },
        { "product name with a spoken form", { { entry("Quillmot", "quilmot") } }, false },
        { "product name and another entry", { { entry("Quillmot"), entry("Papaya") } }, false },
        { "another single word", { { entry("Papaya") } }, false },
    };
    for (const Case &c : cases) {
        const auto normalized = TranscriptionDictionarySettings::normalizedStoredSettings(c.stored);
        // Lists that do not become the default must come back unchanged, ids included.
        EXPECT_EQ(normalized, c.becomesDefault ? defaults : c.stored) << c.label;
    }
}

TEST(TranscriptionDictionaryStoreTest, ImportFileIsCheckedBeforeAnythingMerges)
{
    const struct {
        const char *json;
        // Null where only the refusal matters and the wording is left open, as for broken JSON or
        // missing fields.
        const char *message;
    } refused[] = {
        { R"({"version": 2, "entries": []})", "Unsupported dictionary file version 2." },
        { R"({"version": 1, "entries": [})", nullptr },
        { R"([1, 2])", nullptr },
        { R"({"entries": []})", nullptr },
        { R"({"version": 1})", nullptr },
        { R"({"version": 1, "entries": [{"recognized": "x"}]})", nullptr },
        { R"({"version": 1.5, "entries": []})", nullptr },
    };
    for (const auto &c : refused) {
        const QString message = importError(c.json);
        EXPECT_FALSE(message.isEmpty()) << c.json;
        if (c.message)
            EXPECT_EQ(message, QString(c.message));
    }
    try {
        TranscriptionDictionaryStore::decodeImportData(R"({"version": 2, "entries": []})");
    } catch (const TranscriptionDictionaryError &error) {
        // The error also compares as a value that carries the version number, so callers can tell
        // it apart without reading its message.
        EXPECT_EQ(error, TranscriptionDictionaryError::unsupportedVersion(2));
    }

    // Unknown fields are ignored, both beside the entries and inside one. The id in the first
    // entry has no place in DictionaryFileEntry, so it cannot reach the stored dictionary.
    const DictionaryFile file = TranscriptionDictionaryStore::decodeImportData(R"({"version": 1, "extra": true,
        "entries": [{"preferred": "Papaya", "recognized": null, "id": "ignored"}, {"preferred": "K8s", "recognized": "kates"}]})");
    EXPECT_EQ(file,
        fileOf({ DictionaryFileEntry { "Papaya", std::nullopt }, DictionaryFileEntry { "K8s", QString("kates") } }));
}

TEST(TranscriptionDictionaryStoreTest, MergeUpdatesMatchingEntriesInPlace)
{
    const DictionaryEntry first = entry("Kubernetes", "cube netties");
    const DictionaryEntry papaya = entry("Papaya");
    const TranscriptionDictionarySettings existing { { first, papaya } };

    const auto merged = TranscriptionDictionaryStore::mergedSettings(existing,
        fileOf({
            DictionaryFileEntry { " K8s ", QString(" CUBE Netties ") }, // same key in other capitals
            DictionaryFileEntry { "Papaya", QString("pa pie ya") }, // a spoken form: another key
            DictionaryFileEntry { "Mango", QString("   ") }, // blank spoken form: none
        }));
    ASSERT_EQ(merged.entries.size(), 4);
    // The entry keeps its id and its position, while both texts come from the file: trimmed, but
    // with the file's capitals.
    EXPECT_EQ(merged.entries[0], DictionaryEntry(first.id, "K8s", QString("CUBE Netties")));
    // The stored word has the key "word:papaya" and the file entry has "map:pa pie ya", so this
    // one stays as it was and the other is appended after it.
    EXPECT_EQ(merged.entries[1], papaya);
    EXPECT_EQ(merged.entries[2].preferred, QString("Papaya"));
    EXPECT_EQ(merged.entries[2].recognized, QString("pa pie ya"));
    EXPECT_EQ(merged.entries[3].preferred, QString("Mango"));
    EXPECT_EQ(merged.entries[3].recognized, std::nullopt);
    EXPECT_NE(merged.entries[2].id, merged.entries[3].id);
}

TEST(TranscriptionDictionaryStoreTest, RepeatedKeysKeepEveryStoredEntryWithItsOwnID)
{
    // Two stored entries share a key (an old editor, or a hand edit, let this through). Both stay,
    // each under its own id, never two entries with one id.
    const DictionaryEntry a = entry("Foo", "foo bar");
    const DictionaryEntry between = entry("Papaya");
    const DictionaryEntry b = entry("FOO", "Foo Bar");
    // The file matches neither "Foo" nor "FOO", which share the key "map:foo bar". A merge that
    // rebuilt the list from a map by key would lose one of them here.
    const auto merged
        = TranscriptionDictionaryStore::mergedSettings(TranscriptionDictionarySettings { { a, between, b } },
            fileOf({ DictionaryFileEntry { "Mango", std::nullopt } }));
    ASSERT_EQ(merged.entries.size(), 4);
    EXPECT_EQ(merged.entries[0], a);
    EXPECT_EQ(merged.entries[1], between);
    EXPECT_EQ(merged.entries[2], b);
    EXPECT_EQ(merged.entries[3].preferred, QString("Mango"));

    // Several file entries with one key: the last texts, under the id of the first.
    const auto repeated = TranscriptionDictionaryStore::mergedSettings(
        {}, fileOf({ DictionaryFileEntry { "One", QString("x") }, DictionaryFileEntry { "Two", QString("X") } }));
    // "x" and "X" both give the key "map:x", so the second entry of the file updates the one the
    // first has just added.
    ASSERT_EQ(repeated.entries.size(), 1);
    EXPECT_EQ(repeated.entries[0].preferred, QString("Two"));

    QSet<QUuid> ids;
    for (const DictionaryEntry &e : merged.entries)
        ids.insert(e.id);
    // A set drops repeated values, so equal sizes prove that no id occurs twice.
    EXPECT_EQ(ids.size(), merged.entries.size());
}

TEST(TranscriptionDictionaryStoreTest, AnImportedKeyStoredTwiceUpdatesOnlyTheFirstAndNewWordsKeepTheFileOrder)
{
    // This entry and the next share the key "map:cooper netties", which the first entry of the
    // file also has in other capitals.
    const DictionaryEntry a = entry("Kubernetes", "cooper netties");
    const DictionaryEntry b = entry("K8s", "Cooper Netties");
    QList<DictionaryFileEntry> file { DictionaryFileEntry { "Kube", QString("COOPER NETTIES") } };
    // Enough new words that an order taken from a hash would show.
    const QStringList newWords { "Zebra", "Apple", "Mango", "Kiwi", "Banana", "Cherry", "Date", "Fig" };
    for (const QString &word : newWords)
        file.append(DictionaryFileEntry { word, std::nullopt });

    const auto merged
        = TranscriptionDictionaryStore::mergedSettings(TranscriptionDictionarySettings { { a, b } }, fileOf(file));
    // Two stored entries and eight new words make ten. "Kube" adds none, because it goes into the
    // first stored entry.
    ASSERT_EQ(merged.entries.size(), 2 + newWords.size());
    EXPECT_EQ(merged.entries[0], DictionaryEntry(a.id, "Kube", QString("COOPER NETTIES")));
    EXPECT_EQ(merged.entries[1], b);
    QStringList added;
    for (qsizetype index = 2; index < merged.entries.size(); ++index)
        added << merged.entries[index].preferred;
    EXPECT_EQ(added, newWords);
}

TEST(TranscriptionDictionaryStoreTest, RefusalsLeaveNothingMerged)
{
    // The valid entry comes first, yet the whole file is refused: one blank preferred text is
    // enough, and the entries before it are not kept.
    EXPECT_EQ(mergeError({},
                  fileOf({ DictionaryFileEntry { "Fine", std::nullopt }, DictionaryFileEntry { "  ", std::nullopt } })),
        QString("The dictionary file contains an invalid entry."));

    // Exactly at the limit, so a replacement must still succeed while one more key must fail.
    // "HEARD 3" and "heard 29" match stored keys, which leaves the total at 30.
    const TranscriptionDictionarySettings full = numbered(30);
    // Entries that all match existing keys do not count twice.
    EXPECT_EQ(mergeError(full,
                  fileOf({ DictionaryFileEntry { "Replaced", QString("HEARD 3") },
                      DictionaryFileEntry { "Again", QString("heard 29") } })),
        QString());
    // A 31st key is refused.
    EXPECT_EQ(mergeError(full, fileOf({ DictionaryFileEntry { "New", std::nullopt } })),
        QString("Dictionary cannot contain more than 30 words."));
    // The limit travels with the error as a number, apart from the message text.
    EXPECT_EQ(TranscriptionDictionaryError::entryLimitExceeded(30).payload(), 30);
}

TEST(TranscriptionDictionaryStoreTest, ExportAndImportAgain)
{
    const QByteArray exported = TranscriptionDictionaryStore::encodeExportData(TranscriptionDictionarySettings {
        { TranscriptionDictionarySettings::defaultExampleEntry(), entry("Papaya") } });
    // Compared as parsed objects, so spacing and the order of fields do not matter. The expected
    // entries have no id, since ids stay out of the exported file.
    EXPECT_EQ(QJsonDocument::fromJson(exported).object(), jsonObject(R"({"version": 1, "entries": [
        {"preferred": "Quillmot", "recognized": "quill mot"}, {"preferred": "Papaya"}]})"));

    const auto imported
        = TranscriptionDictionaryStore::mergedSettings({}, TranscriptionDictionaryStore::decodeImportData(exported));
    ASSERT_EQ(imported.entries.size(), 2);
    EXPECT_EQ(imported.entries[0].preferred, QString("Quillmot"));
    EXPECT_EQ(imported.entries[0].recognized, QString("quill mot"));
    // With no id in the file, the merge has to create one, so the built-in entry comes back with
    // the same texts under another identity.
    EXPECT_NE(imported.entries[0].id, TranscriptionDictionarySettings::defaultExampleEntryID());
    EXPECT_EQ(imported.entries[1].preferred, QString("Papaya"));
}
