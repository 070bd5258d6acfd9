// The helper's name on one line. No checks and no submit: every keystroke goes to the owner
// through `textEdited`.
import QtQuick
import Quillmot.Ui

TextField {
    id: field

    implicitHeight: Theme.helperNameFieldHeight
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    placeholderText: "Name"
    Accessible.name: "Name"
    font.pixelSize: Theme.fontBody
    frameRadius: Theme.radiusButton

    background: Rectangle {
        radius: field.frameRadius
        color: Theme.helperField
        border.color: Theme.helperLine
        border.width: Theme.borderWidth
    }
}
