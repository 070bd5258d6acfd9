/*
 * Keeps the state behind a list of past runs and derives what the page shows from it. Data runs
 * one way: m_entries, newest first, is narrowed by pickers and search into m_filtered in
 * refilter(), and the first m_visibleEntryLimit of those become day-grouped rows in rebuildRows().
 * A change enters at the stage it affects: new history or filters at refilter(), paging and
 * refresh() at rebuildRows(). ensureSelection() reads the finished rows, so it has to come after
 * them. Playback is tied to the selection: moving to another entry stops the sound, and a clock
 * timer clears the playing marker.
 */
#include "windows/ActivityLog/ActivityLogModel.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "platform/AudioFilePlayer.h"
#include "storage/LogHistoryStore.h"
#include "voice/VoiceRecoveryAudioValidator.h"
#include "voice/VoiceRecoveryEntry.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/ActivityLog/ActivityLogDetailRules.h"
#include "windows/ActivityLog/ActivityLogFormatting.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace quillmot {

namespace {

// The one text form of an id in this model. Row keys, the entryID role, the selected id and the
// playing id all pass through it, so the page can compare these texts with each other directly.
QString activityLogIDText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

// The argument is moved into m_environment, which is declared first and so initialised first. The
// initialisers after it must read m_environment, since the moved-from argument may already be
// empty.
ActivityLogModel::ActivityLogModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_retentionDays(LogHistoryStore::clampedRetentionDays(m_environment.retentionDays))
    , m_helperFilter(ActivityLogRules::allHelpersTitle())
    , m_sourceFilter(ActivityLogRules::allSourcesTitle())
    , m_leftPaneWidth(ActivityLogRules::repairedLeftPaneWidth(
          m_environment.leftPaneWidth.value_or(ActivityLogRules::defaultLeftPaneWidth)))
{
    using Role = ValueListModel<ActivityLogRow>::Role;
    // The key must stay the same text that selectedRow() looks up, or the selected row would no
    // longer be found.
    m_rows = new ValueListModel<ActivityLogRow>([](const ActivityLogRow &row) { return activityLogIDText(row.id); },
        {
            Role { "entryID", [](const ActivityLogRow &row) { return activityLogIDText(row.id); } },
            Role { "dayTitle", [](const ActivityLogRow &row) { return row.dayTitle; } },
            Role { "startsDayGroup", [](const ActivityLogRow &row) { return row.startsDayGroup; } },
            Role { "snippet", [](const ActivityLogRow &row) { return row.snippet; } },
            Role { "metaText", [](const ActivityLogRow &row) { return row.metaText; } },
            Role { "isError", [](const ActivityLogRow &row) { return row.isError; } },
            Role { "timeText", [](const ActivityLogRow &row) { return row.timeText; } },
            Role { "symbolName", [](const ActivityLogRow &row) { return row.symbolName; } },
            Role { "symbolTone", [](const ActivityLogRow &row) { return row.symbolTone; } },
        },
        this);
    m_environment.retentionDays = m_retentionDays;
}

ActivityLogModel::~ActivityLogModel()
{
    // The reset timer holds this model: it must not fire after it.
    if (m_playbackResetTimer)
        clock().cancel(m_playbackResetTimer);
}

// ---- Data from the controller ----

void ActivityLogModel::setEntries(QList<RunHistoryEntry> entries)
{
    // Filtering, search keys and paging all rely on this order, as none of them sorts again.
    m_entries = ActivityLogRules::sortedNewestFirst(std::move(entries));
    m_usableRecordings.clear();
    // Made again at the next search: the history changes after every run, mostly while no one
    // searches.
    m_searchKeys.clear();
    m_availableHelpers = ActivityLogRules::availableHelpers(m_entries);
    m_availableSources = ActivityLogRules::availableSources(m_entries);
    // The cached recording answers and search keys are dropped before this, because rebuilding the
    // rows reads them. The page limit is left alone: a list grown to two pages still shows two
    // pages after new history arrives.
    refilter();
    emit entriesChanged();
    emit entriesCountTextChanged();
    ensureSelection();
}

void ActivityLogModel::setRetentionDays(int days)
{
    // Clamped before the comparison, so a request beyond the range that ends at the current value
    // signals nothing. With 365 days set, asking for 400 gives 365 again and returns. Only the
    // count text depends on this value; no entry is dropped here.
    const int clamped = LogHistoryStore::clampedRetentionDays(days);
    if (clamped == m_retentionDays)
        return;
    m_retentionDays = clamped;
    emit entriesCountTextChanged();
}

void ActivityLogModel::refresh()
{
    // Forgetting the answers makes rebuildRows() ask about the recordings again. The matches in
    // m_filtered stay as they are, so the same entries remain visible and the selection needs no
    // correction.
    m_usableRecordings.clear();
    rebuildRows();
}

// ---- Toolbar ----

void ActivityLogModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Listeners called here already read the new text but still find the old rows;
    // visibleEntriesChanged follows once the rows are rebuilt. The picker setters signal in the
    // same order.
    emit searchTextChanged();
    filtersDidChange();
}

