// A value stepped up and down, as the desktop's spin button: one Tab stop, named by the `label`
// the window shows beside it, with its ring around the whole control; Up and Down step it, and a
// key past either end changes nothing and leaves the keyboard where it is. Return and Space step
// nothing (Return goes on to the window's default button). The − and + step it with the pointer
// and take no keyboard: a button dimmed at its end would hand the keyboard on to the next control,
// where the repeated key would change another setting.
// A screen reader reads the shown text as the description and, where the owner gives a number,
// that number as the value (with its range and step); it steps the control with the increase and
// decrease actions, which a dimmed control does not offer.
import QtQuick
import Quillmot.Ui

Item {
    id: control

    property string text
    // The setting's title ("Hold Delay").
    property string label
    // A fixed width for the text, aligned to the buttons, so the buttons stay put; -1 fits the text.
    property real textWidth: -1
    property bool canDecrease: true
    property bool canIncrease: true
    // The number a screen reader reads and writes, with its range and step, under the names Qt's
    // accessibility node reads; NaN where the owner words the value only.
    property real value: NaN
    property real minimumValue: NaN
    property real maximumValue: NaN
    property real stepSize: NaN
    // -1 or 1, reported only where a step is possible.
    signal stepped(int direction)
    // A number a screen reader wrote; the owner puts it on its range and step, or ignores it.
    signal valueWritten(real newValue)

    function step(direction: int) {
        if (control.enabled && (direction < 0 ? control.canDecrease : control.canIncrease))
            control.stepped(direction < 0 ? -1 : 1)
    }

    // Called by the kit's accessibility node in place of writing `value`, which would undo the
    // owner's binding and store nothing.
    function accessibleSetValue(newValue: real) {
        if (control.enabled && !isNaN(control.value))
            control.valueWritten(newValue)
    }

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.SpinBox
    Accessible.name: control.label
    Accessible.description: control.text
    Accessible.onIncreaseAction: control.step(1)
    Accessible.onDecreaseAction: control.step(-1)
    // Held down, the key repeats its step up to the end, and no further.
    Keys.onUpPressed: control.step(1)
    Keys.onDownPressed: control.step(-1)
    // Taken so that nothing around the control acts on it in its place.
    Keys.onSpacePressed: event => event.accepted = true

    FocusRing {
        shown: control.activeFocus
        cornerRadius: Theme.radiusSmallButton
    }

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingSmall

        Text {
            objectName: "spinText"
            anchors.verticalCenter: parent.verticalCenter
            width: control.textWidth >= 0 ? control.textWidth : implicitWidth
            horizontalAlignment: Text.AlignRight
            text: control.text
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            textFormat: Text.PlainText
        }
        Button {
            objectName: "spinDown"
            text: "−"
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            enabled: control.canDecrease
            onClicked: control.step(-1)
        }
        Button {
            objectName: "spinUp"
            text: "+"
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            enabled: control.canIncrease
            onClicked: control.step(1)
        }
    }
}
