#include "panels/HelpersPanelRowModel.h"

namespace quillmot {
namespace {

QString keyOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("key")).toString();
}

} // namespace

HelpersPanelRowModel::HelpersPanelRowModel(QObject *parent)
    : ValueListModel<QVariantMap>(keyOf,
        { { "entry", [](const QVariantMap &row) { return QVariant(row); } },
            { "key", [](const QVariantMap &row) { return QVariant(keyOf(row)); } } },
        parent)
{
}

} // namespace quillmot
