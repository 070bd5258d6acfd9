// The ring around a control that the keyboard reached, drawn over its own look so that a control
// drawn without a frame still shows where Tab is. Put it inside the control; a button passes its
// `visualFocus` (set only by the keyboard) as `shown`.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: ring

    property bool shown: ring.parent !== null && ring.parent.activeFocus

    anchors.fill: parent
    anchors.margins: -Theme.focusBorder
    z: 1
    visible: ring.shown
    radius: Theme.radiusSmallButton
    color: Theme.clear
    border.width: Theme.focusBorder
    border.color: Theme.selection
}
