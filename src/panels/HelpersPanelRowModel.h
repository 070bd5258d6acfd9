#pragma once

#include "ui/ValueListModel.h"

#include <QVariantMap>

namespace quillmot {

// The rows of the helpers panel's list (the Ask row first while it is listed), for a list view
// that builds a row only while it is in view. Each row is one map under the role "entry" (key,
// name, symbolName, accent, titleColor, kindLine, tokens, hold, digit) and its key under "key".
class HelpersPanelRowModel final : public ValueListModel<QVariantMap> {
public:
    static constexpr int entryRole = Qt::UserRole + 1;
    static constexpr int keyRole = Qt::UserRole + 2;

    explicit HelpersPanelRowModel(QObject *parent = nullptr);

    void setRows(const QList<QVariantMap> &rows) { setValues(rows); }
    const QList<QVariantMap> &rows() const { return values(); }
};

} // namespace quillmot