void ActivityLogModel::setSelectedEntryFilter(ActivityLogEntryFilter filter)
{
    if (filter == m_entryFilter)
        return;
    m_entryFilter = filter;
    emit filtersChanged();
    filtersDidChange();
}

QString ActivityLogModel::selectedEntryFilterTitle() const
{
    return ActivityLogRules::title(m_entryFilter);
}

void ActivityLogModel::setSelectedEntryFilterTitle(const QString &title)
{
    setSelectedEntryFilter(ActivityLogRules::entryFilterFromTitle(title).value_or(ActivityLogEntryFilter::all));
}

QStringList ActivityLogModel::entryFilterTitles() const
{
    return ActivityLogRules::entryFilterTitles();
}

void ActivityLogModel::setSelectedHelperFilter(const QString &helper)
{
    if (helper == m_helperFilter)
        return;
    m_helperFilter = helper;
    emit filtersChanged();
    filtersDidChange();
}

QStringList ActivityLogModel::availableHelpers() const
{
    return m_availableHelpers;
}

void ActivityLogModel::setSelectedSourceFilter(const QString &source)
{
    if (source == m_sourceFilter)
        return;
    m_sourceFilter = source;
    emit filtersChanged();
    filtersDidChange();
}

QStringList ActivityLogModel::availableSources() const
{
    return m_availableSources;
}

ActivityLogFilterCriteria ActivityLogModel::criteria() const
{
    return ActivityLogFilterCriteria { m_entryFilter, m_helperFilter, m_sourceFilter, m_searchText };
}

// The limit is reset first because rebuilding the rows reads it, and the selection is corrected
// last because it is checked against the new rows.
void ActivityLogModel::filtersDidChange()
{
    m_visibleEntryLimit = ActivityLogRules::pageSize;
    refilter();
    ensureSelection();
}

void ActivityLogModel::refilter()
{
    const ActivityLogFilterCriteria current = criteria();
    const QString query = ActivityLogRules::searchQuery(current.searchText);
    // Equal sizes count as up to date, so code that changes m_entries must also clear
    // m_searchKeys: a new history of the same length would otherwise be searched with the old
    // texts. Without a query no keys are made.
    if (!query.isEmpty() && m_searchKeys.size() != m_entries.size()) {
        const QLocale locale;
        m_searchKeys.clear();
        m_searchKeys.reserve(m_entries.size());
        for (const RunHistoryEntry &entry : m_entries)
            m_searchKeys << ActivityLogRules::searchKey(entry, locale);
    }
    m_filtered.clear();
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        const RunHistoryEntry &entry = m_entries[index];
        // Keys are looked up by the entry's index, so both lists must keep the same order. The
        // empty-query test has to come first: m_searchKeys may be empty then, and indexing it
        // would run out of range.
        if (ActivityLogRules::matchesPickers(entry, current)
            && (query.isEmpty() || ActivityLogRules::matchesSearch(m_searchKeys[index], query)))
            m_filtered << entry;
    }
    rebuildRows();
}

