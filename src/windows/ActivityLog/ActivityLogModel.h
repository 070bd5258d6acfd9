#pragma once

#include "storage/RunHistoryEntry.h"
#include "ui/ValueListModel.h"
#include "windows/ActivityLog/ActivityLogRules.h"
#include "windows/RunPromptOption.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AudioFilePlayer;
class Clock;

// One card of the entry list as the page shows it.
struct ActivityLogRow {
    QUuid id;
    QString dayTitle;
    bool startsDayGroup = false;
    QString snippet;
    QString metaText;
    bool isError = false;
    QString timeText;
    QString symbolName;
    QString symbolTone;
    friend bool operator==(const ActivityLogRow &, const ActivityLogRow &) = default;
};

// The recording an entry's Play button plays, as its row shows it.
struct ActivityLogAudioInfo {
    QString path;
    QString fileName;
    // The stored length, formatted; none when unknown or not above 0.
    std::optional<QString> duration;
    friend bool operator==(const ActivityLogAudioInfo &, const ActivityLogAudioInfo &) = default;
};

// The Activity Log's state: every run the window knows (handed over by its controller, newest
// first; the model never reads the history file), the search text and the three pickers, how many
// matches the list shows, the selected entry and the list pane's width. The visible rows are
// derived again whenever one of these changes. It outlives the window, so search, filters,
// selection and paging are there again when the window is reopened. Main thread only.
class ActivityLogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Activity Log's controller makes its model.")

    // ---- Toolbar ----
    // The search field's text, as typed. Changing it (or any picker) shows the first 50 matches
    // again and keeps the selection on a visible entry.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    // The kind picker: its title ("All Activity", "Workflow", "Cancelled", "Errors") and items.
    // Writing a text that is none of the items sets "All Activity".
    Q_PROPERTY(QString selectedEntryFilter READ selectedEntryFilterTitle WRITE setSelectedEntryFilterTitle NOTIFY
            filtersChanged FINAL)
    Q_PROPERTY(QStringList entryFilterTitles READ entryFilterTitles CONSTANT FINAL)
    // The helper picker: "All Helpers" or a helper name, and its items.
    Q_PROPERTY(QString selectedHelperFilter READ selectedHelperFilter WRITE setSelectedHelperFilter NOTIFY
            filtersChanged FINAL)
    Q_PROPERTY(QStringList availableHelpers READ availableHelpers NOTIFY entriesChanged FINAL)
    // The source picker: "All Sources" or a source ("Clipboard" stands for "Selected Text"), and
    // its items.
    Q_PROPERTY(QString selectedSourceFilter READ selectedSourceFilter WRITE setSelectedSourceFilter NOTIFY
            filtersChanged FINAL)
    Q_PROPERTY(QStringList availableSources READ availableSources NOTIFY entriesChanged FINAL)

    // ---- The list ----
    // The visible entries (the first `visibleEntryLimit` matches) in day groups, group after group.
    // Roles: `entryID` (the id as text, the row's key), `dayTitle` (the group's title, for the
    // list's sections), `startsDayGroup`, `snippet` (the summary, line feeds made spaces), `metaText`,
    // `isError` (the meta line in the error colour), `timeText`, `symbolName` and `symbolTone`
    // ("success", "error", "secondary", "progress").
    Q_PROPERTY(quillmot::ValueListModelBase *visibleEntries READ visibleEntryList CONSTANT FINAL)
    // The day groups' titles in list order.
    Q_PROPERTY(QStringList dayGroupTitles READ dayGroupTitles NOTIFY visibleEntriesChanged FINAL)
    // Whether any entry matches: the list shows "No matching activity" when none does.
    Q_PROPERTY(bool hasFilteredEntries READ hasFilteredEntries NOTIFY visibleEntriesChanged FINAL)
    Q_PROPERTY(int filteredEntryCount READ filteredEntryCount NOTIFY visibleEntriesChanged FINAL)
    Q_PROPERTY(int visibleEntryLimit READ visibleEntryLimit NOTIFY visibleEntriesChanged FINAL)
    // Whether "Load more" shows: more matches than visible rows.
    Q_PROPERTY(bool canLoadMoreEntries READ canLoadMoreEntries NOTIFY visibleEntriesChanged FINAL)
    // The status bar: "<n> entries from last <d> days", n counting every entry, d the retention.
    Q_PROPERTY(QString entriesCountText READ entriesCountText NOTIFY entriesCountTextChanged FINAL)

    // ---- Selection ----
    // The selected entry's id as text, "" when none.
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectionChanged FINAL)
    // The selected entry's row in `visibleEntries`, -1 when it is not visible.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged FINAL)

    // ---- The list pane's width ----
    // The width the user dragged the divider to (what is remembered), repaired to 360 when it is
    // below 220 or not a number.
    Q_PROPERTY(double leftPaneWidth READ leftPaneWidth WRITE setLeftPaneWidth NOTIFY leftPaneWidthChanged FINAL)
    // The width of the area below the toolbar, which the page reports as it lays out.
    Q_PROPERTY(double bodyWidth READ bodyWidth WRITE setBodyWidth NOTIFY shownLeftPaneWidthChanged FINAL)
    // The list pane's width as shown in `bodyWidth`: the remembered width, leaving 420 for the
    // detail pane and never below 220. Narrowing the window does not change the remembered width.
    Q_PROPERTY(double shownLeftPaneWidth READ shownLeftPaneWidth NOTIFY shownLeftPaneWidthChanged FINAL)
    Q_PROPERTY(double minimumLeftPaneWidth READ minimumLeftPaneWidth CONSTANT FINAL)

    // ---- Recorded audio ----
    // The entry whose recording plays, as text; "" when none.
    Q_PROPERTY(QString playingAudioEntryID READ playingAudioEntryIDText NOTIFY playingAudioEntryChanged FINAL)

