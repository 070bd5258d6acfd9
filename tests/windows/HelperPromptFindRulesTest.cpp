/*
 * Runs a table of searches through `helperPromptFind` and passes each result on to
 * `helperPromptFindStatus`, so a match and the words shown for it are checked together. The cases
 * cover both directions, wrapping, letter case and positions in the text.
 */
#include "windows/HelperAuthoring/HelperPromptFindRules.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

struct FindCase {
    const char *name;
    const char *text;
    const char *query;
    int from;
    bool forward;
    // Start, length, number counted from 1, and total. An empty query and a failed search both
    // give the empty match, so the status needs the query to tell them apart.
    HelperPromptFindMatch expected;
    const char *status;
};

} // namespace

TEST(HelperPromptFindRules, FindsFromThePositionAndWrapsBothWays)
{
    // In "aaaa" the matches of "aa" are 0 and 2, so a search from 1 finds 2. Backward from 8 skips
    // the match at 8 and takes 4. The emoji fills two positions, which puts "note" at 3.
    const FindCase cases[] = {
        { "empty query", "one two", "", 0, true, {}, "" },
        { "no match", "one two", "three", 0, true, {}, "No matches" },
        { "first match at the position", "cat cat cat", "cat", 4, true, { 4, 3, 2, 3 }, "2 of 3" },
        { "next after the position", "cat cat cat", "cat", 5, true, { 8, 3, 3, 3 }, "3 of 3" },
        { "forward wraps to the first", "cat cat cat", "cat", 9, true, { 0, 3, 1, 3 }, "1 of 3" },
        { "backward takes the one before", "cat cat cat", "cat", 8, false, { 4, 3, 2, 3 }, "2 of 3" },
        { "backward wraps to the last", "cat cat cat", "cat", 0, false, { 8, 3, 3, 3 }, "3 of 3" },
        { "position past the end wraps", "cat", "cat", 99, true, { 0, 3, 1, 1 }, "1 of 1" },
        { "ignores case", "Say HELLO, hello", "Hello", 0, true, { 4, 5, 1, 2 }, "1 of 2" },
        { "matches do not overlap", "aaaa", "aa", 1, true, { 2, 2, 2, 2 }, "2 of 2" },
        { "accented letters fold", "L'ÉCOLE et l'école", "école", 0, true, { 2, 5, 1, 2 }, "1 of 2" },
        { "cyrillic folds", "ПРИВЕТ мир", "привет", 0, true, { 0, 6, 1, 1 }, "1 of 1" },
        { "final sigma folds with capital sigma", "ΛΟΓΟΣ", "λογος", 0, true, { 0, 5, 1, 1 }, "1 of 1" },
        { "positions count beyond the basic plane", "😀 note NOTE", "note", 3, true, { 3, 4, 1, 2 }, "1 of 2" },
    };
    for (const FindCase &c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const HelperPromptFindMatch match = helperPromptFind(QString::fromUtf8(c.text), query, c.from, c.forward);
        EXPECT_EQ(match, c.expected) << c.name << ": got " << match.start << "+" << match.length << " #" << match.number
                                     << "/" << match.count;
        EXPECT_EQ(helperPromptFindStatus(query, match), QString::fromUtf8(c.status)) << c.name;
    }
}