void ActivityLogModel::rebuildRows()
{
    const QLocale locale;
    const QList<ActivityLogDayGroup> groups = groupedEntriesByDay();
    QList<ActivityLogRow> rows;
    QStringList titles;
    for (const ActivityLogDayGroup &group : groups) {
        titles << group.title;
        // True for just the first entry of each group, which gives startsDayGroup. Groups of 2 and
        // 3 entries yield true, false, true, false, false.
        bool first = true;
        for (const RunHistoryEntry &entry : group.entries) {
            const ActivityLogEntrySymbol symbol = ActivityLogFormatting::entryListSymbol(entry);
            rows << ActivityLogRow {
                entry.id,
                group.title,
                first,
                ActivityLogFormatting::listSnippet(entry, hasUsableRecording(entry)),
                ActivityLogFormatting::entryMetaText(entry),
                entry.kind == RunHistoryEntry::EntryKind::error,
                ActivityLogFormatting::entryTimeText(entry.createdAt, locale),
                symbol.name,
                ActivityLogFormatting::toString(symbol.tone),
            };
            first = false;
        }
    }
    m_rows->setValues(std::move(rows));
    // Rows and titles are both replaced before the signals go out, so a listener never sees new
    // rows beside old titles.
    m_dayGroupTitles = titles;
    emit visibleEntriesChanged();
    // The selected entry may have come into view or gone out of it.
    emit selectionChanged();
}

// ---- The list ----

QList<RunHistoryEntry> ActivityLogModel::visibleEntries() const
{
    // mid() stops at the end of the list, so a limit of 100 over 70 matches gives 70 entries.
    return m_filtered.mid(0, m_visibleEntryLimit);
}

QList<ActivityLogDayGroup> ActivityLogModel::groupedEntriesByDay() const
{
    return ActivityLogRules::groupedByDay(visibleEntries(), now());
}

const QList<ActivityLogRow> &ActivityLogModel::rows() const
{
    return m_rows->values();
}

bool ActivityLogModel::canLoadMoreEntries() const
{
    return m_visibleEntryLimit < m_filtered.size();
}

// The limit grows by whole pages and may pass the number of matches. With a page of 50 and 120
// matches it goes 50, 100, 150, and then canLoadMoreEntries() is false. Exactly 50 matches offer
// no second page.
void ActivityLogModel::loadMoreEntries()
{
    if (!canLoadMoreEntries())
        return;
    m_visibleEntryLimit += ActivityLogRules::pageSize;
    rebuildRows();
}

QString ActivityLogModel::entriesCountText() const
{
    return ActivityLogFormatting::entriesCountText(m_entries.size(), m_retentionDays);
}

// ---- Selection ----

QString ActivityLogModel::selectedIDText() const
{
    return m_selectedID ? activityLogIDText(*m_selectedID) : QString();
}

int ActivityLogModel::selectedRow() const
{
    if (!m_selectedID)
        return -1;
    return m_rows->indexOfKey(activityLogIDText(*m_selectedID));
}

std::optional<RunHistoryEntry> ActivityLogModel::selectedEntry() const
{
    const QList<RunHistoryEntry> visible = visibleEntries();
    if (visible.isEmpty())
        return std::nullopt;
    if (m_selectedID) {
        for (const RunHistoryEntry &entry : visible) {
            if (entry.id == *m_selectedID)
                return entry;
        }
    }
    // The fallback does not change m_selectedID, so until ensureSelection() runs the entry
    // returned here can differ from selectedID().
    return visible.first();
}

// Selecting the same id again returns before the stop, so a click on the card already selected
// does not cut off its recording. On a real change the playback signal goes out while m_selectedID
// still holds the old entry.
void ActivityLogModel::selectEntry(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    // The recording of the entry left behind must not go on playing unseen.
    stopAudioPlayback();
    m_selectedID = id;
    emit selectionChanged();
}

void ActivityLogModel::selectEntry(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    selectEntry(uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid));
}

// Looks through the rows, not m_filtered, so it must run after rebuildRows(). An entry that
// matches but lies beyond the page limit counts as not visible, and the first row replaces it.
void ActivityLogModel::ensureSelection()
{
    const QList<ActivityLogRow> &visible = m_rows->values();
    if (m_selectedID) {
        for (const ActivityLogRow &row : visible) {
            if (row.id == *m_selectedID)
                return;
        }
    }
    selectEntry(visible.isEmpty() ? std::nullopt : std::optional<QUuid>(visible.first().id));
}

