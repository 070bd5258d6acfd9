/*
 * Checks how dictionary entries rewrite a transcript. An entry searches for its recognized text,
 * or for its preferred text when it has no recognized one, ignoring case and matching whole words
 * only, and puts the preferred text in its place. Entries are applied one after another to the
 * same text, so a later entry sees what an earlier one wrote. The table covers the matching rules
 * one by one, and the second test fixes the order of entries whose sources are equally long.
 */
#include "model/TranscriptionDictionaryNormalizer.h"
#include "model/TranscriptionDictionarySettings.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

DictionaryEntry wordEntry(const QString &preferred, const std::optional<QString> &recognized = std::nullopt)
{
    return DictionaryEntry(QUuid::createUuid(), preferred, recognized);
}

} // namespace

TEST(TranscriptionDictionaryNormalizerTest, Rewrites)
{
    // The rows that use this list rely on the built-in entry that maps "quill mot" to "Quillmot",
    // so a change to the default dictionary changes their results.
    const QList<DictionaryEntry> defaults = TranscriptionDictionarySettings::defaultSettings().entries;
    const QList<DictionaryEntry> papaya = { wordEntry("Papaya") };
    struct Case {
        const char *label;
        QList<DictionaryEntry> entries;
        QString transcript;
        QString expected;
    };
    DictionaryEntry emptyRecognized = wordEntry("Papaya");
    // Set after construction because the constructor turns a blank recognized text into no value.
    // Only this way does normalize get a value that is present but empty, which must not be
    // searched for.
    emptyRecognized.recognized = QString();
    const Case cases[] = {
        { "no entries", {}, "quill mot", "quill mot" },
        { "only empty preferred texts", { wordEntry("", QString("quill mot")) }, "quill mot", "quill mot" },
        { "heard form, any capitals", defaults, "Open QUILL MOT, then quill mot.", "Open Quillmot, then Quillmot." },
        { "a letter right after", defaults, "quill motion", "quill motion" },
        { "start and end of the text", defaults, "quill mot", "Quillmot" },
        { "an apostrophe or hyphen is a boundary", defaults, "quill mot's pre-quill mot", "Quillmot's pre-Quillmot" },
        { "a digit before is not", defaults, "2quill mot", "2quill mot" },
        { "blanks match exactly", defaults, "quill  mot and quill\nmot", "quill  mot and quill\nmot" },
        { "word fixes its capitals", papaya, "papaya and PAPAYA but papayas", "Papaya and Papaya but papayas" },
        { "empty recognized means none", { emptyRecognized }, "PAPAYA", "Papaya" },
        { "empty transcript", defaults, "", "" },
        { "non-Latin letters are word characters", { wordEntry("Straße", QString("strasse")) }, "Hauptstrasse strasse",
            "Hauptstrasse Straße" },
        { "regular-expression characters match only themselves", { wordEntry("Node.js", QString("node.js (v2)?")) },
            "use node.js (v2)? or nodexjs (v2)", "use Node.js or nodexjs (v2)" },
        { "longer source first", { wordEntry("Quill", QString("quill")), wordEntry("Quillmot", QString("quill mot")) },
            "quill mot and quill", "Quillmot and Quill" },
        { "the preferred text is inserted as written", { wordEntry("$1 \\1 \\0 \\\\n ${name}", QString("dollar")) },
            "a dollar b", "a $1 \\1 \\0 \\\\n ${name} b" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize(c.transcript, c.entries), c.expected) << c.label;
}

TEST(TranscriptionDictionaryNormalizerTest, EqualLengthsGoInSortedOrderAndSeeEachOthersOutput)
{
    // "abc" sorts before "bcd": first abc → bcd, then bcd → xyz also rewrites that output.
    const QList<DictionaryEntry> entries = { wordEntry("xyz", QString("bcd")), wordEntry("bcd", QString("abc")) };
    // The text goes from "abc bcd" to "bcd bcd" to "xyz xyz". In the order of the list, "bcd"
    // would be replaced first and the result would be "bcd xyz", so this also shows that the list
    // order does not decide here.
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize("abc bcd", entries), QString("xyz xyz"));

    // Sources equal apart from case keep dictionary order: the first rewrites both, the second
    // then only restores its own capitals.
    const QList<DictionaryEntry> twins = { wordEntry("First", QString("word")), wordEntry("Second", QString("WORD")) };
    // After the first entry has turned "word" into "First", nothing is left for "WORD" to match.
    // Applied the other way round, the result would be "Second".
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize("word", twins), QString("First"));

    // Overlapping phrases: the one applied first wins. Length counts user-perceived characters,
    // so "éé bb" (é as e + combining accent) is as long as "bb cc", and "bb cc" sorts first.
    const QString accented = QString::fromUtf8("e\u0301e\u0301");
    // The first source is 7 UTF-16 units long but 5 perceived characters, the same as "bb cc". A
    // plain QString size would rank it as longer, apply it first and give "ONE cc".
    const QList<DictionaryEntry> overlapping
        = { wordEntry("ONE", accented + " bb"), wordEntry("TWO", QString("bb cc")) };
    // Replacing "bb cc" uses up the "bb" that the other phrase needs, so that phrase no longer
    // matches.
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize(accented + " bb cc", overlapping), accented + " TWO");
}
