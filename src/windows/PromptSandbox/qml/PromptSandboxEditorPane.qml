// The left pane: the source, the prompt and the result, each over its own editor, with dividers
// between them that the user can drag; under them, only while the last run failed, its message.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: pane

    required property PromptSandboxModel model

    color: Theme.promptSandboxWindow

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.promptSandboxInset
        spacing: 0

        Basic.SplitView {
            id: sections
            objectName: "sections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Vertical

            // The sections' own insets keep them apart; the divider is a strip the pointer finds.
            handle: Item {
                id: sectionHandle
                implicitHeight: Theme.borderWidth
                containmentMask: Item {
                    y: (sectionHandle.height - height) / 2
                    width: sectionHandle.width
                    height: Theme.promptSandboxDividerGrip
                }
            }

            PromptSandboxEditorSection {
                id: source
                objectName: "sourceSection"
                Basic.SplitView.minimumHeight: Theme.promptSandboxSectionMinHeight + topInset
                Basic.SplitView.preferredHeight: (sections.height - 2 * Theme.borderWidth) / 3
                topInset: Theme.spacingHair
                title: "Source"
                text: pane.model.sourceText
                placeholder: "Paste or dictate source text here.\n\nYou can also load a recent entry from Activity Log."
                onUserEdited: text => pane.model.sourceText = text

                PromptSandboxRecentEntriesButton {
                    model: pane.model
                }
            }

            PromptSandboxEditorSection {
                id: prompt
                objectName: "promptSection"
                Basic.SplitView.minimumHeight: Theme.promptSandboxSectionMinHeight + topInset
                Basic.SplitView.preferredHeight: (sections.height - 2 * Theme.borderWidth) / 3
                topInset: Theme.promptSandboxInset
                title: "Prompt"
                text: pane.model.promptText
                placeholder: "Write or replace prompt text.\n\nSelecting a template replaces the current prompt."
                highlight: pane.model.promptApplyHighlight
                selectionStart: pane.model.promptSelectionStart
                selectionLength: pane.model.promptSelectionLength
                onUserEdited: text => pane.model.editPrompt(text)
                onSelectionMoved: (start, length) => pane.model.notePromptSelection(start, length)

                PromptSandboxButton {
                    objectName: "generatePromptButton"
                    text: "Generate Prompt"
                    onClicked: pane.model.requestGeneratePrompt()
                }
                PromptSandboxButton {
                    objectName: "copyPromptButton"
                    text: "Copy Prompt"
                    enabled: !pane.model.promptIsBlank
                    onClicked: pane.model.copyPrompt()
                }
                PromptSandboxButton {
                    objectName: "saveAsHelperButton"
                    text: pane.model.isSavingHelper ? "Saving..." : "Save as Helper"
                    busy: pane.model.isSavingHelper
                    enabled: !pane.model.promptIsBlank && !pane.model.isSavingHelper
                    onClicked: pane.model.saveAsHelper()
                }
                PromptSandboxButton {
                    id: runButton
                    objectName: "runButton"
                    // Dimmed while it runs, it keeps the keyboard (a key typed meanwhile goes into
                    // no field) and has it back with the answer, so Return runs again.
                    KeyboardFocus.replacement: runButton
                    primary: true
                    isDefault: true
                    symbol: "sparkles"
                    text: pane.model.isRunning ? "Running" : "Run"
                    enabled: !pane.model.isRunning && !pane.model.promptIsBlank
                    onClicked: pane.model.run()
                }
            }

            PromptSandboxEditorSection {
                id: result
                objectName: "resultSection"
                Basic.SplitView.minimumHeight: Theme.promptSandboxSectionMinHeight + topInset + bottomInset
                Basic.SplitView.fillHeight: true
                topInset: Theme.promptSandboxInset
                bottomInset: Theme.spacingTight
                title: "Result"
                text: pane.model.resultText
                placeholder: "Run the prompt to see output here."
                onUserEdited: text => pane.model.resultText = text

                PromptSandboxButton {
                    objectName: "copyResultButton"
                    text: "Copy Result"
                    enabled: !pane.model.resultIsBlank
                    onClicked: pane.model.copyResult()
                }
            }
        }

        ReadableText {
            objectName: "errorMessage"
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingTight
            visible: pane.model.errorMessage.length > 0
            text: pane.model.errorMessage
            color: Theme.promptSandboxError
            font.pixelSize: Theme.promptSandboxPreviewFont
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: pane.model.errorMessage
        }
    }
}
