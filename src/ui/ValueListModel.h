#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace quillmot {

// What every list of C++ values offers QML, whatever the values: the number of rows and the
// row of a key.
class ValueListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A list is made by its window's model in C++.")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_keys.size()); }
    // The row with `key`, or -1.
    Q_INVOKABLE int indexOfKey(const QString &key) const;

    // Where one row went when `to` is `from` with that single row moved: its old place and the
    // place it is inserted before, as beginMoveRows counts them.
    static std::optional<std::pair<int, int>> singleMove(const QStringList &from, const QStringList &to);

Q_SIGNALS:
    void countChanged();

protected:
    ValueListModelBase(QList<QByteArray> roleNames, QObject *parent);

    static int roleAt(int index) { return Qt::UserRole + 1 + index; }

    QList<QByteArray> m_roleNames;
    QStringList m_keys;
};

// A list model over C++ values for QML: each row is one value, each role a function of it. A list
// that filters or grows is given its values again, and the view keeps what it can: values whose
// keys stay in place are changed in place (only the roles whose values differ are reported), one
// value moved elsewhere (a drag) is moved, and any other change of the keys starts the list anew.
template <typename T> class ValueListModel : public ValueListModelBase {
public:
    struct Role {
        QByteArray name;
        std::function<QVariant(const T &)> value;
    };

    // `key` names a value for as long as it lives (an id), so that a changed value is known as the
    // same row.
    ValueListModel(std::function<QString(const T &)> key, QList<Role> roles, QObject *parent = nullptr)
        : ValueListModelBase(namesOf(roles), parent)
        , m_key(std::move(key))
        , m_roles(std::move(roles))
    {
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int roleIndex = role - roleAt(0);
        if (!index.isValid() || index.row() >= m_values.size() || roleIndex < 0 || roleIndex >= m_roles.size())
            return {};
        return m_roles[roleIndex].value(m_values[index.row()]);
    }

    const QList<T> &values() const { return m_values; }

    void setValues(QList<T> values)
    {
        QStringList keys;
        keys.reserve(values.size());
        for (const T &value : values)
            keys << m_key(value);
        if (keys == m_keys) {
            changeInPlace(std::move(values));
            return;
        }
        if (const auto move = singleMove(m_keys, keys)) {
            const auto [source, destination] = *move;
            beginMoveRows(QModelIndex(), source, source, QModelIndex(), destination);
            const int target = destination > source ? destination - 1 : destination;
            m_values.move(source, target);
            m_keys.move(source, target);
            endMoveRows();
            // The rows between the two places may have changed with the move (a position shown).
            changeInPlace(std::move(values));
            return;
        }
        const bool counted = keys.size() != m_keys.size();
        beginResetModel();
        m_values = std::move(values);
        m_keys = std::move(keys);
        endResetModel();
        if (counted)
            Q_EMIT countChanged();
    }

private:
    static QList<QByteArray> namesOf(const QList<Role> &roles)
    {
        QList<QByteArray> names;
        for (const Role &role : roles)
            names << role.name;
        return names;
    }

    // Same keys in the same places: each row reports the roles whose values differ.
    void changeInPlace(QList<T> values)
    {
        for (int row = 0; row < int(values.size()); ++row) {
            QList<int> changed;
            for (int i = 0; i < int(m_roles.size()); ++i) {
                if (m_roles[i].value(m_values[row]) != m_roles[i].value(values[row]))
                    changed << roleAt(i);
            }
            m_values[row] = std::move(values[row]);
            if (!changed.isEmpty()) {
                const QModelIndex at = index(row);
                Q_EMIT dataChanged(at, at, changed);
            }
        }
    }

    std::function<QString(const T &)> m_key;
    QList<Role> m_roles;
    QList<T> m_values;
};

} // namespace quillmot
