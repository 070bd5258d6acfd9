/*
 * Runs a table of three-way text merges through mergePromptLines and compares both the merged text
 * and the clash flag with the row's values. A row holds a starting text and two edited versions of
 * it. The rows go from edits on one side only, through edits on separate lines, to edits that
 * collide, and end with line ends, trailing blanks and empty texts. No row uses the result of
 * another, so they can be reordered or extended freely.
 */
#include "model/PromptLineMerge.h"

#include <gtest/gtest.h>

using namespace quillmot;

// The person's text (`mine`) and another program's (`theirs`), both changed from `base`.
TEST(PromptLineMergeTest, LinesChangedOnOneSideComeFromThatSideAndThePersonWinsWhereBothChangedThem)
{
    // Three lines with no line feed at the end. That lets a row choose its edit by what it
    // appends: `base + " Two."` changes the third line, while `base + "\nSame."` adds a fourth.
    const QString base = QStringLiteral("Correct the text.\nKeep quotation marks.\nAnswer in English.");
    const struct {
        const char *name;
        QString base;
        QString mine;
        QString theirs;
        // Uses plain line feeds even where an input has other line ends. In the CR LF row, the
        // "\r\r\n" after "One. Mine." comes out as a single "\n", while the "\r" inside
        // "Two.\rStill two." has no line feed after it and stays part of the text.
        QString expected;
        // True where wording of the other program is dropped in favour of the person's, as when
        // "\nMine." and "\nTheirs." are added at the same place. It stays false when both sides
        // made the same change.
        bool clashed;
    } cases[] = {
        { "only the person changed it", base, base + QStringLiteral(" Mine."), base, base + QStringLiteral(" Mine."),
            false },
        { "only the other program changed it", base, base, QStringLiteral("First.\n") + base,
            QStringLiteral("First.\n") + base, false },
        { "both changed it the same way", base, base + QStringLiteral("\nSame."), base + QStringLiteral("\nSame."),
            base + QStringLiteral("\nSame."), false },
        { "different lines, far apart", base,
            QStringLiteral("Correct the text. Mine.\nKeep quotation marks.\nAnswer in English."),
            QStringLiteral("Correct the text.\nKeep quotation marks.\nAnswer in French."),
            QStringLiteral("Correct the text. Mine.\nKeep quotation marks.\nAnswer in French."), false },
        { "neighbouring lines", base,
            QStringLiteral("Correct the text.\nKeep quotation marks. Mine.\nAnswer in English."),
            QStringLiteral("Correct the text.\nKeep quotation marks.\nAnswer in French."),
            QStringLiteral("Correct the text.\nKeep quotation marks. Mine.\nAnswer in French."), false },
        { "a line appended after the line the person types in", base, base + QStringLiteral(" Two."),
            base + QStringLiteral("\nAppended elsewhere."), base + QStringLiteral(" Two.\nAppended elsewhere."),
            false },
        { "a line inserted before the line the person types in", base, base + QStringLiteral(" Two."),
            QStringLiteral("Correct the text.\nKeep quotation marks.\nInserted elsewhere.\nAnswer in English."),
            QStringLiteral("Correct the text.\nKeep quotation marks.\nInserted elsewhere.\nAnswer in English. Two."),
            false },
        { "a line the person deleted and one the other program changed", base,
            QStringLiteral("Keep quotation marks.\nAnswer in English."),
            QStringLiteral("Correct the text.\nKeep quotation marks.\nAnswer in French."),
            QStringLiteral("Keep quotation marks.\nAnswer in French."), false },
        { "the same line changed both ways: the person's wins, the rest still merges", base,
            QStringLiteral("Correct the text.\nKeep quotation marks. Mine.\nAnswer in English."),
            QStringLiteral("First.\nCorrect the text.\nKeep quotation marks. Theirs.\nAnswer in English."),
            QStringLiteral("First.\nCorrect the text.\nKeep quotation marks. Mine.\nAnswer in English."), true },
        { "lines both added at one place: the person's", base, base + QStringLiteral("\nMine."),
            base + QStringLiteral("\nTheirs."), base + QStringLiteral("\nMine."), true },
        // Nothing the other program wrote is lost, so nothing needs keeping.
        { "a line the person changed and the other program deleted stays as the person wrote it", base,
            QStringLiteral("Correct the text.\nKeep quotation marks. Mine.\nAnswer in English."),
            QStringLiteral("Correct the text.\nAnswer in English."),
            QStringLiteral("Correct the text.\nKeep quotation marks. Mine.\nAnswer in English."), false },
        { "CR LF line ends read as line feeds, a lone CR as text", QStringLiteral("One.\r\nTwo."),
            QStringLiteral("One. Mine.\r\r\nTwo.\rStill two."), QStringLiteral("One.\nTwo.\nThree."),
            QStringLiteral("One. Mine.\nTwo.\rStill two.\nThree."), false },
        { "a blank typed last stays with the person's line", base, base + QStringLiteral(" "),
            base + QStringLiteral("\nAppended elsewhere."), base + QStringLiteral(" \nAppended elsewhere."), false },
        { "an empty base", QString(), QStringLiteral("Mine."), QString(), QStringLiteral("Mine."), false },
        { "an empty base, both wrote", QString(), QStringLiteral("Mine."), QStringLiteral("Theirs."),
            QStringLiteral("Mine."), true },
        { "the person emptied it", base, QString(), base, QString(), false },
        { "the other program emptied it", base, base, QString(), QString(), false },
        { "all empty", QString(), QString(), QString(), QString(), false },
    };
    for (const auto &c : cases) {
        // Adds the row's name to a failure of either check below. The trace ends with the loop
        // body, so it cannot leak into the next row.
        SCOPED_TRACE(c.name);
        const PromptLineMerge merged = mergePromptLines(c.base, c.mine, c.theirs);
        EXPECT_EQ(merged.text.toStdString(), c.expected.toStdString());
        // The text alone cannot show a clash: with "\nMine." and "\nTheirs." the result is the
        // same as if the person had been the only one to add a line.
        EXPECT_EQ(merged.clashed, c.clashed);
    }
}
