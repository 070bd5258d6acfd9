// The "Import" button beside a prompt editor and the popover it opens below itself: a search
// field that keeps the keyboard (typing filters, Up and Down move the highlight, Return imports
// it) over the list of the library's prompts, or "No matches". The model holds the search and the
// highlight, so a reopened popover shows the last search.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.AbstractButton {
    id: importButton

    required property HelperPromptImportPickerModel model
    readonly property bool subdued: importButton.model.visualStyle === HelperPromptImportPickerModel.Subdued

    objectName: "promptImportButton"
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Theme.promptImportButtonHeight
    leftPadding: importButton.subdued ? Theme.spacingCard : Theme.spacingLarge - 2
    rightPadding: importButton.leftPadding
    // Tab reaches it; a click leaves the keyboard in the prompt.
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            importButton.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            importButton.clicked()
    }
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Import"
    Accessible.onPressAction: importButton.model.toggle()
    font.pixelSize: importButton.subdued ? Theme.fontLabel : Theme.fontBody
    font.weight: importButton.subdued ? Font.Medium : Font.DemiBold
    onClicked: importButton.model.toggle()

    contentItem: Row {
        spacing: Theme.spacingIcon + 2

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.iconSmall
            height: Theme.iconSmall
            sourceSize.width: Theme.iconSmall
            sourceSize.height: Theme.iconSmall
            source: "image://quillmot-symbols/square.and.arrow.down?color=" + encodeURIComponent(String(Theme.text))
        }
        ReadableText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Import"
            color: Theme.text
            font: importButton.font
            textFormat: Text.PlainText
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.fontTiny
            height: Theme.fontTiny
            sourceSize.width: Theme.fontTiny
            sourceSize.height: Theme.fontTiny
            source: "image://quillmot-symbols/chevron.down?weight=semibold&color=" + encodeURIComponent(String(Theme.soft))
        }
    }

    background: Rectangle {
        radius: importButton.subdued ? Theme.radiusField : Theme.radiusSmallButton
        color: importButton.subdued ? Theme.helperSubduedButton : Theme.helperField
        border.width: Theme.borderWidth
        border.color: importButton.subdued ? Theme.helperSubduedBorder : Theme.helperLine

        FocusRing {
            shown: importButton.activeFocus && !popover.visible
            cornerRadius: parent.radius
        }
    }

    Connections {
        target: importButton.model
        function onPresentedChanged() {
            importButton.follow()
        }
    }
    Component.onCompleted: importButton.follow()
    function follow() {
        if (importButton.model.presented)
            popover.open()
        else
            popover.close()
    }

    Basic.Popup {
        id: popover
        objectName: "promptImportPopover"
        y: importButton.height + Theme.spacingSmall
        width: Theme.promptImportPopoverSize
        height: Theme.promptImportPopoverSize
        padding: Theme.promptImportPopoverPadding
        // A press on the button itself is the button's: it closes the popover through the model.
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
        focus: true
        onOpened: search.forceActiveFocus()
        onClosed: importButton.model.presented = false

        background: Rectangle {
            radius: Theme.radiusField
            color: Theme.windowBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
        }

        Column {
            anchors.fill: parent
            spacing: Theme.spacingLarge

            SearchField {
                id: search
                objectName: "promptImportSearchField"
                width: parent.width
                implicitHeight: Theme.promptImportSearchHeight
                placeholderText: "Search Prompt Library"
                text: importButton.model.query
                onTextEdited: importButton.model.query = text
                onMoveSelection: delta => importButton.model.moveSelection(delta)
                onSubmitted: importButton.model.chooseSelected()
            }

            ReadableText {
                objectName: "promptImportNoMatches"
                visible: importButton.model.rows.count === 0
                topPadding: Theme.spacingTight
                bottomPadding: Theme.spacingTight
                text: "No matches"
                color: Theme.soft
                font.pixelSize: Theme.fontLabel
                textFormat: Text.PlainText
            }

            HelperPromptImportList {
                objectName: "promptImportList"
                visible: importButton.model.rows.count > 0
                width: parent.width
                height: parent.height - search.height - parent.spacing
                picker: importButton.model
            }
        }
    }
}
