// The gap between two detail sections: a hairline along its top, and the whole strip a grip that
// moves height from one section to the other. The drag is measured in the window, from where it
// began, so the sections follow the pointer however often the layout changes under it.
import QtQuick
import Quillmot.Ui

MouseArea {
    id: divider

    property real pressY: 0

    // The drag's whole distance so far, downwards positive.
    signal dragged(real translation)
    signal dragEnded

    implicitHeight: Theme.activityLogDetailInset
    cursorShape: Qt.SizeVerCursor
    preventStealing: true
    onPressed: mouse => divider.pressY = divider.mapToItem(null, 0, mouse.y).y
    onPositionChanged: mouse => divider.dragged(divider.mapToItem(null, 0, mouse.y).y - divider.pressY)
    onReleased: divider.dragEnded()
    onCanceled: divider.dragEnded()

    Rectangle {
        width: divider.width
        height: Theme.borderWidth
        color: Theme.activityLogMutedBorder
    }
}
