// A shortcut as key caps, one per key, optionally led by the word "Hold".
import QtQuick

Row {
    id: pill

    property var tokens: []
    property bool showHold: false
    property color mutedColor: "gray"
    property color buttonColor: "white"
    property color lineColor: "gray"

    spacing: 4

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: pill.showHold
        text: "Hold"
        color: pill.withAlpha(pill.mutedColor, 0.82)
        font.pixelSize: 10
        font.weight: Font.Medium
        textFormat: Text.PlainText
    }

    Repeater {
        model: pill.tokens

        Rectangle {
            required property string modelData
            anchors.verticalCenter: parent.verticalCenter
            width: cap.implicitWidth + 10
            height: 18
            radius: 4
            color: pill.withAlpha(pill.buttonColor, 0.72)
            border.color: pill.lineColor
            border.width: 1

            Text {
                id: cap
                anchors.centerIn: parent
                text: parent.modelData
                color: pill.withAlpha(pill.mutedColor, 0.88)
                font.pixelSize: 11
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }
    }
}
