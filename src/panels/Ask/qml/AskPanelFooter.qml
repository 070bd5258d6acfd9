// The full panel's bottom row: what goes with the instruction on the left (the attached image's
// thumbnail, or in Ask mode the selected-text mark and the Capture and Add File buttons, the
// latter also taking image files dropped on it), the submit button on the right.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: footer

    required property AskPanelModel model

    implicitHeight: footer.model.hasCapturePreview ? Theme.askThumbnailSize : Theme.buttonHeight

    readonly property Item sendButton: submit

    AskCaptureThumbnail {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: footer.model.hasCapturePreview
        model: footer.model
    }

    Row {
        id: attachments
        objectName: "attachments"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: !footer.model.hasCapturePreview && !footer.model.captureMode
        spacing: Theme.spacingLarge

        AskSelectedTextMark {
            objectName: "selectedTextMark"
            z: 30
            anchors.verticalCenter: parent.verticalCenter
            selected: footer.model.selectedTextFound
            nativeHint: footer.model.selectedTextFound
            hintText: footer.model.selectedTextHint
        }

        AskInlineButton {
            objectName: "captureButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "Capture"
            symbol: "camera.viewfinder"
            hint: "Capture a screen area"
            enabled: !footer.model.isRunning
            onClicked: footer.model.addCapture()
        }

        AskInlineButton {
            id: addFile
            objectName: "addFileButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "Add File"
            symbol: "paperclip"
            hint: "Add image files up to 10 MB"
            enabled: !footer.model.isRunning
            onClicked: footer.model.loadImage()

            // Blue while a file is dragged over the button, the one place that takes a drop.
            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusButton
                color: Theme.clear
                border.width: Theme.askFocusOutline
                border.color: drop.containsDrag && drop.acceptable ? Theme.alpha(Theme.selection, 0.8) : Theme.clear
            }

            DropArea {
                id: drop
                objectName: "fileDrop"
                anchors.fill: parent
                property bool acceptable: false
                onEntered: drag => {
                    acceptable = footer.model.acceptsDrop(drag.urls, drag.hasText ? drag.text : "")
                    drag.accepted = acceptable
                }
                onExited: acceptable = false
                onDropped: drop => {
                    acceptable = false
                    drop.accepted = footer.model.dropImageFiles(drop.urls, drop.hasText ? drop.text : "")
                }
            }
        }
    }

    AskTextButton {
        id: submit
        objectName: "submitButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: footer.model.submitLabel
        symbol: "return"
        enabled: footer.model.submitEnabled
        onClicked: footer.model.isRecording ? footer.model.submitRecording() : footer.model.submit()
    }
}
