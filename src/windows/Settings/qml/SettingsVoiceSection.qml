// The Voice section: the microphone to record from, the delay before a hold shortcut records, and
// how far other sound is lowered meanwhile. The model words and bounds every value; the steppers
// write only when stepped, so a value written by hand stays stored until then.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model

    title: "Voice & Hold"
    subtitle: "Microphone input and shared hold shortcut defaults"

    ValueRow {
        width: parent.width
        title: "Microphone Input"
        detail: "Quillmot microphone source"

        MenuField {
            objectName: "microphoneMenu"
            Accessible.name: "Microphone Input"
            Accessible.description: displayText
            width: Theme.settingsMenuWidth
            symbol: "mic.fill"
            model: section.model.microphoneTitles
            currentIndex: section.model.microphoneIndex
            displayText: section.model.selectedMicrophoneTitle
            dividerAfter: 0
            onActivated: index => section.model.chooseMicrophone(index)
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Hold Delay"
        detail: "Delay before hold shortcuts start"

        DecimalSpinBox {
            objectName: "holdDelayStepper"
            label: "Hold Delay"
            from: 0
            to: 5
            stepSize: 0.1
            decimals: 1
            value: section.model.recordDelay
            displayText: section.model.recordDelayDisplay + " sec"
            textWidth: Theme.settingsDelayTextWidth
            onEdited: newValue => section.model.setRecordDelay(newValue)
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Duck Output While Recording"
        detail: "Lower speaker volume during voice capture"

        Row {
            spacing: Theme.spacingSection

            DecimalSpinBox {
                objectName: "duckedVolumeStepper"
                label: "Ducked Output Volume"
                anchors.verticalCenter: parent.verticalCenter
                enabled: section.model.ducksOutputWhileRecording
                from: 0.02
                to: 0.6
                stepSize: 0.02
                decimals: 2
                value: section.model.duckedOutputVolume
                displayText: section.model.duckedOutputVolumePercent + "%"
                textWidth: Theme.settingsPercentTextWidth
                onEdited: newValue => section.model.setDuckedOutputVolume(newValue)
            }
            Toggle {
                id: duckingSwitch
                objectName: "duckingSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: section.model.ducksOutputWhileRecording
                Accessible.name: "Duck Output While Recording"
                onToggled: section.model.setDucksOutputWhileRecording(duckingSwitch.checked)
            }
        }
    }
}
