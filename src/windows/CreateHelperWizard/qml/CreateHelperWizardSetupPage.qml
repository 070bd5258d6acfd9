// The last step: the helper's name and style side by side, how its result is delivered, and its
// shortcut. A shortcut the check refuses is shown in the editor and not kept.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property CreateHelperWizardModel model

    spacing: Theme.createWizardSetupSpacing
    // Whenever the page shows, the keyboard goes to the name, its first control: the control that
    // had it (the prompt, a pressed Next) is gone or is the button that now creates the helper.
    onVisibleChanged: Qt.callLater(page.focusName)
    Component.onCompleted: Qt.callLater(page.focusName)

    function focusName() {
        if (page.visible && page.model.step === 2)
            nameField.forceActiveFocus(Qt.OtherFocusReason)
    }

    ReadableText {
        Accessible.role: Accessible.Heading
        text: "Set identity and behavior"
        color: Theme.text
        font.pixelSize: Theme.createWizardTitleFont
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.createWizardTypeSpacing

        HelperFormTwoColumnGrid {
            spacing: Theme.createWizardColumnGap
            columnWidth: Theme.createWizardColumnWidth

            leftContent: HelperSectionCard {
                width: Theme.createWizardColumnWidth
                title: "NAME"
                HelperNameField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    name: page.model.name
                    onTextEdited: page.model.editName(text)
                }
            }
            rightContent: HelperSectionCard {
                width: Theme.createWizardColumnWidth
                title: "STYLE"
                HelperStylePickerControl {
                    objectName: "stylePicker"
                    model: page.model.style
                }
            }
        }

        HelperEditDivider {}

        HelperOutputModePickerSection {
            Layout.maximumWidth: Theme.createWizardColumnWidth
            Layout.fillWidth: true
            segmentedControlHeight: Theme.helperEditControlHeight
            outputMode: page.model.outputMode
            onOutputModeChosen: mode => page.model.chooseOutputMode(mode)
        }

        HelperEditDivider {}

        HelperSectionCard {
            Layout.fillWidth: true
            visible: page.model.hotkeyEditor !== null
            title: "HOTKEY"

            HelperHotkeyEditor {
                editor: page.model.hotkeyEditor
                columnWidth: Theme.createWizardColumnWidth
            }
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
