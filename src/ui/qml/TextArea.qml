// A multi-line text area in the kit's look, scrolling its text, with the context menu of a text
// field (cut, copy, paste, select all) under the right button. A screen reader knows it by the
// `label` the window shows beside it. Tab and Shift+Tab leave it for the next control, as in every
// other field, so that a keyboard is never caught inside; a tab character is seldom what a
// person wants in these texts.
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
    // What the window's label beside it says ("Source").
    property string label

    implicitHeight: 4 * Theme.fieldHeight
    padding: Theme.spacingLarge
    // Only the text inside is a control: the view around it would report the focus as well.
    Accessible.ignored: true

    function leave(next: Item, reason: int) {
        if (next && next !== editor)
            next.forceActiveFocus(reason)
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.textBackground
        border.width: Theme.borderWidth
        border.color: Theme.line

        // Around the frame while the text inside has the keyboard, as around a one-line field.
        FocusRing {
            shown: editor.activeFocus
            cornerRadius: parent.radius
        }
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
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: area.label.length > 0 ? area.label : editor.placeholderText
        Accessible.description: area.label.length > 0 ? editor.placeholderText : ""
        Keys.onTabPressed: event => area.leave(editor.nextItemInFocusChain(true), Qt.TabFocusReason)
        Keys.onBacktabPressed: event => area.leave(editor.nextItemInFocusChain(false), Qt.BacktabFocusReason)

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