public:
    struct Environment {
        // The time day titles are counted from, and the timer that ends a playback; the system
        // clock when null.
        Clock *clock = nullptr;
        // Whether the entry's recording can still be played (a cancelled run's summary depends
        // on it); none are when unset.
        std::function<bool(const RunHistoryEntry &)> hasUsableRecording;
        // The retention of the history, in days; held to 1–365.
        int retentionDays = 30;
        // The remembered list width; none when never stored.
        std::optional<double> leftPaneWidth;
        // The voice recovery store's folder, where kept recordings are; its standard folder when
        // unset.
        std::optional<QString> recoveryFolder;
        // Makes the player of one recording; without it nothing plays.
        std::function<std::unique_ptr<AudioFilePlayer>()> makeAudioPlayer;
    };

    explicit ActivityLogModel(Environment environment, QObject *parent = nullptr);
    ~ActivityLogModel() override;

    // ---- Data from the controller ----
    // The whole history, in any order: kept newest first (stable), then the selection is kept on
    // a visible entry. Filters keep their values, also when no entry has them any more.
    void setEntries(QList<RunHistoryEntry> entries);
    const QList<RunHistoryEntry> &entries() const { return m_entries; }
    void setRetentionDays(int days);
    int retentionDays() const { return m_retentionDays; }
    // Derives the rows again, for day titles that moved on and recordings that went while the
    // window was closed.
    void refresh();

    // ---- Toolbar ----
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ActivityLogEntryFilter selectedEntryFilter() const { return m_entryFilter; }
    void setSelectedEntryFilter(ActivityLogEntryFilter filter);
    QString selectedEntryFilterTitle() const;
    void setSelectedEntryFilterTitle(const QString &title);
    QStringList entryFilterTitles() const;
    const QString &selectedHelperFilter() const { return m_helperFilter; }
    void setSelectedHelperFilter(const QString &helper);
    QStringList availableHelpers() const;
    const QString &selectedSourceFilter() const { return m_sourceFilter; }
    void setSelectedSourceFilter(const QString &source);
    QStringList availableSources() const;

    // ---- The list ----
    const QList<RunHistoryEntry> &filteredEntries() const { return m_filtered; }
    // The first `visibleEntryLimit` of the filtered entries, in their order.
    QList<RunHistoryEntry> visibleEntries() const;
    QList<ActivityLogDayGroup> groupedEntriesByDay() const;
    ValueListModelBase *visibleEntryList() const { return m_rows; }
    const QList<ActivityLogRow> &rows() const;
    QStringList dayGroupTitles() const { return m_dayGroupTitles; }
    bool hasFilteredEntries() const { return !m_filtered.isEmpty(); }
    int filteredEntryCount() const { return int(m_filtered.size()); }
    int visibleEntryLimit() const { return m_visibleEntryLimit; }
    bool canLoadMoreEntries() const;
    // "Load more": 50 more matches, when there are more.
    Q_INVOKABLE void loadMoreEntries();
    QString entriesCountText() const;

    // ---- Selection ----
    const std::optional<QUuid> &selectedID() const { return m_selectedID; }
    QString selectedIDText() const;
    int selectedRow() const;
    // The selected entry when visible, else the first visible entry, else none.
    std::optional<RunHistoryEntry> selectedEntry() const;
    // A card's click; also any id the application asks for. An id that is not visible is stored
    // as asked (ensureSelection() then moves it to a visible entry).
    void selectEntry(const std::optional<QUuid> &id);
    // From the page: an id as text; "" or an unreadable id selects none.
    Q_INVOKABLE void selectEntry(const QString &id);
    // Keeps the selection on a visible entry: the first one when it is not, none when nothing is.
    Q_INVOKABLE void ensureSelection();
    // Up (-1) and Down (+1): the neighbouring visible entry, stopping at both ends.
    Q_INVOKABLE void moveSelection(int delta);

    // ---- The list pane's width ----
    double leftPaneWidth() const { return m_leftPaneWidth; }
    void setLeftPaneWidth(double width);
    double bodyWidth() const { return m_bodyWidth; }
    void setBodyWidth(double width);
    double shownLeftPaneWidth() const;
    double minimumLeftPaneWidth() const { return ActivityLogRules::minimumLeftPaneWidth; }
    // A drag of the divider: remembers the shown width at its start, then the start width plus the
    // drag's whole translation, held between 220 and what leaves 420 for the detail pane. The
    // divider stays under the pointer.
    Q_INVOKABLE void beginLeftPaneDrag();
    Q_INVOKABLE void dragLeftPane(double translation);

    // ---- The detail's data ----
    // The prompts the detail offers to run on an entry; replaced whole by the controller.
    void setRunPromptOptions(QList<RunPromptOption> options);
    const QList<RunPromptOption> &runPromptOptions() const { return m_runPromptOptions; }
    // The summary of a cancelled, interrupted or recovery run, its recording looked at.
    QString interruptedRunSummary(const RunHistoryEntry &entry) const;
    QString pipelineStateDetailText(const RunHistoryEntry &entry) const;
    // Whether the kept recording of that id in the recovery folder is usable audio.
    bool isUsableRecoveryRecording(const QUuid &recoveryID) const;
    // The recording a retry should transcribe again, files looked at (see ActivityLogDetailRules).
    std::optional<QUuid> recoveryVoiceEntryID(const RunHistoryEntry &entry) const;
    bool canRetryInterruptedEntry(const RunHistoryEntry &entry) const;
    QString recoveryFolder() const;

    // ---- Deletion ----
    // Removes the entry from the list: its playback stops, exactly its own recovery files
    // (manifest, audio, checkpoint, found by id inside the recovery folder) are deleted, the list
    // shows its first 50 matches again and the top one is selected. A recovery file that cannot
    // be deleted is logged and the entry goes all the same. The stored history is the caller's.
    void deleteEntry(const RunHistoryEntry &entry);

    // ---- Recorded audio ----
    // The entry's first usable recording: its audio path, else its kept recording in the
    // recovery folder; none when neither is usable audio.
    std::optional<QString> audioFileURL(const RunHistoryEntry &entry) const;
    // What the play row shows; none without a usable recording.
    std::optional<ActivityLogAudioInfo> audioInfo(const RunHistoryEntry &entry) const;
    // Starts the entry's recording, or stops it when it is the one playing. Whatever played
    // stops first. The marker clears by itself max(length, 0.25) + 0.2 s after the start. A
    // recording that cannot be found, opened or started plays nothing and is reported
    // (audioPlaybackFailed).
    void playAudio(const RunHistoryEntry &entry);
    // Stops playback: any with none, else only that entry's.
    void stopAudioPlayback(const std::optional<QUuid> &entryID = std::nullopt);
    const std::optional<QUuid> &playingAudioEntryID() const { return m_playingAudioEntryID; }
    QString playingAudioEntryIDText() const;

