/*
 * Pins down how AppConfig is read from JSON and written back: which defaults stand in for missing
 * or unusable values, which values are clamped, rounded or trimmed, and which keys a save leaves
 * out. Most tests pass a JSON literal through decode() and compare fields of the result; several
 * feed toJson() output to fromJson() again and compare the reread document with what was saved.
 * The dictionary tests go further, because entries are repaired one by one and an id made for an
 * entry must come out the same at each read. The tests share no state and can run in any order.
 */
#include "model/AppConfig.h"
#include "core/Error.h"

#include <QJsonDocument>
#include <QSet>

#include "JsonTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::jsonObject;

namespace {

// Serves documents whose top level is an object; NotAnObjectIsRefused calls fromJson() and
// fromJsonData() directly for the others.
AppConfig decode(const char *json)
{
    return AppConfig::fromJson(jsonObject(json));
}

} // namespace

TEST(AppConfigTest, EmptyDocumentIsTheDefaultAndWritesOnlyTheDictionary)
{
    const AppConfig config = decode("{}");
    EXPECT_EQ(config, AppConfig());
    // The comparison above would still pass if a default changed, since both sides would change
    // together. These lines fix the default values themselves.
    EXPECT_EQ(config.openAI.model, QString("gpt-5.4"));
    EXPECT_EQ(config.completionSoundID, CompletionSoundID::clickZero);
    EXPECT_EQ(config.statusAutoDismissSeconds, 3);
    EXPECT_EQ(config.voice, AppConfig::defaultVoice());
    EXPECT_EQ(config.logHistory.retentionDays, 30);
    EXPECT_EQ(config.windowActions, AppConfig::defaultWindowActions());
    EXPECT_EQ(config.dictionary, TranscriptionDictionarySettings::defaultSettings());
    EXPECT_TRUE(config.helpers.isEmpty());

    const QJsonObject encoded = config.toJson();
    // The dictionary is written even when it equals its default, unlike the other settings. Only
    // an empty one is left out, as the next test shows.
    EXPECT_EQ(encoded, jsonObject(R"({"dictionary": {"entries": [
        {"id": "00000000-0000-0000-0000-000000000011", "preferred": "Quillmot", "recognized": "quill mot"}]}})"));
    EXPECT_EQ(AppConfig::fromJson(encoded), config);
}

TEST(AppConfigTest, OnlyChangedFieldsAreWritten)
{
    AppConfig config;
    config.startOnLogin = true;
    // QJsonObject::keys() returns the keys sorted, so the expected list is in alphabetical order,
    // not in the order of assignment.
    EXPECT_EQ(config.toJson().keys(), (QStringList { "dictionary", "startOnLogin" }));

    config = AppConfig();
    // With no entries left the dictionary key goes too, so an emptied dictionary and an absent one
    // look the same in the file.
    config.dictionary.entries.clear();
    EXPECT_TRUE(config.toJson().isEmpty());

    config.openAI = OpenAISettings("gpt-4.1");
    config.completionSoundID = CompletionSoundID::none;
    config.statusAutoDismissSeconds = 7.5;
    config.appearancePreference = AppAppearancePreference::dark;
    config.voice.selectedMicrophoneID = "alsa_input.usb";
    config.logHistory.retentionDays = 90;
    config.promptGenerationTranslateToEnglish = true;
    config.windowActions.capture.includeCursor = true;
    config.askHelperMigrationCompleted = true;
    config.helpersDirectoryPath = "/home/me/helpers";
    config.windowHotkeys.ask = WindowHotkey("k", { HotkeyModifier::option }, true);
    // A helper is set only to show that it leaves no trace: the exact comparison below would fail
    // on an additional key.
    config.helpers = { Helper({ .name = "Never stored" }) };
    const QJsonObject encoded = config.toJson();
    // What "changed" covers differs by section. One changed voice field writes the whole section,
    // with 0.5, true and 0.18 filled in from the defaults. Changing only capture writes both
    // halves of windowActions, under the key "singletons". Of the window shortcuts, only the
    // changed one appears.
    EXPECT_EQ(encoded, jsonObject(R"({
        "openAI": {"model": "gpt-4.1"},
        "completionSoundID": "none",
        "statusAutoDismissSeconds": 7.5,
        "appearancePreference": "dark",
        "voice": {"transcriptionModel": "gpt-4o-transcribe", "selectedMicrophoneID": "alsa_input.usb",
                  "holdActivationDelaySeconds": 0.5, "ducksOutputWhileRecording": true, "duckedOutputVolume": 0.18},
        "logHistory": {"retentionDays": 90},
        "promptGenerationTranslateToEnglish": true,
        "singletons": {
            "ask": {"name": "Ask AI", "symbolName": "sparkles", "accent": "amber", "baselinePrompt": "",
                    "lastInputMode": "voice", "lastCompactView": false},
            "capture": {"includeCursor": true, "defaultInputMode": "voice"}},
        "askHelperMigrationCompleted": true,
        "helpersDirectoryPath": "/home/me/helpers",
        "windowHotkeys": {"ask": {"key": "k", "modifiers": ["option"], "enabled": true}}
    })"));

    // Read back, the document is the same but for the helpers, which settings.json never holds.
    AppConfig expected = config;
    expected.helpers.clear();
    // An empty dictionary reads back as the default one.
    expected.dictionary = TranscriptionDictionarySettings::defaultSettings();
    EXPECT_EQ(AppConfig::fromJson(encoded), expected);
}

