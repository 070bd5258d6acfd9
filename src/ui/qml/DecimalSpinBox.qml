// A spin button that steps in decimals (Qt Quick's spin box counts in whole numbers). It shows the
// stored value clamped to its range but never writes it back: a value written by hand that it
// cannot show (0.25 on a 0.1 step, 400 beyond the maximum) stays stored until the user steps, and
// only then does `edited` report the new value. A screen reader knows it by the `label` the window
// shows beside it, reads the shown value, and steps it with its increase and decrease actions.
import QtQuick
import Quillmot.Ui

Item {
    id: spin

    property real value
    property real from: 0
    property real to: 100
    property real stepSize: 1
    property int decimals: 1
    // Written after the number, "sec" for example.
    property string suffix
    // What the field shows in place of the number and suffix, when the owner words it itself
    // ("18%"); and a fixed width for it, aligned to the buttons, so the buttons stay put.
    property string displayText
    property real textWidth: -1
    // What the window's label beside it says ("Hold Delay").
    property string label
    signal edited(real newValue)

    readonly property string valueText: spin.displayText.length > 0 ? spin.displayText
                                        : spin.shownValue.toFixed(spin.decimals) + (spin.suffix.length > 0 ? " " + spin.suffix : "")

    // The stored value clamped to the range and put on the step's grid (halves away from zero):
    // what the field shows, and where a step starts from.
    readonly property real shownValue: spin.onGrid(Math.min(spin.to, Math.max(spin.from, spin.value)))

    function onGrid(number: real): real {
        // The tolerance keeps 0.25 / 0.1 = 2.4999… from rounding down.
        const steps = Math.sign(number) * Math.round(Math.abs(number / spin.stepSize) + 1e-9);
        return Number((steps * spin.stepSize).toFixed(spin.decimals));
    }

    // The value one step up (1) or down (-1) from the value shown, within the range.
    function stepped(direction: int): real {
        return Math.min(spin.to, Math.max(spin.from, spin.onGrid(spin.shownValue + direction * spin.stepSize)));
    }

    // A number written from outside (a screen reader), put on the range and the grid.
    function reach(number: real) {
        const next = spin.onGrid(Math.min(spin.to, Math.max(spin.from, number)))
        if (next !== spin.shownValue)
            spin.edited(next)
    }

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    SpinButton {
        id: button

        objectName: "spinButton"
        anchors.fill: parent
        label: spin.label
        text: spin.valueText
        textWidth: spin.textWidth
        canDecrease: spin.shownValue > spin.from
        canIncrease: spin.shownValue < spin.to
        value: spin.shownValue
        minimumValue: spin.from
        maximumValue: spin.to
        stepSize: spin.stepSize
        onStepped: direction => spin.edited(spin.stepped(direction))
        onValueWritten: newValue => spin.reach(newValue)
    }
}
