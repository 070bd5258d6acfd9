// The System section: the completion sound with its preview, start on login, the appearance, how
// long the Activity Log keeps entries and how long a success status stays up.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model
    readonly property SettingsSystemModel system: section.model.systemSection

    title: "System"
    subtitle: "App-wide behavior and preferences"

    ValueRow {
        width: parent.width
        title: "Completion Sound"
        detail: "Choose the sound that plays after a helper finishes"

        Item {
            width: Theme.settingsSoundFrameWidth
            height: sound.height

            Row {
                anchors.right: parent.right
                spacing: Theme.spacingMedium

                IconButton {
                    objectName: "soundPreview"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: section.system.hasSound
                    symbol: "play.fill"
                    hint: "Play selected sound"
                    onClicked: section.system.previewSound()
                }
                MenuField {
                    id: sound
                    objectName: "soundMenu"
                    Accessible.name: "Completion Sound"
                    Accessible.description: displayText
                    width: Theme.settingsSoundMenuWidth
                    height: Theme.settingsSoundMenuHeight
                    model: section.system.soundTitles
                    currentIndex: section.system.soundIndex
                    onActivated: index => section.system.chooseSound(index)
                }
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Start on login"
        detail: "Start Quillmot automatically when you sign in"

        Toggle {
            id: loginSwitch
            objectName: "startOnLogin"
            Accessible.name: "Start on login"
            checked: section.system.startOnLogin
            onToggled: {
                section.system.setStartOnLogin(loginSwitch.checked)
                // The switch flipped itself; from here on it shows the stored choice again.
                loginSwitch.checked = Qt.binding(() => section.system.startOnLogin)
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Appearance"
        detail: "Choose the app theme"

        Item {
            width: Theme.settingsAppearanceWidth
            height: appearance.height

            SegmentedPicker {
                id: appearance
                objectName: "appearance"
                Accessible.name: "Appearance"
                anchors.right: parent.right
                model: section.system.appearanceTitles
                currentIndex: section.system.appearanceIndex
                onActivated: index => section.system.chooseAppearance(index)
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Keep Log History For"
        detail: "Remove older activity entries automatically"

        SpinButton {
            objectName: "retention"
            label: "Keep Log History For"
            text: section.system.retentionText
            textWidth: Theme.settingsDaysLabelWidth
            canDecrease: section.system.canDecreaseRetention
            canIncrease: section.system.canIncreaseRetention
            value: section.system.retentionDayCount
            minimumValue: section.system.fewestRetentionDays
            maximumValue: section.system.mostRetentionDays
            stepSize: 1
            onStepped: direction => section.system.stepRetentionDays(direction)
            // A number a screen reader wrote, on the whole days; the same number stores nothing.
            onValueWritten: newValue => {
                if (Math.round(newValue) !== section.system.retentionDayCount)
                    section.system.setRetentionDays(Math.round(newValue))
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Hide Status Panel After"
        detail: "Success status visibility duration"

        SpinButton {
            objectName: "hideStatus"
            label: "Hide Status Panel After"
            text: section.system.hideStatusText
            textWidth: Theme.settingsSecondsLabelWidth
            canDecrease: section.system.canDecreaseHideStatus
            canIncrease: section.system.canIncreaseHideStatus
            value: section.system.hideStatusSeconds
            minimumValue: section.system.shortestHideStatusSeconds
            maximumValue: section.system.longestHideStatusSeconds
            stepSize: 1
            onStepped: direction => section.system.stepHideStatusSeconds(direction)
            onValueWritten: newValue => {
                if (Math.round(newValue) !== section.system.hideStatusSeconds)
                    section.system.setHideStatusSeconds(Math.round(newValue))
            }
        }
    }
}
