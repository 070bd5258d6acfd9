// A list of C++ values as QML sees it: its roles, and what a view is told when the values are
// given again (changed in place with the roles that differ, one moved, or started anew).
#include "ui/ValueListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// The id is the key that ties an old row to a new one. It has no role of its own, so only title
// and uses can be named in a change report.
struct Entry {
    QString id;
    QString title;
    int uses = 0;
};

// "a" is { a, "A", 0 }; "a:B" titles it B; "a:B:3" uses it three times.
Entry entry(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // Missing parts fall back one by one: "b:Bee" keeps 0 uses. A count can only follow a title,
    // as in "a:X:1".
    return { parts[0], parts.value(1, parts[0].toUpper()), parts.value(2, QStringLiteral("0")).toInt() };
}

QList<Entry> entries(const QStringList &texts)
{
    QList<Entry> list;
    for (const QString &text : texts)
        list << entry(text);
    return list;
}

class EntryList : public ValueListModel<Entry> {
public:
    // The order of the roles sets their numbers: title is Qt::UserRole + 1, uses is Qt::UserRole +
    // 2. A role put before title would make titles() read the wrong one.
    EntryList()
        : ValueListModel<Entry>([](const Entry &e) { return e.id; },
            { { "title", [](const Entry &e) { return QVariant(e.title); } },
                { "uses", [](const Entry &e) { return QVariant(e.uses); } } })
    {
    }
};

// Reads through index() and data() as a view does, so the tests compare what is shown and not what
// was handed in.
QStringList titles(const EntryList &list)
{
    QStringList out;
    for (int row = 0; row < list.rowCount(); ++row)
        out << list.data(list.index(row), Qt::UserRole + 1).toString();
    return out;
}

} // namespace

TEST(ValueListModelTest, RolesAreNamedInOrderAndReadFromTheValues)
{
    EntryList list;
    list.setValues(entries({ "a", "b:Bee:2" }));
    const QHash<int, QByteArray> names = list.roleNames();
    EXPECT_EQ(names.value(Qt::UserRole + 1), QByteArray("title"));
    EXPECT_EQ(names.value(Qt::UserRole + 2), QByteArray("uses"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(titles(list), (QStringList { "A", "Bee" }));
    EXPECT_EQ(list.data(list.index(1), Qt::UserRole + 2).toInt(), 2);
    EXPECT_FALSE(list.data(list.index(1), Qt::DisplayRole).isValid()) << "a role it does not have";
    EXPECT_FALSE(list.data(list.index(5), Qt::UserRole + 1).isValid()) << "a row it does not have";
    EXPECT_EQ(list.indexOfKey(QStringLiteral("b")), 1);
    EXPECT_EQ(list.indexOfKey(QStringLiteral("z")), -1);
    // A null key gets the same -1 as an unknown one.
    EXPECT_EQ(list.indexOfKey(QString()), -1);
}

// Same keys in the same order give changes in place, one displaced row gives a move, and the other
// cases here give a reset.
TEST(ValueListModelTest, NewValuesKeepTheViewsRowsWhereTheKeysAllow)
{
    struct Case {
        const char *name;
        QStringList from;
        QStringList to;
        // A reset stands alone: the cases that expect one expect no move and no changed row, since
        // a view reads everything again after it.
        int resets;
        int moves;
        QStringList changed; // "<row>:<roles>" per change reported
    };
    // Taking "a" from row 0 to row 2 turns a, b, c, d into b, c, a, d in one move. The swap to d,
    // b, c, a would need two, hence the reset. A row that moves and changes is reported at its new
    // place: "c" goes from row 2 to row 0, so "0:title".
    const QList<Case> cases {
        { "the same values", { "a", "b" }, { "a", "b" }, 0, 0, {} },
        { "a title changes", { "a", "b", "c" }, { "a", "b:Bee", "c" }, 0, 0, { "1:title" } },
        { "both roles of two rows change", { "a", "b" }, { "a:X:1", "b:Y:1" }, 0, 0,
            { "0:title,uses", "1:title,uses" } },
        { "one row dragged down", { "a", "b", "c", "d" }, { "b", "c", "a", "d" }, 0, 1, {} },
        { "one row dragged up, and it changes", { "a", "b", "c" }, { "c:Sea", "a", "b" }, 0, 1, { "0:title" } },
        { "a row added", { "a", "b" }, { "a", "b", "c" }, 1, 0, {} },
        { "a row filtered out", { "a", "b", "c" }, { "a", "c" }, 1, 0, {} },
        { "two rows swapped far apart", { "a", "b", "c", "d" }, { "d", "b", "c", "a" }, 1, 0, {} },
        { "everything goes", { "a", "b" }, {}, 1, 0, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EntryList list;
        // Filled before the signals are connected, so that the reset of the first filling is not
        // counted.
        list.setValues(entries(c.from));
        int resets = 0, moves = 0;
        QStringList changed;
        QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
        QObject::connect(&list, &QAbstractItemModel::dataChanged,
            [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // One report covers one row, even when neighbouring rows change together.
                EXPECT_EQ(from.row(), to.row());
                QStringList names;
                // The names are joined in the order reported, so "title,uses" also pins the order
                // of the roles.
                for (const int role : roles)
                    names << QString::fromLatin1(list.roleNames().value(role));
                changed << QStringLiteral("%1:%2").arg(from.row()).arg(names.join(QLatin1Char(',')));
            });
        QSignalSpy counted(&list, &ValueListModelBase::countChanged);
        list.setValues(entries(c.to));

        EXPECT_EQ(resets, c.resets);
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(changed, c.changed);
        // The count signal follows the size and not the reset: the swap resets the list but keeps
        // four rows, so nothing is counted.
        EXPECT_EQ(counted.size(), c.from.size() == c.to.size() ? 0 : 1);
        // Whatever it told the view, the list now shows the new values.
        QStringList expected;
        for (const Entry &e : entries(c.to))
            expected << e.title;
        EXPECT_EQ(titles(list), expected);
        EXPECT_EQ(list.count(), int(c.to.size()));
        // The lookup by key has to follow the rows: after "a" is dragged down, it must be found at
        // 2 and no longer at 0.
        for (int row = 0; row < int(c.to.size()); ++row)
            EXPECT_EQ(list.indexOfKey(entry(c.to[row]).id), row);
    }
}
