/*
 * Finds the one stretch in which two texts differ and uses it to carry a caret from the old text
 * to the new.
 */
#include "HelperTextCaret.h"

#include <algorithm>

namespace quillmot {

TextChange textChangeBetween(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    TextChange change;
    while (change.prefix < shorter && before.at(change.prefix) == after.at(change.prefix))
        ++change.prefix;
    // Only what the prefix left over may count as suffix: "aa" to "aaa" gives prefix 2 and suffix
    // 0, not 2 and 2.
    while (change.suffix < shorter - change.prefix
        && before.at(before.size() - 1 - change.suffix) == after.at(after.size() - 1 - change.suffix))
        ++change.suffix;
    return change;
}

int caretAfterTextChange(const QString &before, const QString &after, int caret)
{
    const qsizetype at = std::clamp<qsizetype>(caret, 0, before.size());
    const auto [prefix, suffix] = textChangeBetween(before, after);
    if (at <= prefix)
        return int(at);
    if (at >= before.size() - suffix)
        return int(at + after.size() - before.size());
    // Inside the stretch: as far from its nearer end as it was, within what replaced it.
    const qsizetype fromStart = at - prefix;
    const qsizetype fromEnd = before.size() - suffix - at;
    const qsizetype newEnd = after.size() - suffix;
    // From "abXXXXcd" to "abYYYYYYcd" (prefix 2, suffix 2, newEnd 8), caret 3 stays 3, while caret
    // 5, one from the end, becomes 7.
    return int(fromStart <= fromEnd ? std::min(prefix + fromStart, newEnd) : std::max(newEnd - fromEnd, prefix));
}

} // namespace quillmot
