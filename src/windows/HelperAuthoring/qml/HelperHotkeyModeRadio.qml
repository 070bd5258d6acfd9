// One mode row's radio: a circle filled when chosen, and the mode's title. The two modes are one
// radio group (the arrows move the choice); a click chooses too.
import QtQuick
import Quillmot.Ui

RadioChoice {
    id: radio

    implicitWidth: circle.width + Theme.spacingMedium + label.implicitWidth
    implicitHeight: Theme.settingsRecorderHeight
    ringRadius: Theme.radiusSmallButton

    Rectangle {
        id: circle
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconTiny
        height: Theme.iconTiny
        radius: width / 2
        color: radio.selected ? Theme.helperAccent : Theme.clear
        border.width: radio.selected ? 0 : Theme.focusBorder
        border.color: Theme.soft
    }

    ReadableText {
        id: label
        anchors.left: circle.right
        anchors.leftMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        text: radio.title
        color: Theme.text
        font.pixelSize: Theme.fontBody
        textFormat: Text.PlainText
    }

    MouseArea {
        anchors.fill: parent
        onClicked: radio.choose()
    }
}