void ActivityLogModel::moveSelection(int delta)
{
    QList<QUuid> ordered;
    for (const ActivityLogRow &row : m_rows->values())
        ordered << row.id;
    selectEntry(ActivityLogRules::movedSelection(ordered, m_selectedID, delta));
}

// ---- The list pane's width ----

void ActivityLogModel::setLeftPaneWidth(double width)
{
    // The repaired value is compared and stored, so a listener on leftPaneWidthChanged never gets
    // to save an unusable width.
    const double repaired = ActivityLogRules::repairedLeftPaneWidth(width);
    if (repaired == m_leftPaneWidth)
        return;
    m_leftPaneWidth = repaired;
    emit leftPaneWidthChanged();
    emit shownLeftPaneWidthChanged();
}

void ActivityLogModel::setBodyWidth(double width)
{
    // Done before the comparison because NaN equals nothing, itself included: it would pass as a
    // change and signal each time the page reported it.
    if (!std::isfinite(width) || width < 0)
        width = 0;
    if (width == m_bodyWidth)
        return;
    m_bodyWidth = width;
    emit shownLeftPaneWidthChanged();
}

double ActivityLogModel::shownLeftPaneWidth() const
{
    return ActivityLogRules::shownLeftPaneWidth(m_leftPaneWidth, m_bodyWidth);
}

// Starts from the shown width, not the remembered one. In a body 820 wide a remembered 600 is
// shown as 400; starting at 600, the first 200 of a drag to the left would move nothing.
void ActivityLogModel::beginLeftPaneDrag()
{
    m_dragStartWidth = shownLeftPaneWidth();
}

// The translation counts from the start of the drag, not from the last step, so
// beginLeftPaneDrag() has to come before each drag: the start width stays stored afterwards.
void ActivityLogModel::dragLeftPane(double translation)
{
    if (!std::isfinite(translation))
        return;
    // The outer max keeps the upper bound from falling below the lower one. A body of 1000 allows
    // 580; a body of 500 would allow only 80, so 220 applies.
    const double maximum
        = std::max(m_bodyWidth - ActivityLogRules::detailPaneReserve, ActivityLogRules::minimumLeftPaneWidth);
    const double start = m_dragStartWidth.value_or(shownLeftPaneWidth());
    // From a start of 360 with at most 580, +300 gives 580 and -200 gives 220. The lower bound
    // must be applied here, as setLeftPaneWidth() turns a width below the minimum into the default
    // 360 and the divider would jump.
    setLeftPaneWidth(std::max(std::min(start + translation, maximum), ActivityLogRules::minimumLeftPaneWidth));
}

// ---- The detail's data ----

void ActivityLogModel::setRunPromptOptions(QList<RunPromptOption> options)
{
    if (options == m_runPromptOptions)
        return;
    m_runPromptOptions = std::move(options);
    emit runPromptOptionsChanged();
}

QString ActivityLogModel::interruptedRunSummary(const RunHistoryEntry &entry) const
{
    // Not only the list's cases: the detail also sums up interrupted workflow runs, whose
    // recording decides the sentence as well.
    return ActivityLogFormatting::interruptedRunSummary(entry, audioFileURL(entry).has_value());
}

QString ActivityLogModel::pipelineStateDetailText(const RunHistoryEntry &entry) const
{
    return ActivityLogDetailRules::pipelineStateDetailText(entry, interruptedRunSummary(entry));
}

bool ActivityLogModel::isUsableRecoveryRecording(const QUuid &recoveryID) const
{
    const QString path = VoiceRecoveryStore(recoveryFolder()).audioFilePath(recoveryID);
    // A link is turned down before its target is looked at, so it counts as no recording even when
    // it leads to playable audio.
    return !QFileInfo(path).isSymLink() && VoiceRecoveryAudioValidator::isUsableAudioFile(path);
}

