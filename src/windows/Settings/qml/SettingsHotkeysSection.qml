// The Hotkeys section: one row per window that a global shortcut can open, each with its
// recorder. A recorded shortcut is checked and saved at once by the model, which puts back the
// one in force when it refuses it.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model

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
                title: row.modelData.title
                detail: "Global window shortcut"

                SettingsHotkeyRecorder {
                    field: row.modelData
                }
            }
        }
    }
}
