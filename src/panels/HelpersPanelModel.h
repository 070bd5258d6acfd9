#pragma once

#include "core/Clock.h"
#include "model/AskWindowActionSettings.h"
#include "model/Helper.h"
#include "model/HelperEditDraftSession.h"
#include "model/HelperSaveProblem.h"
#include "panels/HelpersPanelRowModel.h"
#include "panels/HelpersPanelTypes.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// The observable state of the helpers panel: which helpers a search lists, which entry is
// selected, what Tab completes to, which helper a digit key runs, the short highlight of an entry
// being run, and the values the panel's window code and its view exchange (heights, opacity, the
// in-panel edit session). The rules are plain C++; the view reads the properties below and
// reports what the user does through the invokable methods, which the controller turns into
// effects through the `view*` callbacks.
class HelpersPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The helpers panel's controller makes its model.")
    // What the view draws.
    // The Ask row (while listed) and the listed helpers, one row each.
    Q_PROPERTY(quillmot::ValueListModelBase *rowModel READ rowModelObject CONSTANT FINAL)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY listChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY listChanged FINAL)
    Q_PROPERTY(QString inlineCompletion READ inlineCompletionText NOTIFY listChanged FINAL)
    Q_PROPERTY(bool showsNumericShortcuts READ showsNumericShortcuts NOTIFY listChanged FINAL)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY listChanged FINAL)
    Q_PROPERTY(QString savedTimeMenuTitle READ savedTimeText NOTIFY listChanged FINAL)
    Q_PROPERTY(QString webSiteHost READ webSiteHost NOTIFY listChanged FINAL)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString activatedKey READ activatedKey NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString draggedKey READ draggedKey NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool editing READ editing NOTIFY modeChanged FINAL)
    // The session while the panel edits a helper; null otherwise.
    Q_PROPERTY(quillmot::HelperEditDraftSession *editDraft READ editDraftObject NOTIFY modeChanged FINAL)
    // Why the editor's edit was not saved, shown over the form until dismissed or the editor goes.
    Q_PROPERTY(bool hasEditProblem READ hasEditProblem NOTIFY editProblemChanged FINAL)
    Q_PROPERTY(QString editProblemTitle READ editProblemTitle NOTIFY editProblemChanged FINAL)
    Q_PROPERTY(QString editProblemDetail READ editProblemDetail NOTIFY editProblemChanged FINAL)
    // What the editor's save told beside the form (another program's lines of the prompt kept
    // elsewhere), until dismissed or the editor goes.
    Q_PROPERTY(bool hasEditNotice READ hasEditNotice NOTIFY editNoticeChanged FINAL)
    Q_PROPERTY(QString editNoticeTitle READ editNoticeTitle NOTIFY editNoticeChanged FINAL)
    Q_PROPERTY(QString editNoticeDetail READ editNoticeDetail NOTIFY editNoticeChanged FINAL)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY contentOpacityChanged FINAL)
    Q_PROPERTY(bool contentOpacityAnimated READ contentOpacityAnimated NOTIFY contentOpacityChanged FINAL)
    Q_PROPERTY(double panelShellHeight READ panelShellHeight NOTIFY panelShellHeightChanged FINAL)
    Q_PROPERTY(int searchFocusRequestID READ searchFocusRequestID NOTIFY searchFocusRequested FINAL)
    Q_PROPERTY(bool dark READ isDark NOTIFY appearanceChanged FINAL)

