#include "PromptSandboxModel.h"

namespace quillmot {

PromptSandboxModel::PromptSandboxModel(Setup setup, QObject *parent)
    : QObject(parent)
    , m_catalog(std::move(setup.catalog))
    , m_recentEntries(std::move(setup.recentEntries))
    , m_libraryProblems(std::move(setup.libraryProblems))
    , m_callbacks(std::move(setup.callbacks))
    , m_clock(setup.clock ? setup.clock : &Clock::system())
    , m_sourceText(std::move(setup.sourceText))
{
    m_libraryRows = new ValueListModel<PromptSandboxLibraryRow>(
        [](const PromptSandboxLibraryRow &row) { return row.key; }, {}, this);
}

PromptSandboxModel::~PromptSandboxModel() = default;

void PromptSandboxModel::setSourceText(const QString &text)
{
    if (text == m_sourceText)
        return;
    m_sourceText = text;
    emit sourceTextChanged();
}

void PromptSandboxModel::setResultText(const QString &text)
{
    if (text == m_resultText)
        return;
    m_resultText = text;
    emit resultTextChanged();
}

void PromptSandboxModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

ValueListModelBase *PromptSandboxModel::libraryRows() const
{
    return m_libraryRows;
}

QStringList PromptSandboxModel::recentEntryLabels() const
{
    return {};
}

QString PromptSandboxModel::libraryNotice() const
{
    return {};
}

bool PromptSandboxModel::searchMode() const
{
    return PromptSandboxLibraryRules::isSearchMode(m_searchText);
}

bool PromptSandboxModel::promptIsBlank() const
{
    return PromptSandboxLibraryRules::isBlank(m_promptText);
}

bool PromptSandboxModel::resultIsBlank() const
{
    return PromptSandboxLibraryRules::isBlank(m_resultText);
}

QList<PromptCategory> PromptSandboxModel::visibleCategories() const
{
    return PromptSandboxLibraryRules::visibleCategories(m_catalog);
}

QList<PromptTemplate> PromptSandboxModel::filteredTemplates() const
{
    return PromptSandboxLibraryRules::filteredTemplates(m_catalog, m_searchText);
}

QList<PromptSandboxLibraryRules::NavigationContext> PromptSandboxModel::navigationContexts() const
{
    return PromptSandboxLibraryRules::navigationContexts(m_catalog, m_searchText);
}

QList<RunHistoryEntry> PromptSandboxModel::recentEntriesLimited() const
{
    return PromptSandboxLibraryRules::recentEntriesLimited(m_recentEntries);
}

std::optional<PromptTemplate> PromptSandboxModel::selectedTemplate() const
{
    return std::nullopt;
}

std::optional<PromptTemplate> PromptSandboxModel::templateMatchingCurrentPrompt() const
{
    return PromptSandboxLibraryRules::templateMatchingPrompt(m_catalog, m_promptText);
}

QString PromptSandboxModel::recentEntryLabel(const RunHistoryEntry &entry)
{
    return PromptSandboxLibraryRules::recentEntryLabel(entry);
}

void PromptSandboxModel::toggleCategory(const QString &)
{
}
void PromptSandboxModel::chooseTemplateRow(const QString &)
{
}
void PromptSandboxModel::applyPromptTemplate(const PromptTemplate &)
{
}
void PromptSandboxModel::moveTemplateSelection(int)
{
}
void PromptSandboxModel::applyGeneratedPrompt(const GeneratedPromptResult &)
{
}
void PromptSandboxModel::editPrompt(const QString &)
{
}
void PromptSandboxModel::notePromptSelection(int, int)
{
}
void PromptSandboxModel::run()
{
}
void PromptSandboxModel::saveAsHelper()
{
}
void PromptSandboxModel::requestGeneratePrompt()
{
}
void PromptSandboxModel::copyPrompt()
{
}
void PromptSandboxModel::copyResult()
{
}
void PromptSandboxModel::chooseRecentEntry(int)
{
}
void PromptSandboxModel::openActivityLog()
{
}
void PromptSandboxModel::triggerPromptApplyHighlight()
{
}
void PromptSandboxModel::refreshLibraryRows()
{
}

} // namespace quillmot
