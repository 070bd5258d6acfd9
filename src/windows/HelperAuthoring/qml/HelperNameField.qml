// The helper's name on one line. No checks and no submit: every keystroke goes to the owner
// through `textEdited`. The owner's value comes in through `name`; the shown text is replaced only
// when it really differs, and then the caret keeps its place in the text (moved by what was
// inserted or removed before it), so a name changed elsewhere never moves the person's next
// keystroke. The first value
// shows with the caret at its end, as a field's text does.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

TextField {
    id: field

    property string name
    property bool shown: false

    function follow() {
        if (field.text === field.name)
            return
        if (!field.shown) {
            field.text = field.name
            return
        }
        const caret = field.cursorPosition
        const before = field.text
        field.text = field.name
        field.cursorPosition = HelperTextCaret.afterChange(before, field.text, caret)
    }
    onNameChanged: field.follow()
    Component.onCompleted: {
        // A field given only a fixed `text` keeps it.
        if (field.name.length > 0)
            field.follow()
        field.shown = true
    }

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