public:
    explicit HelpersPanelModel(Clock &clock, QObject *parent = nullptr);
    ~HelpersPanelModel() override;

    // ---- Content the application controller pushes in (through the controller's update) ----
    const QList<Helper> &helpers() const { return m_helpers; }
    void setHelpers(const QList<Helper> &helpers);
    const AskWindowActionSettings &askSettings() const { return m_askSettings; }
    void setAskSettings(const AskWindowActionSettings &settings);
    bool showsSystemAskFallback() const { return m_showsSystemAskFallback; }
    void setShowsSystemAskFallback(bool shows);
    bool isBusy() const { return m_isBusy; }
    void setBusy(bool busy);
    const std::optional<QString> &askHotkeyDisplay() const { return m_askHotkeyDisplay; }
    void setAskHotkeyDisplay(const std::optional<QString> &display);
    const std::optional<QString> &savedTimeMenuTitle() const { return m_savedTimeMenuTitle; }
    void setSavedTimeMenuTitle(const std::optional<QString> &title);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // The product's web site, linked from the footer by its host name.
    QString webSiteHost() const { return m_webSiteHost; }
    void setWebSiteHost(const QString &host);

    // ---- The session: query, selection, highlight, mode ----
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const std::optional<HelpersPanelSelection> &selectedEntry() const { return m_selectedEntry; }
    void setSelectedEntry(const std::optional<HelpersPanelSelection> &entry);
    const std::optional<HelpersPanelSelection> &activatedEntry() const { return m_activatedEntry; }
    const HelpersPanelMode &mode() const { return m_mode; }
    void setMode(const HelpersPanelMode &mode);
    const std::optional<QUuid> &draggedHelperID() const { return m_draggedHelperID; }
    void setDraggedHelperID(const std::optional<QUuid> &id);

    // ---- The rules ----
    // The helpers whose name contains the trimmed query (case-insensitive, accents count), in
    // panel order; every helper for a blank query.
    QList<Helper> filteredHelpers() const;
    // Digit keys run helpers, and their badges show, only while the trimmed query is empty.
    bool showsNumericShortcuts() const;
    // "1"…"9" for positions 0…8 of the whole list, "0" for the tenth; none after it.
    std::optional<QString> reservedNumericShortcutLabel(const QUuid &id) const;
    // The first listed helper whose name begins with the trimmed query, whatever the case.
    std::optional<Helper> tabCompletionHelper() const;
    // The rest of that helper's name after as many characters as the query has, in the name's
    // own case; none when the query is blank or already the whole name.
    std::optional<QString> inlineCompletion() const;
    std::optional<Helper> selectedHelper() const;
    // The Ask entry (while listed) followed by one entry per listed helper.
    QList<HelpersPanelSelection> selectableEntries() const;
    // Keeps a selection that is still listed; otherwise selects the first entry, or none.
    Q_INVOKABLE void ensureSelection();
    // +1 down, -1 up; wraps around at both ends; no selection selects the first entry.
    void moveSelection(int delta);
    // Completes the query to the Tab helper's name and selects that helper; none without one.
    std::optional<Helper> acceptInlineCompletionAndSelect();
    // The helper a digit key runs: none while the query is not blank or a workflow runs.
    std::optional<Helper> helperForNumericKeyCode(quint16 keyCode) const;
    // Lights the entry for 0.12 s; a newer activation keeps its own full highlight.
    void activateSelection(const std::optional<HelpersPanelSelection> &entry);
    // Starts editing a helper: it is both the baseline and the first draft.
    void beginEditSession(const Helper &helper);
    HelperEditDraftSession *editDraftSession() const { return m_editDraftSession.get(); }
    // Ends the edit session; its problem and notice go with it.
    void clearEditSession();
    const std::optional<HelperSaveProblem> &editProblem() const { return m_editProblem; }
    void setEditProblem(const std::optional<HelperSaveProblem> &problem);
    bool hasEditProblem() const { return m_editProblem.has_value(); }
    QString editProblemTitle() const { return m_editProblem ? m_editProblem->title() : QString(); }
    QString editProblemDetail() const { return m_editProblem ? m_editProblem->detail() : QString(); }
    const std::optional<HelperEditNotice> &editNotice() const { return m_editNotice; }
    void setEditNotice(const std::optional<HelperEditNotice> &notice);
    bool hasEditNotice() const { return m_editNotice.has_value(); }
    QString editNoticeTitle() const { return m_editNotice ? m_editNotice->title : QString(); }
    QString editNoticeDetail() const { return m_editNotice ? m_editNotice->detail : QString(); }
    // Ends a showing: empty query, no selection or highlight, list mode, full opacity, no edit
    // session. Helpers, flags, counters and measured sizes stay.
    void resetSession();
    // A row dropped on the helper `targetID`: the dragged helper moves there (through
    // `viewReorderHelpers`). Dropping a row on itself, or with no drag recorded, is refused.
    // Every drop clears the recorded drag. True when the drop was performed.
    bool performDrop(const QUuid &targetID);

    // ---- Values the window code and the view exchange ----
    double measuredListHeight() const { return m_measuredListHeight; }
    void setMeasuredListHeight(double height) { m_measuredListHeight = height; }
    double contentOpacity() const { return m_contentOpacity; }
    bool contentOpacityAnimated() const { return m_contentOpacityAnimated; }
    // With `animated` the view eases the content to the new opacity over 0.12 s.
    void setContentOpacity(double opacity, bool animated);
    double panelShellHeight() const { return m_panelShellHeight; }
    void setPanelShellHeight(double height);
    double searchFieldScreenTopY() const { return m_searchFieldScreenTopY; }
    int searchFocusRequestID() const { return m_searchFocusRequestID; }
    // Asks the view to focus its search field.
    void requestSearchFocus();

    // ---- What the view reports (called from QML) ----
    Q_INVOKABLE void tapRow(const QString &key);
    Q_INVOKABLE void editRow(const QString &key);
    Q_INVOKABLE void createHelper();
    Q_INVOKABLE void openUsageStatistics();
    Q_INVOKABLE void openWebSite();
    Q_INVOKABLE void beginDrag(const QString &key);
    Q_INVOKABLE bool dropOn(const QString &key);
    Q_INVOKABLE void cancelDrag();
    Q_INVOKABLE void reportListHeight(double height);
    Q_INVOKABLE void reportSearchFieldTop(double screenY);
    Q_INVOKABLE void exitEdit(bool commit);
    Q_INVOKABLE void deleteEditedHelper();
    Q_INVOKABLE void dismissEditProblem() { setEditProblem(std::nullopt); }
    Q_INVOKABLE void dismissEditNotice() { setEditNotice(std::nullopt); }

    // What those reports do; set by the controller.
    std::function<void(const HelpersPanelSelection &entry, const std::optional<Helper> &helper)> viewRunEntry;
    std::function<void(const QUuid &id)> viewEditHelper;
    std::function<void()> viewEditAsk;
    std::function<void()> viewCreateHelper;
    std::function<void(bool commit)> viewExitEdit;
    std::function<void(const QUuid &id)> viewDeleteHelper;
    std::function<void(const QUuid &dragged, const QUuid &target)> viewReorderHelpers;
    std::function<void()> viewOpenUsageStatistics;
    std::function<void()> viewOpenWebSite;
    std::function<void(double height)> viewContentHeightChange;

    // ---- Properties for the view ----
    HelpersPanelRowModel *rowModel() const { return m_rowModel; }
    ValueListModelBase *rowModelObject() const { return m_rowModel; }
    // What the row model holds: the Ask row while listed, then each listed helper.
    QList<HelpersPanelRow> rows() const;
    HelpersPanelRow askRow() const;
    QString inlineCompletionText() const { return inlineCompletion().value_or(QString()); }
    QString placeholder() const;
    QString savedTimeText() const { return m_savedTimeMenuTitle.value_or(QString()); }
    QString selectedKey() const { return m_selectedEntry ? m_selectedEntry->key() : QString(); }
    QString activatedKey() const { return m_activatedEntry ? m_activatedEntry->key() : QString(); }
    QString draggedKey() const { return m_draggedHelperID ? idText(*m_draggedHelperID) : QString(); }
    bool editing() const { return !m_mode.isList(); }
    HelperEditDraftSession *editDraftObject() const;

