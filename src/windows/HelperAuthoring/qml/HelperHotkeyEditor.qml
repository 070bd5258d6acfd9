// A helper's shortcut: pressed (recorded) or held (a key from a menu), one radio row each, and a
// status column beside them that explains the mode or shows the latest problem.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Row {
    id: editorView

    required property HelperHotkeyEditorModel editor
    required property int columnWidth
    property int statusColumnWidth: editorView.columnWidth
    // Both rows' controls start at the same x: the wider title decides the radios' width.
    readonly property int radioWidth: Math.ceil(Math.max(pressTitle.advanceWidth, holdTitle.advanceWidth)
                                                + Theme.iconTiny + Theme.spacingMedium)
    readonly property int controlWidth: Math.max(0, editorView.columnWidth - editorView.radioWidth
                                                    - Theme.spacingMedium)

    spacing: 2 * Theme.spacingCard

    // Press and Hold: one Tab stop, the arrows switch the mode.
    ChoiceGroup {
        id: modes
    }

    TextMetrics {
        id: pressTitle
        font.pixelSize: Theme.fontBody
        text: editorView.editor.pressTitle
    }

    TextMetrics {
        id: holdTitle
        font.pixelSize: Theme.fontBody
        text: editorView.editor.holdTitle
    }

    Column {
        width: editorView.columnWidth
        spacing: Theme.spacingMedium

        Row {
            spacing: Theme.spacingMedium

            HelperHotkeyModeRadio {
                width: editorView.radioWidth
                group: modes
                order: 0
                selected: !editorView.editor.isHoldMode
                title: editorView.editor.pressTitle
                onChosen: editorView.editor.switchToPress()
            }

            HelperHotkeyRecorder {
                objectName: "pressRecorder"
                width: editorView.controlWidth
                field: editorView.editor.recorder
            }
        }

        Row {
            spacing: Theme.spacingMedium

            HelperHotkeyModeRadio {
                width: editorView.radioWidth
                group: modes
                order: 1
                selected: editorView.editor.isHoldMode
                title: editorView.editor.holdTitle
                onChosen: editorView.editor.switchToHold()
            }

            HelperHoldHotkeyPicker {
                objectName: "holdPicker"
                width: editorView.controlWidth
                editor: editorView.editor
            }
        }
    }

    Row {
        width: editorView.statusColumnWidth
        spacing: Theme.spacingCard

        Rectangle {
            id: divider
            width: Theme.borderWidth
            height: 2 * Theme.settingsRecorderHeight + Theme.spacingMedium
            color: Theme.separator
            opacity: 0.72
        }

        ReadableText {
            width: editorView.statusColumnWidth - divider.width - Theme.spacingCard
            height: Math.max(implicitHeight, divider.height)
            text: editorView.editor.statusMessage
            color: editorView.editor.isErrorStatus ? Theme.helperDanger : Theme.muted
            font.pixelSize: Theme.fontLabel
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignTop
            textFormat: Text.PlainText
        }
    }
}
