/*
 * Holds LogHistoryStore's JSON writer and reader to what Qt's own JSON classes do with the same
 * entries. The writer must give the same bytes as QJsonDocument, and the reader must return the
 * entries that were written, for hand-picked awkward values and for seeded random text. The two
 * decode helpers turn a refusal into an empty optional, so a test can compare both whether a file
 * is accepted and what is read from it. A table of small files then fixes which syntax is refused,
 * and the last tests cover numbers at the edge of a double and the wording of errors.
 */
#include "storage/LogHistoryStore.h"

#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace quillmot {
namespace {

using test::makeEntry;
using test::utc;

// The reference: the same entries through QJsonDocument.
QByteArray encodedByQt(const QList<RunHistoryEntry> &entries)
{
    QJsonArray array;
    for (const RunHistoryEntry &entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// A refusal by the JSON parser and one by RunHistoryEntry both come back as nullopt, the same
// shape of answer as decodedByStore gives.
std::optional<QList<RunHistoryEntry>> decodedByQt(const QByteArray &content)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<RunHistoryEntry> entries;
    try {
        for (const QJsonValue &value : document.array()) {
            // toObject() on anything but an object gives an empty object, so the wrong type is
            // caught here before it is converted.
            if (!value.isObject())
                return std::nullopt;
            entries.append(RunHistoryEntry::fromJson(value.toObject()));
        }
    } catch (const JsonDecodingError &) {
        return std::nullopt;
    }
    return entries;
}

// Catches StorageError alone: any other exception leaves the helper and fails the running test, so
// a refusal has to come as a StorageError.
std::optional<QList<RunHistoryEntry>> decodedByStore(const QByteArray &content)
{
    try {
        return LogHistoryStore::decode(content, QStringLiteral("test"));
    } catch (const StorageError &) {
        return std::nullopt;
    }
}

// makeEntry draws a random id, so two calls give unequal lists. A test must call this once and use
// that list for both sides of a comparison.
QList<RunHistoryEntry> awkwardEntries()
{
    QList<RunHistoryEntry> entries;
    RunHistoryEntry plain = makeEntry(utc("2026-03-05T14:07:09Z"));
    plain.pipelineState.reset();
    entries.append(plain);

    RunHistoryEntry full = makeEntry(utc("2026-03-04T01:02:03Z"));
    full.kind = RunHistoryEntry::EntryKind::error;
    // The surrogates at the end form no pair: 0xD800 is followed by a space, 0xDC00 is a low half
    // with no high half before it, and 0xDBFF ends the string. Each must survive writing and
    // reading unchanged.
    full.inputText = QStringLiteral("quote \" backslash \\ slash / tab\t cr\r lf\n nul") + QChar(u'\0')
        + QStringLiteral(" bell\x07 del\x7f é ü 日本 😀 ") + QChar(0xD800) + QStringLiteral(" lone ") + QChar(0xDC00)
        + QChar(0xDBFF);
    full.userPromptText = QString();
    full.outputFilePath = QStringLiteral("/a b/c.md");
    full.sourceImageFilePath = QStringLiteral("/x.png");
    full.sourceImageDisplayDetail = QStringLiteral("1 × 2");
    full.transcript = QStringLiteral("\u2028\u2029\u0085");
    full.audioFilePath = QStringLiteral("/r.ogg");
    full.audioDurationSeconds = 12.0;
    full.recoveryEntryID = QUuid::createUuid();
    full.artifactFilePaths = QStringList { QStringLiteral("/a b/c.md"), QStringLiteral("/a b/c/image-1.png") };
    entries.append(full);

    // Whole, fractional, negative, very small and very large values, since the spelling of a
    // double depends on its size. 9007199254740992 is 2 to the power 53, past which a double can
    // no longer hold every whole number.
    for (const double duration : { 12.5, 1e-7, 0.1, 9007199254740992.0, 1e21, -3.0, 0.0, 123456.789 }) {
        RunHistoryEntry entry = makeEntry(utc("2026-03-01T00:00:00Z"));
        entry.audioDurationSeconds = duration;
        entry.artifactFilePaths = QStringList {};
        entries.append(entry);
    }
    return entries;
}

TEST(RunHistoryJson, WritesExactlyWhatQJsonDocumentWrites)
{
    const QList<RunHistoryEntry> entries = awkwardEntries();
    EXPECT_EQ(LogHistoryStore::encode(entries), encodedByQt(entries));
    // The empty list and the single entry have no comma between elements, so they are compared
    // apart from the long list.
    EXPECT_EQ(LogHistoryStore::encode({}), encodedByQt({}));
    EXPECT_EQ(LogHistoryStore::encode({ entries.first() }), encodedByQt({ entries.first() }));
}

TEST(RunHistoryJson, ReadsBackWhatItWritesAndAgreesWithQt)
{
    const QList<RunHistoryEntry> entries = awkwardEntries();
    const QByteArray content = LogHistoryStore::encode(entries);
    // Equal bytes alone would not show that nothing was lost in writing, so both readers are held
    // to the original entries.
    EXPECT_EQ(decodedByStore(content), entries);
    EXPECT_EQ(decodedByQt(content), entries);
}

TEST(RunHistoryJson, RandomTextRoundTrips)
{
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    QRandomGenerator random(20260305);
    QList<RunHistoryEntry> entries;
    for (int i = 0; i < 200; ++i) {
        QString text;
        const int length = random.bounded(40);
        for (int j = 0; j < length; ++j) {
            // Mostly the awkward corners: controls, quotes, surrogates, the odd plane.
            const char16_t pool[] = { 0x00, 0x01, 0x1f, 0x20, 0x22, 0x2f, 0x5c, 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff,
                0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfeff, 0xfffd, 0xffff };
            // About half the units come from the pool and the rest from the whole 16-bit range;
            // bounded() leaves out its upper limit, so 0x10000 gives 0 to 0xffff. Units are drawn
            // one by one, so surrogates may land alone or as a pair.
            const bool fromPool = random.bounded(2) == 0;
            text.append(QChar(fromPool ? pool[random.bounded(int(std::size(pool)))]
                                       : static_cast<char16_t>(random.bounded(0x10000))));
        }
        RunHistoryEntry entry = makeEntry(utc("2026-03-05T14:07:09Z").addSecs(-i), text);
        entry.outputText = text;
        entries.append(entry);
    }
    const QByteArray content = LogHistoryStore::encode(entries);
    EXPECT_EQ(content, encodedByQt(entries));
    EXPECT_EQ(decodedByStore(content), entries);
}

// The object has no closing brace, so that a case can append more members; whoever uses it adds
// the brace.
const char *const validEntry = R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "createdAt": "2026-03-05T14:07:09Z",
 "helperName": "h", "sourceLabel": "s", "inputText": "i", "prompt": "p", "outputText": "o")";

struct SyntaxCase {
    const char *name;
    QByteArray content;
    bool valid;
};

class RunHistoryJsonSyntax : public ::testing::TestWithParam<SyntaxCase> { };

TEST_P(RunHistoryJsonSyntax, IsAsStrictAsJson)
{
    // Qt is asked only when the store accepts, so the store may refuse more than Qt does but must
    // not accept a file that Qt refuses.
    const auto byStore = decodedByStore(GetParam().content);
    EXPECT_EQ(byStore.has_value(), GetParam().valid);
    // Where both accept a file they read the same entries.
    if (byStore) {
        const auto byQt = decodedByQt(GetParam().content);
        ASSERT_TRUE(byQt.has_value());
        EXPECT_EQ(*byStore, *byQt);
    }
}

// The extra text lands between the last member and the closing brace, so a further member has to
// bring its own leading comma.
QByteArray entryWith(const char *extra)
{
    return QByteArray("[") + validEntry + extra + "}]";
}

// Here chopped(1) removes the closing bracket, so the trailing comma case ends in a brace, a comma
// and a new bracket. The bad UTF-8 cases are a lead byte without its continuation (C3 28), a slash
// spelled in two bytes (C0 AF) and the surrogate D800 (ED A0 80). DeepNesting is balanced JSON and
// is refused for its depth.
const SyntaxCase syntaxCases[] = {
    { "Minimal", entryWith(""), true },
    { "Whitespace", QByteArray(" \r\n\t[ \n") + validEntry + " } \n]\n\t ", true },
    { "ByteOrderMark", QByteArray("\xEF\xBB\xBF[") + validEntry + "}]", true },
    { "EscapedKey", entryWith(R"(, "u\u0073erPromptText": "q")"), true },
    { "UnknownNestedValues", entryWith(R"(, "x": {"a": [1, {"b": null}, [true, false]], "c": -0.5e+3})"), true },
    { "DuplicateKeyKeepsTheLast", entryWith(R"(, "helperName": "second")"), true },
    { "AllEscapes", entryWith(R"(, "transcript": "\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"), true },
    { "EmptyArray", "[]", true },
    { "TrailingCommaInList", entryWith("").chopped(1) + ",]", false },
    { "TrailingCommaInObject", entryWith(","), false },
    { "MissingClosingBracket", entryWith("").chopped(1), false },
    { "TextAfterTheList", entryWith("") + "x", false },
    { "TwoLists", entryWith("") + "[]", false },
    { "RawControlCharacter", entryWith(", \"transcript\": \"a\tb\""), false },
    { "RawNewlineInString", entryWith(", \"transcript\": \"a\nb\""), false },
    { "InvalidEscape", entryWith(R"(, "transcript": "\x41")"), false },
    { "ShortUnicodeEscape", entryWith(R"(, "transcript": "\u12")"), false },
    { "UnterminatedString", QByteArray("[{\"id\": \"abc"), false },
    { "InvalidUtf8", entryWith(", \"transcript\": \"\xC3\x28\""), false },
    { "OverlongUtf8", entryWith(", \"transcript\": \"\xC0\xAF\""), false },
    { "EncodedSurrogate", entryWith(", \"transcript\": \"\xED\xA0\x80\""), false },
    { "LeadingZero", entryWith(", \"audioDurationSeconds\": 01"), false },
    { "PlusSign", entryWith(", \"audioDurationSeconds\": +1"), false },
    { "BareDecimalPoint", entryWith(", \"audioDurationSeconds\": 1."), false },
    { "NotANumber", entryWith(", \"audioDurationSeconds\": NaN"), false },
    { "HugeNumber", entryWith(", \"audioDurationSeconds\": 1e400"), false },
    { "SingleQuotes", entryWith(", 'transcript': 'x'"), false },
    { "Comment", entryWith(" /* note */"), false },
    { "MisspelledLiteral", entryWith(", \"transcript\": nul"), false },
    { "NotAList", QByteArray(validEntry) + "}", false },
    { "ElementNotAnObject", "[1]", false },
    { "Empty", "", false },
    { "DeepNesting", entryWith((", \"x\": " + QByteArray(5000, '[') + QByteArray(5000, ']')).constData()), false },
};

// The case name becomes part of the test's name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Files, RunHistoryJsonSyntax, ::testing::ValuesIn(syntaxCases),
    [](const auto &info) { return std::string(info.param.name); });

// A number too small for a double reads as the nearest double, 0 or a subnormal, whatever its
// spelling, as JSON readers do: one such value must not make the whole history unreadable.
TEST(RunHistoryJson, NumbersTooSmallForADoubleReadAsTheNearestOne)
{
    const QList<RunHistoryEntry> entries
        = LogHistoryStore::decode(test::storageFixture("history-tiny-duration.json"), QStringLiteral("f"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].audioDurationSeconds, 0.0);

    struct Case {
        QByteArray number;
        double value;
    };
    // The second number is -7e-401 and the fourth 5e-321, both spelled without an exponent. The
    // last is 1.23e-328, while half the smallest subnormal is about 2.5e-324.
    const Case cases[] = {
        { "1e-400", 0.0 },
        { "-0." + QByteArray(400, '0') + "7", -0.0 },
        { "4.9406564584124654e-324", 4.9406564584124654e-324 }, // the smallest subnormal
        { "0." + QByteArray(320, '0') + "5", 5e-321 },
        // Less than half the smallest subnormal: zero is the nearest.
        { "123e-330", 0.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.left(40).toStdString());
        const auto read = decodedByStore(entryWith((", \"audioDurationSeconds\": " + c.number).constData()));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->first().audioDurationSeconds, c.value);
    }
    // Too large is still refused: it has no finite value at all.
    const QByteArray huge = ", \"audioDurationSeconds\": 1" + QByteArray(400, '0');
    // This is 1e400 written out in digits, so the refusal must not depend on seeing an exponent.
    EXPECT_FALSE(decodedByStore(entryWith(huge.constData())).has_value());
}

TEST(RunHistoryJson, ErrorsNameTheFileAndWhere)
{
    try {
        // The line break added after the bracket does not show in the message: the entry is named
        // by its position, counted from 1.
        LogHistoryStore::decode(
            entryWith(", \"kind\": \"Workflow\"").replace("[", "[\n"), QStringLiteral("the file F"));
        FAIL();
    } catch (const StorageError &error) {
        EXPECT_EQ(error.message(),
            "Could not read the file F: entry 1: the key \"kind\" has the unknown value \"Workflow\".");
    }
    try {
        // Offsets count from 0: the bracket is 0, the line break 1, the spaces 2 and 3 and the
        // brace 4, so the comma standing where a key belongs is at 5.
        LogHistoryStore::decode("[\n  {,", QStringLiteral("the file F"));
        FAIL();
    } catch (const StorageError &error) {
        EXPECT_EQ(error.message(), "Could not read the file F: it is not valid JSON (expected a key at offset 5).");
    }
}

} // namespace
} // namespace quillmot
