// The digit that runs a helper, in the corner of its row.
import QtQuick

Rectangle {
    id: badge

    property string label
    property color fillColor
    property color foregroundColor
    property color borderColor

    width: 17
    height: 17
    radius: 5
    color: fillColor
    border.color: borderColor
    border.width: 1

    Text {
        anchors.centerIn: parent
        text: badge.label
        color: Qt.rgba(badge.foregroundColor.r, badge.foregroundColor.g, badge.foregroundColor.b,
                       badge.foregroundColor.a * 0.92)
        font.pixelSize: 10
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
}
