// The rows of the dictionary's list, scrolling inside a fixed height, a divider between two rows.
// A row reaches the editor through its view, the list the attached property names.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property DictionaryEditorModel editor

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: editor.entries
    Basic.ScrollBar.vertical: Basic.ScrollBar { }

    delegate: DictionaryEntryRow {
        id: row

        required property int index
        readonly property DictionaryWordList list: ListView.view as DictionaryWordList

        width: row.list ? row.list.width : 0
        armed: row.list !== null && row.list.editor.armedDeleteEntryID === entryID
        onEdit: row.list.editor.presentEditSheet(entryID)
        onArmDelete: row.list.editor.armDelete(entryID)
        onConfirmDelete: row.list.editor.deleteEntry(entryID)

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
