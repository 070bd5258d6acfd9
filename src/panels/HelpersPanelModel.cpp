/*
 * Holds what the helpers panel shows and lets the user act on: the helper list, the search query,
 * the selection, the list or edit mode and the editor's draft session. Setters of list state do
 * nothing on an equal value and otherwise emit listChanged, which rebuilds the row model.
 * Filtering, completion, selection moves and digit keys are worked out afresh from the helpers and
 * the query at each call, so nothing cached can go stale. What the user does in the view goes out
 * through the optional view callbacks. The editor has a draft to show only while the mode and the
 * session name the same helper.
 */
#include "panels/HelpersPanelModel.h"

#include "core/DebugLogger.h"
#include "model/HotkeyTokens.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <chrono>

namespace quillmot {
namespace {

// How long an entry stays lit after activateSelection.
constexpr auto activationHighlight = std::chrono::milliseconds(120);

// The text as the search compares it: composed, so that a precomposed and a decomposed accent
// match, then lower-cased as the user's language does it.
QString searchForm(const QString &text)
{
    return QLocale().toLower(text.normalized(QString::NormalizationForm_C));
}

// Counts what a reader sees as characters, so a letter with a combining accent is one although it
// takes two code units. The finder returns -1 past the end, which ends the loop; empty text gives
// 0.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The text after its first `count` characters (grapheme clusters).
QString dropGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // With fewer clusters than `count` the finder gives -1 and nothing is left. With exactly
        // `count` it gives the text's length, and the remainder is empty as well.
        position = finder.toNextBoundary();
        if (position < 0)
            return {};
    }
    return text.mid(position);
}

QString kindLine(const Helper &helper)
{
    // Being universal outranks the source, so a universal voice helper reads "Universal", not
    // "Dictate".
    if (helper.isUniversal)
        return QStringLiteral("Universal");
    switch (helper.source) {
    case Helper::Source::voice:
        return QStringLiteral("Dictate");
    case Helper::Source::assistant:
        return QStringLiteral("Assistant");
    // Both sources leave the switch for the common "Transform" below. Listing them instead of a
    // default label lets the compiler point out a source added later.
    case Helper::Source::selectedText:
    case Helper::Source::screenshot:
        break;
    }
    return QStringLiteral("Transform");
}

QStringList tokensOf(const std::optional<QString> &display)
{
    return display ? hotkeyTokens(*display) : QStringList();
}

} // namespace

HelpersPanelModel::HelpersPanelModel(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_rowModel(new HelpersPanelRowModel(this))
{
    // Connected before anyone outside can connect, so slots that listen to listChanged later find
    // the row model already rebuilt.
    connect(this, &HelpersPanelModel::listChanged, this, &HelpersPanelModel::refreshRows);
    // A panel on screen follows an appearance changed while it shows.
    connect(Theme::instance(), &Theme::appearanceChanged, this, [this] { setDark(Theme::instance()->isDark()); });
    refreshRows();
}

HelpersPanelModel::~HelpersPanelModel() = default;

void HelpersPanelModel::setHelpers(const QList<Helper> &helpers)
{
    if (helpers == m_helpers)
        return;
    m_helpers = helpers;
    Q_EMIT listChanged();
    // A helper edited elsewhere changes what the editor shows only through a new session.
    Q_EMIT modeChanged();
}

void HelpersPanelModel::setAskSettings(const AskWindowActionSettings &settings)
{
    if (settings == m_askSettings)
        return;
    m_askSettings = settings;
    Q_EMIT listChanged();
}

void HelpersPanelModel::setShowsSystemAskFallback(bool shows)
{
    if (shows == m_showsSystemAskFallback)
        return;
    m_showsSystemAskFallback = shows;
    Q_EMIT listChanged();
}

void HelpersPanelModel::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    Q_EMIT listChanged();
}

void HelpersPanelModel::setAskHotkeyDisplay(const std::optional<QString> &display)
{
    if (display == m_askHotkeyDisplay)
        return;
    m_askHotkeyDisplay = display;
    Q_EMIT listChanged();
}

// The title is no part of a row, yet it shares listChanged, so the row model is handed the same
// rows again. The web site's host works the same way.
void HelpersPanelModel::setSavedTimeMenuTitle(const std::optional<QString> &title)
{
    if (title == m_savedTimeMenuTitle)
        return;
    m_savedTimeMenuTitle = title;
    Q_EMIT listChanged();
}

