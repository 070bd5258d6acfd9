// The Ask window's form: name and style, its shortcut, and the baseline prompt of every question.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: form

    required property HelperEditFormModel model
    readonly property real columnWidth: Math.max(0, (form.width - Theme.helperEditColumnGap) / 2)

    spacing: Theme.helperEditRowSpacing

    HelperEditIdentityRow {
        model: form.model
        columnWidth: form.columnWidth
    }

    HelperEditDivider {}

    HelperSectionCard {
        Layout.fillWidth: true
        title: "HOTKEY"

        AskHotkeyRecorder {
            field: form.model.askRecorder
        }
    }

    HelperEditDivider {}

    HelperEditPromptSection {
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: form.model
        plate: Theme.helperField
    }
}
