#pragma once

#include "ui/ValueListModel.h"

#include <QColor>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quillmot {

// One row of the helpers panel's list as plain values: a list of a thousand helpers keeps a
// thousand of these, and a row's map for the view is made only when a row in view asks for it.
struct HelpersPanelRow {
    QString key;
    QString name;
    QString symbolName;
    QColor accent;
    QColor titleColor;
    QString kindLine;
    QStringList tokens;
    std::optional<bool> hold; // helpers only
    std::optional<QString> digit; // helpers only; empty after the tenth

    friend bool operator==(const HelpersPanelRow &, const HelpersPanelRow &) = default;
    // What the view reads under "entry": the fields above by name, the unset ones left out.
    QVariantMap toMap() const;
};

// The rows of the helpers panel's list (the Ask row first while it is listed), for a list view
// that builds a row only while it is in view. Each row is one map under the role "entry" (key,
// name, symbolName, accent, titleColor, kindLine, tokens, hold, digit) and its key under "key".
class HelpersPanelRowModel final : public ValueListModel<HelpersPanelRow> {
public:
    static constexpr int entryRole = Qt::UserRole + 1;
    static constexpr int keyRole = Qt::UserRole + 2;

    explicit HelpersPanelRowModel(QObject *parent = nullptr);

    void setRows(QList<HelpersPanelRow> rows) { setValues(std::move(rows)); }
    const QList<HelpersPanelRow> &rows() const { return values(); }
};

} // namespace quillmot
