// "Run Prompt" in the source section's header, and the popover it opens below itself: a search
// field with the keyboard, then the user's helpers and the prompt library, each under its title.
// Up and Down walk both lists as one, Return runs the row under the mouse or else the selected
// one, Escape or a click elsewhere closes. The model holds what is open, searched and highlighted,
// so closing and reopening keeps the search.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: control

    required property ActivityLogDetailModel model

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    ActivityLogActionButton {
        id: button
        objectName: "runPromptButton"
        anchors.fill: parent
        symbol: "sparkles"
        text: "Run Prompt"
        opensMenu: true
        onClicked: control.model.triggerAction("runPrompt")
    }

    // The popover follows the model; closed by Escape or a click outside, it tells the model.
    Connections {
        target: control.model
        function onRunPromptPopoverOpenChanged() {
            control.syncPopover()
        }
    }
    Component.onCompleted: control.syncPopover()
    function syncPopover() {
        if (control.model.runPromptPopoverOpen && control.visible)
            popover.open()
        else
            popover.close()
    }

    Basic.Popup {
        id: popover
        objectName: "runPromptPopover"
        x: (control.width - popover.width) / 2
        y: control.height + Theme.spacingSmall
        width: Theme.activityLogPopoverSize
        height: Theme.activityLogPopoverSize
        margins: Theme.spacingMedium
        padding: Theme.spacingCard
        focus: true
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
        onOpened: search.forceActiveFocus()
        onClosed: control.model.runPromptPopoverOpen = false

        background: Rectangle {
            radius: Theme.radiusField
            color: Theme.activityLogCard
            border.width: Theme.borderWidth
            border.color: Theme.activityLogBorder
        }

        contentItem: Column {
            spacing: Theme.spacingLarge

            ActivityLogSearchField {
                id: search
                objectName: "runPromptSearchField"
                width: parent.width
                implicitHeight: Theme.activityLogPopoverSearchHeight
                placeholderText: "Search prompts"
                text: control.model.runPromptSearchText
                onTextEdited: control.model.runPromptSearchText = text
                onMoveSelection: delta => control.model.runPromptKey(delta < 0 ? "up" : "down")
                onSubmitted: control.model.runPromptKey("return")
            }

            ActivityLogRunPromptList {
                width: parent.width
                height: parent.height - search.height - parent.spacing
                detail: control.model
            }
        }
    }
}
