// The buttons of a detail section's header, in the order the model names them: the plain actions
// (Play, Retry, the copies, View in popup), then Run Prompt and Delete. A click reports the action
// by its name; the popover Run Prompt opens belongs to the pane, below `runPromptButton`. Given
// less than one line's width (a narrow window), the buttons wrap onto further lines.
import QtQuick
import Quillmot.Ui

ActivityLogWrappingRow {
    id: row

    property list<string> actions
    property string playTitle
    property string playSymbol
    property bool deleteArmed: false
    readonly property Item runPromptButton: runPrompt

    signal triggered(string action)

    spacing: Theme.spacingMedium

    function title(action: string): string {
        switch (action) {
        case "play":
            return row.playTitle
        case "retry":
            return "Retry"
        case "copySource":
            return "Copy Source"
        case "copyPrompt":
            return "Copy Prompt"
        case "copyTranscript":
            return "Copy Transcript"
        case "viewResult":
            return "View in popup"
        case "copyResult":
            return "Copy Result"
        }
        return action
    }
    function symbol(action: string): string {
        switch (action) {
        case "play":
            return row.playSymbol
        case "retry":
            return "arrow.clockwise"
        case "viewResult":
            return "rectangle.on.rectangle"
        }
        return "doc.on.doc"
    }

    Repeater {
        model: row.actions

        delegate: ActivityLogActionButton {
            id: button

            required property string modelData
            // The row, reached through the parent the repeater gives a button; none once let go.
            readonly property ActivityLogActionRow owner: button.parent as ActivityLogActionRow

            // Run Prompt and Delete are the row's own buttons below.
            readonly property bool plain: button.modelData !== "runPrompt" && button.modelData !== "delete"

            objectName: button.plain ? button.modelData + "Button" : ""
            visible: button.plain
            symbol: button.owner ? button.owner.symbol(button.modelData) : ""
            text: button.owner ? button.owner.title(button.modelData) : ""
            onClicked: button.owner.triggered(button.modelData)
        }
    }
    ActivityLogActionButton {
        id: runPrompt
        objectName: "runPromptButton"
        visible: row.actions.includes("runPrompt")
        symbol: "sparkles"
        text: "Run Prompt"
        opensMenu: true
        onClicked: row.triggered("runPrompt")
    }
    ActivityLogDeleteButton {
        objectName: "deleteButton"
        visible: row.actions.includes("delete")
        armed: row.deleteArmed
        onClicked: row.triggered("delete")
    }
}
