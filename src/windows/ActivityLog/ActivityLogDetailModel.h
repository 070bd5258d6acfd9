#pragma once

#include "storage/RunHistoryEntry.h"
#include "ui/ValueListModel.h"
#include "windows/ActivityLog/ActivityLogDetailRules.h"
#include "windows/RunPromptOption.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quillmot {

class ActivityLogModel;

// One detail section as the pane stacks it.
struct ActivityLogSectionRow {
    ActivityLogDetailSection section = ActivityLogDetailSection::result;
    QString title;
    // The section's text: the state sentence, the source, the prompt, the transcript, or the
    // result (the edit buffer's text while it belongs to this entry).
    QString text;
    bool editable = false;
    double height = 0;
    bool hasDividerBelow = false;
    // The header's buttons in order, each an action name (see ActivityLogDetailModel::triggerAction).
    QStringList actions;
    // The state section's symbol; the state and source sections' chips.
    QString symbolName;
    QString symbolTone;
    QStringList chips;
    // "<UUID>::<section>": a text view scrolls back to its top when it changes.
    QString resetToken;
    // The source section's image: a file that exists, or the panel saying it is gone.
    QString imagePath;
    bool imageMissing = false;
    QString imageDetail;
    friend bool operator==(const ActivityLogSectionRow &, const ActivityLogSectionRow &) = default;
};

// One line of the run-prompt popover: a section header, an option, a section's empty text, or the
// divider between the two sections.
struct ActivityLogRunPromptRow {
    QString key;
    QString kind; // "header", "option", "empty", "divider"
    QString optionID; // options only
    QString title;
    QString highlight; // options only: "", "selected", "hovered"
    friend bool operator==(const ActivityLogRunPromptRow &, const ActivityLogRunPromptRow &) = default;
};

// The detail pane of the Activity Log for the model's selected entry: which content shows, the
// cards' texts, the section stack with its heights, the result editor's buffer, the entry's
// actions (two-click Delete, Play, Retry, copies) and the run-prompt popover. One per page: what it
// remembers (dragged heights, expanded sources, the search text of the popover) lasts while the
// page does, and is never saved. What the application must do is signalled; the controller does it.
// Main thread only.
class ActivityLogDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Activity Log's controller makes the detail of its page.")

public:
    enum class Content { Empty, ErrorCard, InterruptedCard, Sections };
    Q_ENUM(Content)

private:
    // ---- What shows ----
    Q_PROPERTY(Content content READ content NOTIFY detailChanged FINAL)
    // The shown entry's id as text, "" when none.
    Q_PROPERTY(QString entryID READ entryIDText NOTIFY detailChanged FINAL)

    // ---- Cards ----
    // The card's header: title, symbol and its tone ("error", "secondary", "progress").
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString cardSymbolName READ cardSymbolName NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString cardSymbolTone READ cardSymbolTone NOTIFY detailChanged FINAL)
    // The interrupted-run card's chips: helper, displayed source, state.
    Q_PROPERTY(QStringList cardChips READ cardChips NOTIFY detailChanged FINAL)
    // The interrupted-run card's summary, source and prompt; each shows when not empty.
    Q_PROPERTY(QString cardSummary READ cardSummary NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString cardSourceText READ cardSourceText NOTIFY detailChanged FINAL)
    // A long source folds to 10 lines behind "Show more"; expanded stays per entry for the page.
    Q_PROPERTY(bool cardSourceCollapses READ cardSourceCollapses NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool cardSourceExpanded READ cardSourceExpanded NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString cardPromptText READ cardPromptText NOTIFY detailChanged FINAL)
    // The error card: the message (what "Copy Error" copies) and the attempted input ("" hides it).
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString attemptedInput READ attemptedInput NOTIFY detailChanged FINAL)

    // ---- Recording and retry (the card's and the state section's header) ----
    Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY detailChanged FINAL)
    // "<file name>" or "<file name> · <duration>".
    Q_PROPERTY(QString recordingLabel READ recordingLabel NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playingChanged FINAL)
    // "Play" / "Stop" and "play.fill" / "stop.fill".
    Q_PROPERTY(QString playButtonTitle READ playButtonTitle NOTIFY playingChanged FINAL)
    Q_PROPERTY(QString playButtonIcon READ playButtonIcon NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY detailChanged FINAL)

    // ---- Sections ----
    // The stack, top to bottom. Roles: `section` ("state", "source", "prompt", "transcript",
    // "result", the row's key), `title`, `text`, `editable`, `sectionHeight`, `hasDividerBelow`,
    // `actions` (names, see triggerAction), `symbolName`, `symbolTone`, `chips`, `resetToken`,
    // `imagePath`, `imageMissing`, `imageDetail`.
    Q_PROPERTY(quillmot::ValueListModelBase *sections READ sectionList CONSTANT FINAL)
    // The pane's height, as the page lays it out; the heights follow it.
    Q_PROPERTY(double paneHeight READ paneHeight WRITE setPaneHeight NOTIFY heightsChanged FINAL)
    // Too little room for every section's minimum: they stand at their minimum and the pane scrolls.
    Q_PROPERTY(bool sectionsScroll READ sectionsScroll NOTIFY heightsChanged FINAL)

    // ---- The result editor ----
    // The result as the editor shows it; the editor writes every keystroke through it.
    Q_PROPERTY(QString resultText READ resultText WRITE setResultText NOTIFY resultTextChanged FINAL)
    Q_PROPERTY(bool resultEdited READ resultEdited NOTIFY resultTextChanged FINAL)

    // ---- Delete ----
    // Delete was clicked once and waits for the confirming click (the button turns red).
    Q_PROPERTY(bool deleteArmed READ deleteArmed NOTIFY deleteArmedChanged FINAL)

    // ---- The run-prompt popover ----
    Q_PROPERTY(bool runPromptPopoverOpen READ runPromptPopoverOpen WRITE setRunPromptPopoverOpen NOTIFY
            runPromptPopoverOpenChanged FINAL)
    // Kept while the page lives, also across closing and reopening the popover.
    Q_PROPERTY(QString runPromptSearchText READ runPromptSearchText WRITE setRunPromptSearchText NOTIFY
            runPromptSearchTextChanged FINAL)
    // "My Helpers" header, its options or "No helpers yet", a divider, "Prompt Library" header,
    // its options or "No prompt library items". Roles: `rowKey`, `kind` ("header", "option",
    // "empty", "divider"), `optionID`, `title`, `highlight` ("", "selected", "hovered").
    Q_PROPERTY(quillmot::ValueListModelBase *runPromptRows READ runPromptRowList CONSTANT FINAL)
    // The arrow selection and the row under the mouse, "" when none. The list centres the
    // selected row whenever it changes to one.
    Q_PROPERTY(QString selectedRunPromptOptionID READ selectedRunPromptOptionID NOTIFY runPromptHighlightChanged FINAL)
    Q_PROPERTY(QString hoveredRunPromptOptionID READ hoveredRunPromptOptionID NOTIFY runPromptHighlightChanged FINAL)

