// A shortcut drawn as a small key cap inside a line of text.
import QtQuick

Rectangle {
    id: pill

    property alias text: label.text
    property color textColor: "black"
    property color fillColor: "white"
    property color lineColor: "gray"

    width: label.implicitWidth + 10
    height: 16
    radius: 4
    color: Qt.rgba(fillColor.r, fillColor.g, fillColor.b, fillColor.a * 0.72)
    border.color: lineColor
    border.width: 1

    Text {
        id: label
        anchors.centerIn: parent
        color: pill.textColor
        font.pixelSize: 10
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
}
