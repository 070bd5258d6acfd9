// A shortcut as key caps, one per key, optionally led by the word "Hold"; a screen reader reads it
// as one text ("Hold Ctrl+K").
import QtQuick
import Quillmot.Ui

Row {
    id: caps

    property var tokens: []
    property bool showHold: false
    property color mutedColor: Theme.muted
    property color buttonColor: Theme.button
    property color lineColor: Theme.line

    spacing: Theme.spacingTight
    Accessible.role: Accessible.StaticText
    Accessible.name: (caps.showHold ? "Hold " : "") + caps.tokens.join("+")

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: caps.showHold
        text: "Hold"
        color: Theme.alpha(caps.mutedColor, 0.82)
        font.pixelSize: Theme.fontCaption
        font.weight: Font.Medium
        textFormat: Text.PlainText
    }

    Repeater {
        model: caps.tokens

        Rectangle {
            id: cap

            required property string modelData
            // The caps' colours come from the row, which the repeater makes a cap's parent before
            // its bindings run; a cap let go has none and keeps the theme's.
            readonly property KeyCaps owner: parent as KeyCaps

            anchors.verticalCenter: parent.verticalCenter
            width: capLabel.implicitWidth + Theme.spacingLarge
            height: Theme.keyCapHeight
            radius: Theme.radiusKeyCap
            color: Theme.alpha(cap.owner ? cap.owner.buttonColor : Theme.button, 0.72)
            border.color: cap.owner ? cap.owner.lineColor : Theme.line
            border.width: Theme.borderWidth

            Text {
                id: capLabel
                anchors.centerIn: parent
                text: cap.modelData
                color: Theme.alpha(cap.owner ? cap.owner.mutedColor : Theme.muted, 0.88)
                font.pixelSize: Theme.fontFootnote
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }
    }
}
