#pragma once

#include <QString>

namespace quillmot {

// Where a search of the prompt's text landed: the match to select, its place among all the
// matches and how many there are. `start` is -1 when nothing matched.
struct HelperPromptFindMatch {
    int start = -1;
    int length = 0;
    int number = 0; // 1 for the first match in the text
    int count = 0;
    friend bool operator==(const HelperPromptFindMatch &, const HelperPromptFindMatch &) = default;
};

// Finds `query` in `text` regardless of case (letters of every script fold, not only ASCII).
// Forward takes the first match starting at or after `from`, backward the last one starting before
// it; either wraps around the text's end. Matches do not overlap, so stepping from the end of one
// match reaches the next one a person would count.
HelperPromptFindMatch helperPromptFind(const QString &text, const QString &query, int from, bool forward);

// The count beside the search field: "2 of 5", "No matches", or nothing while the query is empty.
QString helperPromptFindStatus(const QString &query, const HelperPromptFindMatch &match);

} // namespace quillmot
