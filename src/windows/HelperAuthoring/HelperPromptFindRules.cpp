/*
 * Finds a query in a text and says which match it landed on. The match positions are all collected
 * first, because the result needs the total as well as the place of the chosen one.
 */
#include "windows/HelperAuthoring/HelperPromptFindRules.h"

#include <QList>

#include <algorithm>

namespace quillmot {

HelperPromptFindMatch helperPromptFind(const QString &text, const QString &query, int from, bool forward)
{
    // An empty query would match without advancing, so the loop below would never end.
    if (query.isEmpty())
        return {};
    QList<int> starts;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        starts << int(at);
    if (starts.isEmpty())
        return {};
    // This default is the wrapped result, kept when no match starts on the wanted side of `from`.
    qsizetype chosen = forward ? 0 : starts.size() - 1;
    if (forward) {
        const auto it = std::lower_bound(starts.cbegin(), starts.cend(), from);
        if (it != starts.cend())
            chosen = it - starts.cbegin();
    } else {
        const auto it = std::lower_bound(starts.cbegin(), starts.cend(), from);
        // With starts 0, 5 and 9 and `from` at 5, lower_bound lands on the 5 and one back is the
        // 0, shown as "1 of 3".
        if (it != starts.cbegin())
            chosen = (it - starts.cbegin()) - 1;
    }
    return { starts[chosen], int(query.size()), int(chosen) + 1, int(starts.size()) };
}

QString helperPromptFindStatus(const QString &query, const HelperPromptFindMatch &match)
{
    if (query.isEmpty())
        return {};
    if (match.count == 0)
        return QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(match.number).arg(match.count);
}

} // namespace quillmot
