// A status panel button: Cancel, Stop or a countdown Dismiss whose fill follows the countdown.
import QtQuick
import Quillmot.Ui

Item {
    id: button

    property var look: ({})
    property bool animationsEnabled: true
    readonly property bool countdown: look.kind === "dismiss"
    signal clicked

    Accessible.role: Accessible.Button
    Accessible.name: look.title || ""
    Accessible.onPressAction: button.clicked()

    implicitWidth: label.implicitWidth + 2 * (look.kind === "stop" ? Theme.spacingLarge : Theme.spacingLarge - 1)
    implicitHeight: Theme.smallButtonHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusButton
        color: mouse.pressed ? (button.look.pressedFill || Theme.clear) : (button.look.baseFill || Theme.clear)
    }

    Rectangle {
        id: progress
        objectName: "progress"
        visible: button.countdown && width > 0
        height: parent.height
        width: button.countdown ? parent.width * Math.max(0, Math.min(1, button.look.fill || 0)) : 0
        radius: Math.min(Theme.radiusButton, width / 2)
        color: button.look.progressFill || Theme.clear

        Behavior on width {
            enabled: button.countdown && button.animationsEnabled
            NumberAnimation {
                duration: 50
                easing.type: Easing.Linear
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusButton
        color: Theme.clear
        border.color: button.look.stroke || Theme.clear
        border.width: Theme.borderWidth
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: Theme.spacingTight

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.look.title || ""
            color: button.look.foreground || Theme.text
            font.pixelSize: Theme.fontFootnote
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }

        // The key that does the same, shown beside Cancel.
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.look.escapeKeyCap === true
            width: escText.implicitWidth + Theme.spacingMedium
            height: escText.implicitHeight + Theme.spacingHair
            radius: Theme.radiusKeyCap
            color: Theme.alpha(Theme.onAccent, 0.5)
            border.color: Theme.alpha(Theme.shade, 0.16)
            border.width: Theme.inlineKeyCapBorder

            Text {
                id: escText
                anchors.centerIn: parent
                text: "esc"
                color: button.look.foreground || Theme.text
                font.pixelSize: Theme.fontTiny
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