public:
    // Follows `log`'s selection, history, options and playback; `log` outlives it.
    explicit ActivityLogDetailModel(ActivityLogModel &log, QObject *parent = nullptr);
    ~ActivityLogDetailModel() override;

    Content content() const { return m_content; }
    const std::optional<RunHistoryEntry> &entry() const { return m_entry; }
    QString entryIDText() const;

    QString cardTitle() const;
    QString cardSymbolName() const;
    QString cardSymbolTone() const;
    QStringList cardChips() const;
    QString cardSummary() const { return m_interruptedCard.summary; }
    QString cardSourceText() const { return m_interruptedCard.sourceText; }
    bool cardSourceCollapses() const { return m_interruptedCard.sourceCollapses; }
    bool cardSourceExpanded() const;
    QString cardPromptText() const { return m_interruptedCard.promptText; }
    QString errorMessage() const { return m_errorCard.message; }
    QString attemptedInput() const { return m_errorCard.attemptedInput; }
    // "Show more" / "Show less" of the card's source.
    Q_INVOKABLE void toggleCardSourceExpanded();

    bool hasRecording() const { return m_recordingLabel.has_value(); }
    QString recordingLabel() const { return m_recordingLabel.value_or(QString()); }
    bool isPlaying() const;
    QString playButtonTitle() const;
    QString playButtonIcon() const;
    bool canRetry() const { return m_canRetry; }

    ValueListModelBase *sectionList() const { return m_sections; }
    const QList<ActivityLogSectionRow> &sectionRows() const;
    double paneHeight() const { return m_paneHeight; }
    void setPaneHeight(double height);
    bool sectionsScroll() const { return m_sectionsScroll; }
    // A divider drag: the divider below the section at `upperRow`, moved `translation` points
    // down (negative: up) since the drag began. The whole drag is measured from the heights it
    // began with; the heights are remembered for this entry while the page lives.
    Q_INVOKABLE void dragDivider(int upperRow, double translation);
    Q_INVOKABLE void endDividerDrag();

    const QString &resultText() const { return m_editBuffer.text; }
    void setResultText(const QString &text);
    bool resultEdited() const { return m_editBuffer.isEdited(); }
    const ActivityLogEditBuffer &editBuffer() const { return m_editBuffer; }
    // The window closes or the application quits: an edited result is handed over to be written
    // (resultEditCommitRequested) and then counts as written.
    Q_INVOKABLE void commitPendingResultEdit();

    // A header button: "copyError", "copySource", "copyPrompt", "copyTranscript", "copyResult",
    // "viewResult", "play", "retry", "runPrompt" (opens or closes the popover) and "delete".
    // Every button but Delete and Run Prompt also disarms a pending delete. Unknown names and
    // buttons the entry does not offer do nothing.
    Q_INVOKABLE void triggerAction(const QString &action);
    bool deleteArmed() const { return m_deleteArmed; }

    bool runPromptPopoverOpen() const { return m_runPromptPopoverOpen; }
    // Opening clears the popover's selection and hover.
    void setRunPromptPopoverOpen(bool open);
    const QString &runPromptSearchText() const { return m_runPromptSearchText; }
    // Clears the selection and hover.
    void setRunPromptSearchText(const QString &text);
    ValueListModelBase *runPromptRowList() const { return m_runPromptRows; }
    const QList<ActivityLogRunPromptRow> &runPromptRowValues() const;
    // The list the arrows and Return work on.
    QList<RunPromptOption> combinedRunPromptOptions() const;
    QString selectedRunPromptOptionID() const { return m_selectedOptionID.value_or(QString()); }
    QString hoveredRunPromptOptionID() const { return m_hoveredOptionID.value_or(QString()); }
    // The mouse entered a row; left it (forgotten only when it is still the hovered one).
    Q_INVOKABLE void hoverRunPromptOption(const QString &optionID);
    Q_INVOKABLE void leaveRunPromptOption(const QString &optionID);
    // The search field's keys: "up", "down", "return" and "escape" (closes the popover).
    Q_INVOKABLE void runPromptKey(const QString &key);
    // A row's click.
    Q_INVOKABLE void chooseRunPromptOption(const QString &optionID);

