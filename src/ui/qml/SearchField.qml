// A search field with a magnifier and a clear button, reporting each keystroke. While it has the
// keyboard, Up and Down report `moveSelection` and Return reports `submitted`, so the list it
// searches can be walked without leaving the field. With `autoFocus` it takes the keyboard once,
// the first time it is shown in a window, after the window's layout has run.
import QtQuick
import Quillmot.Ui

TextField {
    id: field

    signal moveSelection(int delta)
    signal submitted

    property bool autoFocus: false
    property color iconColor: Theme.soft
    property bool didAutoFocus: false

    leftPadding: Theme.spacingCard + Theme.iconMedium + Theme.spacingSmall
    rightPadding: clear.visible ? Theme.spacingSmall + clear.width + Theme.spacingSmall : Theme.spacingCard
    font.pixelSize: Theme.fontBody

    function focusOnce() {
        if (!field.autoFocus || field.didAutoFocus || !field.visible || field.Window.window === null)
            return
        if (field.activeFocus)
            return
        field.didAutoFocus = true
        Qt.callLater(field.forceActiveFocus)
    }
    Component.onCompleted: field.focusOnce()
    onVisibleChanged: field.focusOnce()
    Window.onWindowChanged: field.focusOnce()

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
        source: "image://quillmot-symbols/magnifyingglass?color=" + encodeURIComponent(String(field.iconColor))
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