// Puts many unusable values next to a good one, so that a reader which gave up on the whole
// document at the first bad key would lose startOnLogin and fail.
TEST(AppConfigTest, AKeyOfTheWrongTypeFallsBackAlone)
{
    const AppConfig config = decode(R"({
        "statusAutoDismissSeconds": "7",
        "startOnLogin": true,
        "appearancePreference": "Dark",
        "promptGenerationTranslateToEnglish": 1,
        "voice": 12,
        "openAI": {"model": "  gpt-4.1\n"},
        "logHistory": {"retentionDays": "60"},
        "askHelperMigrationCompleted": null,
        "windowActions": {"ask": {}, "capture": {}},
        "unknownKey": [1, 2, 3]
    })");
    // A number in quotes is not converted: "7" gives the default 3 here, and "60" gives 30 days
    // below.
    EXPECT_EQ(config.statusAutoDismissSeconds, 3);
    EXPECT_TRUE(config.startOnLogin);
    // Names are matched with their case, so "Dark" is unknown and does not select dark.
    EXPECT_EQ(config.appearancePreference, AppAppearancePreference::system);
    // The number 1 does not count as true; only a JSON boolean does.
    EXPECT_FALSE(config.promptGenerationTranslateToEnglish);
    EXPECT_EQ(config.voice, AppConfig::defaultVoice());
    // The spaces before the model name and the newline after it are trimmed, and what remains is
    // accepted.
    EXPECT_EQ(config.openAI.model, QString("gpt-4.1"));
    EXPECT_EQ(config.logHistory.retentionDays, 30);
    EXPECT_FALSE(config.askHelperMigrationCompleted);
    EXPECT_EQ(config.windowActions, AppConfig::defaultWindowActions()); // only "singletons" is read
    // A key the reader does not know is dropped, so it disappears from the document at the next
    // save.
    EXPECT_FALSE(config.toJson().contains("unknownKey"));
}

// Each range is tested below, at and above its limits where the table has such a row: 0.5 to 30
// for the dismiss time, 0 to 5 for the hold delay and 0.02 to 0.6 for the ducked volume.
TEST(AppConfigTest, ClampsHoldAtAndBeyondTheirBounds)
{
    struct Case {
        const char *key;
        double stored;
        double read;
    };
    // The hold delay is also rounded to one decimal, so 0.04 becomes 0 and 0.25 becomes 0.3. The
    // volume is rounded to two, so 0.045 becomes 0.05. The dismiss time keeps its decimals.
    const Case cases[] = {
        { "statusAutoDismissSeconds", 0.1, 0.5 },
        { "statusAutoDismissSeconds", 0.5, 0.5 },
        { "statusAutoDismissSeconds", 12.25, 12.25 }, // no rounding
        { "statusAutoDismissSeconds", 30, 30 },
        { "statusAutoDismissSeconds", 45, 30 },
        { "holdActivationDelaySeconds", -1, 0 },
        { "holdActivationDelaySeconds", 0, 0 },
        { "holdActivationDelaySeconds", 0.04, 0 },
        { "holdActivationDelaySeconds", 0.25, 0.3 }, // halves away from zero
        { "holdActivationDelaySeconds", 5, 5 },
        { "holdActivationDelaySeconds", 9, 5 },
        { "duckedOutputVolume", 0, 0.02 },
        { "duckedOutputVolume", 0.02, 0.02 },
        { "duckedOutputVolume", 0.045, 0.05 },
        { "duckedOutputVolume", 0.6, 0.6 },
        { "duckedOutputVolume", 0.9, 0.6 },
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        QJsonObject document;
        // The dismiss time is a top-level key, while the other two belong inside "voice"; placed
        // at the wrong level they would be ignored and the default read instead.
        if (key == "statusAutoDismissSeconds")
            document.insert(key, c.stored);
        else
            document.insert("voice", QJsonObject { { key, c.stored } });
        const AppConfig config = AppConfig::fromJson(document);
        // The last branch takes any key not named before it, so a row with a new key needs a
        // branch of its own here, and in the insertion above if it is not a voice key.
        const double read = key == "statusAutoDismissSeconds" ? config.statusAutoDismissSeconds
            : key == "holdActivationDelaySeconds"             ? config.voice.holdActivationDelaySeconds
                                                              : config.voice.duckedOutputVolume;
        EXPECT_DOUBLE_EQ(read, c.read) << c.key << " " << c.stored;
    }
}

