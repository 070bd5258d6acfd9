// A shortcut drawn as a small key cap inside a line of text.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: cap

    property alias text: label.text
    property color textColor: Theme.text
    property color fillColor: Theme.button
    property color lineColor: Theme.line

    width: label.implicitWidth + Theme.spacingLarge
    height: Theme.inlineKeyCapHeight
    radius: Theme.radiusKeyCap
    color: Theme.alpha(fillColor, 0.72)
    border.color: lineColor
    border.width: Theme.borderWidth

    ReadableText {
        id: label
        anchors.centerIn: parent
        color: cap.textColor
        font.pixelSize: Theme.fontCaption
        font.weight: Font.DemiBold
    }
}
