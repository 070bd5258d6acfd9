// The OpenAI section: the API key (shown masked, changed and verified here) and the two model
// menus. What the key row shows follows the model's key-editing state.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model
    readonly property string validation: section.model.apiKeyValidation
    // What the line under the key says of the last check; a screen reader hears it on the key's
    // field and on Verify.
    readonly property string verdict: section.validation === "checking" ? "Checking API access..."
                                      : section.validation === "verified" ? "API access verified"
                                      : section.validation === "rejected" ? section.model.apiKeyRejection : ""

    // The keyboard to the key's row: the field while it is open, else the button that opens it.
    function takeKeyboardAtKey() {
        const target = section.model.isEditingAPIKey ? keyField as Item : changeKeyButton as Item
        target.forceActiveFocus(Qt.OtherFocusReason)
    }

    title: "OpenAI"
    subtitle: "Credentials and model defaults for text and speech"

    ValueRow {
        id: keyValueRow
        width: parent.width
        title: "OpenAI API Key"
        detail: "Stored encrypted"

        Column {
            spacing: Theme.spacingTight

            Row {
                anchors.right: parent.right
                spacing: Theme.spacingMedium

                SecureTextField {
                    id: keyField
                    anchors.verticalCenter: parent.verticalCenter
                    visible: section.model.isEditingAPIKey
                    width: Theme.settingsKeyFieldWidth
                    placeholderText: "API key"
                    label: "OpenAI API Key"
                    Accessible.description: section.verdict.length > 0 ? section.verdict : placeholderText
                    horizontalAlignment: TextInput.AlignHCenter
                    secret: section.model.apiKeyDraft
                    onSecretEdited: section.model.apiKeyDraft = keyField.secret
                }
                IconButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: section.model.isEditingAPIKey && section.model.hasStoredAPIKey
                    symbol: "xmark"
                    hint: "Click to cancel editing"
                    Accessible.name: "Cancel Editing API Key"
                    Accessible.description: hint
                    onClicked: section.model.cancelEditingAPIKey()
                }
                ReadableText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !section.model.isEditingAPIKey
                    // As wide as the field it stands for, or wider where the font's dots need it.
                    width: Math.max(implicitWidth, Theme.settingsKeyFieldWidth)
                    horizontalAlignment: Text.AlignRight
                    text: "\u2022".repeat(24)
                    color: Theme.muted
                    font.pixelSize: Theme.fontLabel
                    font.family: "monospace"
                    textFormat: Text.PlainText
                }
                IconButton {
                    id: changeKeyButton
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !section.model.isEditingAPIKey
                    symbol: "square.and.pencil"
                    hint: "Click to change"
                    Accessible.name: "Change API Key"
                    Accessible.description: hint
                    // The field that opens is where the new key goes, by keyboard or by mouse.
                    onClicked: {
                        section.model.beginEditingAPIKey()
                        keyField.forceActiveFocus(Qt.OtherFocusReason)
                    }
                }
                IconButton {
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: section.validation !== "checking"
                    symbol: "checkmark.seal"
                    hint: "Click to verify"
                    Accessible.name: "Verify API Key"
                    Accessible.description: section.verdict.length > 0 ? section.verdict : hint
                    // Dimmed while the key is checked: the keyboard stays in the key's row, on the
                    // field being checked, else on the button that changes the key.
                    KeyboardFocus.replacement: section.model.isEditingAPIKey ? keyField as Item : changeKeyButton as Item
                    onClicked: section.model.testAPIKey()
                }
            }

            // A long reason (a file's path and what to do about it) wraps, leaving the row's
            // title its room.
            Row {
                anchors.right: parent.right
                visible: section.validation !== "idle"
                spacing: Theme.spacingIcon

                readonly property color ink: section.validation === "rejected" ? Theme.warning : Theme.success

                Image {
                    y: Math.max(0, (verdictText.height / Math.max(1, verdictText.lineCount) - height) / 2)
                    width: Theme.iconTiny
                    height: Theme.iconTiny
                    sourceSize.width: Theme.iconTiny
                    sourceSize.height: Theme.iconTiny
                    source: "image://quillmot-symbols/"
                            + (section.validation === "rejected" ? "xmark.circle.fill" : "checkmark.circle.fill")
                            + "?weight=semibold&color=" + encodeURIComponent(String(parent.ink))
                }
                ReadableText {
                    id: verdictText
                    width: Math.min(Math.ceil(verdictMetrics.advanceWidth) + 1,
                                    keyValueRow.width - Theme.settingsMenuWidth - Theme.iconTiny - parent.spacing)
                    text: section.verdict
                    color: parent.ink
                    font.pixelSize: Theme.fontLabel
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText

                    TextMetrics {
                        id: verdictMetrics
                        font: verdictText.font
                        text: verdictText.text
                    }
                }
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "OpenAI Text Model"
        detail: "Model used by text helpers"

        MenuField {
            width: Theme.settingsMenuWidth
            Accessible.name: "OpenAI Text Model"
            Accessible.description: displayText
            model: section.model.textModelOptions
            currentIndex: section.model.textModelIndex
            onActivated: index => section.model.chooseTextModel(section.model.textModelOptions[index])
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "OpenAI Speech-to-Text Model"
        detail: "Model used for microphone transcription"

        MenuField {
            width: Theme.settingsMenuWidth
            Accessible.name: "OpenAI Speech-to-Text Model"
            Accessible.description: displayText
            model: section.model.transcriptionModelOptions
            currentIndex: section.model.transcriptionModelIndex
            onActivated: index => section.model.chooseTranscriptionModel(
                             section.model.transcriptionModelOptions[index])
        }
    }
}