Q_SIGNALS:
    void entriesChanged();
    void searchTextChanged();
    void filtersChanged();
    void visibleEntriesChanged();
    void entriesCountTextChanged();
    void selectionChanged();
    // The remembered width changed: the controller stores it.
    void leftPaneWidthChanged();
    void shownLeftPaneWidthChanged();
    void runPromptOptionsChanged();
    void playingAudioEntryChanged();
    // A recording could not be played: the controller beeps; the message is already logged.
    void audioPlaybackFailed(const QString &message);

private:
    ActivityLogFilterCriteria criteria() const;
    // A search or picker changed: first page again, and the selection on a visible entry.
    void filtersDidChange();
    void refilter();
    void rebuildRows();
    Clock &clock() const;
    QDateTime now() const;
    bool hasUsableRecording(const RunHistoryEntry &entry) const;

    Environment m_environment;
    // What `hasUsableRecording` answered, per entry, since the history or a refresh came.
    mutable QHash<QUuid, bool> m_usableRecordings;
    int m_retentionDays = 30;
    QList<RunHistoryEntry> m_entries;
    // searchKey() of each entry, in `m_entries` order, made at the first search after the history
    // came (they copy every text of it): later keystrokes only compare. Empty until then.
    QStringList m_searchKeys;
    QStringList m_availableHelpers;
    QStringList m_availableSources;
    QString m_searchText;
    ActivityLogEntryFilter m_entryFilter = ActivityLogEntryFilter::all;
    QString m_helperFilter;
    QString m_sourceFilter;
    QList<RunHistoryEntry> m_filtered;
    int m_visibleEntryLimit = ActivityLogRules::pageSize;
    ValueListModel<ActivityLogRow> *m_rows = nullptr;
    QStringList m_dayGroupTitles;
    std::optional<QUuid> m_selectedID;
    double m_leftPaneWidth = ActivityLogRules::defaultLeftPaneWidth;
    double m_bodyWidth = 0;
    // The shown width when the divider drag began.
    std::optional<double> m_dragStartWidth;
    QList<RunPromptOption> m_runPromptOptions;
    // The player of the current or last playback, kept until the next stop.
    std::unique_ptr<AudioFilePlayer> m_audioPlayer;
    std::optional<QUuid> m_playingAudioEntryID;
    // The timer that clears the marker when the recording's time has run out; 0 when none.
    quint64 m_playbackResetTimer = 0;
};

} // namespace quillmot
