// The prompt of the helper edit form under its title, with Generate and Import at the right of
// the title. A prompt that Generate or Import put in flashes a green outline for a moment.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

HelperSectionCard {
    id: section

    required property HelperEditFormModel model
    property color plate: Theme.textBackground

    title: section.model.promptTitle
    trailingPlacement: HelperSectionCard.TrailingRight
    trailing: [
        HelperFormButton {
            objectName: "generateButton"
            text: "Generate"
            symbol: "sparkles"
            onClicked: section.model.generate()
        },
        HelperPromptImportPicker {
            model: section.model.importPicker
        }
    ]

    Rectangle {
        objectName: "promptPlate"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: section.model.promptPreferredHeight
        Layout.minimumHeight: Theme.helperEditPromptLeastHeight
        radius: Theme.helperEditPromptRadius
        color: section.plate

        HelperPromptTextEditor {
            objectName: "promptEditor"
            anchors.fill: parent
            anchors.margins: Theme.spacingTight
            text: section.model.prompt
            placeholder: section.model.promptPlaceholder
            fontSize: Theme.fontBody
            onEdited: text => section.model.editPrompt(text)
        }

        // The outline, green and thicker with a faint fill while a new prompt is highlighted.
        Rectangle {
            objectName: "promptHighlight"
            anchors.fill: parent
            radius: Theme.helperEditPromptRadius
            color: section.model.promptApplyHighlight
                   ? Theme.alpha(Theme.systemGreen, Theme.helperEditHighlightFillOpacity) : Theme.clear
            border.width: section.model.promptApplyHighlight ? Theme.helperEditHighlightWidth : Theme.borderWidth
            border.color: section.model.promptApplyHighlight
                          ? Theme.alpha(Theme.systemGreen, Theme.helperEditHighlightOpacity) : Theme.helperLine

            Behavior on color {
                ColorAnimation {
                    duration: Theme.helperEditHighlightFadeMs
                    easing.type: Easing.OutQuad
                }
            }
            Behavior on border.color {
                ColorAnimation {
                    duration: Theme.helperEditHighlightFadeMs
                    easing.type: Easing.OutQuad
                }
            }
        }
    }
}
