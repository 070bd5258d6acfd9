// The popover of "Run Prompt", opened below the button it is given: a search field with the
// keyboard, then the user's helpers and the prompt library, each under its title. Up and Down walk
// both lists as one, Return runs the row under the mouse or else the selected one, Escape or a
// click elsewhere closes. The model holds what is open, searched and highlighted, so closing and
// reopening keeps the search.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.Popup {
    id: popover

    required property ActivityLogDetailModel model
    // The Run Prompt button shown now; none when the entry offers none.
    property Item anchor: null

    parent: popover.anchor
    x: popover.anchor ? (popover.anchor.width - popover.width) / 2 : 0
    y: popover.anchor ? popover.anchor.height + Theme.spacingSmall : 0
    width: Theme.activityLogPopoverSize
    height: Theme.activityLogPopoverSize
    margins: Theme.spacingMedium
    padding: Theme.spacingCard
    focus: true
    // A press on the button itself is the button's: it closes the popover through the model.
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
    onOpened: search.forceActiveFocus()
    onClosed: popover.model.runPromptPopoverOpen = false
    onAnchorChanged: popover.follow()

    Connections {
        target: popover.model
        function onRunPromptPopoverOpenChanged() {
            popover.follow()
        }
    }
    function follow() {
        if (popover.model.runPromptPopoverOpen && popover.anchor !== null && popover.anchor.visible)
            popover.open()
        else
            popover.close()
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.activityLogCard
        border.width: Theme.borderWidth
        border.color: Theme.activityLogBorder
    }

    Column {
        anchors.fill: parent
        spacing: Theme.spacingLarge

        ActivityLogSearchField {
            id: search
            objectName: "runPromptSearchField"
            width: parent.width
            implicitHeight: Theme.activityLogPopoverSearchHeight
            placeholderText: "Search prompts"
            text: popover.model.runPromptSearchText
            onTextEdited: popover.model.runPromptSearchText = text
            onMoveSelection: delta => popover.model.runPromptKey(delta < 0 ? "up" : "down")
            onSubmitted: popover.model.runPromptKey("return")
        }

        ActivityLogRunPromptList {
            width: parent.width
            height: parent.height - search.height - parent.spacing
            detail: popover.model
        }
    }
}
