// A small hint shown above (or below) an item while the pointer rests on it.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: hint

    property string text
    property bool shown: false
    property int delay: 0
    property color textColor: Theme.text
    property color fillColor: Theme.button
    property color lineColor: Theme.line

    visible: opacity > 0
    opacity: 0
    z: 100
    width: label.implicitWidth + 2 * Theme.hintPadding
    height: label.implicitHeight + 2 * Theme.spacingTight
    radius: Theme.radiusHint
    color: fillColor
    border.color: lineColor
    border.width: Theme.borderWidth

    onShownChanged: {
        if (shown && delay > 0) {
            timer.restart()
        } else {
            timer.stop()
            opacity = shown ? 1 : 0
        }
    }

    Timer {
        id: timer
        interval: hint.delay
        onTriggered: hint.opacity = hint.shown ? 1 : 0
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: hint.text
        color: hint.textColor
        font.pixelSize: Theme.fontFootnote
        textFormat: Text.PlainText
    }
}
