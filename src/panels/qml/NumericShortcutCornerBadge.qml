// The digit that runs a helper, in the corner of its row.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: badge

    property string label
    property color fillColor
    property color foregroundColor
    property color borderColor

    width: Theme.badgeSize
    height: Theme.badgeSize
    radius: Theme.radiusBadge
    color: fillColor
    border.color: borderColor
    border.width: Theme.borderWidth

    Text {
        anchors.centerIn: parent
        text: badge.label
        color: Theme.alpha(badge.foregroundColor, 0.92)
        font.pixelSize: Theme.fontCaption
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
}
