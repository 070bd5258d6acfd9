// The ring of a control reached from the keyboard. It stands a little outside the control, so it
// shows as well around an accent plate (drawn in the same colour) as around a plain one. A choice
// stands it further out and in another colour (see RadioChoice), apart from its chosen outline.
import QtQuick
import Quillmot.Ui

Rectangle {
    property bool shown: false
    // Set by the window while it keeps the keyboard for the control, dimmed while its work runs:
    // the person still sees where the next Tab goes on from.
    property bool kept: false
    // The corner radius of what it surrounds.
    property real cornerRadius: 0
    // The space between the control's edge and the ring.
    property real gap: Theme.spacingHair

    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: cornerRadius > 0 ? cornerRadius + gap + border.width : 0
    color: Theme.clear
    border.color: Theme.selection
    border.width: Theme.focusBorder
    visible: shown || kept
}
