/*
 * Checks how a caret is carried over when the text around it is replaced by another. Each case
 * writes both texts with a mark where the caret stands; the loop takes the mark out, passes the
 * plain texts with the old position, and compares the answer with where the mark stood in the new
 * text.
 */
#include "windows/HelperAuthoring/HelperTextCaret.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace Qt::StringLiterals;

// The text a field shows changes under the caret (`|` marks it before and where it must be after).
TEST(HelperTextCaretTest, TheCaretKeepsItsPlaceInTheTextNotItsNumber)
{
    const struct {
        const char *name;
        QString before;
        QString after;
    } cases[] = {
        { "a line inserted at the start moves it along", u"Keep quotation marks. Mine.|"_s,
            u"Inserted elsewhere.\nKeep quotation marks. Mine.|"_s },
        { "a line inserted before its line", u"One.\nEdited here. Mine.|"_s,
            u"One.\nSecond line\nEdited here. Mine.|"_s },
        { "a line appended after it leaves it", u"Edited here. Mine. |"_s, u"Edited here. Mine. |\nAppended."_s },
        { "a change after it leaves it", u"Fix| it.\nTwo."_s, u"Fix| it.\nThree."_s },
        { "text removed before it moves it back", u"First.\nSecond.|"_s, u"Second.|"_s },
        { "a change inside a word before it", u"quotation marks. Mine|"_s, u"quoting marks. Mine|"_s },
        { "the words under it replaced: as far from the nearer end", u"Keep quo|tation marks."_s,
            u"Keep apo|strophes marks."_s },
        { "the same nearer the end", u"Keep quotati|on marks."_s, u"Keep apostroph|es marks."_s },
        { "the words under it removed", u"Keep quo|tation marks."_s, u"Keep | marks."_s },
        { "at the start, a line inserted there: it stays before it", u"|Fix it."_s, u"|New.\nFix it."_s },
        { "no change", u"Fix| it."_s, u"Fix| it."_s },
        { "everything replaced", u"Old te|xt"_s, u"Brand n|ew"_s },
        { "an empty text filled", u"|"_s, u"|Filled."_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString before = c.before;
        QString after = c.after;
        // The index of the mark is the caret position itself: `Keep quo|tation marks.` gives 8. It
        // is read before the mark is removed, as nothing shows the place afterwards.
        const int caret = int(before.indexOf(u'|'));
        const int expected = int(after.indexOf(u'|'));
        before.remove(caret, 1);
        after.remove(expected, 1);
        // In the case nearer the end the caret is at 12, two characters before the replaced word
        // ends at 14; the new word ends at 16, so 14 is expected.
        EXPECT_EQ(caretAfterTextChange(before, after, caret), expected);
    }
    // A caret past the end (a stale number) is taken as the end.
    EXPECT_EQ(caretAfterTextChange(u"Fix it."_s, u"New.\nFix it."_s, 99), 12);
}
