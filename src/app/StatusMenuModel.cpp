/*
 * Turns the current update state, run history and a few titles and shortcuts into the ordered rows
 * of the status menu, with no widget involved. A build picks the two newest runs, gives each a
 * title, subtitle and symbol, and files its id under the row's tag, so a click that reports only
 * action and tag can be led back to its run. Long texts go through one shared truncation that
 * counts characters as a reader sees them. Two free functions at the end turn a window hotkey into
 * a menu key equivalent or into text, and yield nothing when the hotkey is unusable.
 */
#include "app/StatusMenuModel.h"

#include "model/WindowHotkeys.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace quillmot {
namespace {

// Line feeds become blanks before the trim, so text made only of line feeds ends up empty and
// logMenuTitle can fall back to another title.
QString oneLine(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result.trimmed();
}

// A run with no recorded state reads as cancelled. The switch has no default, which lets a
// compiler point out a state added later; the last return covers a value outside the enum.
QString pipelineLabel(const std::optional<RunHistoryEntry::PipelineState> &state)
{
    using State = RunHistoryEntry::PipelineState;
    if (!state)
        return QStringLiteral("Cancelled");
    switch (*state) {
    case State::cancelled:
        return QStringLiteral("Cancelled");
    case State::recovery:
        return QStringLiteral("Recovery");
    case State::audioRecorded:
        return QStringLiteral("Audio recorded");
    case State::transcribing:
        return QStringLiteral("Transcribing");
    case State::transcribed:
        return QStringLiteral("Transcribed");
    case State::processing:
        return QStringLiteral("Processing");
    case State::completed:
        return QStringLiteral("Completed");
    case State::failed:
        return QStringLiteral("Failed");
    case State::unrecoverable:
        return QStringLiteral("Unrecoverable");
    case State::interrupted:
        return QStringLiteral("Interrupted");
    }
    return QStringLiteral("Cancelled");
}

bool isInterrupted(const RunHistoryEntry &entry)
{
    // An empty optional compares unequal to any state, so a run without a state is not
    // interrupted.
    return entry.pipelineState == RunHistoryEntry::PipelineState::interrupted;
}

// Headers are disabled and keep tag 0 and the action none, so they can't be chosen.
StatusMenuItem header(const QString &title)
{
    StatusMenuItem item;
    item.type = StatusMenuItem::Type::header;
    item.title = title;
    item.enabled = false;
    return item;
}

StatusMenuItem separator()
{
    StatusMenuItem item;
    item.type = StatusMenuItem::Type::separator;
    item.enabled = false;
    return item;
}

// Leaves the tag at 0. Callers that need to find the row again, or to tell two rows with the same
// action apart, set one themselves.
StatusMenuItem action(const QString &title, StatusMenuAction what)
{
    StatusMenuItem item;
    item.title = title;
    item.action = what;
    return item;
}

} // namespace

QString MenuKeyEquivalent::displayText() const
{
    QStringList parts;
    for (HotkeyModifier modifier : modifiers)
        parts << displayLabel(modifier);
    // A blank would be invisible after the last "+", so it is spelled out; windowMenuShortcut
    // stores the space key in just that form.
    parts << (key == QLatin1String(" ") ? QStringLiteral("Space") : key.toUpper());
    return parts.join(QLatin1Char('+'));
}

QString truncatedGraphemes(const QString &text, int keep)
{
    // size() counts UTF-16 units, which are never fewer than the visible characters, so a text
    // this short can't need cutting and the boundary search is skipped.
    if (text.size() <= keep)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (int i = 0; i < keep; ++i) {
        // Each step moves `cut` past one whole character, so a surrogate pair or combining mark is
        // not split. With `keep` 3, "abcde" gives 1, 2, 3 and becomes "abc…". A negative result
        // means the text ran out early and fits as it is.
        cut = finder.toNextBoundary();
        if (cut < 0)
            return text;
    }
    // Three emoji of two units each have size 6 and pass the first test with `keep` 3, but `cut`
    // is then 6, the end of the text, and no ellipsis is added.
    if (finder.toNextBoundary() < 0)
        return text; // exactly `keep` characters
    return text.left(cut) + QChar(0x2026);
}

QString StatusMenuModel::updateActionTitle(const AppUpdateState &state)
{
    return state.isNone() ? QStringLiteral("Check for Updates...") : QStringLiteral("Install Update");
}

