#include "HelperTextCaret.h"

#include <algorithm>

namespace quillmot {

int caretAfterTextChange(const QString &before, const QString &after, int caret)
{
    const qsizetype at = std::clamp<qsizetype>(caret, 0, before.size());
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    if (at <= prefix)
        return int(at);
    if (at >= before.size() - suffix)
        return int(at + after.size() - before.size());
    // Inside the stretch: as far from its nearer end as it was, within what replaced it.
    const qsizetype fromStart = at - prefix;
    const qsizetype fromEnd = before.size() - suffix - at;
    const qsizetype newEnd = after.size() - suffix;
    return int(fromStart <= fromEnd ? std::min(prefix + fromStart, newEnd) : std::max(newEnd - fromEnd, prefix));
}

} // namespace quillmot
