// A value with minus and plus buttons. It shows the text it is given and reports a step; the
// owner clamps and stores, so a value it could not reach by stepping is still shown as stored.
import QtQuick
import Quillmot.Ui

Row {
    id: stepper

    property string text
    property int textWidth
    property bool canDecrease: true
    property bool canIncrease: true
    // -1 or 1.
    signal stepped(int direction)

    spacing: Theme.spacingSmall

    Text {
        objectName: "stepperText"
        anchors.verticalCenter: parent.verticalCenter
        width: stepper.textWidth
        horizontalAlignment: Text.AlignRight
        text: stepper.text
        color: Theme.muted
        font.pixelSize: Theme.fontLabel
        textFormat: Text.PlainText
    }
    Button {
        objectName: "stepperDown"
        text: "−"
        focusPolicy: Qt.NoFocus
        enabled: stepper.canDecrease
        onClicked: stepper.stepped(-1)
    }
    Button {
        objectName: "stepperUp"
        text: "+"
        focusPolicy: Qt.NoFocus
        enabled: stepper.canIncrease
        onClicked: stepper.stepped(1)
    }
}