QString StatusMenuModel::logMenuTitle(const RunHistoryEntry &entry)
{
    using Kind = RunHistoryEntry::EntryKind;
    QString candidate;
    QString fallback;
    switch (entry.kind) {
    case Kind::cancelled:
        candidate = entry.inputText.trimmed();
        fallback = entry.helperName + QStringLiteral(" cancelled");
        break;
    case Kind::error:
        candidate = entry.inputText.trimmed();
        fallback = QStringLiteral("System Error");
        break;
    case Kind::workflow:
        // Only an empty output gives way to the input. An output of nothing but whitespace is
        // still taken here, and the helper name replaces it below.
        candidate = entry.outputText.isEmpty() ? entry.inputText : entry.outputText;
        fallback = entry.helperName;
        break;
    }
    candidate = oneLine(candidate);
    // Tested after oneLine, so blank text counts as missing. The fallback is cut to the same
    // length, since a helper name can be long too.
    if (candidate.isEmpty())
        candidate = fallback;
    return truncatedGraphemes(candidate, 36);
}

QString StatusMenuModel::activitySubtitle(const RunHistoryEntry &entry)
{
    using Kind = RunHistoryEntry::EntryKind;
    // The order of the tests decides: an error reads "System Error" even if its state is
    // interrupted, and an interrupted workflow shows its state instead of its source.
    // activitySymbolName tests in the same order, so keep the two in step or text and symbol will
    // disagree.
    if (entry.kind == Kind::error)
        return QStringLiteral("System Error");
    QString subtitle;
    if (isInterrupted(entry)) {
        subtitle = entry.helperName + QStringLiteral(" | Interrupted");
    } else if (entry.kind == Kind::workflow) {
        const QString source
            = entry.sourceLabel == QLatin1String("Selected Text") ? QStringLiteral("Clipboard") : entry.sourceLabel;
        subtitle = entry.helperName + QStringLiteral(" | ") + source;
    } else {
        subtitle = entry.helperName + QStringLiteral(" | ") + pipelineLabel(entry.pipelineState);
    }
    return truncatedGraphemes(oneLine(subtitle), 44);
}

QString StatusMenuModel::activitySymbolName(const RunHistoryEntry &entry)
{
    using Kind = RunHistoryEntry::EntryKind;
    if (entry.kind == Kind::error)
        return QStringLiteral("exclamationmark.triangle.fill");
    if (isInterrupted(entry))
        return QStringLiteral("exclamationmark.arrow.trianglehead.2.clockwise.rotate.90");
    if (entry.kind == Kind::cancelled)
        return QStringLiteral("xmark.circle.fill");
    return entry.sourceLabel == QLatin1String("Voice") ? QStringLiteral("mic") : QStringLiteral("doc.text");
}

QList<RunHistoryEntry> StatusMenuModel::recentEntriesForMenu(const QList<RunHistoryEntry> &history)
{
    // Only two rows are shown: a partial sort of positions avoids copying and sorting 2000 entries.
    QList<qsizetype> order(history.size());
    std::iota(order.begin(), order.end(), 0);
    // With no history this is 0, and the sort and the copy loop below do nothing.
    const qsizetype take = std::min<qsizetype>(2, order.size());
    std::partial_sort(order.begin(), order.begin() + take, order.end(), [&](qsizetype a, qsizetype b) {
        const QDateTime &ta = history[a].createdAt, &tb = history[b].createdAt;
        // partial_sort isn't stable, so equal times are settled by position. Runs at 9:00, 10:00
        // and 10:00 give positions 1 and 2, in that order.
        return ta != tb ? ta > tb : a < b;
    });
    QList<RunHistoryEntry> recent;
    for (qsizetype i = 0; i < take; ++i)
        recent << history[order[i]];
    return recent;
}

