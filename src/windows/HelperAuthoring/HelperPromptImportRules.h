#pragma once

#include "model/PromptCatalog.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// One prompt the import picker offers: `title` is shown, `title` and `prompt` are searched, and
// the library entry it came from travels along for the caller.
struct HelperPromptImportOption {
    QString id;
    QString title;
    QString prompt;
    std::optional<PromptTemplate> promptTemplate;

    friend bool operator==(const HelperPromptImportOption &, const HelperPromptImportOption &) = default;
};

// One option per template of the library, in file order.
QList<HelperPromptImportOption> promptImportOptions(const PromptCatalog &catalog);

// The options whose title, or else prompt, contains the trimmed query, ignoring letter case as the
// user's language does; all of them for a blank query. Order kept, no ranking.
QList<HelperPromptImportOption> filteredPromptImportOptions(
    const QList<HelperPromptImportOption> &options, const QString &query);

// The highlighted option's id: the one at `selectedIndex`, the first when the index is out of
// range, none for an empty list.
std::optional<QString> selectedPromptImportOptionID(const QList<HelperPromptImportOption> &options, int selectedIndex);

// `selectedIndex` brought into the list's range (0 for an empty list).
int normalizedPromptImportSelection(int selectedIndex, qsizetype count);

// The highlight moved by `delta` rows, stopping at either end; unchanged for an empty list.
int movedPromptImportSelection(int selectedIndex, int delta, qsizetype count);

} // namespace quillmot