Q_SIGNALS:
    void detailChanged();
    void playingChanged();
    void heightsChanged();
    void resultTextChanged();
    void deleteArmedChanged();
    void runPromptPopoverOpenChanged();
    void runPromptSearchTextChanged();
    void runPromptHighlightChanged();

    // Delete was confirmed: the entry is already gone from the list (the top one is selected) and
    // its recovery files from the disk. The controller removes it from the stored history with its
    // saved outputs.
    void deleteRequested(const quillmot::RunHistoryEntry &entry);
    // Retry of a run to run again on its stored input and prompt (playback of it is stopped).
    void retryInterruptedRequested(const quillmot::RunHistoryEntry &entry);
    // Retry of a run whose kept recording is to be transcribed again.
    void retryVoiceRecoveryRequested(const QUuid &recoveryID, const QUuid &historyID);
    // An option of the popover chosen for the entry's source (the popover is closed).
    void runPromptRequested(const quillmot::RunHistoryEntry &entry, const quillmot::RunPromptOption &option);
    // "View in popup" with the result as shown, edits included.
    void viewResultRequested(const quillmot::RunHistoryEntry &entry, const QString &text);
    // A copy button: the text goes to the clipboard as it is.
    void copyRequested(const QString &text);
    // An edited result is about to be dropped (another selection, the window closing, the
    // application quitting): write it as the entry's result.
    void resultEditCommitRequested(const quillmot::RunHistoryEntry &entry, const QString &text);

private:
    void selectionDidChange();
    void historyDidChange();
    void rebuild();
    void rebuildSections();
    void rebuildRunPromptRows();
    void syncEditBuffer();
    void setDeleteArmed(bool armed);
    void pressDelete();
    void retry();
    void chooseOption(const RunPromptOption &option);
    void setRunPromptHighlight(const std::optional<QString> &selected, const std::optional<QString> &hovered);
    ActivityLogSectionHeights storedHeights(const QUuid &entryID) const;

    ActivityLogModel &m_log;
    Content m_content = Content::Empty;
    std::optional<RunHistoryEntry> m_entry;
    ActivityLogErrorCard m_errorCard;
    ActivityLogInterruptedCard m_interruptedCard;
    std::optional<QString> m_recordingLabel;
    std::optional<QUuid> m_recoveryVoiceID;
    bool m_canRetry = false;

    ValueListModel<ActivityLogSectionRow> *m_sections = nullptr;
    QList<ActivityLogDetailSection> m_sectionList;
    double m_paneHeight = 0;
    bool m_sectionsScroll = false;
    // Dragged heights by detailHeightKey().
    QHash<QString, double> m_storedHeights;
    // The drag in progress: its entry, the two sections and every section's height at its start.
    struct DividerDrag {
        QUuid entryID;
        ActivityLogDetailSection upper;
        ActivityLogDetailSection lower;
        ActivityLogSectionHeights heights;
    };
    std::optional<DividerDrag> m_dividerDrag;
    QSet<QUuid> m_expandedSources;

    ActivityLogEditBuffer m_editBuffer;
    bool m_deleteArmed = false;

    bool m_runPromptPopoverOpen = false;
    QString m_runPromptSearchText;
    std::optional<QString> m_selectedOptionID;
    std::optional<QString> m_hoveredOptionID;
    ValueListModel<ActivityLogRunPromptRow> *m_runPromptRows = nullptr;
};

} // namespace quillmot
