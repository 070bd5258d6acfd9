#include "PromptSandboxLibraryRules.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillmot::PromptSandboxLibraryRules {

namespace {

// Letter case is ignored the way the user's language ignores it (a Turkish "İ" lowers to "i"),
// while an accent still tells two words apart. Composed and decomposed accents are made alike
// first, so "café" typed finds "café" pasted from elsewhere.
QString sandboxSearchFolded(const QString &text)
{
    return QLocale().toLower(text.normalized(QString::NormalizationForm_C));
}

bool isSandboxQuoteMark(QChar c)
{
    return c == u'`' || c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'"';
}

} // namespace

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isSearchMode(const QString &searchText)
{
    return !isBlank(searchText);
}

bool isVisibleCategory(const PromptCategory &category)
{
    // A "notes" category holds the user's notes rather than prompts to try: the other readers of
    // the library still see it, the sandbox's list does not.
    return !category.templates.isEmpty()
        && category.title.trimmed().compare(QStringLiteral("notes"), Qt::CaseInsensitive) != 0;
}

QList<PromptCategory> visibleCategories(const PromptCatalog &catalog)
{
    QList<PromptCategory> visible;
    for (const PromptCategory &category : catalog.categories) {
        if (isVisibleCategory(category))
            visible << category;
    }
    return visible;
}

bool matchesSearch(const PromptTemplate &promptTemplate, const QString &searchText)
{
    if (!isSearchMode(searchText))
        return true;
    const QString query = sandboxSearchFolded(searchText.trimmed());
    return sandboxSearchFolded(promptTemplate.title).contains(query)
        || sandboxSearchFolded(promptTemplate.categoryTitle).contains(query)
        || sandboxSearchFolded(promptTemplate.tags.join(QLatin1Char(' '))).contains(query);
}

QList<PromptTemplate> filteredTemplates(const PromptCatalog &catalog, const QString &searchText)
{
    QList<PromptTemplate> templates;
    for (const PromptCategory &category : visibleCategories(catalog)) {
        for (const PromptTemplate &promptTemplate : category.templates) {
            if (matchesSearch(promptTemplate, searchText))
                templates << promptTemplate;
        }
    }
    return templates;
}

QList<NavigationContext> navigationContexts(const PromptCatalog &catalog, const QString &searchText)
{
    QList<NavigationContext> contexts;
    for (const PromptCategory &category : visibleCategories(catalog)) {
        for (const PromptTemplate &promptTemplate : category.templates) {
            if (matchesSearch(promptTemplate, searchText))
                contexts << NavigationContext { promptTemplate, category.id };
        }
    }
    return contexts;
}

std::optional<qsizetype> movedSelection(
    const QList<NavigationContext> &contexts, const std::optional<QString> &selectedTemplateID, int delta)
{
    if (contexts.isEmpty())
        return std::nullopt;
    if (selectedTemplateID) {
        for (qsizetype at = 0; at < contexts.size(); ++at) {
            if (contexts[at].promptTemplate.id == *selectedTemplateID)
                return std::clamp<qsizetype>(at + delta, 0, contexts.size() - 1);
        }
    }
    // Without a place to move from, either arrow starts at the top: Up landing on the last match
    // would skip every match the user is looking at.
    return 0;
}

std::optional<PromptTemplate> firstTemplate(const PromptCatalog &catalog)
{
    for (const PromptCategory &category : catalog.categories) {
        if (!category.templates.isEmpty())
            return category.templates.first();
    }
    return std::nullopt;
}

std::optional<PromptTemplate> templateWithID(const PromptCatalog &catalog, const QString &id)
{
    for (const PromptCategory &category : catalog.categories) {
        for (const PromptTemplate &promptTemplate : category.templates) {
            if (promptTemplate.id == id)
                return promptTemplate;
        }
    }
    return std::nullopt;
}

std::optional<PromptTemplate> templateMatchingPrompt(const PromptCatalog &catalog, const QString &prompt)
{
    const QString trimmed = prompt.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const PromptCategory &category : catalog.categories) {
        for (const PromptTemplate &promptTemplate : category.templates) {
            if (promptTemplate.body.trimmed() == trimmed)
                return promptTemplate;
        }
    }
    return std::nullopt;
}

QString preview(const QString &body)
{
    QString text = body;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("No preview available.") : text;
}

QStringList normalizedTags(const QStringList &tags)
{
    QStringList normalized;
    for (const QString &tag : tags) {
        const QString trimmed = tag.trimmed();
        qsizetype start = 0;
        qsizetype end = trimmed.size();
        while (start < end && isSandboxQuoteMark(trimmed.at(start)))
            ++start;
        while (end > start && isSandboxQuoteMark(trimmed.at(end - 1)))
            --end;
        if (end > start)
            normalized << trimmed.mid(start, end - start);
    }
    return normalized;
}

QList<RunHistoryEntry> recentEntriesLimited(const QList<RunHistoryEntry> &entries)
{
    QList<RunHistoryEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const RunHistoryEntry &a, const RunHistoryEntry &b) { return a.createdAt > b.createdAt; });
    if (sorted.size() > recentEntriesLimit)
        sorted.resize(recentEntriesLimit);
    return sorted;
}

QString recentEntryLabel(const RunHistoryEntry &entry)
{
    QString line;
    for (const QString &piece : entry.inputText.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A text copied with CR LF line ends would otherwise carry its carriage return into the
        // menu.
        line = piece.trimmed();
        break;
    }
    if (line.isEmpty())
        return QStringLiteral("No source text");
    // Cut between user-perceived characters, so an accent or an emoji is never split in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int kept = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end >= 0; end = graphemes.toNextBoundary()) {
        if (++kept == recentEntryLabelLength)
            return line.left(end);
    }
    return line;
}

} // namespace quillmot::PromptSandboxLibraryRules
