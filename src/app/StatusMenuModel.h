#pragma once

#include "app/AppUpdateState.h"
#include "model/HotkeyModifier.h"
#include "model/WindowHotkeyTarget.h"
#include "storage/RunHistoryEntry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

struct WindowHotkeys;

// What a row of the status menu does when chosen.
enum class StatusMenuAction {
    none,
    checkForUpdates,
    showAllHelpers,
    openHistoryEntry,
    openHistoryWindow,
    openPromptLibrary,
    openGeneratePrompt,
    openUsageStatisticsWindow,
    openFeedback,
    openSettings,
    quitApp,
};

// A key equivalent shown beside a row: the key as menus print it and its modifiers in order.
struct MenuKeyEquivalent {
    QString key;
    QList<HotkeyModifier> modifiers;
    friend bool operator==(const MenuKeyEquivalent &, const MenuKeyEquivalent &) = default;
    // "Super+Shift+H", "Ctrl+,": Linux key names, "+" between them.
    QString displayText() const;
};

struct StatusMenuItem {
    enum class Type { header, action, separator };

    Type type = Type::action;
    QString title;
    QString subtitle;
    QString symbolName; // empty: no image
    QString symbolDescription;
    bool spacerImage = false; // keeps the title aligned with rows that have an image
    qint64 tag = 0;
    StatusMenuAction action = StatusMenuAction::none;
    bool enabled = true;
    std::optional<MenuKeyEquivalent> keyEquivalent;

    friend bool operator==(const StatusMenuItem &, const StatusMenuItem &) = default;
};

// The status menu as plain data: built from the controller's state every time the menu opens,
// then rendered into a QMenu. Tests read it directly.
struct StatusMenuModel {
    static constexpr qint64 showAllHelpersTag = 1002;
    static constexpr qint64 updateActionTag = 1004;
    static constexpr qint64 firstActivityTag = 2000;

    struct Inputs {
        AppUpdateState updateState;
        QString appName;
        std::optional<MenuKeyEquivalent> helpersPanelShortcut;
        const QList<RunHistoryEntry> *history = nullptr;
        std::optional<QString> savedTimeTitle;
    };

    QList<StatusMenuItem> items;
    QMap<qint64, QUuid> logEntryIDByMenuTag;
    int recentEntries = 0;
    bool dark = false; // drawn in the dark appearance, as the panels are

    static StatusMenuModel build(const Inputs &inputs);
    const StatusMenuItem *itemWithTag(qint64 tag) const;

    // "Check for Updates..." or "Install Update", as the update item reads.
    static QString updateActionTitle(const AppUpdateState &state);

    // The one-line title of a history entry (36 characters, then "…").
    static QString logMenuTitle(const RunHistoryEntry &entry);
    // The second line of an activity row (44 characters, then "…").
    static QString activitySubtitle(const RunHistoryEntry &entry);
    static QString activitySymbolName(const RunHistoryEntry &entry);
    // The two newest entries by creation time; equal times keep their stored order.
    static QList<RunHistoryEntry> recentEntriesForMenu(const QList<RunHistoryEntry> &history);
};

// A window action's shortcut as a menu key equivalent: nothing unless it is enabled, has a key
// and at least one modifier; "space" becomes a blank.
std::optional<MenuKeyEquivalent> windowMenuShortcut(const WindowHotkeys &hotkeys, WindowHotkeyTarget target);
// The same shortcut as text: "Super+Shift+H", "Alt+Space".
std::optional<QString> windowHotkeyDisplay(const WindowHotkeys &hotkeys, WindowHotkeyTarget target);
// Cuts to `keep` user-perceived characters plus "…" when the text has more than `keep`.
QString truncatedGraphemes(const QString &text, int keep);

} // namespace quillmot
