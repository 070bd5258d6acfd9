// A value with minus and plus buttons. It shows the text it is given and reports a step; the
// owner clamps and stores, so a value it could not reach by stepping is still shown as stored.
import QtQuick
import Quillmot.Ui

Row {
    id: stepper

    property string text
    // The setting's title: a screen reader names the stepper and its buttons by it, not by "−" and "+".
    property string label
    property int textWidth
    property bool canDecrease: true
    property bool canIncrease: true
    // -1 or 1.
    signal stepped(int direction)

    spacing: Theme.spacingSmall
    Accessible.role: Accessible.SpinBox
    Accessible.name: stepper.label
    Accessible.description: stepper.text
    Accessible.onIncreaseAction: {
        if (stepper.canIncrease)
            stepper.stepped(1)
    }
    Accessible.onDecreaseAction: {
        if (stepper.canDecrease)
            stepper.stepped(-1)
    }

    ReadableText {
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
        // Tab reaches it; a click leaves the focus where it was.
        focusPolicy: Qt.TabFocus
        Accessible.name: "Decrease " + stepper.label
        enabled: stepper.canDecrease
        onClicked: stepper.stepped(-1)
    }
    Button {
        objectName: "stepperUp"
        text: "+"
        focusPolicy: Qt.TabFocus
        Accessible.name: "Increase " + stepper.label
        enabled: stepper.canIncrease
        onClicked: stepper.stepped(1)
    }
}
