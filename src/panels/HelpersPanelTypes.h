#pragma once

// The small values of the helpers panel: its list entries, its two modes, the digit-key table and
// the instruction handed to the Ask panel.

#include "core/LogText.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// One entry of the panel's list: a helper row, the built-in Ask row or the screen-capture action.
struct HelpersPanelSelection {
    enum class Kind { helper, ask, capture };

    Kind kind = Kind::ask;
    QUuid helperID; // for `helper` only

    static HelpersPanelSelection helper(const QUuid &id) { return { Kind::helper, id }; }
    static HelpersPanelSelection ask() { return { Kind::ask, {} }; }
    static HelpersPanelSelection capture() { return { Kind::capture, {} }; }

    friend bool operator==(const HelpersPanelSelection &a, const HelpersPanelSelection &b)
    {
        return a.kind == b.kind && (a.kind != Kind::helper || a.helperID == b.helperID);
    }

    // "helper(<UUID>)", "ask" or "capture".
    QString description() const;
    // The view's name for the entry: "ask", "capture" or the helper's id.
    QString key() const;
};

// The searchable list, or the in-panel editor of one helper.
struct HelpersPanelMode {
    std::optional<QUuid> editingHelperID;

    static HelpersPanelMode list() { return {}; }
    static HelpersPanelMode edit(const QUuid &id) { return { id }; }
    bool isList() const { return !editingHelperID; }

    friend bool operator==(const HelpersPanelMode &, const HelpersPanelMode &) = default;

    // "list" or "edit(<UUID>)".
    QString description() const;
};

// The digit keys of the main keyboard row and the list position each runs: 1…9 give 0…8 and 0
// gives 9. Every other key, the keypad's digits included, gives none. Key codes are the key
// table's virtual codes.
namespace HelpersPanelNumericShortcuts {
std::optional<int> index(quint16 keyCode);
} // namespace HelpersPanelNumericShortcuts

// The text trimmed of white space and line breaks, or none when nothing is left.
std::optional<QString> nonEmptyInstruction(const QString &text);

} // namespace quillmot