// A fraction is refused, not cut: 7.5 gives the default 30 and not 7. Whole numbers pass as they
// are, even 0 and 5000, so code that uses the value must expect them.
TEST(AppConfigTest, RetentionIsAWholeNumberAndNotClampedHere)
{
    EXPECT_EQ(decode(R"({"logHistory": {"retentionDays": 0}})").logHistory.retentionDays, 0);
    EXPECT_EQ(decode(R"({"logHistory": {"retentionDays": 5000}})").logHistory.retentionDays, 5000);
    EXPECT_EQ(decode(R"({"logHistory": {"retentionDays": 7.5}})").logHistory.retentionDays, 30);
    EXPECT_EQ(decode(R"({"logHistory": {}})").logHistory.retentionDays, 30);
}

TEST(AppConfigTest, VoiceIsReadKeyByKey)
{
    // A model name of nothing but spaces is empty once trimmed and counts as missing, so the
    // default model is used.
    EXPECT_EQ(decode(R"({"voice": {"transcriptionModel": "   "}})").voice, AppConfig::defaultVoice());

    // Mixes one good value, one blank, one of the wrong type and one that needs rounding, and
    // leaves out duckedOutputVolume. Each is settled by itself without resetting the section.
    const VoiceSettings voice = decode(R"({"voice": {
        "transcriptionModel": " whisper-1 ", "selectedMicrophoneID": "  ", "ducksOutputWhileRecording": "no",
        "holdActivationDelaySeconds": 1.26}})")
                                    .voice;
    EXPECT_EQ(voice.transcriptionModel, QString("whisper-1"));
    // A blank microphone id reads as no selection, not as an empty id.
    EXPECT_EQ(voice.selectedMicrophoneID, std::nullopt);
    // The text "no" is not a boolean, so the default true remains.
    EXPECT_TRUE(voice.ducksOutputWhileRecording);
    EXPECT_DOUBLE_EQ(voice.holdActivationDelaySeconds, 1.3);
    EXPECT_DOUBLE_EQ(voice.duckedOutputVolume, 0.18);
}

// The order of choice is a known completionSoundID first, then the boolean playCompletionSound,
// then the default clickZero.
TEST(AppConfigTest, CompletionSoundFallsBackToTheOldSwitch)
{
    struct Case {
        const char *json;
        CompletionSoundID sound;
    };
    // In the third row "loudHorn" is no known sound, so the old switch decides and false gives
    // none. In the sixth both values have the wrong type, 3 and the text "false", so neither
    // counts and clickZero remains.
    const Case cases[] = {
        { R"({"completionSoundID": "bubblePop"})", CompletionSoundID::bubblePop },
        { R"({"completionSoundID": "bubblePop", "playCompletionSound": false})", CompletionSoundID::bubblePop },
        { R"({"completionSoundID": "loudHorn", "playCompletionSound": false})", CompletionSoundID::none },
        { R"({"playCompletionSound": false})", CompletionSoundID::none },
        { R"({"playCompletionSound": true})", CompletionSoundID::clickZero },
        { R"({"completionSoundID": 3, "playCompletionSound": "false"})", CompletionSoundID::clickZero },
        { R"({})", CompletionSoundID::clickZero },
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.json).completionSoundID, c.sound) << c.json;
    // The old key is read but not written back; after a save the choice stands in
    // completionSoundID alone.
    EXPECT_FALSE(decode(R"({"playCompletionSound": false})").toJson().contains("playCompletionSound"));
}

