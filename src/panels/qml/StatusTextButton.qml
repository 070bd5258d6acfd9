// A status panel button: Cancel, Stop or a countdown Dismiss whose fill follows the countdown.
import QtQuick

Item {
    id: button

    property var look: ({})
    property bool animationsEnabled: true
    readonly property bool countdown: look.kind === "dismiss"
    signal clicked

    implicitWidth: label.implicitWidth + 2 * (look.kind === "stop" ? 10 : 9)
    implicitHeight: 24
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: mouse.pressed ? (button.look.pressedFill || "transparent") : (button.look.baseFill || "transparent")
    }

    Rectangle {
        id: progress
        objectName: "progress"
        visible: button.countdown && width > 0
        height: parent.height
        width: button.countdown ? parent.width * Math.max(0, Math.min(1, button.look.fill || 0)) : 0
        radius: Math.min(8, width / 2)
        color: button.look.progressFill || "transparent"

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
        radius: 8
        color: "transparent"
        border.color: button.look.stroke || "transparent"
        border.width: 1
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 4

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.look.title || ""
            color: button.look.foreground || "black"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }

        // The key that does the same, shown beside Cancel.
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.look.escapeKeyCap === true
            width: escText.implicitWidth + 8
            height: escText.implicitHeight + 2
            radius: 4
            color: Qt.rgba(1, 1, 1, 0.5)
            border.color: Qt.rgba(0, 0, 0, 0.16)
            border.width: 0.8

            Text {
                id: escText
                anchors.centerIn: parent
                text: "esc"
                color: button.look.foreground || "black"
                font.pixelSize: 9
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
