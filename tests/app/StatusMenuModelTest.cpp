/*
 * Checks the contents of the tray menu as plain data, without opening a menu. The helpers below
 * make history entries with fixed times, pass them with an update state and a saved-time title to
 * the model's builder, and flatten the result into a list of titles to compare. Other tests call
 * the row functions directly for titles, subtitles and symbols, or check when a window's hotkey
 * may be shown. Menu tags link the rows back to history entries, so both the order and the tags
 * matter.
 */
#include "app/StatusMenuModel.h"
#include "model/WindowHotkeys.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// The entries share a date and hour and differ in the minute, which alone decides which is newer;
// equal minutes make a tie. Each gets a fresh id, and the pipeline state stays unset unless a test
// sets it.
RunHistoryEntry entry(RunHistoryEntry::EntryKind kind, const QString &input, const QString &output, int minute,
    const QString &source = QStringLiteral("Selected Text"))
{
    RunHistoryEntry e;
    e.id = QUuid::createUuid();
    e.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, minute), Qt::UTC);
    e.kind = kind;
    e.helperName = QStringLiteral("Fix Grammar");
    e.sourceLabel = source;
    e.inputText = input;
    e.outputText = output;
    return e;
}

// Separators become "---", so one list comparison checks the grouping of the rows as well as their
// order.
QStringList titles(const StatusMenuModel &model)
{
    QStringList result;
    for (const StatusMenuItem &item : model.items)
        result << (item.type == StatusMenuItem::Type::separator ? QStringLiteral("---") : item.title);
    return result;
}

StatusMenuModel build(
    const QList<RunHistoryEntry> &history, AppUpdateState update = {}, std::optional<QString> saved = std::nullopt)
{
    StatusMenuModel::Inputs inputs;
    inputs.updateState = update;
    inputs.appName = QStringLiteral("Quillmot");
    inputs.helpersPanelShortcut = windowMenuShortcut(WindowHotkeys {}, WindowHotkeyTarget::helpersPanel);
    // The inputs point to the caller's list instead of copying it. A temporary list, as in
    // build({}), lives until the end of the calling expression and so covers this use.
    inputs.history = &history;
    inputs.savedTimeTitle = saved;
    return StatusMenuModel::build(inputs);
}

} // namespace

TEST(StatusMenuModel, EmptyHistoryShowsNoRecentActivityAndNoSavedTime)
{
    const StatusMenuModel model = build({});
    EXPECT_EQ(titles(model),
        (QStringList { "QUILLMOT", "Show All Helpers", "---", "ACTIVITY", "No recent activity", "Open Activity Log",
            "---", "EXPLORE", "Prompt Sandbox", "Generate Prompt", "---", "Feedback", "Settings", "---",
            "Quit Quillmot" }));
    EXPECT_TRUE(model.logEntryIDByMenuTag.isEmpty());
    const StatusMenuItem *showAll = model.itemWithTag(StatusMenuModel::showAllHelpersTag);
    // An assertion that stops the test, since the next line dereferences both the item and its
    // shortcut.
    ASSERT_TRUE(showAll && showAll->keyEquivalent);
    EXPECT_EQ(showAll->keyEquivalent->displayText(), QStringLiteral("Super+Shift+H"));
    // Index 4 is the "No recent activity" row in the list above; it is a notice and cannot be
    // chosen.
    EXPECT_FALSE(model.items[4].enabled);
}

TEST(StatusMenuModel, UpdateKnownPutsTheUpdateRowsFirst)
{
    const StatusMenuModel model = build({}, AppUpdateState::available(QStringLiteral("1.2")));
    EXPECT_EQ(titles(model).mid(0, 4), (QStringList { "Update 1.2 available", "Install Update", "---", "QUILLMOT" }));
    // Row 1 is "Install Update"; the line above it only tells the version.
    EXPECT_EQ(model.items[1].tag, StatusMenuModel::updateActionTag);
    EXPECT_EQ(AppUpdateState::downloaded(QStringLiteral("1.2")).menuLineText(QStringLiteral("Quillmot")),
        QStringLiteral("Update 1.2 ready to install"));
}

TEST(StatusMenuModel, ActivityRowsAreTheTwoNewestWithStableTies)
{
    using Kind = RunHistoryEntry::EntryKind;
    // The oldest entry stands first in the list, so taking the first two without sorting by time
    // would fail. The two later ones share minute 5 and must keep their given order.
    const auto older = entry(Kind::workflow, QStringLiteral("in"), QStringLiteral("oldest"), 1);
    const auto tieA = entry(Kind::workflow, QStringLiteral("in"), QStringLiteral("tie A"), 5);
    const auto tieB = entry(Kind::workflow, QStringLiteral("in"), QStringLiteral("tie B"), 5);
    const StatusMenuModel model = build({ older, tieA, tieB }, {}, QStringLiteral("12m saved in last 7 days"));
    const QStringList all = titles(model);
    // With no update rows the activity rows start at index 4, after the app title, "Show All
    // Helpers", a separator and the heading. Two rows, then the log command, show that the oldest
    // entry was left out.
    EXPECT_EQ(all.mid(4, 3), (QStringList { "tie A", "tie B", "Open Activity Log" }));
    // Tags count up from 2000 in row order, and the map leads from a tag to the entry's id.
    EXPECT_EQ(model.logEntryIDByMenuTag.value(2000), tieA.id);
    EXPECT_EQ(model.logEntryIDByMenuTag.value(2001), tieB.id);
    EXPECT_EQ(model.recentEntries, 2);
    EXPECT_TRUE(all.contains(QStringLiteral("12m saved in last 7 days")));
}

