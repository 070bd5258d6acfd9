// The rows of the dictionary's list, scrolling inside a fixed height, a divider between two rows.
// A row reaches the editor through its view, the list the attached property names. The list takes
// the keyboard with Tab and hands it to the chosen word; the arrows choose another word, whose Edit
// and delete controls then show and come next with Tab; Return edits the word and Delete deletes
// it, in the same two steps as a click on its delete control.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property DictionaryEditorModel editor

    // Shift+Tab from a word leaves the list. Qt's own step back would reach the list, which as the
    // scope of its rows hands the keyboard back to the control inside that last had it.
    function leaveBackward() {
        const previous = list.nextItemInFocusChain(false)
        if (previous && previous !== list)
            previous.forceActiveFocus(Qt.BacktabFocusReason)
    }

    // A deletion lays the list out anew: the keyboard stays on the row that took the deleted one's
    // place, or on the last one.
    function deleteEntry(index: int, entryID: string) {
        const keepFocus = list.activeFocus
        list.editor.deleteEntry(entryID)
        list.currentIndex = Math.min(index, list.count - 1)
        if (keepFocus && list.count > 0)
            list.forceActiveFocus(Qt.OtherFocusReason)
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: true
    model: editor.entries
    // No node of its own on the bus: as the scope of the chosen row, it would report the focus
    // along with it.
    Basic.ScrollBar.vertical: Basic.ScrollBar { }

    delegate: DictionaryEntryRow {
        id: row

        required property int index
        readonly property DictionaryWordList list: ListView.view as DictionaryWordList

        width: row.list ? row.list.width : 0
        Keys.onBacktabPressed: row.list.leaveBackward()
        // A screen reader may give a row the keyboard directly: it becomes the chosen word, as
        // the arrows would make it.
        onActiveFocusChanged: {
            if (row.activeFocus && row.list)
                row.list.currentIndex = row.index
        }
        chosen: row.ListView.isCurrentItem && row.list !== null && row.list.activeFocus
        armed: row.list !== null && row.list.editor.armedDeleteEntryID === entryID
        onEdit: row.list.editor.presentEditSheet(entryID)
        onArmDelete: row.list.editor.armDelete(entryID)
        onConfirmDelete: row.list.deleteEntry(row.index, entryID)

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.borderWidth
            visible: row.list !== null && row.index < row.list.count - 1
            color: Theme.dictionaryLine
        }
    }
}
