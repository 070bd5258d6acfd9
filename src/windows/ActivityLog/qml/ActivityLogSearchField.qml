// The search field of the toolbar and of the run-prompt popover: the kit's text field with a
// magnifier, reporting each keystroke. While it has the keyboard, Up and Down move the selection of
// the list it searches and Return reports `submitted` (the toolbar's does nothing with it), so the
// list can be walked without leaving the field.
import QtQuick
import Quillmot.Ui

TextField {
    id: field

    signal moveSelection(int delta)
    signal submitted

    implicitHeight: Theme.activityLogSearchHeight
    leftPadding: Theme.spacingCard + Theme.iconMedium + Theme.spacingSmall
    rightPadding: clear.visible ? Theme.spacingSmall + clear.width + Theme.spacingSmall : Theme.spacingCard
    font.pixelSize: Theme.fontBody

    Keys.onPressed: event => {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            field.moveSelection(event.key === Qt.Key_Up ? -1 : 1)
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            field.submitted()
            event.accepted = true
        }
    }

    Image {
        x: Theme.spacingCard
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconMedium
        height: Theme.iconMedium
        sourceSize.width: Theme.iconMedium
        sourceSize.height: Theme.iconMedium
        source: "image://quillmot-symbols/magnifyingglass?color=" + encodeURIComponent(String(Theme.activityLogSecondaryText))
    }

    IconButton {
        id: clear
        objectName: "clearSearchButton"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSmall
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length > 0
        symbol: "xmark"
        hint: "Clear search"
        onClicked: {
            field.clear()
            field.textEdited()
        }
    }
}
