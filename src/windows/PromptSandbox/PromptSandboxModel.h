#pragma once

#include "PromptSandboxLibraryRules.h"
#include "PromptSandboxTypes.h"

#include "core/Clock.h"
#include "model/PromptCatalog.h"
#include "storage/RunHistoryEntry.h"
#include "ui/ValueListModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace quillmot {

// One row of the library pane as the view draws it: a category's header (outside a search), or a
// template's card, under its open category or in the search's results.
//
// `libraryRows` offers one role per field, named as the field: kind ("category" or "template"),
// key, categoryID, title, templateCount, expanded, templateID, categoryTitle, showCategory,
// preview, tags (a list of strings), hasTags, selected. A category row's title is the category's,
// a card's the template's. A card click goes to chooseTemplateRow(key), a header click to
// toggleCategory(categoryID).
struct PromptSandboxLibraryRow {
    enum class Kind { category, templateCard };
    Kind kind = Kind::category;
    // Unique in the list and kept while the row keeps its place (categories and templates may
    // share ids in a hand-written library, so the key is made from positions).
    QString key;
    // Category rows: the category's id, title, number of templates and whether it is open.
    QString categoryID;
    QString title;
    int templateCount = 0;
    bool expanded = false;
    // Template cards: the template's id and category title (shown only in a search), its preview,
    // its first four normalised tags, whether it has a tag line at all, and whether it is the
    // selected template (by id only).
    QString templateID;
    QString categoryTitle;
    bool showCategory = false;
    QString preview;
    QStringList tags;
    bool hasTags = false;
    bool selected = false;

    friend bool operator==(const PromptSandboxLibraryRow &, const PromptSandboxLibraryRow &) = default;
};

// The Prompt Sandbox's state and rules: the library list with its search, one open category and
// the arrow keys; the prompt put in from a template or from prompt generation, or typed; the run
// with its busy flag and error; the save as a helper; the recent Activity Log entries offered as
// source texts. Made once per window with the library read at that moment and the entries of that
// moment; neither is read again.
class PromptSandboxModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Prompt Sandbox window makes its model.")
    Q_PROPERTY(QString sourceText READ sourceText WRITE setSourceText NOTIFY sourceTextChanged FINAL)
    Q_PROPERTY(QString promptText READ promptText NOTIFY promptTextChanged FINAL)
    Q_PROPERTY(QString resultText READ resultText WRITE setResultText NOTIFY resultTextChanged FINAL)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool promptIsBlank READ promptIsBlank NOTIFY promptTextChanged FINAL)
    Q_PROPERTY(bool resultIsBlank READ resultIsBlank NOTIFY resultTextChanged FINAL)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged FINAL)
    Q_PROPERTY(bool isSavingHelper READ isSavingHelper NOTIFY isSavingHelperChanged FINAL)
    // "" while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(bool promptApplyHighlight READ promptApplyHighlight NOTIFY promptApplyHighlightChanged FINAL)
    // The caret the prompt editor is to show after a template was put in, in UTF-16 units; -1
    // leaves the editor's selection alone.
    Q_PROPERTY(int promptSelectionStart READ promptSelectionStart NOTIFY promptSelectionChanged FINAL)
    Q_PROPERTY(int promptSelectionLength READ promptSelectionLength NOTIFY promptSelectionChanged FINAL)
    Q_PROPERTY(quillmot::ValueListModelBase *libraryRows READ libraryRows CONSTANT FINAL)
    Q_PROPERTY(QStringList recentEntryLabels READ recentEntryLabels CONSTANT FINAL)
    // What was wrong with the library file when it was read, for the person who edits it; "" when
    // nothing was.
    Q_PROPERTY(QString libraryNotice READ libraryNotice CONSTANT FINAL)