void HelpersPanelModel::setDark(bool dark)
{
    // The kit's controls in the panel draw from the theme; both follow the one appearance setting.
    Theme::instance()->setDark(dark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT appearanceChanged();
    Q_EMIT listChanged(); // the rows' title colours
}

void HelpersPanelModel::setWebSiteHost(const QString &host)
{
    if (host == m_webSiteHost)
        return;
    m_webSiteHost = host;
    Q_EMIT listChanged();
}

// Leaves the selection alone, even when the new query filters the selected helper out.
// selectedHelper() then gives nothing until ensureSelection() or moveSelection() picks a listed
// entry.
void HelpersPanelModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT listChanged();
}

void HelpersPanelModel::setSelectedEntry(const std::optional<HelpersPanelSelection> &entry)
{
    if (entry == m_selectedEntry)
        return;
    m_selectedEntry = entry;
    Q_EMIT selectionChanged();
}

// Changes the mode only; the draft session is begun and cleared separately. Between the two calls
// editDraftObject() gives null, so the view never gets a draft that belongs to another helper.
void HelpersPanelModel::setMode(const HelpersPanelMode &mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

// The drag mark shares selectionChanged with the selected and the lit entry.
void HelpersPanelModel::setDraggedHelperID(const std::optional<QUuid> &id)
{
    if (id == m_draggedHelperID)
        return;
    m_draggedHelperID = id;
    Q_EMIT selectionChanged();
}

// Matches the query anywhere in the name, and the name only. The order of the whole list is kept,
// and a query of nothing but spaces filters nothing.
QList<Helper> HelpersPanelModel::filteredHelpers() const
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty())
        return m_helpers;
    const QString needle = searchForm(trimmed);
    QList<Helper> result;
    for (const Helper &helper : m_helpers) {
        if (searchForm(helper.name).contains(needle))
            result.append(helper);
    }
    return result;
}

bool HelpersPanelModel::showsNumericShortcuts() const
{
    return m_query.trimmed().isEmpty();
}

// The digit follows the place in the whole list, whatever the query: places 0 to 8 give "1" to
// "9", place 9 gives "0", and later helpers or an unknown id give none. rows() repeats this
// mapping, so change both together.
std::optional<QString> HelpersPanelModel::reservedNumericShortcutLabel(const QUuid &id) const
{
    for (qsizetype position = 0; position < m_helpers.size(); ++position) {
        if (m_helpers[position].id != id)
            continue;
        if (position <= 8)
            return QString::number(position + 1);
        if (position == 9)
            return QStringLiteral("0");
        return std::nullopt;
    }
    return std::nullopt;
}

// The first helper in list order whose name starts with the query. Searching the filtered list
// loses none, since a name that starts with the text also contains it.
std::optional<Helper> HelpersPanelModel::tabCompletionHelper() const
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString prefix = searchForm(trimmed);
    for (const Helper &helper : filteredHelpers()) {
        if (searchForm(helper.name).startsWith(prefix))
            return helper;
    }
    return std::nullopt;
}

// The rest of the name, to be shown behind the typed text: "Trans" typed against "Translate"
// leaves "late". Both sides are counted in grapheme clusters, so an accent typed composed and
// stored decomposed still cuts at the right place. A name typed in full has nothing left to offer.
std::optional<QString> HelpersPanelModel::inlineCompletion() const
{
    const auto helper = tabCompletionHelper();
    if (!helper)
        return std::nullopt;
    const qsizetype typed = graphemeCount(m_query.trimmed());
    if (graphemeCount(helper->name) <= typed)
        return std::nullopt;
    return dropGraphemes(helper->name, typed);
}

// Looks among the filtered helpers, so a selection that the query hides, or whose helper was
// removed, counts as none.
std::optional<Helper> HelpersPanelModel::selectedHelper() const
{
    if (!m_selectedEntry || m_selectedEntry->kind != HelpersPanelSelection::Kind::helper)
        return std::nullopt;
    for (const Helper &helper : filteredHelpers()) {
        if (helper.id == m_selectedEntry->helperID)
            return helper;
    }
    return std::nullopt;
}

