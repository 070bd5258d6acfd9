// A small capsule naming a helper, a source or a state.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: chip

    property alias text: label.text

    implicitWidth: label.implicitWidth + 2 * Theme.spacingLarge
    implicitHeight: label.implicitHeight + 2 * Theme.spacingHair
    radius: chip.height / 2
    color: Theme.activityLogChip
    border.width: Theme.borderWidth
    border.color: Theme.activityLogMutedBorder

    ReadableText {
        id: label
        objectName: "chipText"
        anchors.centerIn: parent
        color: Theme.activityLogText
        font.pixelSize: Theme.fontLabel
        font.weight: Font.DemiBold
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
