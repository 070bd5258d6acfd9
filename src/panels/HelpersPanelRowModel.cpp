/*
 * Turns a row into the named-value map the view reads, and tells the list model base how to get
 * each row's key and its two roles.
 */
#include "panels/HelpersPanelRowModel.h"

namespace quillmot {

QVariantMap HelpersPanelRow::toMap() const
{
    QVariantMap map {
        { QStringLiteral("key"), key },
        { QStringLiteral("name"), name },
        { QStringLiteral("symbolName"), symbolName },
        { QStringLiteral("accent"), accent },
        { QStringLiteral("titleColor"), titleColor },
        { QStringLiteral("kindLine"), kindLine },
        { QStringLiteral("tokens"), tokens },
    };
    // Tests presence, not value: a hold of false still goes into the map, and only an unset one
    // leaves the key out.
    if (hold)
        map.insert(QStringLiteral("hold"), *hold);
    if (digit)
        map.insert(QStringLiteral("digit"), *digit);
    return map;
}

HelpersPanelRowModel::HelpersPanelRowModel(QObject *parent)
    : ValueListModel<HelpersPanelRow>([](const HelpersPanelRow &row) { return row.key; },
        { { "entry", [](const HelpersPanelRow &row) { return QVariant(row.toMap()); } },
            { "key", [](const HelpersPanelRow &row) { return QVariant(row.key); } } },
        parent)
{
}

} // namespace quillmot