// The order must match rows(), Ask first and then the filtered helpers, or the arrow keys would
// jump about on screen.
QList<HelpersPanelSelection> HelpersPanelModel::selectableEntries() const
{
    QList<HelpersPanelSelection> entries;
    if (m_showsSystemAskFallback)
        entries.append(HelpersPanelSelection::ask());
    for (const Helper &helper : filteredHelpers())
        entries.append(HelpersPanelSelection::helper(helper.id));
    return entries;
}

void HelpersPanelModel::ensureSelection()
{
    const QList<HelpersPanelSelection> entries = selectableEntries();
    if (entries.isEmpty()) {
        setSelectedEntry(std::nullopt);
        return;
    }
    // A selection that is still listed stays, even if its place changed. Otherwise the first entry
    // is taken, which is Ask when that row is shown.
    if (m_selectedEntry && entries.contains(*m_selectedEntry))
        return;
    setSelectedEntry(entries.first());
}

void HelpersPanelModel::moveSelection(int delta)
{
    const QList<HelpersPanelSelection> entries = selectableEntries();
    if (entries.isEmpty())
        return;
    const qsizetype current = m_selectedEntry ? entries.indexOf(*m_selectedEntry) : -1;
    // With no selection, or one no longer listed, the first entry is taken whatever `delta` says.
    if (current < 0) {
        setSelectedEntry(entries.first());
        return;
    }
    const qsizetype count = entries.size();
    // Wraps at both ends. C++ keeps the sign in a remainder, hence the added count: with 4
    // entries, going up from 0 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3, the last entry.
    setSelectedEntry(entries[((current + delta) % count + count) % count]);
}

std::optional<Helper> HelpersPanelModel::acceptInlineCompletionAndSelect()
{
    const auto helper = tabCompletionHelper();
    if (!helper)
        return std::nullopt;
    // `helper` is a copy, so it outlives whatever listeners do on this change. The full name as
    // query still matches the helper, so the selection set next is a listed one.
    setQuery(helper->name);
    setSelectedEntry(HelpersPanelSelection::helper(helper->id));
    return helper;
}

std::optional<Helper> HelpersPanelModel::helperForNumericKeyCode(quint16 keyCode) const
{
    // Digits are text once something is typed, and a busy panel runs nothing. Past this check the
    // query is blank, so the filtered list is the whole list and its places agree with the digits
    // on the rows.
    if (!showsNumericShortcuts() || m_isBusy)
        return std::nullopt;
    const auto position = HelpersPanelNumericShortcuts::index(keyCode);
    const QList<Helper> listed = filteredHelpers();
    if (!position || *position > 9 || *position >= listed.size())
        return std::nullopt;
    return listed[*position];
}

void HelpersPanelModel::activateSelection(const std::optional<HelpersPanelSelection> &entry)
{
    // Each activation takes a new number, so an earlier timer cannot put out a later light. If a
    // second one comes 50 ms after the first, the timer at 120 ms finds another number and leaves;
    // the one at 170 ms clears the entry.
    const int sequence = ++m_activationSequence;
    m_activatedEntry = entry;
    Q_EMIT selectionChanged();
    const std::weak_ptr<char> alive = m_alive;
    m_clock.schedule(activationHighlight, [this, alive, sequence] {
        // The alive check must come first: once the model is gone, reading m_activationSequence
        // would touch freed memory.
        if (!alive.lock() || sequence != m_activationSequence)
            return;
        m_activatedEntry.reset();
        Q_EMIT selectionChanged();
    });
}

void HelpersPanelModel::beginEditSession(const Helper &helper)
{
    setEditProblem(std::nullopt);
    setEditNotice(std::nullopt);
    // The view may still hold the session it replaces for this turn of the event loop.
    if (m_editDraftSession)
        m_editDraftSession.release()->deleteLater();
    m_editDraftSession = std::make_unique<HelperEditDraftSession>(helper);
    Q_EMIT modeChanged();
}

void HelpersPanelModel::clearEditSession()
{
    // Cleared before the check for a session, so a leftover problem or notice goes even when no
    // session is open.
    setEditProblem(std::nullopt);
    setEditNotice(std::nullopt);
    if (!m_editDraftSession)
        return;
    // The view may still hold the session for this turn of the event loop.
    m_editDraftSession.release()->deleteLater();
    Q_EMIT modeChanged();
}

