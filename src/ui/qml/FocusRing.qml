// The ring of a control reached from the keyboard. It stands a little outside the control, so it
// shows as well around an accent plate (drawn in the same colour) as around a plain one.
import QtQuick
import Quillmot.Ui

Rectangle {
    property bool shown: false
    // The corner radius of what it surrounds.
    property real cornerRadius: 0

    anchors.fill: parent
    anchors.margins: -(Theme.spacingHair + Theme.focusBorder)
    radius: cornerRadius > 0 ? cornerRadius + Theme.spacingHair + Theme.focusBorder : 0
    color: Theme.clear
    border.color: Theme.selection
    border.width: Theme.focusBorder
    visible: shown
}
