/*
 * Turns run records into the rows, titles and picker items of a list. Entries pass the kind,
 * helper and source tests, then the search; the ones kept are grouped under day titles and sorted
 * newest first. Titles serve both as shown text and as values that are compared, so a changed
 * wording has to agree wherever it is tested. Search keys and queries go through the same folding,
 * which is what lets a plain substring test compare them. The last functions work out a moved
 * selection and a usable pane width from their arguments alone.
 */
#include "windows/ActivityLog/ActivityLogRules.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillmot::ActivityLogRules {

namespace {

using PipelineState = RunHistoryEntry::PipelineState;
using EntryKind = RunHistoryEntry::EntryKind;

QString activityLogFolded(const QString &text, const QLocale &locale)
{
    // Lower-casing may decompose a letter; composing afterwards lets canonically equivalent
    // spellings meet, while an accent stays a different letter.
    return locale.toLower(text).normalized(QString::NormalizationForm_C);
}

// Two spellings of one text (composed or not) are one name, in the pickers and in their filters.
bool activityLogSameText(const QString &a, const QString &b)
{
    // The plain comparison comes first, so equal strings skip the cost of normalizing both.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Gives the values in composed form, which may differ from the spelling an entry stores; a picked
// item still finds its entries because activityLogSameText compares composed forms.
QStringList activityLogSortedDistinct(QStringList values)
{
    QSet<QString> seen;
    QStringList distinct;
    for (QString &value : values) {
        // Composing before the lookup merges spellings: "e" followed by a combining acute and the
        // single letter "é" yield one item.
        value = value.normalized(QString::NormalizationForm_C);
        if (!seen.contains(value)) {
            seen.insert(value);
            distinct << value;
        }
    }
    // QString's operator< compares UTF-16 code units; for code points beyond the basic plane that
    // order differs from code-point order, so compare by UCS-4.
    std::stable_sort(
        distinct.begin(), distinct.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return distinct;
}

} // namespace

// matchesPickers reads this exact text as "no restriction"; criteria holding another wording would
// be compared as a helper's name.
QString allHelpersTitle()
{
    return QStringLiteral("All Helpers");
}

QString allSourcesTitle()
{
    return QStringLiteral("All Sources");
}

QString title(ActivityLogEntryFilter filter)
{
    switch (filter) {
    case ActivityLogEntryFilter::all:
        return QStringLiteral("All Activity");
    case ActivityLogEntryFilter::workflow:
        return QStringLiteral("Workflow");
    case ActivityLogEntryFilter::cancelled:
        return QStringLiteral("Cancelled");
    case ActivityLogEntryFilter::errors:
        return QStringLiteral("Errors");
    }
    // Reached just for a value outside the enum. The switch has no default, so compilers can warn
    // when a new enumerator is not handled.
    return QStringLiteral("All Activity");
}

std::optional<ActivityLogEntryFilter> entryFilterFromTitle(QStringView text)
{
    // Testing against title() keeps both directions in step, but a new filter must be added to
    // this list and to entryFilterTitles() by hand.
    for (const auto filter : { ActivityLogEntryFilter::all, ActivityLogEntryFilter::workflow,
             ActivityLogEntryFilter::cancelled, ActivityLogEntryFilter::errors }) {
        if (text == title(filter))
            return filter;
    }
    return std::nullopt;
}

const QStringList &entryFilterTitles()
{
    static const QStringList titles { title(ActivityLogEntryFilter::all), title(ActivityLogEntryFilter::workflow),
        title(ActivityLogEntryFilter::cancelled), title(ActivityLogEntryFilter::errors) };
    return titles;
}

QList<RunHistoryEntry> sortedNewestFirst(QList<RunHistoryEntry> entries)
{
    // The comparison must stay strict: with >= two equal times would each come before the other,
    // which breaks the ordering std::stable_sort requires.
    std::stable_sort(entries.begin(), entries.end(),
        [](const RunHistoryEntry &a, const RunHistoryEntry &b) { return a.createdAt > b.createdAt; });
    return entries;
}

QString filterSourceLabel(const RunHistoryEntry &entry)
{
    if (entry.sourceLabel == QLatin1String("Selected Text"))
        return QStringLiteral("Clipboard");
    return entry.sourceLabel;
}

RunHistoryEntry::PipelineState effectiveState(const RunHistoryEntry &entry)
{
    // A stored state wins over the kind. An entry of kind error with a stored recovery state is
    // labelled "Recovery", yet matchesKind still lists it under errors, since that test reads the
    // kind.
    if (entry.pipelineState)
        return *entry.pipelineState;
    switch (entry.kind) {
    case EntryKind::workflow:
        return PipelineState::completed;
    case EntryKind::error:
        return PipelineState::failed;
    case EntryKind::cancelled:
        return PipelineState::cancelled;
    }
    return PipelineState::completed;
}

QString stateLabel(RunHistoryEntry::PipelineState state)
{
    switch (state) {
    case PipelineState::interrupted:
        return QStringLiteral("Interrupted");
    case PipelineState::cancelled:
        return QStringLiteral("Cancelled");
    case PipelineState::recovery:
        return QStringLiteral("Recovery");
    case PipelineState::audioRecorded:
        return QStringLiteral("Audio recorded");
    case PipelineState::transcribing:
        return QStringLiteral("Transcribing");
    case PipelineState::transcribed:
        return QStringLiteral("Transcribed");
    case PipelineState::processing:
        return QStringLiteral("Processing");
    case PipelineState::completed:
        return QStringLiteral("Completed");
    case PipelineState::failed:
        return QStringLiteral("Failed");
    case PipelineState::unrecoverable:
        return QStringLiteral("Unrecoverable");
    }
    return QString();
}

QString stateLabel(const RunHistoryEntry &entry)
{
    return stateLabel(effectiveState(entry));
}

bool matchesKind(const RunHistoryEntry &entry, ActivityLogEntryFilter filter)
{
    switch (filter) {
    case ActivityLogEntryFilter::all:
        return true;
    case ActivityLogEntryFilter::workflow:
        return entry.kind == EntryKind::workflow;
    case ActivityLogEntryFilter::cancelled:
        // An unset pipelineState is unequal to any state, so only a stored interruption counts. An
        // interrupted entry of kind workflow therefore shows under both Workflow and Cancelled.
        return entry.kind == EntryKind::cancelled || entry.pipelineState == PipelineState::interrupted;
    case ActivityLogEntryFilter::errors:
        return entry.kind == EntryKind::error;
    }
    return true;
}

QString searchKey(const RunHistoryEntry &entry, const QLocale &locale)
{
    const QChar space(u' ');
    QString joined;
    // Just a size hint: a long user prompt or transcript makes the string grow past it without
    // changing the result.
    joined.reserve(entry.outputText.size() + entry.inputText.size() + entry.prompt.size() + 64);
    joined += entry.outputText;
    joined += space;
    joined += entry.inputText;
    joined += space;
    joined += entry.userPromptText.value_or(QString());
    joined += space;
    joined += entry.transcript.value_or(QString());
    joined += space;
    joined += entry.helperName;
    joined += space;
    joined += filterSourceLabel(entry);
    joined += space;
    joined += entry.prompt;
    joined += space;
    joined += stateLabel(entry);
    // Key and query must be folded with the same locale. Turkish lower-cases "I" to a dotless "ı",
    // so a key folded that way would not contain an "i" from a query folded in English.
    return activityLogFolded(joined, locale);
}

QString searchQuery(const QString &searchText, const QLocale &locale)
{
    // Only the ends are trimmed; two spaces inside a query must occur as two spaces in the key.
    return activityLogFolded(searchText.trimmed(), locale);
}

bool matchesSearch(const QString &key, const QString &query)
{
    return query.isEmpty() || key.contains(query);
}

bool matchesPickers(const RunHistoryEntry &entry, const ActivityLogFilterCriteria &criteria)
{
    if (!matchesKind(entry, criteria.kind))
        return false;
    // An empty helper is not a wildcard: it keeps just the entries whose helper name is empty. The
    // source test below works the same way.
    if (criteria.helper != allHelpersTitle() && !activityLogSameText(entry.helperName, criteria.helper))
        return false;
    if (criteria.source != allSourcesTitle() && !activityLogSameText(filterSourceLabel(entry), criteria.source))
        return false;
    return true;
}

QList<RunHistoryEntry> filteredEntries(
    const QList<RunHistoryEntry> &entries, const ActivityLogFilterCriteria &criteria, const QLocale &locale)
{
    const QString query = searchQuery(criteria.searchText, locale);
    QList<RunHistoryEntry> kept;
    for (const RunHistoryEntry &entry : entries) {
        // The picker tests run first, so the costly search key is built only for entries that pass
        // them.
        if (matchesPickers(entry, criteria) && matchesSearch(searchKey(entry, locale), query))
            kept << entry;
    }
    return kept;
}

QStringList availableHelpers(const QList<RunHistoryEntry> &entries)
{
    QStringList names;
    names.reserve(entries.size());
    for (const RunHistoryEntry &entry : entries)
        names << entry.helperName;
    // The "any" item is put in front after sorting, so it leads whatever the names are.
    return QStringList { allHelpersTitle() } + activityLogSortedDistinct(std::move(names));
}

QStringList availableSources(const QList<RunHistoryEntry> &entries)
{
    QStringList sources;
    sources.reserve(entries.size());
    for (const RunHistoryEntry &entry : entries)
        sources << filterSourceLabel(entry);
    return QStringList { allSourcesTitle() } + activityLogSortedDistinct(std::move(sources));
}

QString dayTitle(const QDateTime &createdAt, const QDateTime &now, const QLocale &locale)
{
    // Both times become local before their dates are taken, and dates are counted rather than
    // hours: 23:59 seen two minutes later is already "Yesterday".
    const QDate day = createdAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day.isValid() && today.isValid()) {
        const qint64 days = day.daysTo(today);
        if (days == 0)
            return QStringLiteral("Today");
        if (days == 1)
            return QStringLiteral("Yesterday");
        // With today 31 March, 25 March is 6 days back and falls here, 24 March (7) and 2 March
        // (29) fall under "Last 30 Days", and 1 March (30) gets its month title. A future date
        // gives a negative count and lands here too.
        if (days <= 6)
            return QStringLiteral("Last 7 Days");
        if (days <= 29)
            return QStringLiteral("Last 30 Days");
    }
    return locale.toString(day, QStringLiteral("MMMM yyyy"));
}

// Ranks are found by the text dayTitle() returns. A title reworded there but not here would rank
// 100 and sort among the months.
int dayGroupRank(const QString &title)
{
    if (title == QLatin1String("Today"))
        return 0;
    if (title == QLatin1String("Yesterday"))
        return 1;
    if (title == QLatin1String("Last 7 Days"))
        return 2;
    if (title == QLatin1String("Last 30 Days"))
        return 3;
    return 100;
}

QList<ActivityLogDayGroup> groupedByDay(
    const QList<RunHistoryEntry> &visible, const QDateTime &now, const QLocale &locale)
{
    QList<ActivityLogDayGroup> groups;
    // Holds positions in `groups`, not pointers, because appending a group may move the earlier
    // ones in memory.
    QHash<QString, qsizetype> groupOfTitle;
    for (const RunHistoryEntry &entry : visible) {
        const QString title = dayTitle(entry.createdAt, now, locale);
        auto found = groupOfTitle.constFind(title);
        if (found == groupOfTitle.cend()) {
            // The size before the append is the index the new group is about to get.
            found = groupOfTitle.insert(title, groups.size());
            groups.append(ActivityLogDayGroup { title, {} });
        }
        groups[*found].entries << entry;
    }
    // Entries are sorted before the groups, because the group comparison takes each first entry as
    // the newest.
    for (ActivityLogDayGroup &group : groups)
        group.entries = sortedNewestFirst(std::move(group.entries));
    std::stable_sort(groups.begin(), groups.end(), [](const ActivityLogDayGroup &a, const ActivityLogDayGroup &b) {
        const int rankA = dayGroupRank(a.title);
        const int rankB = dayGroupRank(b.title);
        // Each fixed title has its own rank and one group, so only month groups tie, at 100, and
        // go on to be compared by their newest entry.
        if (rankA != rankB)
            return rankA < rankB;
        if (a.entries.isEmpty() || b.entries.isEmpty())
            return !a.entries.isEmpty() && b.entries.isEmpty();
        return a.entries.first().createdAt > b.entries.first().createdAt;
    });
    return groups;
}

std::optional<QUuid> movedSelection(const QList<QUuid> &ordered, const std::optional<QUuid> &selected, int delta)
{
    if (ordered.isEmpty())
        return std::nullopt;
    const qsizetype position = selected ? ordered.indexOf(*selected) : -1;
    if (position < 0)
        return ordered.first();
    // With five ids, position 3 and delta 4 give 7, which is clamped to 4. Adding in 64 bits keeps
    // a large delta from overflowing.
    const qint64 moved = std::clamp<qint64>(qint64(position) + delta, 0, ordered.size() - 1);
    return ordered[moved];
}

double shownLeftPaneWidth(double storedWidth, double availableWidth)
{
    // A stored 600 in a body of 900 shows as 480 (900 - 420); in 500 the maximum would be 80, so
    // it is raised to 220. The stored width is not altered, and a body of 1100 shows 600 again.
    const double maximum = std::max(availableWidth - detailPaneReserve, minimumLeftPaneWidth);
    const double stored = repairedLeftPaneWidth(storedWidth);
    return std::max(std::min(stored, maximum), minimumLeftPaneWidth);
}

// A width that is too small goes to the default, not to the minimum: 219 becomes 360 while 220
// stays. The finite test is also what catches NaN, since NaN < 220 is false. There is no upper
// limit here; shownLeftPaneWidth() applies one.
double repairedLeftPaneWidth(double storedWidth)
{
    // An infinite width is as unusable as a missing one: it would push the detail pane out.
    if (!std::isfinite(storedWidth) || storedWidth < minimumLeftPaneWidth)
        return defaultLeftPaneWidth;
    return storedWidth;
}

} // namespace quillmot::ActivityLogRules
