#include "model/TranscriptionDictionaryNormalizer.h"
#include "model/TranscriptionDictionarySettings.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

DictionaryEntry entry(const QString &preferred, const std::optional<QString> &recognized = std::nullopt)
{
    return DictionaryEntry(QUuid::createUuid(), preferred, recognized);
}

} // namespace

TEST(TranscriptionDictionaryNormalizerTest, Rewrites)
{
    const QList<DictionaryEntry> defaults = TranscriptionDictionarySettings::defaultSettings().entries;
    const QList<DictionaryEntry> papaya = { entry("Papaya") };
    struct Case {
        const char *label;
        QList<DictionaryEntry> entries;
        QString transcript;
        QString expected;
    };
    DictionaryEntry emptyRecognized = entry("Papaya");
    emptyRecognized.recognized = QString();
    const Case cases[] = {
        { "no entries", {}, "quill mot", "quill mot" },
        { "only empty preferred texts", { entry("", QString("quill mot")) }, "quill mot", "quill mot" },
        { "heard form, any capitals", defaults, "Open QUILL MOT, then quill mot.", "Open Quillmot, then Quillmot." },
        { "a letter right after", defaults, "quill motion", "quill motion" },
        { "start and end of the text", defaults, "quill mot", "Quillmot" },
        { "an apostrophe or hyphen is a boundary", defaults, "quill mot's pre-quill mot", "Quillmot's pre-Quillmot" },
        { "a digit before is not", defaults, "2quill mot", "2quill mot" },
        { "blanks match exactly", defaults, "quill  mot and quill\nmot", "quill  mot and quill\nmot" },
        { "word fixes its capitals", papaya, "papaya and PAPAYA but papayas", "Papaya and Papaya but papayas" },
        { "empty recognized means none", { emptyRecognized }, "PAPAYA", "Papaya" },
        { "empty transcript", defaults, "", "" },
        { "non-Latin letters are word characters", { entry("Straße", QString("strasse")) }, "Hauptstrasse strasse",
            "Hauptstrasse Straße" },
        { "regular-expression characters match only themselves", { entry("Node.js", QString("node.js (v2)?")) },
            "use node.js (v2)? or nodexjs (v2)", "use Node.js or nodexjs (v2)" },
        { "longer source first", { entry("Quill", QString("quill")), entry("Quillmot", QString("quill mot")) },
            "quill mot and quill", "Quillmot and Quill" },
        { "the preferred text is inserted as written", { entry("$1 \\1 \\0 \\\\n ${name}", QString("dollar")) },
            "a dollar b", "a $1 \\1 \\0 \\\\n ${name} b" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize(c.transcript, c.entries), c.expected) << c.label;
}

TEST(TranscriptionDictionaryNormalizerTest, EqualLengthsGoInSortedOrderAndSeeEachOthersOutput)
{
    // "abc" sorts before "bcd": first abc → bcd, then bcd → xyz also rewrites that output.
    const QList<DictionaryEntry> entries = { entry("xyz", QString("bcd")), entry("bcd", QString("abc")) };
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize("abc bcd", entries), QString("xyz xyz"));

    // Sources equal apart from case keep dictionary order: the first rewrites both, the second
    // then only restores its own capitals.
    const QList<DictionaryEntry> twins = { entry("First", QString("word")), entry("Second", QString("WORD")) };
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize("word", twins), QString("First"));

    // Overlapping phrases: the one applied first wins. Length counts user-perceived characters,
    // so "éé bb" (é as e + combining accent) is as long as "bb cc", and "bb cc" sorts first.
    const QString accented = QString::fromUtf8("e\u0301e\u0301");
    const QList<DictionaryEntry> overlapping = { entry("ONE", accented + " bb"), entry("TWO", QString("bb cc")) };
    EXPECT_EQ(TranscriptionDictionaryNormalizer::normalize(accented + " bb cc", overlapping), accented + " TWO");
}