// A path of only white space and a value that is not text both read as nullopt, so callers have
// one case to test for "no directory set" and not an empty string as well.
TEST(AppConfigTest, HelpersDirectoryIsTrimmedOrAbsent)
{
    EXPECT_EQ(decode(R"({"helpersDirectoryPath": "  /srv/helpers \n"})").helpersDirectoryPath, QString("/srv/helpers"));
    EXPECT_EQ(decode(R"({"helpersDirectoryPath": " \t "})").helpersDirectoryPath, std::nullopt);
    EXPECT_EQ(decode(R"({"helpersDirectoryPath": 42})").helpersDirectoryPath, std::nullopt);
}

// Three documents mark out when the move happens: it takes place where the stored panel shortcut
// is disabled, and not where the panel has an enabled one, be it stored or the default.
TEST(AppConfigTest, HelperSpotlightShortcutMovesToTheHelpersPanel)
{
    const AppConfig moved = decode(R"({"windowHotkeys": {
        "helperSpotlight": {"key": "Space", "modifiers": ["option"], "enabled": true},
        "helpersPanel": {"key": "h", "modifiers": ["command", "shift"], "enabled": false}}})");
    EXPECT_EQ(moved.windowHotkeys.helpersPanel.key, QString("Space")); // as stored
    // The shortcut moves whole. Key, modifiers and enabled flag all come from helperSpotlight, and
    // nothing remains of the panel's "h" with command and shift.
    EXPECT_EQ(moved.windowHotkeys.helpersPanel.modifiers, QList<HotkeyModifier> { HotkeyModifier::option });
    EXPECT_TRUE(moved.windowHotkeys.helpersPanel.enabled);
    // The source is reset, so the same shortcut is not left on two windows.
    EXPECT_EQ(moved.windowHotkeys.helperSpotlight, WindowHotkey());

    const AppConfig kept = decode(R"({"windowHotkeys": {
        "helperSpotlight": {"key": "space", "modifiers": ["option"], "enabled": true},
        "helpersPanel": {"key": "h", "modifiers": ["control"], "enabled": true}}})");
    // The panel's own shortcut is enabled here, so both stay where they were stored.
    EXPECT_EQ(kept.windowHotkeys.helpersPanel, WindowHotkey("h", { HotkeyModifier::control }, true));
    EXPECT_EQ(kept.windowHotkeys.helperSpotlight, WindowHotkey("space", { HotkeyModifier::option }, true));

    // No "helpersPanel" member: its default is in force, so nothing moves.
    const AppConfig defaulted = decode(R"({"windowHotkeys": {
        "helperSpotlight": {"key": "space", "modifiers": ["option"], "enabled": true}}})");
    EXPECT_EQ(defaulted.windowHotkeys.helpersPanel, WindowHotkeys::defaultHelpersPanel());
    EXPECT_TRUE(defaulted.windowHotkeys.helperSpotlight.enabled);
}

TEST(AppConfigTest, StoredDictionaryIsNormalised)
{
    EXPECT_EQ(
        decode(R"({"dictionary": {"entries": []}})").dictionary, TranscriptionDictionarySettings::defaultSettings());
    // A lone entry that is the default word in other letter case, with no recognized text, is
    // replaced by the full default entry.
    EXPECT_EQ(
        decode(
            R"({"dictionary": {"entries": [{"id": "7D3B4F5E-1C2A-4B6D-8E9F-0A1B2C3D4E5F", "preferred": "QUILLMOT"}]}})")
            .dictionary,
        TranscriptionDictionarySettings::defaultSettings());
    // With the spaces around it the word no longer matches the default one, so this entry survives
    // with its own id. A null "recognized" is accepted as none.
    const TranscriptionDictionarySettings kept = decode(R"({"dictionary": {"entries": [
        {"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": " Quillmot ", "recognized": null}]}})")
                                                     .dictionary;
    // An ASSERT, because the lines below index entry 0 and would read past the end of an empty
    // list.
    ASSERT_EQ(kept.entries.size(), 1);
    EXPECT_EQ(kept.entries[0].preferred, QString(" Quillmot ")); // stored text is not trimmed
    EXPECT_EQ(kept.entries[0].id, QUuid("7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f"));
}

