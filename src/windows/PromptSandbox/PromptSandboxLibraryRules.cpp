#include "PromptSandboxLibraryRules.h"

namespace quillmot::PromptSandboxLibraryRules {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isSearchMode(const QString &searchText)
{
    return !isBlank(searchText);
}

QList<PromptCategory> visibleCategories(const PromptCatalog &)
{
    return {};
}

QList<PromptTemplate> filteredTemplates(const PromptCatalog &, const QString &)
{
    return {};
}

QList<NavigationContext> navigationContexts(const PromptCatalog &, const QString &)
{
    return {};
}

std::optional<qsizetype> movedSelection(const QList<NavigationContext> &, const std::optional<QString> &, int)
{
    return std::nullopt;
}

std::optional<PromptTemplate> firstTemplate(const PromptCatalog &)
{
    return std::nullopt;
}

std::optional<PromptTemplate> templateWithID(const PromptCatalog &, const QString &)
{
    return std::nullopt;
}

std::optional<PromptTemplate> templateMatchingPrompt(const PromptCatalog &, const QString &)
{
    return std::nullopt;
}

QString preview(const QString &)
{
    return {};
}

QStringList normalizedTags(const QStringList &)
{
    return {};
}

QList<RunHistoryEntry> recentEntriesLimited(const QList<RunHistoryEntry> &)
{
    return {};
}

QString recentEntryLabel(const RunHistoryEntry &)
{
    return {};
}

} // namespace quillmot::PromptSandboxLibraryRules