std::optional<QUuid> ActivityLogModel::recoveryVoiceEntryID(const RunHistoryEntry &entry) const
{
    // The flag needs a recovery id and a usable recording, which may also be the one at the
    // entry's own audio path. The id is tested first, so without one no file is read for the flag.
    return ActivityLogDetailRules::recoveryVoiceEntryID(entry, entry.recoveryEntryID && audioFileURL(entry),
        [this](const QUuid &id) { return isUsableRecoveryRecording(id); });
}

bool ActivityLogModel::canRetryInterruptedEntry(const RunHistoryEntry &entry) const
{
    return ActivityLogDetailRules::canRetryInterruptedEntry(
        entry, recoveryVoiceEntryID(entry), interruptedRunSummary(entry));
}

QString ActivityLogModel::recoveryFolder() const
{
    return m_environment.recoveryFolder.value_or(VoiceRecoveryStore::defaultRootDirectory());
}

// ---- Deletion ----

void ActivityLogModel::deleteEntry(const RunHistoryEntry &entry)
{
    // Playback stops before the files go, so the player is not still using a recording that is
    // being deleted.
    stopAudioPlayback(entry.id);
    if (const std::optional<QUuid> recoveryID = ActivityLogDetailRules::recoveryEntryIDForCleanup(entry)) {
        // By id alone: the files are the folder's own, whatever the manifest says (a manifest
        // naming a file elsewhere must not delete it).
        VoiceRecoveryEntry own;
        own.id = *recoveryID;
        try {
            // A failure is only logged, so a file that cannot be removed does not keep the entry
            // in the list.
            VoiceRecoveryStore(recoveryFolder()).deleteEntryFiles(own);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("The deleted entry's kept recording could not be removed"));
        }
    }
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const RunHistoryEntry &kept) { return kept.id == entry.id; });
    if (m_entries.size() != before) {
        m_usableRecordings.remove(entry.id);
        // Removing an entry shifts the index of those after it, so the keys no longer line up.
        // With a search active, refilter() below makes them again at once.
        m_searchKeys.clear();
        m_availableHelpers = ActivityLogRules::availableHelpers(m_entries);
        m_availableSources = ActivityLogRules::availableSources(m_entries);
    }
    m_visibleEntryLimit = ActivityLogRules::pageSize;
    refilter();
    emit entriesChanged();
    emit entriesCountTextChanged();
    ensureSelection();
    // The top of the list, not the deleted entry's neighbour.
    const QList<ActivityLogRow> &visible = m_rows->values();
    selectEntry(visible.isEmpty() ? std::nullopt : std::optional<QUuid>(visible.first().id));
}

// ---- Recorded audio ----

