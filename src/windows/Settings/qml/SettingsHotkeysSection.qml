// The Hotkeys section: one row per window that a global shortcut can open, each with its
// recorder. A recorded shortcut is checked and saved at once by the model, which puts back the
// one in force when it refuses it.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model
    // Row titles, in the order of the model's fields.
    readonly property list<string> rowTitles: ["Helpers Panel", "Prompt Sandbox", "Generate Prompt", "Activity Log"]

    title: "Hotkeys"
    subtitle: "Global shortcuts for opening modal windows"

    Repeater {
        model: section.model.windowHotkeyFields

        Column {
            id: row

            required property WindowHotkeyRecorderField modelData
            required property int index

            width: parent ? parent.width : 0

            SettingsDivider {
                visible: row.index > 0
            }
            ValueRow {
                width: row.width
                title: section.rowTitles[row.index]
                detail: "Global window shortcut"

                SettingsHotkeyRecorder {
                    field: row.modelData
                }
            }
        }
    }
}