void HelpersPanelModel::setEditProblem(const std::optional<HelperSaveProblem> &problem)
{
    if (problem == m_editProblem)
        return;
    m_editProblem = problem;
    Q_EMIT editProblemChanged();
}

void HelpersPanelModel::setEditNotice(const std::optional<HelperEditNotice> &notice)
{
    if (notice == m_editNotice)
        return;
    m_editNotice = notice;
    Q_EMIT editNoticeChanged();
}

// Brings back the state of a fresh opening: no query, no selection, the list, full opacity at once
// and no draft. A highlight timer still running is not cancelled; it finds the entry empty and
// merely signals once more.
void HelpersPanelModel::resetSession()
{
    setQuery(QString());
    setSelectedEntry(std::nullopt);
    if (m_activatedEntry) {
        m_activatedEntry.reset();
        Q_EMIT selectionChanged();
    }
    setMode(HelpersPanelMode::list());
    setContentOpacity(1.0, false);
    clearEditSession();
}

bool HelpersPanelModel::performDrop(const QUuid &targetID)
{
    // The drag ends here before anything else, so it is over even for a drop on the dragged row
    // itself, which is refused, and before the reorder callback changes the list.
    const std::optional<QUuid> dragged = m_draggedHelperID;
    setDraggedHelperID(std::nullopt);
    if (!dragged || *dragged == targetID)
        return false;
    if (viewReorderHelpers)
        viewReorderHelpers(*dragged, targetID);
    return true;
}

void HelpersPanelModel::setContentOpacity(double opacity, bool animated)
{
    // A change of the flag alone signals too.
    if (opacity == m_contentOpacity && animated == m_contentOpacityAnimated)
        return;
    // The flag first: the view's transition must know whether to ease before the value moves.
    m_contentOpacityAnimated = animated;
    m_contentOpacity = opacity;
    Q_EMIT contentOpacityChanged();
}

void HelpersPanelModel::setPanelShellHeight(double height)
{
    if (height == m_panelShellHeight)
        return;
    m_panelShellHeight = height;
    Q_EMIT panelShellHeightChanged();
}

// The number grows with each request, so asking twice in a row still counts as two requests.
void HelpersPanelModel::requestSearchFocus()
{
    ++m_searchFocusRequestID;
    Q_EMIT searchFocusRequested();
}

// A key that is no UUID, such as "ask", parses to the null id and gives nothing. That is why the
// Ask row can be neither dragged nor dropped on.
std::optional<QUuid> HelpersPanelModel::helperIDForKey(const QString &key) const
{
    const QUuid id = QUuid::fromString(key);
    if (id.isNull())
        return std::nullopt;
    return id;
}

std::optional<Helper> HelpersPanelModel::helperWithID(const QUuid &id) const
{
    for (const Helper &helper : m_helpers) {
        if (helper.id == id)
            return helper;
    }
    return std::nullopt;
}

void HelpersPanelModel::tapRow(const QString &key)
{
    // A busy panel draws its rows disabled: a click does nothing and says nothing.
    if (m_isBusy)
        return;
    if (key == QLatin1String("ask")) {
        DebugLogger::log(QStringLiteral("helpers panel tap run system action: title=") + m_askSettings.name);
        if (viewRunEntry)
            viewRunEntry(HelpersPanelSelection::ask(), std::nullopt);
        return;
    }
    // The key may name a helper removed since the row was drawn; then the tap does nothing.
    const auto id = helperIDForKey(key);
    const auto helper = id ? helperWithID(*id) : std::nullopt;
    if (!helper)
        return;
    DebugLogger::log(QStringLiteral("helpers panel tap run helper: helper=") + helper->name);
    if (viewRunEntry)
        viewRunEntry(HelpersPanelSelection::helper(helper->id), helper);
}

void HelpersPanelModel::editRow(const QString &key)
{
    if (key == QLatin1String("ask")) {
        if (viewEditAsk)
            viewEditAsk();
        return;
    }
    if (const auto id = helperIDForKey(key); id && viewEditHelper)
        viewEditHelper(*id);
}

void HelpersPanelModel::createHelper()
{
    if (viewCreateHelper)
        viewCreateHelper();
}

void HelpersPanelModel::openUsageStatistics()
{
    if (viewOpenUsageStatistics)
        viewOpenUsageStatistics();
}

