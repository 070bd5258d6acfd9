// A multi-line text area in the kit's look, scrolling its text, with the context menu of a text
// field (cut, copy, paste, select all) under the right button.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.ScrollView {
    id: area

    property alias text: editor.text
    property alias placeholderText: editor.placeholderText
    property alias readOnly: editor.readOnly
    // The text inside, for focus and the cursor.
    readonly property alias editor: editor

    implicitHeight: 4 * Theme.fieldHeight
    padding: Theme.spacingLarge

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.textBackground
        border.width: Theme.borderWidth
        border.color: Theme.alpha(Theme.selection, editor.activeFocus ? 0.86 : 0.46)
    }

    Basic.TextArea {
        id: editor
        padding: 0
        wrapMode: TextEdit.Wrap
        color: Theme.text
        placeholderTextColor: Theme.soft
        selectionColor: Theme.alpha(Theme.selection, 0.4)
        selectedTextColor: Theme.text
        font.pixelSize: Theme.fontCallout
        selectByMouse: true
        textFormat: TextEdit.PlainText
        background: null

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }

        TextContextMenu {
            id: menu
            objectName: "contextMenu"
            canCut: editor.selectedText.length > 0 && !editor.readOnly
            canCopy: editor.selectedText.length > 0
            canPaste: editor.canPaste
            onCut: editor.cut()
            onCopy: editor.copy()
            onPaste: editor.paste()
            onSelectAll: editor.selectAll()
        }
    }
}
