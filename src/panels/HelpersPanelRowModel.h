#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace quillmot {

// The rows of the helpers panel's list (the Ask row first while it is listed), for a list view
// that builds a row only while it is in view. Each row is one map under the role "entry" (key,
// name, symbolName, accent, titleColor, kindLine, tokens, hold, digit) and its key under "key".
class HelpersPanelRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { entryRole = Qt::UserRole + 1, keyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows. Rows that keep their places are changed in place and one row moved to
    // another place (a drag) is moved, so the view keeps its rows and its scroll position; any
    // other change of the keys starts the list anew.
    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }
    // The row with `key`, or -1.
    Q_INVOKABLE int indexOfKey(const QString &key) const;

private:
    // Same keys in the same places: only the rows whose values differ are reported.
    void changeRowsInPlace(const QList<QVariantMap> &rows);

    QList<QVariantMap> m_rows;
    QStringList m_keys;
};

} // namespace quillmot
