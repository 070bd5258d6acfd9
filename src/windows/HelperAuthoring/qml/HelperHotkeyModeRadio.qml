// One mode row's radio: a circle filled when chosen, and the mode's title. A click or Space
// chooses it; Return stays with the window's default button.
import QtQuick
import Quillmot.Ui

Item {
    id: radio

    required property bool isSelected
    required property string title

    signal chosen

    implicitWidth: circle.width + Theme.spacingMedium + label.implicitWidth
    implicitHeight: Theme.settingsRecorderHeight
    Accessible.role: Accessible.RadioButton
    Accessible.name: radio.title
    Accessible.checked: radio.isSelected
    Accessible.checkable: true
    Accessible.onPressAction: radio.chosen()
    Accessible.onToggleAction: radio.chosen()
    activeFocusOnTab: true
    Keys.onSpacePressed: radio.chosen()

    FocusRing {
        shown: radio.activeFocus
        cornerRadius: Theme.radiusSmallButton
    }

    Rectangle {
        id: circle
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconTiny
        height: Theme.iconTiny
        radius: width / 2
        color: radio.isSelected ? Theme.helperAccent : Theme.clear
        border.width: radio.isSelected ? 0 : Theme.focusBorder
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
        onClicked: radio.chosen()
    }
}