Q_SIGNALS:
    void listChanged();
    void selectionChanged();
    void modeChanged();
    void contentOpacityChanged();
    void panelShellHeightChanged();
    void searchFocusRequested();
    void appearanceChanged();
    void editProblemChanged();
    void editNoticeChanged();

private:
    std::optional<QUuid> helperIDForKey(const QString &key) const;
    std::optional<Helper> helperWithID(const QUuid &id) const;
    void refreshRows();

    Clock &m_clock;
    HelpersPanelRowModel *m_rowModel; // a child
    QList<Helper> m_helpers;
    AskWindowActionSettings m_askSettings;
    bool m_showsSystemAskFallback = true;
    bool m_isBusy = false;
    QString m_query;
    std::optional<HelpersPanelSelection> m_selectedEntry;
    std::optional<HelpersPanelSelection> m_activatedEntry;
    std::optional<QString> m_askHotkeyDisplay;
    std::optional<QUuid> m_draggedHelperID;
    int m_searchFocusRequestID = 0;
    std::optional<QString> m_savedTimeMenuTitle;
    HelpersPanelMode m_mode;
    double m_measuredListHeight = 0;
    double m_contentOpacity = 1.0;
    bool m_contentOpacityAnimated = false;
    double m_panelShellHeight = 280;
    double m_searchFieldScreenTopY = 0;
    std::unique_ptr<HelperEditDraftSession> m_editDraftSession;
    std::optional<HelperSaveProblem> m_editProblem;
    std::optional<HelperEditNotice> m_editNotice;
    int m_activationSequence = 0;
    bool m_dark = false;
    QString m_webSiteHost;
    // Guards the highlight's delayed end: a model that is gone ignores it.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