TEST(StatusMenuModel, RowTitlesSubtitlesAndSymbols)
{
    using Kind = RunHistoryEntry::EntryKind;
    using State = RunHistoryEntry::PipelineState;
    // One text at the title limit and one just past it: 36 characters stay whole, 37 become the
    // first 36 and an ellipsis.
    const QString s36(36, QLatin1Char('a'));
    const QString s37(37, QLatin1Char('b'));
    struct Case {
        RunHistoryEntry entry;
        QString title;
        QString subtitle;
        QString symbol;
    };
    // The error kind wins over the interrupted state, in the title, the subtitle and the symbol.
    auto errorInterrupted = entry(Kind::error, QString(), QString(), 1);
    errorInterrupted.pipelineState = State::interrupted;
    auto cancelledNoState = entry(Kind::cancelled, QStringLiteral("  \n"), QString(), 1);
    // The line break in the input becomes a space, giving "a b" on one menu line.
    auto interrupted = entry(Kind::workflow, QStringLiteral("a\nb"), QString(), 1);
    interrupted.pipelineState = State::interrupted;
    // Blank is not the same as empty here: an output of one space gives the helper's name as the
    // title, while the entries with an empty output show their input.
    auto blankOutput = entry(Kind::workflow, QStringLiteral("input"), QStringLiteral(" "), 1);
    // The full subtitle would be 40 + 3 + 5 = 48 characters. It is cut after 44, which leaves the
    // "V" of "Voice" before the ellipsis.
    auto longName = entry(Kind::workflow, s36, QString(), 1, QStringLiteral("Voice"));
    longName.helperName = QString(40, QLatin1Char('n'));
    const Case cases[] = {
        { errorInterrupted, "System Error", "System Error", "exclamationmark.triangle.fill" },
        { cancelledNoState, "Fix Grammar cancelled", "Fix Grammar | Cancelled", "xmark.circle.fill" },
        { interrupted, "a b", "Fix Grammar | Interrupted", "exclamationmark.arrow.trianglehead.2.clockwise.rotate.90" },
        { blankOutput, "Fix Grammar", "Fix Grammar | Clipboard", "doc.text" },
        { entry(Kind::workflow, s37, QString(), 1), QString(36, QLatin1Char('b')) + QChar(0x2026),
            "Fix Grammar | Clipboard", "doc.text" },
        { longName, s36, QString(40, QLatin1Char('n')) + QStringLiteral(" | V") + QChar(0x2026), "mic" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(StatusMenuModel::logMenuTitle(c.entry), c.title);
        EXPECT_EQ(StatusMenuModel::activitySubtitle(c.entry), c.subtitle);
        EXPECT_EQ(StatusMenuModel::activitySymbolName(c.entry), c.symbol);
    }
}

TEST(StatusMenuModel, WindowShortcutNeedsEnabledKeyAndModifier)
{
    WindowHotkeys hotkeys;
    struct Case {
        WindowHotkey hotkey;
        std::optional<QString> display;
    };
    // The first two cases show how modifiers are written: command as Super and option as Alt. Each
    // of the others lacks one requirement: being enabled, a modifier or a key.
    const Case cases[] = {
        { WindowHotkey(QStringLiteral("h"), { HotkeyModifier::command, HotkeyModifier::shift }, true),
            QStringLiteral("Super+Shift+H") },
        { WindowHotkey(QStringLiteral("space"), { HotkeyModifier::option }, true), QStringLiteral("Alt+Space") },
        { WindowHotkey(QStringLiteral("h"), { HotkeyModifier::command }, false), std::nullopt },
        { WindowHotkey(QStringLiteral("h"), {}, true), std::nullopt },
        { WindowHotkey(std::nullopt, { HotkeyModifier::command }, true), std::nullopt },
    };
    for (const Case &c : cases) {
        hotkeys.set(WindowHotkeyTarget::ask, c.hotkey);
        EXPECT_EQ(windowHotkeyDisplay(hotkeys, WindowHotkeyTarget::ask), c.display);
        // The menu shortcut and the displayed text must agree on whether there is a hotkey at all.
        EXPECT_EQ(windowMenuShortcut(hotkeys, WindowHotkeyTarget::ask).has_value(), c.display.has_value());
    }
    hotkeys.set(WindowHotkeyTarget::ask, WindowHotkey(QStringLiteral("space"), { HotkeyModifier::option }, true));
    // The menu needs the character itself, so the key named "space" becomes " " although the
    // display text says "Space".
    EXPECT_EQ(windowMenuShortcut(hotkeys, WindowHotkeyTarget::ask)->key, QStringLiteral(" "));
}
