// The Generate Prompt window: the description editor, the language switch and the footer, from
// top to bottom. Ctrl+Return that reaches the window generates; Escape closes the window.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property GeneratePromptFlowModel model

    color: Theme.windowBackground

    // The editor does not use Ctrl+Return, so the key arrives here from wherever the focus is.
    Keys.onPressed: event => {
        event.accepted = root.model.generateOnShortcut(event.key, event.modifiers)
    }
    Component.onCompleted: Qt.callLater(root.model.focusInputTextView)

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: Theme.spacingCard
        spacing: Theme.spacingCard

        Item {
            objectName: "descriptionEditor"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.generatePromptEditorHeight

            GeneratePromptTextView {
                id: editor
                anchors.fill: parent
                text: root.model.descriptionText
                isEditable: !root.model.isGenerating
                placeholder: "Describe what prompt you need and what result you expect.\n\n"
                             + "Tip: include goal, tone, output format, constraints, and language.\n"
                             + "You can type or use Quillmot dictation for voice input.\n\n"
                             + "Example: \"Create a prompt that rewrites rough release notes into concise Markdown "
                             + "with headings, bullets, and preserved dates.\""
                onEdited: text => root.model.descriptionText = text
                onTextViewReady: textView => {
                    root.model.attachInputTextView(textView)
                    if (!textView.activeFocus)
                        root.model.focusInputTextView()
                }
            }

            // The outline, green and thicker with a faint fill while a generated prompt arrives.
            Rectangle {
                objectName: "descriptionHighlight"
                anchors.fill: parent
                radius: Theme.radiusPlate
                color: root.model.outputApplyHighlight
                       ? Theme.alpha(Theme.systemGreen, Theme.helperEditHighlightFillOpacity) : Theme.clear
                border.width: root.model.outputApplyHighlight ? Theme.helperEditHighlightWidth : Theme.borderWidth
                border.color: root.model.outputApplyHighlight
                              ? Theme.alpha(Theme.systemGreen, Theme.helperEditHighlightOpacity)
                              : Theme.alpha(Theme.muted, Theme.generatePromptOutlineOpacity)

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
                Behavior on border.width {
                    NumberAnimation {
                        duration: Theme.helperEditHighlightFadeMs
                        easing.type: Easing.OutQuad
                    }
                }
            }
        }

        GeneratePromptLanguageRow {
            Layout.fillWidth: true
            Layout.topMargin: Theme.generatePromptLanguageTop
            Layout.bottomMargin: Theme.generatePromptLanguageBottom
            model: root.model
        }

        GeneratePromptFooter {
            Layout.fillWidth: true
            model: root.model
        }
    }
}