void HelpersPanelModel::openWebSite()
{
    if (viewOpenWebSite)
        viewOpenWebSite();
}

void HelpersPanelModel::beginDrag(const QString &key)
{
    setDraggedHelperID(helperIDForKey(key));
}

// Returns whether the drop was accepted. A drop on a row without a helper id also ends the drag.
bool HelpersPanelModel::dropOn(const QString &key)
{
    const auto id = helperIDForKey(key);
    if (!id) {
        setDraggedHelperID(std::nullopt);
        return false;
    }
    return performDrop(*id);
}

void HelpersPanelModel::cancelDrag()
{
    setDraggedHelperID(std::nullopt);
}

void HelpersPanelModel::reportListHeight(double height)
{
    if (viewContentHeightChange)
        viewContentHeightChange(height);
}

// Kept without a signal; only the latest report counts.
void HelpersPanelModel::reportSearchFieldTop(double screenY)
{
    m_searchFieldScreenTopY = screenY;
}

void HelpersPanelModel::exitEdit(bool commit)
{
    if (viewExitEdit)
        viewExitEdit(commit);
}

void HelpersPanelModel::deleteEditedHelper()
{
    if (!m_editDraftSession)
        return;
    if (viewDeleteHelper)
        viewDeleteHelper(m_editDraftSession->draft().id);
}

// Filters by itself instead of calling filteredHelpers(), because each row needs its place in the
// whole list: when only the third helper matches, its row still carries "3".
QList<HelpersPanelRow> HelpersPanelModel::rows() const
{
    QList<HelpersPanelRow> result;
    if (m_showsSystemAskFallback)
        result.append(askRow());
    const QString trimmed = m_query.trimmed();
    const QString needle = searchForm(trimmed);
    for (qsizetype position = 0; position < m_helpers.size(); ++position) {
        const Helper &helper = m_helpers[position];
        if (!trimmed.isEmpty() && !searchForm(helper.name).contains(needle))
            continue;
        // The digit belongs to the place in the whole list, as reservedNumericShortcutLabel says.
        const QString digit = position <= 8 ? QString::number(position + 1)
            : position == 9                 ? QStringLiteral("0")
                                            : QString();
        result.append(HelpersPanelRow {
            .key = idText(helper.id),
            .name = helper.name,
            .symbolName = helper.symbolName,
            .accent = accentColor(helper.accent),
            .titleColor = accentTitleColor(helper.accent, m_dark),
            .kindLine = kindLine(helper),
            .tokens = tokensOf(helper.hotkeyDisplay()),
            .hold = helper.hotkeyMode == Helper::HotkeyMode::hold,
            .digit = digit,
        });
    }
    return result;
}

void HelpersPanelModel::refreshRows()
{
    m_rowModel->setRows(rows());
}

// Digit and hold stay at their defaults: the digits count helpers only, so showing or hiding Ask
// shifts none of them.
HelpersPanelRow HelpersPanelModel::askRow() const
{
    return {
        .key = QStringLiteral("ask"),
        .name = m_askSettings.name,
        .symbolName = m_askSettings.symbolName,
        .accent = accentColor(m_askSettings.accent),
        .titleColor = accentTitleColor(m_askSettings.accent, m_dark),
        .kindLine = QStringLiteral("Ask"),
        .tokens = tokensOf(m_askHotkeyDisplay),
    };
}

// The first text appears both when no helper exists and when none matches the query.
QString HelpersPanelModel::placeholder() const
{
    return filteredHelpers().isEmpty() ? QStringLiteral("Type helper name or prompt text")
                                       : QStringLiteral("Type to search or press 1 to 9 to run");
}

// The model keeps ownership. A session that is replaced or cleared is deleted through the event
// loop, so do not keep the pointer beyond modeChanged. Reading editingHelperID relies on the list
// check before it: a mode other than the list must carry an id.
HelperEditDraftSession *HelpersPanelModel::editDraftObject() const
{
    // A helper whose file went while its edit waits stays in the editor, its text there to copy.
    if (m_mode.isList() || !m_editDraftSession || m_editDraftSession->draft().id != *m_mode.editingHelperID)
        return nullptr;
    return m_editDraftSession.get();
}

} // namespace quillmot