public:
    static constexpr std::chrono::milliseconds promptHighlightTime { 520 };
    static constexpr int recentEntriesLimit = PromptSandboxLibraryRules::recentEntriesLimit;
    static constexpr int recentEntryLabelLength = PromptSandboxLibraryRules::recentEntryLabelLength;

    struct Setup {
        QString sourceText;
        QList<RunHistoryEntry> recentEntries;
        PromptCatalog catalog;
        QStringList libraryProblems;
        PromptSandboxCallbacks callbacks;
        Clock *clock = nullptr; // unset: the system clock
    };

    // Starts on the first template (hidden categories included) with no category open, no flash
    // and no selection asked of the editor.
    explicit PromptSandboxModel(Setup setup, QObject *parent = nullptr);
    ~PromptSandboxModel() override;

    const QString &sourceText() const { return m_sourceText; }
    void setSourceText(const QString &text);
    const QString &promptText() const { return m_promptText; }
    const QString &resultText() const { return m_resultText; }
    void setResultText(const QString &text);
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const std::optional<QString> &expandedCategoryID() const { return m_expandedCategoryID; }
    const std::optional<QString> &selectedTemplateID() const { return m_selectedTemplateID; }
    const std::optional<GeneratedHelperSuggestion> &pendingGeneratedSuggestion() const
    {
        return m_pendingGeneratedSuggestion;
    }
    bool isRunning() const { return m_isRunning; }
    bool isSavingHelper() const { return m_isSavingHelper; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool promptApplyHighlight() const { return m_promptApplyHighlight; }
    bool isApplyingTemplateProgrammatically() const { return m_isApplyingTemplateProgrammatically; }
    int promptSelectionStart() const { return m_promptSelectionStart; }
    int promptSelectionLength() const { return m_promptSelectionLength; }
    const PromptCatalog &catalog() const { return m_catalog; }
    const QList<RunHistoryEntry> &recentEntries() const { return m_recentEntries; }
    ValueListModelBase *libraryRows() const;
    QStringList recentEntryLabels() const;
    QString libraryNotice() const;

    bool searchMode() const;
    bool promptIsBlank() const;
    bool resultIsBlank() const;
    QList<PromptCategory> visibleCategories() const;
    QList<PromptTemplate> filteredTemplates() const;
    QList<PromptSandboxLibraryRules::NavigationContext> navigationContexts() const;
    QList<RunHistoryEntry> recentEntriesLimited() const;
    // The template the prompt stands for: the selected one, else the one whose body it is.
    std::optional<PromptTemplate> selectedTemplate() const;
    std::optional<PromptTemplate> templateMatchingCurrentPrompt() const;
    static QString recentEntryLabel(const RunHistoryEntry &entry);

    // Opens the category, or closes it when it is the open one.
    Q_INVOKABLE void toggleCategory(const QString &categoryID);
    // A click on the card of that row's key.
    Q_INVOKABLE void chooseTemplateRow(const QString &rowKey);
    // The template's body into the prompt with the caret at its end; the editor flashes.
    void applyPromptTemplate(const PromptTemplate &promptTemplate);
    // The search field's Down (+1) and Up (−1); only while searching.
    Q_INVOKABLE void moveTemplateSelection(int delta);
    // A generated prompt into the prompt, with its suggestion; the editor flashes.
    void applyGeneratedPrompt(const GeneratedPromptResult &result);
    // The user's own edit of the prompt: the template selection and the suggestion go.
    Q_INVOKABLE void editPrompt(const QString &text);
    // The prompt editor's selection as the user moves it (UTF-16 units).
    Q_INVOKABLE void notePromptSelection(int start, int length);
    // One run at a time; a failure keeps the last result and shows its message.
    Q_INVOKABLE void run();
    // Hands the trimmed prompt to helper creation; nothing for a blank prompt or while one save is
    // in flight.
    Q_INVOKABLE void saveAsHelper();
    Q_INVOKABLE void requestGeneratePrompt();
    Q_INVOKABLE void copyPrompt();
    Q_INVOKABLE void copyResult();
    // The recent entry at that place of `recentEntryLabels`: its input replaces the source text.
    Q_INVOKABLE void chooseRecentEntry(int index);
    Q_INVOKABLE void openActivityLog();
    void triggerPromptApplyHighlight();

signals:
    void sourceTextChanged();
    void promptTextChanged();
    void resultTextChanged();
    void searchTextChanged();
    void isRunningChanged();
    void isSavingHelperChanged();
    void errorMessageChanged();
    void promptApplyHighlightChanged();
    void promptSelectionChanged();
    // The open category or the selected template changed.
    void selectionChanged();

private:
    void refreshLibraryRows();
    void setPromptText(const QString &text);
    void setSelectedTemplateID(const std::optional<QString> &id);
    void setExpandedCategoryID(const std::optional<QString> &id);
    void setRunning(bool running);
    void setSavingHelper(bool saving);
    void setErrorMessage(const std::optional<QString> &message);
    void setPromptApplyHighlight(bool highlight);
    void finishRun(const std::optional<QString> &result, const std::optional<QString> &failure);

    PromptCatalog m_catalog;
    QList<RunHistoryEntry> m_recentEntries;
    QStringList m_libraryProblems;
    PromptSandboxCallbacks m_callbacks;
    Clock *m_clock = nullptr;
    QString m_sourceText;
    QString m_promptText;
    QString m_resultText;
    QString m_searchText;
    std::optional<QString> m_expandedCategoryID;
    std::optional<QString> m_selectedTemplateID;
    std::optional<GeneratedHelperSuggestion> m_pendingGeneratedSuggestion;
    std::optional<QString> m_errorMessage;
    bool m_isRunning = false;
    bool m_isSavingHelper = false;
    bool m_promptApplyHighlight = false;
    bool m_isApplyingTemplateProgrammatically = false;
    int m_promptSelectionStart = -1;
    int m_promptSelectionLength = 0;
    ValueListModel<PromptSandboxLibraryRow> *m_libraryRows = nullptr;
    // The template behind each card row, by the row's key.
    QHash<QString, PromptTemplate> m_rowTemplates;
    // The flashes' resets still to come, cancelled with the model.
    QList<Clock::TimerId> m_highlightResets;
};

} // namespace quillmot
