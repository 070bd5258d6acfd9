// The typed instruction: the kit's text area on the panel's field plate, outlined in blue while
// it has the keyboard. It is the one thing the view writes into the model.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

TextArea {
    id: input

    required property AskPanelModel model

    objectName: "instructionEditor"
    text: input.model.instruction
    placeholderText: "Ask me anything…"
    enabled: !input.model.isRunning
    padding: 0
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingMedium
    topPadding: Theme.hintPadding
    bottomPadding: Theme.hintPadding
    editor.font.pixelSize: Theme.fontField
    editor.placeholderTextColor: Theme.muted

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.alpha(Theme.textBackground, 0.86)
        border.width: input.editor.activeFocus ? Theme.askFocusOutline : Theme.borderWidth
        border.color: input.editor.activeFocus ? Theme.alpha(Theme.selection, 0.82) : Theme.alpha(Theme.separator, 0.7)

        Behavior on border.color {
            ColorAnimation {
                duration: Theme.askOutlineFadeMs
                easing.type: Easing.InOutQuad
            }
        }
    }

    Connections {
        target: input.editor
        function onTextChanged() {
            if (input.editor.text !== input.model.instruction)
                input.model.instruction = input.editor.text
        }
    }
}
