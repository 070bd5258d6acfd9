// The menu of "Recent entries": the newest Activity Log entries, each by the first line of its
// input (choosing one replaces the source text), a line, then "Open Activity Log…". Without
// entries it holds only that last row.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.Menu {
    id: menu

    required property PromptSandboxModel model

    padding: Theme.spacingTight

    background: Rectangle {
        implicitWidth: Theme.menuFieldWidth
        color: Theme.promptSandboxCard
        border.color: Theme.promptSandboxBorder
        border.width: Theme.borderWidth
        radius: Theme.radiusBadge
    }

    Repeater {
        model: menu.model.recentEntryLabels

        PromptSandboxMenuItem {
            id: entry

            required property int index
            required property string modelData
            // The menu, reached through the row itself: a row lives in the menu's own list.
            readonly property PromptSandboxRecentEntriesMenu owner: entry.menu as PromptSandboxRecentEntriesMenu

            objectName: "recentEntry"
            text: entry.modelData
            onTriggered: {
                if (entry.owner)
                    entry.owner.model.chooseRecentEntry(entry.index)
            }
        }
    }
    Basic.MenuSeparator {
        contentItem: Rectangle {
            implicitHeight: Theme.borderWidth
            color: Theme.promptSandboxBorder
        }
    }
    PromptSandboxMenuItem {
        objectName: "openActivityLogItem"
        text: "Open Activity Log…"
        onTriggered: menu.model.openActivityLog()
    }
}
