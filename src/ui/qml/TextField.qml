// A single-line text field in the kit's look, with the context menu of a text field (cut, copy,
// paste, select all) under the right button. A screen reader knows it by the `label` the window
// shows beside it, else by its placeholder. While it has the keyboard the kit's focus ring stands
// around it, however it got it (the caret alone is easy to lose); its frame stays neutral.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.TextField {
    id: field

    // The outline warns (a required field left empty).
    property bool warning: false
    // What the window's label beside it says ("Search").
    property string label
    // The corners of the frame, for a window that draws its own background.
    property real frameRadius: Theme.radiusField
    // A secure field's keeper of its text (SecureTextField): a paste from the menu goes to it, so
    // that the clipboard's text never passes through the field.
    property SecureTextKeeper secretKeeper: null

    implicitHeight: Theme.fieldHeight
    leftPadding: Theme.spacingCard
    rightPadding: Theme.spacingCard
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.text
    placeholderTextColor: Theme.soft
    selectionColor: Theme.alpha(Theme.selection, 0.4)
    selectedTextColor: Theme.text
    font.pixelSize: Theme.fontField
    selectByMouse: true
    Accessible.role: Accessible.EditableText
    Accessible.name: field.label.length > 0 ? field.label : field.placeholderText
    Accessible.description: field.label.length > 0 ? field.placeholderText : ""

    background: Rectangle {
        radius: field.frameRadius
        color: Theme.textBackground
        border.width: Theme.borderWidth
        border.color: field.warning ? Theme.warning : Theme.line
    }

    FocusRing {
        shown: field.activeFocus
        cornerRadius: field.frameRadius
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    TextContextMenu {
        id: menu
        objectName: "contextMenu"
        canCut: field.selectedText.length > 0 && field.echoMode === TextInput.Normal && !field.readOnly
        canCopy: field.selectedText.length > 0 && field.echoMode === TextInput.Normal
        canPaste: field.canPaste
        onCut: field.cut()
        onCopy: field.copy()
        onPaste: field.secretKeeper ? field.secretKeeper.paste() : field.paste()
        onSelectAll: field.selectAll()
    }
}
