/*
 * Holds the import picker's rules as functions without state: they build the options from the
 * catalog, filter them and work out which index is highlighted. Indexes refer to the list or count
 * the caller passes, so they fit the shown rows only if the caller passes the filtered list.
 */
#include "windows/HelperAuthoring/HelperPromptImportRules.h"

#include <QLocale>

#include <algorithm>

namespace quillmot {

QList<HelperPromptImportOption> promptImportOptions(const PromptCatalog &catalog)
{
    QList<HelperPromptImportOption> options;
    for (const PromptTemplate &entry : catalog.allTemplates())
        options << HelperPromptImportOption { entry.id, entry.title, entry.body, entry };
    return options;
}

QList<HelperPromptImportOption> filteredPromptImportOptions(
    const QList<HelperPromptImportOption> &options, const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return options;
    const QLocale locale;
    // The query is folded with the same locale as the titles and prompts, so both sides of the
    // comparison change case alike.
    const QString folded = locale.toLower(trimmed);
    QList<HelperPromptImportOption> matching;
    for (const HelperPromptImportOption &option : options) {
        if (locale.toLower(option.title).contains(folded) || locale.toLower(option.prompt).contains(folded))
            matching << option;
    }
    return matching;
}

std::optional<QString> selectedPromptImportOptionID(const QList<HelperPromptImportOption> &options, int selectedIndex)
{
    if (options.isEmpty())
        return std::nullopt;
    if (selectedIndex >= 0 && selectedIndex < options.size())
        return options[selectedIndex].id;
    return options.first().id;
}

int normalizedPromptImportSelection(int selectedIndex, qsizetype count)
{
    // Without this, std::clamp would get an upper bound of -1 below its lower bound of 0, which is
    // undefined.
    if (count <= 0)
        return 0;
    return std::clamp(selectedIndex, 0, int(count - 1));
}

int movedPromptImportSelection(int selectedIndex, int delta, qsizetype count)
{
    if (count <= 0)
        return selectedIndex;
    // With three rows, +1 from index 2 stays at 2, and -1 from index 0 stays at 0.
    return std::clamp(selectedIndex + delta, 0, int(count - 1));
}

} // namespace quillmot
