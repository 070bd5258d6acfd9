#pragma once

#include "storage/RunHistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace quillmot {

// The Activity Log's kind filter; its title is what the kind picker shows.
enum class ActivityLogEntryFilter { all, workflow, cancelled, errors };

// A run of visible entries under one day title, newest first.
struct ActivityLogDayGroup {
    QString title;
    QList<RunHistoryEntry> entries;
    friend bool operator==(const ActivityLogDayGroup &, const ActivityLogDayGroup &) = default;
};

// What narrows the list: the three pickers and the search field, as the user set them.
struct ActivityLogFilterCriteria {
    ActivityLogEntryFilter kind = ActivityLogEntryFilter::all;
    QString helper; // "All Helpers" for any
    QString source; // "All Sources" for any
    QString searchText; // as typed; trimmed and folded where it is compared
};

// Order, filter, search and day grouping of the Activity Log's list: pure functions of the entries
// and what the user chose, so the window's model only keeps state.
namespace ActivityLogRules {

// How many more entries "Load more" shows, and how many show after any filter change.
inline constexpr int pageSize = 50;

QString allHelpersTitle();
QString allSourcesTitle();

QString title(ActivityLogEntryFilter filter);
// Exactly one of the four titles (case and spacing as written); none for anything else.
std::optional<ActivityLogEntryFilter> entryFilterFromTitle(QStringView title);
// The kind picker's items, in menu order.
const QStringList &entryFilterTitles();

// The entries newest first by creation time; entries created at the same time keep their order.
QList<RunHistoryEntry> sortedNewestFirst(QList<RunHistoryEntry> entries);

// The source the list filters and searches by: the stored label, with "Selected Text" (exactly)
// read as "Clipboard" so both spellings of one source fall under one picker item.
QString filterSourceLabel(const RunHistoryEntry &entry);
// The stored state, or for an older record without one the state its kind implies.
RunHistoryEntry::PipelineState effectiveState(const RunHistoryEntry &entry);
QString stateLabel(RunHistoryEntry::PipelineState state);
QString stateLabel(const RunHistoryEntry &entry);

bool matchesKind(const RunHistoryEntry &entry, ActivityLogEntryFilter filter);
// The text a search looks in: output, input, user prompt, transcript, helper, source, prompt and
// state label joined by single spaces (so a query may run across two fields), lower-cased for the
// user's locale and canonically composed. Worth keeping per entry: it depends on the entry alone.
QString searchKey(const RunHistoryEntry &entry, const QLocale &locale = QLocale());
// The query as searchKey() folds text; empty when the search text is blank.
QString searchQuery(const QString &searchText, const QLocale &locale = QLocale());
// `key` and `query` as searchKey() and searchQuery() give them. Accents count: "cafe" is not "café".
bool matchesSearch(const QString &key, const QString &query);
// The kind, helper and source tests (the search is matchesSearch's).
bool matchesPickers(const RunHistoryEntry &entry, const ActivityLogFilterCriteria &criteria);
// The entries that pass every test, in their order.
QList<RunHistoryEntry> filteredEntries(const QList<RunHistoryEntry> &entries, const ActivityLogFilterCriteria &criteria,
    const QLocale &locale = QLocale());

// "All Helpers" then every distinct helper name; "All Sources" then every distinct filter source
// label. Taken from all entries, sorted by code point of the composed text (upper case first).
QStringList availableHelpers(const QList<RunHistoryEntry> &entries);
QStringList availableSources(const QList<RunHistoryEntry> &entries);

// "Today", "Yesterday", "Last 7 Days" (also for a date after today), "Last 30 Days", else the
// month and year in `locale` ("March 2025"). Days are counted between local calendar dates.
QString dayTitle(const QDateTime &createdAt, const QDateTime &now, const QLocale &locale = QLocale());
// "Today" 0, "Yesterday" 1, "Last 7 Days" 2, "Last 30 Days" 3, a month 100.
int dayGroupRank(const QString &title);
// `visible` under their day titles: groups by rank, month groups newest first; entries newest first.
QList<ActivityLogDayGroup> groupedByDay(
    const QList<RunHistoryEntry> &visible, const QDateTime &now, const QLocale &locale = QLocale());

// The id of the entry `delta` places from `selected` within `ordered`, stopping at both ends; the
// first entry when `selected` is none or not listed; none when `ordered` is empty.
std::optional<QUuid> movedSelection(const QList<QUuid> &ordered, const std::optional<QUuid> &selected, int delta);

// The list pane's width. The stored width is what the user dragged to; what is shown keeps 420
// points for the detail pane, and never goes below 220.
inline constexpr double minimumLeftPaneWidth = 220;
inline constexpr double defaultLeftPaneWidth = 360;
inline constexpr double detailPaneReserve = 420;
// The stored width shown in a body `availableWidth` wide.
double shownLeftPaneWidth(double storedWidth, double availableWidth);
// A stored width as the page starts from it: one below 220, or not a number, becomes 360.
double repairedLeftPaneWidth(double storedWidth);

} // namespace ActivityLogRules
} // namespace quillmot
