// Deletes on the second click: the first arms the button (it turns red), each click after that
// asks for the deletion through `deleteConfirmed`. Nothing disarms it; a new button starts unarmed.
import QtQuick
import Quillmot.Ui

HelperFormButton {
    id: button

    property bool confirmingDelete: false
    signal deleteConfirmed

    text: "Delete"
    symbol: "trash"
    ink: confirmingDelete ? Theme.onAccent : Theme.text
    fill: confirmingDelete ? Theme.helperDanger : Theme.helperSubduedButton
    outline: confirmingDelete ? Theme.clear : Theme.helperSubduedBorder

    onClicked: {
        if (button.confirmingDelete)
            button.deleteConfirmed()
        else
            button.confirmingDelete = true
    }
}
