/*
 * Turns the log's selected history entry into what a detail pane shows: section rows with text,
 * buttons and heights, or an error or interrupted card, plus a popover of prompts to run. Signals
 * from the log lead to rebuild(), which copies the entry and derives the state from it, then to
 * syncEditBuffer(), which needs that copy. Section rows are always made whole from m_sectionList,
 * the edit buffer, the stored heights and the pane height. Button presses arrive as action names
 * and leave as calls on the log or as signals carrying a copy of the entry.
 */
#include "windows/ActivityLog/ActivityLogDetailModel.h"

#include "windows/ActivityLog/ActivityLogModel.h"

#include <QFileInfo>

#include <cmath>

namespace quillmot {

namespace {

using Section = ActivityLogDetailSection;
namespace Rules = ActivityLogDetailRules;

QString detailIDText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

ActivityLogDetailModel::ActivityLogDetailModel(ActivityLogModel &log, QObject *parent)
    : QObject(parent)
    , m_log(log)
{
    using SectionRole = ValueListModel<ActivityLogSectionRow>::Role;
    // The first function names a row by its section alone, so the result rows of two entries share
    // a name. What sets them apart is resetToken, which is built from the entry's id and the
    // section.
    m_sections = new ValueListModel<ActivityLogSectionRow>(
        [](const ActivityLogSectionRow &row) { return Rules::toString(row.section); },
        {
            SectionRole { "section", [](const ActivityLogSectionRow &row) { return Rules::toString(row.section); } },
            SectionRole { "title", [](const ActivityLogSectionRow &row) { return row.title; } },
            SectionRole { "text", [](const ActivityLogSectionRow &row) { return row.text; } },
            SectionRole { "editable", [](const ActivityLogSectionRow &row) { return row.editable; } },
            SectionRole { "sectionHeight", [](const ActivityLogSectionRow &row) { return row.height; } },
            SectionRole { "hasDividerBelow", [](const ActivityLogSectionRow &row) { return row.hasDividerBelow; } },
            SectionRole { "actions", [](const ActivityLogSectionRow &row) { return row.actions; } },
            SectionRole { "symbolName", [](const ActivityLogSectionRow &row) { return row.symbolName; } },
            SectionRole { "symbolTone", [](const ActivityLogSectionRow &row) { return row.symbolTone; } },
            SectionRole { "chips", [](const ActivityLogSectionRow &row) { return row.chips; } },
            SectionRole { "resetToken", [](const ActivityLogSectionRow &row) { return row.resetToken; } },
            SectionRole { "imagePath", [](const ActivityLogSectionRow &row) { return row.imagePath; } },
            SectionRole { "imageMissing", [](const ActivityLogSectionRow &row) { return row.imageMissing; } },
            SectionRole { "imageDetail", [](const ActivityLogSectionRow &row) { return row.imageDetail; } },
        },
        this);
    using OptionRole = ValueListModel<ActivityLogRunPromptRow>::Role;
    // Rows are named by their key, not by optionID, because header, divider and empty rows have no
    // option and would all share an empty id.
    m_runPromptRows
        = new ValueListModel<ActivityLogRunPromptRow>([](const ActivityLogRunPromptRow &row) { return row.key; },
            {
                OptionRole { "rowKey", [](const ActivityLogRunPromptRow &row) { return row.key; } },
                OptionRole { "kind", [](const ActivityLogRunPromptRow &row) { return row.kind; } },
                OptionRole { "optionID", [](const ActivityLogRunPromptRow &row) { return row.optionID; } },
                OptionRole { "title", [](const ActivityLogRunPromptRow &row) { return row.title; } },
                OptionRole { "highlight", [](const ActivityLogRunPromptRow &row) { return row.highlight; } },
            },
            this);

    // A selection signal is first checked for a real change, while an entries signal always
    // rebuilds. Playback changes touch no rows, so that signal is passed straight on.
    connect(&m_log, &ActivityLogModel::selectionChanged, this, [this] { selectionDidChange(); });
    connect(&m_log, &ActivityLogModel::entriesChanged, this, [this] { historyDidChange(); });
    connect(&m_log, &ActivityLogModel::runPromptOptionsChanged, this, [this] { rebuildRunPromptRows(); });
    connect(&m_log, &ActivityLogModel::playingAudioEntryChanged, this, &ActivityLogDetailModel::playingChanged);
    // The first fill comes after both list models exist, since these calls write into them.
    // rebuild() has to precede syncEditBuffer(), which reads the m_entry it sets.
    rebuild();
    syncEditBuffer();
    rebuildRunPromptRows();
}

ActivityLogDetailModel::~ActivityLogDetailModel() = default;

QString ActivityLogDetailModel::entryIDText() const
{
    return m_entry ? detailIDText(m_entry->id) : QString();
}

// ---- Following the log ----

void ActivityLogDetailModel::selectionDidChange()
{
    // Whole entries are compared, not ids: choosing the same unchanged entry again does nothing,
    // but the same id with new contents goes on to a rebuild.
    const std::optional<RunHistoryEntry> selected = m_log.selectedEntry();
    if (selected == m_entry)
        return;
    historyDidChange();
}

// Runs for a new selection and for changed entries alike. It notes what the old entry leaves
// behind, rebuilds for the new one, and sends the old entry's edit last.
void ActivityLogDetailModel::historyDidChange()
{
    const std::optional<RunHistoryEntry> selected = m_log.selectedEntry();
    // Ids are compared as optionals, so going from an entry to no selection counts as another
    // entry, while none to none, or the same id with new text, does not.
    const bool otherEntry = (selected ? std::optional<QUuid>(selected->id) : std::nullopt)
        != (m_entry ? std::optional<QUuid>(m_entry->id) : std::nullopt);
    // An edit about to be dropped goes out to be written, once the pane shows the new entry.
    std::optional<std::pair<RunHistoryEntry, QString>> commit;
    // With the same id still selected, an armed Delete, an open popover and a half-typed result
    // all survive the update.
    if (otherEntry) {
        setDeleteArmed(false);
        setRunPromptPopoverOpen(false);
        // This must run before syncEditBuffer(), which may replace the buffer. The entry is looked
        // up by the buffer's own id among those the log still holds, so the edit of an entry that
        // has left the log finds no match and is dropped.
        if (const std::optional<QString> edit = Rules::pendingResultEdit(m_editBuffer)) {
            for (const RunHistoryEntry &kept : m_log.entries()) {
                if (kept.id == m_editBuffer.entryID) {
                    commit.emplace(kept, *edit);
                    break;
                }
            }
        }
    }
    rebuild();
    syncEditBuffer();
    if (commit)
        emit resultEditCommitRequested(commit->first, commit->second);
}

// Resets every derived field before filling any, so nothing from the previous entry stays when a
// branch below sets only some of them. With no entry the section list stays empty and there are no
// rows.
void ActivityLogDetailModel::rebuild()
{
    m_entry = m_log.selectedEntry();
    // The cast goes through int, so Content and the enum returned by detailContent() must keep
    // matching numeric values.
    m_content = Content(int(Rules::detailContent(m_entry)));
    m_errorCard = {};
    m_interruptedCard = {};
    m_recordingLabel.reset();
    m_recoveryVoiceID.reset();
    m_canRetry = false;
    m_sectionList.clear();
    if (m_entry) {
        const RunHistoryEntry &entry = *m_entry;
        if (m_content == Content::ErrorCard) {
            m_errorCard = Rules::errorCard(entry);
            // A failed upload keeps its recording: it can be heard and retried at once, not only
            // once a relaunch has turned the entry into a kept recording's.
            m_recoveryVoiceID = m_log.recoveryVoiceEntryID(entry);
            if (m_recoveryVoiceID) {
                // The label needs the audio's details, but retrying does not: with a recovery id
                // and no audio info, m_canRetry still becomes true and the label stays unset.
                if (const std::optional<ActivityLogAudioInfo> audio = m_log.audioInfo(entry))
                    m_recordingLabel = Rules::recordingLabel(audio->fileName, audio->duration);
                m_canRetry = true;
            }
        } else {
            m_sectionList = m_content == Content::Sections ? Rules::detailSections(entry) : QList<Section> {};
            // True for the interrupted card and for a section list that starts with the state
            // section. Other entries skip the log queries below and keep no label, no recovery id
            // and no retry.
            const bool hasStateHeader = m_content == Content::InterruptedCard
                || (!m_sectionList.isEmpty() && m_sectionList.first() == Section::state);
            // The file checks are for the headers that offer Play and Retry.
            if (hasStateHeader) {
                const QString summary = m_log.interruptedRunSummary(entry);
                if (m_content == Content::InterruptedCard)
                    m_interruptedCard = Rules::interruptedCard(entry, summary);
                if (const std::optional<ActivityLogAudioInfo> audio = m_log.audioInfo(entry))
                    m_recordingLabel = Rules::recordingLabel(audio->fileName, audio->duration);
                // Must be set before the next line, which weighs it together with the summary to
                // decide on Retry.
                m_recoveryVoiceID = m_log.recoveryVoiceEntryID(entry);
                m_canRetry = Rules::canRetryInterruptedEntry(entry, m_recoveryVoiceID, summary);
            }
        }
    }
    // Rows are replaced before detailChanged goes out, so a listener that reads them sees rows of
    // the entry just loaded.
    rebuildSections();
    emit detailChanged();
}

// Makes the rows in two passes: first the content of each section, then the heights, which depend
// on the whole list and the pane. It never asks the log for the selection, so typing, dragging and
// resizing can call it without reloading the entry.
void ActivityLogDetailModel::rebuildSections()
{
    QList<ActivityLogSectionRow> rows;
    if (m_entry) {
        const RunHistoryEntry &entry = *m_entry;
        for (qsizetype index = 0; index < m_sectionList.size(); ++index) {
            const Section section = m_sectionList[index];
            ActivityLogSectionRow row;
            row.section = section;
            row.title = Rules::sectionTitle(section);
            // The last row has nothing below it to resize against. With three sections, rows 0 and
            // 1 get a divider and row 2 does not.
            row.hasDividerBelow = index + 1 < m_sectionList.size();
            // The same key that m_storedHeights uses, made from the entry and the section.
            row.resetToken = Rules::detailHeightKey(entry.id, section);
            switch (section) {
            case Section::state: {
                const ActivityLogStateAppearance appearance
                    = Rules::stateSectionAppearance(ActivityLogRules::effectiveState(entry));
                row.title = appearance.title;
                row.symbolName = appearance.symbolName;
                row.symbolTone = ActivityLogFormatting::toString(appearance.tone);
                row.chips = Rules::headerChips(entry);
                row.text = m_log.pipelineStateDetailText(entry);
                if (hasRecording())
                    row.actions << QStringLiteral("play");
                if (m_canRetry)
                    row.actions << QStringLiteral("retry");
                break;
            }
            case Section::source: {
                row.chips = Rules::headerChips(entry);
                row.text = Rules::sourceSectionText(entry);
                if (!row.text.isEmpty())
                    row.actions << QStringLiteral("copySource") << QStringLiteral("runPrompt");
                row.actions << QStringLiteral("delete");
                // There are three outcomes: a plain file gives its path, a path where nothing
                // exists is marked missing, and something else that exists, such as a folder,
                // gives neither.
                if (const std::optional<QString> image = Rules::sourceImagePath(entry)) {
                    const QFileInfo file(*image);
                    if (file.isFile())
                        row.imagePath = *image;
                    else
                        row.imageMissing = !file.exists();
                    row.imageDetail = Rules::sourceImageDetail(entry);
                }
                break;
            }
            case Section::prompt:
                // An absent prompt shows as empty text. The copy button stays, but triggerAction()
                // then sends nothing.
                row.text = Rules::detailPromptText(entry).value_or(QString());
                row.actions << QStringLiteral("copyPrompt");
                break;
            case Section::transcript:
                row.text = Rules::detailTranscriptText(entry).value_or(QString());
                row.actions << QStringLiteral("copyTranscript");
                break;
            case Section::result:
                // Read through the edit buffer rather than from the entry alone, so that text
                // typed but not yet written survives a rebuild caused by a resize or a divider
                // drag.
                row.text = Rules::currentResultText(m_editBuffer, entry);
                row.editable = true;
                if (Rules::hasResultOutput(entry))
                    row.actions << QStringLiteral("viewResult");
                row.actions << QStringLiteral("copyResult");
                break;
            }
            rows << row;
        }
    }
    // Heights are worked out for the list as a whole and matched to rows by index, so
    // detailHeights() must return one value per section in the same order. Without an entry both
    // lists are empty.
    const double usable = Rules::usableDetailHeight(m_paneHeight, m_sectionList.size());
    const QList<double> heights = Rules::detailHeights(
        m_sectionList, m_entry ? storedHeights(m_entry->id) : ActivityLogSectionHeights {}, usable);
    for (qsizetype index = 0; index < rows.size(); ++index)
        rows[index].height = heights[index];
    const bool scroll = !m_sectionList.isEmpty() && Rules::detailSectionsScroll(m_sectionList, usable);
    m_sections->setValues(std::move(rows));
    if (scroll != m_sectionsScroll)
        m_sectionsScroll = scroll;
    // Sent on every rebuild, whether or not a height moved.
    emit heightsChanged();
}

const QList<ActivityLogSectionRow> &ActivityLogDetailModel::sectionRows() const
{
    return m_sections->values();
}

// ---- Cards ----

QString ActivityLogDetailModel::cardTitle() const
{
    if (m_content == Content::ErrorCard)
        return QStringLiteral("Error Message");
    // When neither card is shown this is the title of an empty card, because rebuild() clears
    // m_interruptedCard first.
    return m_interruptedCard.appearance.title;
}

QString ActivityLogDetailModel::cardSymbolName() const
{
    if (m_content == Content::ErrorCard)
        return QStringLiteral("exclamationmark.triangle.fill");
    return m_interruptedCard.appearance.symbolName;
}

QString ActivityLogDetailModel::cardSymbolTone() const
{
    if (m_content == Content::ErrorCard)
        return ActivityLogFormatting::toString(ActivityLogSymbolTone::error);
    if (m_content != Content::InterruptedCard)
        return QString();
    return ActivityLogFormatting::toString(m_interruptedCard.appearance.tone);
}

QStringList ActivityLogDetailModel::cardChips() const
{
    if (m_content != Content::InterruptedCard)
        return {};
    // The order is fixed: helper, source, then state.
    return { m_interruptedCard.helperChip, m_interruptedCard.sourceChip, m_interruptedCard.appearance.chip };
}

bool ActivityLogDetailModel::cardSourceExpanded() const
{
    return m_entry && m_expandedSources.contains(m_entry->id);
}

void ActivityLogDetailModel::toggleCardSourceExpanded()
{
    if (!m_entry)
        return;
    // remove() reports whether the id was there. The first click finds nothing and inserts it, the
    // second removes it and stops. The set is kept per entry, so an expanded source is still
    // expanded when its entry is selected again.
    if (!m_expandedSources.remove(m_entry->id))
        m_expandedSources.insert(m_entry->id);
    emit detailChanged();
}

// ---- Recording ----

bool ActivityLogDetailModel::isPlaying() const
{
    return m_entry && m_log.playingAudioEntryID() == m_entry->id;
}

QString ActivityLogDetailModel::playButtonTitle() const
{
    return Rules::playButtonTitle(isPlaying());
}

QString ActivityLogDetailModel::playButtonIcon() const
{
    return Rules::playButtonIcon(isPlaying());
}

// ---- Heights ----

void ActivityLogDetailModel::setPaneHeight(double height)
{
    // NaN, infinite and negative heights become 0. A stored NaN would also defeat the comparison
    // below, since NaN never equals itself, and every call would rebuild.
    if (!std::isfinite(height) || height < 0)
        height = 0;
    if (height == m_paneHeight)
        return;
    m_paneHeight = height;
    rebuildSections();
}

// Collects the heights set by dragging for one entry. Sections never dragged are left out of the
// result, and detailHeights() has to supply theirs.
ActivityLogSectionHeights ActivityLogDetailModel::storedHeights(const QUuid &entryID) const
{
    ActivityLogSectionHeights heights;
    for (Section section : { Section::state, Section::source, Section::prompt, Section::transcript, Section::result }) {
        const auto found = m_storedHeights.constFind(Rules::detailHeightKey(entryID, section));
        if (found != m_storedHeights.cend())
            heights[section] = *found;
    }
    return heights;
}

// The translation counts from the start of the drag, not from the last call. Calls with 10 and
// then 25 both pass the heights held at the first call, so the second means 25 in total, not 35.
void ActivityLogDetailModel::dragDivider(int upperRow, double translation)
{
    // Both the row and the one below it must exist: with three sections, rows 0 and 1 are accepted
    // and 2 is refused.
    if (!m_entry || upperRow < 0 || upperRow + 1 >= m_sectionList.size() || !std::isfinite(translation))
        return;
    const Section upper = m_sectionList[upperRow];
    const Section lower = m_sectionList[upperRow + 1];
    // A fresh snapshot is taken when the entry or either section differs from the drag in
    // progress, so a drag that was never ended cannot lend its heights to another divider.
    if (!m_dividerDrag || m_dividerDrag->entryID != m_entry->id || m_dividerDrag->upper != upper
        || m_dividerDrag->lower != lower) {
        // Taken from the rows on show rather than from m_storedHeights, which has no value for a
        // section that was never dragged.
        ActivityLogSectionHeights shown;
        for (const ActivityLogSectionRow &row : m_sections->values())
            shown[row.section] = row.height;
        m_dividerDrag = DividerDrag { m_entry->id, upper, lower, shown };
    }
    const ActivityLogResizedPair pair = Rules::resizedSectionHeights(upper, lower, m_dividerDrag->heights, translation);
    // Both halves are stored, and the rebuild reads them back. They stay under this entry's keys,
    // so they apply again when it is next selected.
    m_storedHeights.insert(Rules::detailHeightKey(m_entry->id, upper), pair.upper);
    m_storedHeights.insert(Rules::detailHeightKey(m_entry->id, lower), pair.lower);
    rebuildSections();
}

void ActivityLogDetailModel::endDividerDrag()
{
    // Without this, a second drag of the same divider would reuse the first drag's starting
    // heights and the sections would jump.
    m_dividerDrag.reset();
}

// ---- The result editor ----

void ActivityLogDetailModel::syncEditBuffer()
{
    // The rows were last built with the old buffer, so a changed one needs them built again for
    // the result row to show its text. An unchanged buffer costs nothing.
    const ActivityLogEditBuffer synced = Rules::syncedEditBuffer(m_editBuffer, m_entry);
    if (synced == m_editBuffer)
        return;
    m_editBuffer = synced;
    rebuildSections();
    emit resultTextChanged();
}

void ActivityLogDetailModel::setResultText(const QString &text)
{
    // Text equal to the buffer's is ignored, but only if the buffer belongs to this entry: equal
    // text held for another entry still has to be taken over.
    if (!m_entry || (m_editBuffer.entryID == m_entry->id && m_editBuffer.text == text))
        return;
    m_editBuffer = Rules::editedBuffer(m_editBuffer, m_entry->id, text);
    // Only the result row changes with a keystroke.
    QList<ActivityLogSectionRow> rows = m_sections->values();
    // The other fields of the row, its height included, are kept, so no heights are recomputed
    // while typing.
    for (ActivityLogSectionRow &row : rows) {
        if (row.section == Section::result)
            row.text = text;
    }
    m_sections->setValues(std::move(rows));
    emit resultTextChanged();
}

// Sends the pending edit without waiting for the selection to move. If the buffer's entry has left
// the log, nothing is sent and the buffer stays as it was.
void ActivityLogDetailModel::commitPendingResultEdit()
{
    const std::optional<QString> edit = Rules::pendingResultEdit(m_editBuffer);
    if (!edit)
        return;
    for (const RunHistoryEntry &kept : m_log.entries()) {
        if (kept.id == m_editBuffer.entryID) {
            // Written from here on: the next history that brings it loads it as the result.
            m_editBuffer.sourceText = m_editBuffer.text;
            emit resultTextChanged();
            emit resultEditCommitRequested(kept, *edit);
            return;
        }
    }
}

// ---- Actions ----

void ActivityLogDetailModel::triggerAction(const QString &action)
{
    // Handled ahead of the disarming further down, because pressDelete() must see whether an
    // earlier click has already armed it.
    if (action == QLatin1String("delete")) {
        pressDelete();
        return;
    }
    if (action == QLatin1String("runPrompt")) {
        setRunPromptPopoverOpen(!m_runPromptPopoverOpen);
        return;
    }
    static const QStringList known { QStringLiteral("copyError"), QStringLiteral("copySource"),
        QStringLiteral("copyPrompt"), QStringLiteral("copyTranscript"), QStringLiteral("copyResult"),
        QStringLiteral("viewResult"), QStringLiteral("play"), QStringLiteral("retry") };
    if (!known.contains(action) || !m_entry)
        return;
    // Any other button of the pane takes back a first Delete click.
    setDeleteArmed(false);
    // A copy, because calls on the log and slots of the signals can lead back to
    // historyDidChange(), which replaces m_entry.
    const RunHistoryEntry entry = *m_entry;
    if (action == QLatin1String("copyError")) {
        if (m_content == Content::ErrorCard)
            emit copyRequested(m_errorCard.message);
    } else if (action == QLatin1String("copySource")) {
        const QString source = Rules::sourceSectionText(entry);
        if (!source.isEmpty())
            emit copyRequested(source);
    } else if (action == QLatin1String("copyPrompt")) {
        if (const std::optional<QString> prompt = Rules::detailPromptText(entry))
            emit copyRequested(*prompt);
    } else if (action == QLatin1String("copyTranscript")) {
        if (const std::optional<QString> transcript = Rules::detailTranscriptText(entry))
            emit copyRequested(*transcript);
    } else if (action == QLatin1String("copyResult")) {
        // Copies the text as typed so far, written or not. Unlike the source, it is sent even when
        // empty.
        emit copyRequested(Rules::currentResultText(m_editBuffer, entry));
    } else if (action == QLatin1String("viewResult")) {
        if (Rules::hasResultOutput(entry))
            emit viewResultRequested(entry, Rules::currentResultText(m_editBuffer, entry));
    } else if (action == QLatin1String("play")) {
        // Checked here too, since the action arrives as a plain name and does not prove that a
        // play button was showing.
        if (hasRecording())
            m_log.playAudio(entry);
    } else if (action == QLatin1String("retry")) {
        retry();
    }
}

void ActivityLogDetailModel::setDeleteArmed(bool armed)
{
    if (armed == m_deleteArmed)
        return;
    m_deleteArmed = armed;
    emit deleteArmedChanged();
}

// Deleting takes two presses: the first only arms the button, the second deletes. Selecting
// another entry in between disarms it, so the next press arms again.
void ActivityLogDetailModel::pressDelete()
{
    if (!m_entry)
        return;
    if (!m_deleteArmed) {
        setDeleteArmed(true);
        return;
    }
    // The copy keeps the entry for deleteRequested: the log may announce the deletion at once, and
    // m_entry would then already hold another entry or none.
    const RunHistoryEntry entry = *m_entry;
    setDeleteArmed(false);
    m_log.deleteEntry(entry);
    emit deleteRequested(entry);
}

void ActivityLogDetailModel::retry()
{
    if (!m_entry)
        return;
    const RunHistoryEntry entry = *m_entry;
    // Asked again: the recording may have gone since the button showed.
    if (!m_log.canRetryInterruptedEntry(entry))
        return;
    // Playback of this entry is stopped before the retry is requested.
    m_log.stopAudioPlayback(entry.id);
    // A kept recording takes precedence and is retried by its own id, with the entry's id
    // alongside. Without one, the whole entry is sent for an ordinary retry.
    if (const std::optional<QUuid> recoveryID = m_log.recoveryVoiceEntryID(entry))
        emit retryVoiceRecoveryRequested(*recoveryID, entry.id);
    else
        emit retryInterruptedRequested(entry);
}

// ---- The run-prompt popover ----

void ActivityLogDetailModel::setRunPromptPopoverOpen(bool open)
{
    if (open == m_runPromptPopoverOpen)
        return;
    m_runPromptPopoverOpen = open;
    // Opening starts with no highlight, and the rows are updated before the signal goes out.
    // Closing leaves the highlight until the next opening, and the search text is kept in both
    // cases.
    if (open)
        setRunPromptHighlight(std::nullopt, std::nullopt);
    emit runPromptPopoverOpenChanged();
}

void ActivityLogDetailModel::setRunPromptSearchText(const QString &text)
{
    if (text == m_runPromptSearchText)
        return;
    m_runPromptSearchText = text;
    // Cleared directly rather than through setRunPromptHighlight(), which would rebuild the rows
    // once more. Here one rebuild covers both the new text and the lost highlight, whose option
    // may no longer match.
    m_selectedOptionID.reset();
    m_hoveredOptionID.reset();
    rebuildRunPromptRows();
    emit runPromptSearchTextChanged();
    emit runPromptHighlightChanged();
}

// The options that keys and clicks act on, filtered by the same search text as the rows.
QList<RunPromptOption> ActivityLogDetailModel::combinedRunPromptOptions() const
{
    return Rules::combinedRunPromptOptions(m_log.runPromptOptions(), m_runPromptSearchText);
}

const QList<ActivityLogRunPromptRow> &ActivityLogDetailModel::runPromptRowValues() const
{
    return m_runPromptRows->values();
}

// Lays out both sections as one flat list. Two helpers and an empty library give six rows: header,
// option, option, divider, header, empty. The prefixes keep an option whose id is "divider" from
// clashing with the divider row's key.
void ActivityLogDetailModel::rebuildRunPromptRows()
{
    QList<ActivityLogRunPromptRow> rows;
    for (const RunPromptOption::Section section :
        { RunPromptOption::Section::myHelpers, RunPromptOption::Section::promptLibrary }) {
        const QString name
            = section == RunPromptOption::Section::myHelpers ? QStringLiteral("myHelpers") : QStringLiteral("library");
        if (section == RunPromptOption::Section::promptLibrary)
            rows << ActivityLogRunPromptRow { QStringLiteral("divider"), QStringLiteral("divider"), {}, {}, {} };
        rows << ActivityLogRunPromptRow { QStringLiteral("header::") + name, QStringLiteral("header"), {},
            Rules::runPromptSectionTitle(section), {} };
        const QList<RunPromptOption> options
            = Rules::filteredRunPromptOptions(m_log.runPromptOptions(), section, m_runPromptSearchText);
        if (options.isEmpty())
            rows << ActivityLogRunPromptRow { QStringLiteral("empty::") + name, QStringLiteral("empty"), {},
                Rules::runPromptEmptyText(section), {} };
        for (const RunPromptOption &option : options) {
            rows << ActivityLogRunPromptRow { QStringLiteral("option::") + option.id, QStringLiteral("option"),
                option.id, option.title,
                Rules::toString(Rules::runPromptHighlight(option.id, m_hoveredOptionID, m_selectedOptionID)) };
        }
    }
    m_runPromptRows->setValues(std::move(rows));
}

void ActivityLogDetailModel::setRunPromptHighlight(
    const std::optional<QString> &selected, const std::optional<QString> &hovered)
{
    // The highlight is part of each option row, so a real change means rebuilding the rows, and an
    // unchanged pair stops here.
    if (selected == m_selectedOptionID && hovered == m_hoveredOptionID)
        return;
    m_selectedOptionID = selected;
    m_hoveredOptionID = hovered;
    rebuildRunPromptRows();
    emit runPromptHighlightChanged();
}

void ActivityLogDetailModel::hoverRunPromptOption(const QString &optionID)
{
    // Header, divider and empty rows carry an empty option id. Passing over them leaves the last
    // hovered option as it was.
    if (optionID.isEmpty())
        return;
    setRunPromptHighlight(m_selectedOptionID, optionID);
}

// Moving from row A to row B may report entering B first. The hover is then B, so the late leave
// of A matches nothing and B stays highlighted.
void ActivityLogDetailModel::leaveRunPromptOption(const QString &optionID)
{
    // Entering the next row may come before leaving this one.
    if (m_hoveredOptionID == optionID)
        setRunPromptHighlight(m_selectedOptionID, std::nullopt);
}

void ActivityLogDetailModel::runPromptKey(const QString &key)
{
    if (key == QLatin1String("up") || key == QLatin1String("down")) {
        const std::optional<QString> moved = Rules::movedRunPromptSelection(
            combinedRunPromptOptions(), m_selectedOptionID, key == QLatin1String("up") ? -1 : 1);
        // Only the selection moves; the hovered option is passed back unchanged. When there is
        // nothing to move to, the highlight stays as it is.
        if (moved)
            setRunPromptHighlight(moved, m_hoveredOptionID);
    } else if (key == QLatin1String("return")) {
        // Both the hovered and the selected option are offered, and chosenRunPromptOption()
        // decides between them. With no option or no selected entry, Return does nothing and the
        // popover stays open.
        const std::optional<RunPromptOption> option
            = Rules::chosenRunPromptOption(combinedRunPromptOptions(), m_hoveredOptionID, m_selectedOptionID);
        if (option && m_log.selectedEntry())
            chooseOption(*option);
    } else if (key == QLatin1String("escape")) {
        setRunPromptPopoverOpen(false);
    }
}

void ActivityLogDetailModel::chooseRunPromptOption(const QString &optionID)
{
    // Only options that match the current search can be chosen, so an id that is filtered out or
    // gone does nothing. The loop runs over its own list, which stays valid while chooseOption()
    // changes the highlight and the popover.
    for (const RunPromptOption &option : combinedRunPromptOptions()) {
        if (option.id == optionID) {
            chooseOption(option);
            return;
        }
    }
}

// The shared end of a click and of Return. The popover is closed and playback of the entry stopped
// before the request goes out, and the entry is copied first so that the request carries the one
// the option was chosen for.
void ActivityLogDetailModel::chooseOption(const RunPromptOption &option)
{
    if (!m_entry)
        return;
    const RunHistoryEntry entry = *m_entry;
    setRunPromptHighlight(option.id, m_hoveredOptionID);
    setRunPromptPopoverOpen(false);
    m_log.stopAudioPlayback(entry.id);
    emit runPromptRequested(entry, option);
}

} // namespace quillmot
