/*
 * Keeps the state behind the sandbox and changes it through setters that compare, store and then
 * signal. A new search text, selected template or open category also rebuilds the library rows
 * from the catalog, which stays as it was at construction. A prompt comes from a card, the arrow
 * keys, prompt generation or typing, and these paths differ in what they do to the selection and
 * the stored suggestion. Runs, saves, copies and generation go out through the callbacks; answers
 * that come back later hold the model through a QPointer and do nothing once it is gone.
 */
#include "PromptSandboxModel.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"

#include <QPointer>

namespace quillmot {

namespace {

void sandboxLog(const QString &message)
{
    DebugLogger::log(QStringLiteral("prompt sandbox: ") + message);
}

QString sandboxRowKind(PromptSandboxLibraryRow::Kind kind)
{
    return kind == PromptSandboxLibraryRow::Kind::category ? QStringLiteral("category") : QStringLiteral("template");
}

// Positions in the catalog, not ids: a hand-written library may repeat a category's title, and
// with it every id below it.
QString sandboxCategoryKey(qsizetype category)
{
    return QStringLiteral("c%1").arg(category);
}

QString sandboxCardKey(qsizetype category, qsizetype card)
{
    // The third category's first card is "c2/t0". The key is the same in a search and under the
    // open category, since both count places in the full catalog.
    return QStringLiteral("c%1/t%2").arg(category).arg(card);
}

} // namespace

PromptSandboxModel::PromptSandboxModel(Setup setup, QObject *parent)
    : QObject(parent)
    , m_catalog(std::move(setup.catalog))
    , m_recentEntries(std::move(setup.recentEntries))
    , m_libraryProblems(std::move(setup.libraryProblems))
    , m_callbacks(std::move(setup.callbacks))
    , m_clock(setup.clock ? setup.clock : &Clock::system())
    , m_sourceText(std::move(setup.sourceText))
{
    using Row = PromptSandboxLibraryRow;
    using Role = ValueListModel<Row>::Role;
    // The first function gives each row its identity, the roles give the view its fields. The list
    // is a child of the model and is deleted with it.
    m_libraryRows = new ValueListModel<Row>([](const Row &row) { return row.key; },
        QList<Role> {
            { "kind", [](const Row &row) { return QVariant(sandboxRowKind(row.kind)); } },
            { "key", [](const Row &row) { return QVariant(row.key); } },
            { "categoryID", [](const Row &row) { return QVariant(row.categoryID); } },
            { "title", [](const Row &row) { return QVariant(row.title); } },
            { "templateCount", [](const Row &row) { return QVariant(row.templateCount); } },
            { "expanded", [](const Row &row) { return QVariant(row.expanded); } },
            { "templateID", [](const Row &row) { return QVariant(row.templateID); } },
            { "categoryTitle", [](const Row &row) { return QVariant(row.categoryTitle); } },
            { "showCategory", [](const Row &row) { return QVariant(row.showCategory); } },
            { "preview", [](const Row &row) { return QVariant(row.preview); } },
            { "tags", [](const Row &row) { return QVariant(row.tags); } },
            { "hasTags", [](const Row &row) { return QVariant(row.hasTags); } },
            { "selected", [](const Row &row) { return QVariant(row.selected); } },
        },
        this);
    // The fields are written directly rather than through applyPromptTemplate, so the start brings
    // no signal, caret request or flash. With no template in the catalog the prompt stays empty
    // and nothing is selected.
    if (const auto first = PromptSandboxLibraryRules::firstTemplate(m_catalog)) {
        m_promptText = first->body;
        m_selectedTemplateID = first->id;
    }
    refreshLibraryRows();
}

PromptSandboxModel::~PromptSandboxModel()
{
    // The clock is used here for the last time, so one passed in through the setup must outlive
    // the model.
    for (const Clock::TimerId timer : std::as_const(m_highlightResets))
        m_clock->cancel(timer);
}

void PromptSandboxModel::setSourceText(const QString &text)
{
    // Setting the same text again ends here without a signal, which keeps a two-way binding from
    // going round in circles. The other setters guard themselves in the same way.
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
    // The signal goes out before the rows are rebuilt, so a handler that reads libraryRows here
    // still finds the rows of the old search. The open category and the selection are left alone
    // and show again when the search ends.
    emit searchTextChanged();
    refreshLibraryRows();
}

void PromptSandboxModel::setPromptText(const QString &text)
{
    if (text == m_promptText)
        return;
    m_promptText = text;
    emit promptTextChanged();
}

void PromptSandboxModel::setSelectedTemplateID(const std::optional<QString> &id)
{
    if (id == m_selectedTemplateID)
        return;
    m_selectedTemplateID = id;
    emit selectionChanged();
    // Whether a card is selected is stored in its row, so the rows have to be made anew for the
    // mark to move.
    refreshLibraryRows();
}

void PromptSandboxModel::setExpandedCategoryID(const std::optional<QString> &id)
{
    if (id == m_expandedCategoryID)
        return;
    m_expandedCategoryID = id;
    // Shares its signal with the selected template, so a handler cannot tell from the signal which
    // of the two changed.
    emit selectionChanged();
    refreshLibraryRows();
}

void PromptSandboxModel::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void PromptSandboxModel::setSavingHelper(bool saving)
{
    if (saving == m_isSavingHelper)
        return;
    m_isSavingHelper = saving;
    emit isSavingHelperChanged();
}

void PromptSandboxModel::setErrorMessage(const std::optional<QString> &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void PromptSandboxModel::setPromptApplyHighlight(bool highlight)
{
    if (highlight == m_promptApplyHighlight)
        return;
    m_promptApplyHighlight = highlight;
    emit promptApplyHighlightChanged();
}

ValueListModelBase *PromptSandboxModel::libraryRows() const
{
    return m_libraryRows;
}

QStringList PromptSandboxModel::recentEntryLabels() const
{
    QStringList labels;
    // Same list and order as in chooseRecentEntry, so a label's place is the index to pass there.
    for (const RunHistoryEntry &entry : recentEntriesLimited())
        labels << recentEntryLabel(entry);
    return labels;
}

QString PromptSandboxModel::libraryNotice() const
{
    return m_libraryProblems.join(QLatin1Char('\n'));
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
    // An id the catalog does not know falls through to the comparison by text, as does a missing
    // selection. A prompt whose selection was dropped can therefore still stand for a template.
    if (m_selectedTemplateID) {
        if (auto selected = PromptSandboxLibraryRules::templateWithID(m_catalog, *m_selectedTemplateID))
            return selected;
    }
    return templateMatchingCurrentPrompt();
}

std::optional<PromptTemplate> PromptSandboxModel::templateMatchingCurrentPrompt() const
{
    return PromptSandboxLibraryRules::templateMatchingPrompt(m_catalog, m_promptText);
}

QString PromptSandboxModel::recentEntryLabel(const RunHistoryEntry &entry)
{
    return PromptSandboxLibraryRules::recentEntryLabel(entry);
}

void PromptSandboxModel::toggleCategory(const QString &categoryID)
{
    // With "a" open, "a" closes it and leaves none open, while "b" opens "b" and thereby closes
    // "a", as only one id is kept.
    setExpandedCategoryID(m_expandedCategoryID == categoryID ? std::nullopt : std::optional(categoryID));
}

void PromptSandboxModel::chooseTemplateRow(const QString &rowKey)
{
    const auto found = m_rowTemplates.constFind(rowKey);
    if (found == m_rowTemplates.cend()) {
        // A click that raced a change of the list: the card it was on is gone.
        sandboxLog(QStringLiteral("no template card has the key \u201c%1\u201d any more").arg(rowKey));
        return;
    }
    // This passes a reference into m_rowTemplates, which the rebuild of the rows clears while the
    // template is being applied.
    applyPromptTemplate(*found);
}

void PromptSandboxModel::applyPromptTemplate(const PromptTemplate &promptTemplate)
{
    // The editor reports the new text as an edit; this flag tells it the edit is ours, so the
    // card just chosen stays selected.
    m_isApplyingTemplateProgrammatically = true;
    setPromptText(promptTemplate.body);
    // The caret may have moved since the same numbers were last asked for, and the editor only
    // reports its moves (notePromptSelection) without hearing them back: a view that binds the
    // numbers sees them change only through "leave it alone" first.
    m_promptSelectionStart = -1;
    m_promptSelectionLength = 0;
    emit promptSelectionChanged();
    // The caret goes behind the last character with nothing selected. Choosing a template of 5
    // units twice announces -1, 5 and then again -1, 5, so the second choice moves the caret too.
    m_promptSelectionStart = int(promptTemplate.body.size());
    emit promptSelectionChanged();
    // The last use of promptTemplate: selecting rebuilds the rows and clears m_rowTemplates, where
    // a clicked card's template lives. Reading it after this line would touch freed memory.
    setSelectedTemplateID(promptTemplate.id);
    triggerPromptApplyHighlight();
    m_isApplyingTemplateProgrammatically = false;
}

void PromptSandboxModel::moveTemplateSelection(int delta)
{
    if (!searchMode())
        return;
    // A copy of its own, so the template taken from it below stays valid while the rows are
    // rebuilt.
    const QList<PromptSandboxLibraryRules::NavigationContext> contexts = navigationContexts();
    const std::optional<qsizetype> moved
        = PromptSandboxLibraryRules::movedSelection(contexts, m_selectedTemplateID, delta);
    // With nothing to move to, only the selection goes; the prompt keeps its text.
    if (!moved) {
        setSelectedTemplateID(std::nullopt);
        return;
    }
    const PromptSandboxLibraryRules::NavigationContext &context = contexts[*moved];
    // No header shows during the search, but once it is cleared the list opens at the category of
    // the template chosen here.
    setExpandedCategoryID(context.categoryID);
    applyPromptTemplate(context.promptTemplate);
}

void PromptSandboxModel::applyGeneratedPrompt(const GeneratedPromptResult &result)
{
    // The text goes in first: the editor's report of it as an edit must not drop the suggestion
    // set just after.
    setPromptText(result.prompt);
    m_pendingGeneratedSuggestion = result.suggestion;
    // Drops the earlier card's id, which would otherwise go along as the selected template when
    // this prompt is saved as a helper.
    setSelectedTemplateID(std::nullopt);
    triggerPromptApplyHighlight();
}

void PromptSandboxModel::editPrompt(const QString &text)
{
    // The editor echoes texts the model put in; only a change is the user's.
    if (text == m_promptText)
        return;
    setPromptText(text);
    // A text that differs from the stored one while a template is going in is taken as the prompt,
    // but the selection and the suggestion stay.
    if (m_isApplyingTemplateProgrammatically)
        return;
    m_pendingGeneratedSuggestion.reset();
    setSelectedTemplateID(std::nullopt);
}

void PromptSandboxModel::notePromptSelection(int start, int length)
{
    // Kept without a signal: the editor already shows this selection, and being told it again
    // would turn a selection dragged leftwards around.
    m_promptSelectionStart = start;
    m_promptSelectionLength = length;
}

void PromptSandboxModel::run()
{
    if (m_isRunning)
        return;
    // Raised before the task starts, so a second call is turned away at once. Each way out of the
    // task has to reach finishRun, or the sandbox would stay busy for good.
    setRunning(true);
    setErrorMessage(std::nullopt);

    // The task gets copies of the callback and both texts: typing during the run does not change
    // the request, and the task needs nothing from the model until it reports back.
    const auto onRun = m_callbacks.onRun;
    const QString source = m_sourceText;
    const QString prompt = m_promptText;
    QPointer<PromptSandboxModel> model(this);
    CancellableTask::start(
        [model, onRun, source, prompt](CancellationToken) -> QCoro::Task<void> {
            // Thrown inside the task, so that a missing callback takes the same way as a failed
            // request: logged, shown as the error, and the busy flag lowered.
            if (!onRun)
                throw Error(QStringLiteral("Running a prompt is not available."));
            const QString result = co_await onRun(source, prompt);
            // The model may have been destroyed while the request was waiting, so it is looked at
            // again only after the await.
            if (model)
                model->finishRun(result, std::nullopt);
        },
        [model](std::exception_ptr error) {
            // No exception means the run succeeded, and the task itself has already called
            // finishRun.
            if (!error)
                return;
            // The user's own cancel (Escape, the tray) is no failure: the Activity Log already
            // records it as cancelled, and the red line is kept for what went wrong.
            if (isCancellation(error)) {
                sandboxLog(QStringLiteral("the run was cancelled"));
                if (model)
                    model->finishRun(std::nullopt, std::nullopt);
                return;
            }
            const QString message = describeError(error);
            sandboxLog(QStringLiteral("the run failed: ") + message);
            if (model)
                model->finishRun(std::nullopt, message);
        });
}

void PromptSandboxModel::finishRun(const std::optional<QString> &result, const std::optional<QString> &failure)
{
    // A success brings only a result, a failure only a message, a cancel neither. An empty answer
    // still counts as a result and replaces the old one.
    if (result)
        setResultText(*result);
    if (failure)
        setErrorMessage(*failure);
    // Lowered last, so whoever reacts to the end of the run already finds the new result or error
    // in place.
    setRunning(false);
}

void PromptSandboxModel::saveAsHelper()
{
    const QString prompt = m_promptText.trimmed();
    if (prompt.isEmpty() || m_isSavingHelper)
        return;
    if (!m_callbacks.onSaveAsHelper) {
        sandboxLog(QStringLiteral("saving as a helper is not available"));
        return;
    }
    // Raised before the callback is called, since it may report back before it returns. The reset
    // is queued and so comes after this in either case.
    setSavingHelper(true);
    PromptSandboxSaveAsHelperContext context;
    context.prompt = prompt;
    // Taken now, together with the suggestion, so edits made while the save is under way do not
    // change what was handed over.
    context.selectedTemplate = selectedTemplate();
    context.generatedSuggestion = m_pendingGeneratedSuggestion;
    QPointer<PromptSandboxModel> model(this);
    m_callbacks.onSaveAsHelper(context, [model] {
        if (!model)
            return;
        // Later, on the main thread: the creation may call back from inside the save itself.
        QMetaObject::invokeMethod(
            model.data(),
            [model] {
                if (model)
                    model->setSavingHelper(false);
            },
            Qt::QueuedConnection);
    });
}

void PromptSandboxModel::requestGeneratePrompt()
{
    if (!m_callbacks.onRequestGeneratePrompt) {
        sandboxLog(QStringLiteral("prompt generation is not available"));
        return;
    }
    QPointer<PromptSandboxModel> model(this);
    // The answer may come long after the request, and it replaces whatever prompt is there by
    // then.
    m_callbacks.onRequestGeneratePrompt([model](const GeneratedPromptResult &result) {
        if (model)
            model->applyGeneratedPrompt(result);
    });
}

void PromptSandboxModel::copyPrompt()
{
    if (promptIsBlank())
        return;
    if (!m_callbacks.onCopy) {
        sandboxLog(QStringLiteral("copying is not available"));
        return;
    }
    // Goes out as typed, with its outer blanks, unlike the trimmed text that saveAsHelper passes
    // on.
    m_callbacks.onCopy(m_promptText);
}

void PromptSandboxModel::copyResult()
{
    if (resultIsBlank())
        return;
    if (!m_callbacks.onCopy) {
        sandboxLog(QStringLiteral("copying is not available"));
        return;
    }
    m_callbacks.onCopy(m_resultText);
}

void PromptSandboxModel::chooseRecentEntry(int index)
{
    const QList<RunHistoryEntry> entries = recentEntriesLimited();
    // With three entries, 0 to 2 are accepted; -1 and 3 are logged and leave the source text as it
    // was.
    if (index < 0 || index >= entries.size()) {
        sandboxLog(QStringLiteral("there is no recent entry %1 of %2").arg(index).arg(entries.size()));
        return;
    }
    setSourceText(entries[index].inputText);
}

void PromptSandboxModel::openActivityLog()
{
    if (!m_callbacks.onOpenActivityLog) {
        sandboxLog(QStringLiteral("the Activity Log cannot be opened from here"));
        return;
    }
    m_callbacks.onOpenActivityLog();
}

void PromptSandboxModel::triggerPromptApplyHighlight()
{
    // Flashes at 0 and 300 ms: the first reset at 520 ms turns the highlight off, 220 ms into the
    // second flash, and the second reset at 820 ms finds it off already.
    setPromptApplyHighlight(true);
    // Each flash has its own reset and none cancels another: a second flash soon after the first
    // ends with the first one's time.
    QPointer<PromptSandboxModel> model(this);
    // The id is known only once schedule returns, yet the callback needs it to take itself off the
    // list, so both share this one value.
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = m_clock->schedule(promptHighlightTime, [model, timer] {
        if (!model)
            return;
        // A reset that has run leaves the list, so the destructor cancels only those still
        // waiting.
        model->m_highlightResets.removeOne(*timer);
        model->setPromptApplyHighlight(false);
    });
    m_highlightResets << *timer;
}

void PromptSandboxModel::refreshLibraryRows()
{
    using Row = PromptSandboxLibraryRow;
    QList<Row> rows;
    // Emptied and refilled along with the rows, so a key from an earlier list finds a template
    // only if a card stands at that place again.
    m_rowTemplates.clear();
    const auto card = [&](qsizetype categoryIndex, qsizetype templateIndex, const PromptTemplate &promptTemplate,
                          bool showCategory) {
        Row row;
        row.kind = Row::Kind::templateCard;
        row.key = sandboxCardKey(categoryIndex, templateIndex);
        row.title = promptTemplate.title;
        row.templateID = promptTemplate.id;
        row.categoryID = m_catalog.categories[categoryIndex].id;
        row.categoryTitle = promptTemplate.categoryTitle;
        row.showCategory = showCategory;
        row.preview = PromptSandboxLibraryRules::preview(promptTemplate.body);
        row.tags = PromptSandboxLibraryRules::normalizedTags(promptTemplate.tags).mid(0, 4);
        // Asks the tags as written, before normalising and the cut to four, so it does not depend
        // on how many are left to show.
        row.hasTags = !promptTemplate.tags.isEmpty();
        // Compared by id, so cards that share an id are all marked when one of them is chosen.
        row.selected = m_selectedTemplateID == promptTemplate.id;
        m_rowTemplates.insert(row.key, promptTemplate);
        rows << row;
    };
    const bool searching = searchMode();
    // Walked over the whole catalog for the positions the keys are made of.
    for (qsizetype categoryIndex = 0; categoryIndex < m_catalog.categories.size(); ++categoryIndex) {
        const PromptCategory &category = m_catalog.categories[categoryIndex];
        // Hidden categories are skipped but still counted: if the first is hidden, the next one's
        // header has the key "c1", not "c0".
        if (!PromptSandboxLibraryRules::isVisibleCategory(category))
            continue;
        // A search lists matching cards from all visible categories without headers, whichever
        // category is open; each card then shows its category's title instead.
        if (searching) {
            for (qsizetype templateIndex = 0; templateIndex < category.templates.size(); ++templateIndex) {
                const PromptTemplate &promptTemplate = category.templates[templateIndex];
                if (PromptSandboxLibraryRules::matchesSearch(promptTemplate, m_searchText))
                    card(categoryIndex, templateIndex, promptTemplate, true);
            }
            continue;
        }
        Row header;
        header.kind = Row::Kind::category;
        header.key = sandboxCategoryKey(categoryIndex);
        header.categoryID = category.id;
        header.title = category.title;
        header.templateCount = int(category.templates.size());
        // Also by id: two categories with the same id open and close together, though their keys
        // differ.
        header.expanded = m_expandedCategoryID == category.id;
        rows << header;
        if (!header.expanded)
            continue;
        for (qsizetype templateIndex = 0; templateIndex < category.templates.size(); ++templateIndex)
            card(categoryIndex, templateIndex, category.templates[templateIndex], false);
    }
    // Handed over in one go and after m_rowTemplates is filled, so a view that reacts to the new
    // rows can already choose any card in them.
    m_libraryRows->setValues(std::move(rows));
}

} // namespace quillmot
