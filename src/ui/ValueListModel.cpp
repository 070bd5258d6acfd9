/*
 * Answers row, role and key lookups from the key list, and detects when a new key order is the old
 * one with a single row moved.
 */
#include "ui/ValueListModel.h"

#include <algorithm>

namespace quillmot {

ValueListModelBase::ValueListModelBase(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent)
    , m_roleNames(std::move(roleNames))
{
}

int ValueListModelBase::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_keys.size());
}

QHash<int, QByteArray> ValueListModelBase::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < int(m_roleNames.size()); ++i)
        names.insert(roleAt(i), m_roleNames[i]);
    return names;
}

int ValueListModelBase::indexOfKey(const QString &key) const
{
    // An empty key finds nothing, even if a row carries one.
    return key.isEmpty() ? -1 : int(m_keys.indexOf(key));
}

std::optional<std::pair<int, int>> ValueListModelBase::singleMove(const QStringList &from, const QStringList &to)
{
    if (from.size() != to.size())
        return std::nullopt;
    int first = 0;
    int last = int(from.size()) - 1;
    while (first < last && from[first] == to[first])
        ++first;
    while (last > first && from[last] == to[last])
        --last;
    // Equal or empty lists and a single replaced key end here.
    if (first >= last)
        return std::nullopt;
    // A B C D to A C D B gives first 1, last 3 and the result (1, 4), the destination counted
    // before the row is taken out; swapped neighbours match here too.
    if (from[first] == to[last] && std::equal(from.begin() + first + 1, from.begin() + last + 1, to.begin() + first))
        return std::pair(first, last + 1); // moved down
    if (from[last] == to[first] && std::equal(from.begin() + first, from.begin() + last, to.begin() + first + 1))
        return std::pair(last, first); // moved up
    return std::nullopt;
}

} // namespace quillmot