// Rows are appended in display order, and the tray matches them to its menu entries by position.
// The list stores copies, so a row's fields must be filled in before it is appended. `dark` is not
// set here and stays false.
StatusMenuModel StatusMenuModel::build(const Inputs &inputs)
{
    StatusMenuModel model;
    QList<StatusMenuItem> &items = model.items;

    if (!inputs.updateState.isNone()) {
        items << header(inputs.updateState.menuLineText(inputs.appName));
        // Present only while there is an update state to show; the row runs checkForUpdates
        // despite its title.
        StatusMenuItem install = action(QStringLiteral("Install Update"), StatusMenuAction::checkForUpdates);
        install.tag = updateActionTag;
        items << install << separator();
    }

    items << header(inputs.appName.toUpper());
    StatusMenuItem showAll = action(QStringLiteral("Show All Helpers"), StatusMenuAction::showAllHelpers);
    showAll.tag = showAllHelpersTag;
    showAll.symbolName = QStringLiteral("list.number");
    showAll.symbolDescription = QStringLiteral("Show All Helpers");
    showAll.subtitle = QStringLiteral("Search and run any helper");
    showAll.keyEquivalent = inputs.helpersPanelShortcut;
    items << showAll << separator();

    items << header(QStringLiteral("ACTIVITY"));
    // A null history is treated like an empty one and leads to the disabled placeholder row.
    const QList<RunHistoryEntry> recent
        = inputs.history ? recentEntriesForMenu(*inputs.history) : QList<RunHistoryEntry>();
    if (recent.isEmpty()) {
        StatusMenuItem none = action(QStringLiteral("No recent activity"), StatusMenuAction::none);
        none.enabled = false;
        items << none;
    }
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const RunHistoryEntry &entry = recent[i];
        StatusMenuItem row = action(logMenuTitle(entry), StatusMenuAction::openHistoryEntry);
        // The two rows get tags 2000 and 2001. They share one action, so the tag alone tells them
        // apart, and the map ties it to the run shown when the menu was built, even if newer runs
        // arrive since.
        row.tag = firstActivityTag + i;
        row.symbolName = activitySymbolName(entry);
        row.symbolDescription = entry.helperName;
        row.subtitle = activitySubtitle(entry);
        model.logEntryIDByMenuTag.insert(row.tag, entry.id);
        items << row;
    }
    model.recentEntries = int(recent.size());
    items << action(QStringLiteral("Open Activity Log"), StatusMenuAction::openHistoryWindow) << separator();

    items << header(QStringLiteral("EXPLORE"));
    StatusMenuItem sandbox = action(QStringLiteral("Prompt Sandbox"), StatusMenuAction::openPromptLibrary);
    sandbox.spacerImage = true;
    StatusMenuItem generate = action(QStringLiteral("Generate Prompt"), StatusMenuAction::openGeneratePrompt);
    generate.spacerImage = true;
    items << sandbox << generate;
    if (inputs.savedTimeTitle) {
        StatusMenuItem saved = action(*inputs.savedTimeTitle, StatusMenuAction::openUsageStatisticsWindow);
        saved.symbolName = QStringLiteral("clock.arrow.circlepath");
        saved.symbolDescription = QStringLiteral("Saved Time");
        saved.subtitle = QStringLiteral("View full statistics");
        items << saved;
    }
    items << separator();

    StatusMenuItem feedback = action(QStringLiteral("Feedback"), StatusMenuAction::openFeedback);
    feedback.symbolName = QStringLiteral("envelope");
    feedback.symbolDescription = QStringLiteral("Feedback");
    // In-window keys use Ctrl on Linux.
    StatusMenuItem settings = action(QStringLiteral("Settings"), StatusMenuAction::openSettings);
    settings.keyEquivalent = MenuKeyEquivalent { QStringLiteral(","), { HotkeyModifier::control } };
    StatusMenuItem quit = action(QStringLiteral("Quit Quillmot"), StatusMenuAction::quitApp);
    quit.keyEquivalent = MenuKeyEquivalent { QStringLiteral("q"), { HotkeyModifier::control } };
    items << feedback << settings << separator() << quit;
    return model;
}

// Returns the first match. Untagged rows, headers and separators all share tag 0, so only a
// nonzero tag identifies a row. The pointer goes into `items` and is invalid once that list
// changes.
const StatusMenuItem *StatusMenuModel::itemWithTag(qint64 tag) const
{
    for (const StatusMenuItem &item : items) {
        if (item.tag == tag)
            return &item;
    }
    return nullptr;
}

std::optional<MenuKeyEquivalent> windowMenuShortcut(const WindowHotkeys &hotkeys, WindowHotkeyTarget target)
{
    const WindowHotkey &hotkey = hotkeys.get(target);
    if (!hotkey.enabled || !hotkey.key || hotkey.modifiers.isEmpty())
        return std::nullopt;
    // Stored in lower case so that "Space" and "space" are both recognised below; displayText
    // restores the capitals for print.
    const QString key = hotkey.key->toLower();
    if (key.isEmpty())
        return std::nullopt;
    return MenuKeyEquivalent { key == QLatin1String("space") ? QStringLiteral(" ") : key, hotkey.modifiers };
}

std::optional<QString> windowHotkeyDisplay(const WindowHotkeys &hotkeys, WindowHotkeyTarget target)
{
    const WindowHotkey &hotkey = hotkeys.get(target);
    // The same conditions as in windowMenuShortcut: change both together, or a shortcut could be
    // shown in one place and be absent in the other.
    if (!hotkey.enabled || !hotkey.key || hotkey.modifiers.isEmpty() || hotkey.key->toLower().isEmpty())
        return std::nullopt;
    QStringList parts;
    for (HotkeyModifier modifier : hotkey.modifiers)
        parts << displayLabel(modifier);
    parts << (hotkey.key->toLower() == QLatin1String("space") ? QStringLiteral("Space") : hotkey.key->toUpper());
    return parts.join(QLatin1Char('+'));
}

} // namespace quillmot
