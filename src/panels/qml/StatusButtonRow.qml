// The status panel's buttons, side by side, as the model lists them.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Row {
    id: buttons

    required property StatusPanelModel model

    spacing: Theme.spacingSmall

    Repeater {
        model: buttons.model.buttons.length

        StatusTextButton {
            id: button
            required property int index
            // A button reaches the model through its row, which the repeater makes its parent
            // before the button's bindings run; a button let go has none.
            readonly property StatusButtonRow row: parent as StatusButtonRow
            objectName: "button" + index
            look: row ? (row.model.buttons[index] || ({})) : ({})
            animationsEnabled: row ? row.model.animationsEnabled : true
            onClicked: {
                if (button.row)
                    button.row.model.press(index)
            }
        }
    }
}
