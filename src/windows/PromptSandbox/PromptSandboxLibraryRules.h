#pragma once

// The sandbox's rules over the prompt library and the recent Activity Log entries, apart from the
// model so that each can be checked on its own: which categories show, what a search finds, the
// order the arrow keys walk, how a card previews its template and which entries are offered as
// source texts.

#include "model/PromptCatalog.h"
#include "storage/RunHistoryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot::PromptSandboxLibraryRules {

// The text has something besides white space and line breaks.
bool isBlank(const QString &text);
// A search is on while the search text is not blank.
bool isSearchMode(const QString &searchText);
// The categories the list shows: every one with templates, except one titled "notes" in any case.
bool isVisibleCategory(const PromptCategory &category);
QList<PromptCategory> visibleCategories(const PromptCatalog &catalog);
// The visible templates, in order; while searching, those whose title, else category title, else
// tags joined by spaces hold the trimmed query, letter case ignored under the current locale.
QList<PromptTemplate> filteredTemplates(const PromptCatalog &catalog, const QString &searchText);
// Whether the template stays in the list for that search text (all do outside a search).
bool matchesSearch(const PromptTemplate &promptTemplate, const QString &searchText);

// One stop of the arrow keys: a template and the id of the visible category it shows in.
struct NavigationContext {
    PromptTemplate promptTemplate;
    QString categoryID;

    friend bool operator==(const NavigationContext &, const NavigationContext &) = default;
};
QList<NavigationContext> navigationContexts(const PromptCatalog &catalog, const QString &searchText);
// Where the arrow keys go from the current selection by `delta`: clamped at both ends, the first
// stop when nothing (or something not in the list) is selected; none when the list is empty.
std::optional<qsizetype> movedSelection(
    const QList<NavigationContext> &contexts, const std::optional<QString> &selectedTemplateID, int delta);

// The first template of the first category that has one, hidden categories included.
std::optional<PromptTemplate> firstTemplate(const PromptCatalog &catalog);
// The first template, in file order over every category, with that id.
std::optional<PromptTemplate> templateWithID(const PromptCatalog &catalog, const QString &id);
// The first template whose trimmed body is the trimmed prompt; none for a blank prompt.
std::optional<PromptTemplate> templateMatchingPrompt(const PromptCatalog &catalog, const QString &prompt);

// A card's preview: line feeds as spaces, each pair of spaces as one (one pass), trimmed;
// "No preview available." when nothing is left.
QString preview(const QString &body);
// The tags without white space and quote marks (` ' ‘ ’ ") at their ends; empty ones dropped.
QStringList normalizedTags(const QStringList &tags);

constexpr int recentEntriesLimit = 12;
constexpr int recentEntryLabelLength = 42;

// The entries newest first (equal times keep their order), at most 12.
QList<RunHistoryEntry> recentEntriesLimited(const QList<RunHistoryEntry> &entries);
// The first non-empty line of the trimmed input, cut to 42 characters; "No source text" if none.
QString recentEntryLabel(const RunHistoryEntry &entry);

} // namespace quillmot::PromptSandboxLibraryRules
