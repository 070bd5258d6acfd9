// A custom helper's form: name and style, type and output, shortcut, prompt.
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

    HelperFormTwoColumnGrid {
        spacing: Theme.helperEditColumnGap
        columnWidth: form.columnWidth

        leftContent: HelperSectionCard {
            width: form.columnWidth
            title: "TYPE"

            HelperEditLockedType {
                objectName: "lockedType"
                visible: form.model.typeLocked
                Layout.fillWidth: true
                symbolName: "sparkles"
                title: "Assistant"
            }
            HelperSegmentedPicker {
                objectName: "typePicker"
                visible: !form.model.typeLocked
                Layout.fillWidth: true
                segmentHeight: Theme.helperEditControlHeight
                titles: ["Transform", "Dictate", "Universal"]
                currentIndex: form.model.typeIndex
                onActivated: index => form.model.chooseType(index)
            }
            HelperSelectionCaption {
                objectName: "typeCaption"
                Layout.fillWidth: true
                text: form.model.typeCaption
            }
        }
        rightContent: HelperOutputModePickerSection {
            width: form.columnWidth
            segmentedControlHeight: Theme.helperEditControlHeight
            outputMode: form.model.outputMode
            onOutputModeChosen: mode => form.model.chooseOutputMode(mode)
        }
    }

    HelperEditDivider {}

    HelperSectionCard {
        Layout.fillWidth: true
        title: "HOTKEY"

        HelperHotkeyEditor {
            editor: form.model.hotkeyEditor
            columnWidth: form.columnWidth
        }
    }

    HelperEditDivider {}

    HelperEditPromptSection {
        Layout.fillWidth: true
        Layout.fillHeight: true
        model: form.model
    }
}