// Entries are read one by one: a hand-added entry without an id costs nothing, and one that
// cannot be an entry at all costs only itself.
TEST(AppConfigTest, DictionaryEntriesAreReadOneByOne)
{
    // The three entries differ in their ids: one in lower case, one in capitals and one without
    // any.
    const char *handEdited = R"({"dictionary": {"entries": [
        {"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "Kubernetes", "recognized": "cube netties"},
        {"id": "0B7C2A9E-5D41-4F3A-8E6B-1C2D3E4F5A6B", "preferred": "Qt"},
        {"preferred": "Quillmot", "recognized": "quill mot"}]}})";
    const AppConfig config = decode(handEdited);
    ASSERT_EQ(config.dictionary.entries.size(), 3);
    EXPECT_EQ(config.dictionary.entries[0].preferred, QString("Kubernetes"));
    // Ids are compared as QUuid values, so the capitals in the document make no difference.
    EXPECT_EQ(config.dictionary.entries[1].id, QUuid("0b7c2a9e-5d41-4f3a-8e6b-1c2d3e4f5a6b"));
    const DictionaryEntry &added = config.dictionary.entries[2];
    EXPECT_EQ(added.preferred, QString("Quillmot"));
    EXPECT_EQ(added.recognized, QString("quill mot"));
    EXPECT_FALSE(added.id.isNull());
    // The made-up id therefore cannot be random: two separate reads of the same text have to give
    // equal dictionaries.
    EXPECT_EQ(decode(handEdited).dictionary, config.dictionary) << "the same id at every read until it is saved";
    // What is saved next holds all three, the new id included, and reads back the same.
    EXPECT_EQ(AppConfig::fromJson(config.toJson()).dictionary, config.dictionary);

    struct Case {
        const char *entry;
        QStringList preferred; // what is left of "Kept" and this entry
        const char *problem; // what the reader reports, empty when nothing
    };
    // An unreadable id or "recognized" value costs only that field, while an entry without
    // "preferred" text is dropped whole. The last row repeats the id of "Kept" in capitals and
    // still counts as a duplicate.
    const Case cases[] = {
        { R"({"id": "not an id", "preferred": "B"})", { "Kept", "B" }, "has no readable \"id\" and was given one" },
        { R"({"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "preferred": "B", "recognized": 4})", { "Kept", "B" },
            "has a \"recognized\" value that is not text, which was dropped" },
        { R"({"id": "7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f", "recognized": "b"})", { "Kept" },
            "has no \"preferred\" text and was left out" },
        { R"("just text")", { "Kept" }, "has no \"preferred\" text and was left out" },
        { R"({"id": "6F1C1A52-6C2B-4A53-9B0E-8B9A0B6F1C2D", "preferred": "Copy"})", { "Kept", "Copy" },
            "has the id of an earlier entry and was given one of its own" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // The entry under test always follows "Kept", which is why the expected message starts
        // with "entry 2": entries are numbered from 1.
        const QByteArray document = QByteArray(R"({"entries": [{"id": "6f1c1a52-6c2b-4a53-9b0e-8b9a0b6f1c2d",
            "preferred": "Kept"}, )")
            + c.entry + "]}";
        QStringList problems;
        const auto read
            = TranscriptionDictionarySettings::fromJson(QJsonDocument::fromJson(document).object(), &problems);
        // One bad entry must not make the reader refuse the whole dictionary, so a value is
        // expected in each case.
        ASSERT_TRUE(read.has_value());
        QStringList preferred;
        for (const DictionaryEntry &entry : read->entries)
            preferred.append(entry.preferred);
        EXPECT_EQ(preferred, c.preferred);
        // Exactly one problem per bad entry. The ASSERT also guards the first() call below, which
        // needs a list that is not empty.
        ASSERT_EQ(problems.size(), 1);
        // Only the start of the message is compared, so it may go on after this text.
        EXPECT_TRUE(problems.first().startsWith(QStringLiteral("entry 2 ") + QString::fromUtf8(c.problem)))
            << problems.first().toStdString();
    }
}

