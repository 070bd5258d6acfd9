#include "panels/HelpersPanelRowModel.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillmot {
namespace {

QStringList keysOf(const QList<QVariantMap> &rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const QVariantMap &row : rows)
        keys << row.value(QStringLiteral("key")).toString();
    return keys;
}

// Where one row went when `to` is `from` with that single row moved: its old place and the
// place it is inserted before, as beginMoveRows counts them.
std::optional<std::pair<int, int>> singleMove(const QStringList &from, const QStringList &to)
{
    if (from.size() != to.size())
        return std::nullopt;
    int first = 0;
    int last = int(from.size()) - 1;
    while (first < last && from[first] == to[first])
        ++first;
    while (last > first && from[last] == to[last])
        --last;
    if (first >= last)
        return std::nullopt;
    if (from[first] == to[last] && std::equal(from.begin() + first + 1, from.begin() + last + 1, to.begin() + first))
        return std::pair(first, last + 1); // moved down
    if (from[last] == to[first] && std::equal(from.begin() + first, from.begin() + last, to.begin() + first + 1))
        return std::pair(last, first); // moved up
    return std::nullopt;
}

} // namespace

int HelpersPanelRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HelpersPanelRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case entryRole:
        return m_rows[index.row()];
    case keyRole:
        return m_keys[index.row()];
    default:
        return {};
    }
}

QHash<int, QByteArray> HelpersPanelRowModel::roleNames() const
{
    return { { entryRole, "entry" }, { keyRole, "key" } };
}

int HelpersPanelRowModel::indexOfKey(const QString &key) const
{
    return key.isEmpty() ? -1 : int(m_keys.indexOf(key));
}

void HelpersPanelRowModel::setRows(const QList<QVariantMap> &rows)
{
    const QStringList keys = keysOf(rows);
    if (keys == m_keys) {
        changeRowsInPlace(rows);
        return;
    }
    if (const auto move = singleMove(m_keys, keys)) {
        const auto [source, destination] = *move;
        beginMoveRows(QModelIndex(), source, source, QModelIndex(), destination);
        const int target = destination > source ? destination - 1 : destination;
        m_rows.move(source, target);
        m_keys.move(source, target);
        endMoveRows();
        // The rows between the two places changed their digits, the moved one too.
        changeRowsInPlace(rows);
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_keys = keys;
    endResetModel();
}

void HelpersPanelRowModel::changeRowsInPlace(const QList<QVariantMap> &rows)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = rows[i];
        const QModelIndex at = index(i);
        Q_EMIT dataChanged(at, at, { entryRole });
    }
}

} // namespace quillmot