std::optional<QString> ActivityLogModel::audioFileURL(const RunHistoryEntry &entry) const
{
    QStringList candidates;
    if (entry.audioFilePath)
        candidates << entry.audioFilePath->trimmed();
    if (entry.recoveryEntryID)
        candidates << VoiceRecoveryStore(recoveryFolder()).audioFilePath(*entry.recoveryEntryID);
    for (const QString &path : std::as_const(candidates)) {
        if (!path.isEmpty() && VoiceRecoveryAudioValidator::isUsableAudioFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<ActivityLogAudioInfo> ActivityLogModel::audioInfo(const RunHistoryEntry &entry) const
{
    const std::optional<QString> path = audioFileURL(entry);
    if (!path)
        return std::nullopt;
    ActivityLogAudioInfo info { *path, QFileInfo(*path).fileName(), std::nullopt };
    // The length comes from the entry, not from the file, so a playable recording can be shown
    // without one.
    if (entry.audioDurationSeconds && *entry.audioDurationSeconds > 0)
        info.duration = ActivityLogFormatting::formattedAudioDuration(*entry.audioDurationSeconds);
    return info;
}

void ActivityLogModel::playAudio(const RunHistoryEntry &entry)
{
    const std::optional<QString> path = audioFileURL(entry);
    const auto fail = [this](const QString &message) {
        DebugLogger::log(message);
        emit audioPlaybackFailed(message);
    };
    if (!path) {
        fail(QStringLiteral("The recording of this entry is no longer available."));
        return;
    }
    // Must come before the stop below, which clears the marker: a second press would then start
    // the recording again instead of ending it. Once the timer has cleared the marker, a press
    // plays it afresh.
    if (m_playingAudioEntryID == entry.id) {
        stopAudioPlayback();
        return;
    }
    stopAudioPlayback();
    if (!m_environment.makeAudioPlayer) {
        fail(QStringLiteral("Recordings cannot be played here."));
        return;
    }
    std::unique_ptr<AudioFilePlayer> player = m_environment.makeAudioPlayer();
    if (!player) {
        fail(QStringLiteral("Recordings cannot be played here."));
        return;
    }
    // The player stays local until it has started. On a failure it is destroyed on return, and
    // neither marker nor timer has been set.
    if (const std::optional<QString> error = player->open(*path)) {
        fail(QStringLiteral("The recording %1 could not be opened: %2").arg(*path, *error));
        return;
    }
    if (const std::optional<QString> error = player->play(1.0)) {
        fail(QStringLiteral("The recording %1 could not be played: %2").arg(*path, *error));
        return;
    }
    const double duration = player->durationSeconds();
    m_audioPlayer = std::move(player);
    m_playingAudioEntryID = entry.id;
    // Nothing reports the end of a recording: it is over when its time has run out.
    const double seconds = std::max(std::isfinite(duration) ? duration : 0.0, 0.25) + 0.2;
    // Copied because the callback runs long after this call, when the entry passed in may be gone.
    const QUuid playing = entry.id;
    // A length of 10 s gives 10200 ms; one of 0, or one that is not finite, gives 450 ms. The cap
    // of 24 hours keeps a huge reported length within what the rounding can hold.
    m_playbackResetTimer = clock().schedule(
        std::chrono::milliseconds(std::llround(std::min(seconds, 24.0 * 3600) * 1000)), [this, playing] {
            // Zeroed first, since this timer has fired and a later stop must not try to cancel it.
            m_playbackResetTimer = 0;
            if (m_playingAudioEntryID != playing)
                return;
            m_playingAudioEntryID.reset();
            emit playingAudioEntryChanged();
        });
    emit playingAudioEntryChanged();
}

void ActivityLogModel::stopAudioPlayback(const std::optional<QUuid> &entryID)
{
    // An empty marker differs from any id, so a stop for a named entry does nothing once the
    // marker has cleared.
    if (entryID && entryID != m_playingAudioEntryID)
        return;
    if (m_audioPlayer) {
        m_audioPlayer->stop();
        m_audioPlayer.reset();
    }
    if (m_playbackResetTimer) {
        clock().cancel(m_playbackResetTimer);
        m_playbackResetTimer = 0;
    }
    // After the timer has run the marker is already empty while the player is still held. The
    // player is then released without a second signal.
    if (!m_playingAudioEntryID)
        return;
    m_playingAudioEntryID.reset();
    emit playingAudioEntryChanged();
}

QString ActivityLogModel::playingAudioEntryIDText() const
{
    return m_playingAudioEntryID ? activityLogIDText(*m_playingAudioEntryID) : QString();
}

// ---- Helpers ----

Clock &ActivityLogModel::clock() const
{
    // Timers are cancelled through the same clock that scheduled them, in the destructor too, so a
    // clock passed in must outlive the model.
    return m_environment.clock ? *m_environment.clock : Clock::system();
}

QDateTime ActivityLogModel::now() const
{
    return clock().now();
}

bool ActivityLogModel::hasUsableRecording(const RunHistoryEntry &entry) const
{
    // Entries whose summary does not depend on a recording leave here, so their files are never
    // read for the list.
    if (!m_environment.hasUsableRecording || !ActivityLogFormatting::summaryDependsOnRecording(entry))
        return false;
    // Reading a recording is far slower than a keystroke: each file is looked at once per history.
    const auto known = m_usableRecordings.constFind(entry.id);
    if (known != m_usableRecordings.cend())
        return *known;
    const bool usable = m_environment.hasUsableRecording(entry);
    m_usableRecordings.insert(entry.id, usable);
    return usable;
}

} // namespace quillmot