// Another program copied a word, id and all: the first entry keeps the id and each copy gets one
// of its own, the same at every read, so a merge by id never takes a copy for the original and a
// save after a mere read changes nothing.
TEST(AppConfigTest, AnIDHeldTwiceStaysWithTheFirstEntryAndEachCopyGetsItsOwn)
{
    const QString papaya = QStringLiteral("7d3b4f5e-1c2a-4b6d-8e9f-0a1b2c3d4e5f");
    const QString kiwi = QStringLiteral("0b7c2a9e-5d41-4f3a-8e6b-1c2d3e4f5a6b");
    const auto read = [](const QString &entries) {
        // The temporary QByteArray behind constData() lives until the end of the full expression,
        // which includes the decode() call and the copy of the entries.
        return decode(QStringLiteral(R"({"dictionary": {"entries": [%1]}})").arg(entries).toUtf8().constData())
            .dictionary.entries;
    };
    const QString entry = QStringLiteral(R"({"id": "%1", "preferred": "%2"})");
    // The first word's id appears three times, with the entry for "Kiwi" in between, so a copy is
    // found even when it does not directly follow the entry it repeats.
    const QList<DictionaryEntry> entries = read(QStringList {
        entry.arg(papaya, "Papaya"), entry.arg(kiwi, "Kiwi"), entry.arg(papaya, "Papaw"), entry.arg(papaya, "Pawpaw") }
                                                    .join(u','));
    ASSERT_EQ(entries.size(), 4);
    QStringList words;
    QSet<QUuid> ids;
    for (const DictionaryEntry &each : entries) {
        words << each.preferred;
        ids.insert(each.id);
    }
    // Giving copies new ids must not reorder, merge or drop words.
    EXPECT_EQ(words, QStringList({ "Papaya", "Kiwi", "Papaw", "Pawpaw" }));
    EXPECT_EQ(entries[0].id, QUuid(papaya));
    EXPECT_EQ(entries[1].id, QUuid(kiwi));
    // Four different ids for four entries: the two copies differ from each other as well as from
    // "Papaya".
    EXPECT_EQ(ids.size(), 4);
    // The same text is read a second time, and the ids made for the copies must match those of the
    // first read.
    EXPECT_EQ(read(QStringList { entry.arg(papaya, "Papaya"), entry.arg(kiwi, "Kiwi"), entry.arg(papaya, "Papaw"),
                  entry.arg(papaya, "Pawpaw") }
                       .join(u',')),
        entries);
    AppConfig config;
    config.dictionary.entries = entries;
    // Once the new ids are saved there is no duplicate left, so reading the document back changes
    // nothing.
    EXPECT_EQ(AppConfig::fromJson(config.toJson()).dictionary.entries, entries);

    // A copy never takes an id a later entry holds (one a save gave an earlier copy).
    const QString given = entries[2].id.toString(QUuid::WithoutBraces);
    // Here the last entry already holds an id that the earlier read made for a copy. The id made
    // for "Alfa" must avoid it although it stands further down, so the ids of later entries have
    // to be taken into account before a new one is chosen.
    const QList<DictionaryEntry> again = read(
        QStringList { entry.arg(papaya, "Papaya"), entry.arg(papaya, "Alfa"), entry.arg(given, "Papaw") }.join(u','));
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[2].id, QUuid(given));
    EXPECT_NE(again[1].id, QUuid(given));
    EXPECT_NE(again[1].id, QUuid(papaya));
}

// A wrong field falls back to its default, but a document that is no object at all throws.
// Otherwise a damaged file would pass for one with default settings.
TEST(AppConfigTest, NotAnObjectIsRefused)
{
    EXPECT_THROW(AppConfig::fromJson(QJsonValue(QJsonArray { 1 })), Error);
    EXPECT_THROW(AppConfig::fromJsonData("[]"), Error);
    // Text cut off in the middle of a value is a parse error, and it is reported with the same
    // Error type as an array at the top level.
    EXPECT_THROW(AppConfig::fromJsonData("{\"startOnLogin\": tru"), Error);
    EXPECT_TRUE(AppConfig::fromJsonData(R"({"startOnLogin": true})").startOnLogin);
}

TEST(AppConfigTest, EqualityAndHelperOrder)
{
    const Helper a({ .name = "A", .order = 0 });
    const Helper b({ .name = "B", .order = 1 });
    AppConfig first;
    first.helpers = { a, b };
    AppConfig second;
    second.helpers = { b, a };
    // Equality looks at the order of the list: the same two helpers the other way round make a
    // different configuration.
    EXPECT_FALSE(first == second);
    // make() sorts by the order field, so a list with the orders 1, 0 comes out as 0, 1.
    // Configurations to be compared should have their helpers in that order.
    EXPECT_EQ(AppConfig::make(second).helpers, (QList<Helper> { a, b }));

    AppConfig changed;
    // One differing value inside a nested section is enough to make two configurations unequal.
    changed.voice.duckedOutputVolume = 0.2;
    EXPECT_FALSE(changed == AppConfig());
}
