// One section of the editor pane: its title with its controls at the right (the children given
// to the section), then its editor on a card whose top corners are rounder than its bottom ones.
// While `highlight` is up, the card's outline turns green and a green wash lies over it; both
// come and go with a short ease-out.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: section

    property string title
    property string text
    property string placeholder
    property bool highlight: false
    // The selection the owner asks the editor for, in UTF-16 units; -1 leaves it alone.
    property int selectionStart: -1
    property int selectionLength: 0
    property int topInset: 0
    property int bottomInset: 0
    // The controls at the right of the title.
    default property alias actions: header.data
    readonly property alias editor: editor

    signal userEdited(string text)
    signal selectionMoved(int start, int length)

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: section.topInset
        anchors.bottomMargin: section.bottomInset
        spacing: Theme.spacingMedium

        RowLayout {
            id: header
            Layout.fillWidth: true
            spacing: Theme.spacingLarge

            ReadableText {
                text: section.title
                color: Theme.promptSandboxText
                font.pixelSize: Theme.promptSandboxTitleFont
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: Theme.spacerThickness
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            PromptSandboxEditorShape {
                anchors.fill: parent
                color: Theme.promptSandboxCard
                borderColor: Theme.promptSandboxBorder
                borderWidth: Theme.borderWidth
            }
            PromptSandboxEditorShape {
                objectName: "flash"
                anchors.fill: parent
                opacity: section.highlight ? 1 : 0
                color: Theme.alpha(Theme.systemGreen, Theme.promptSandboxFlashFillOpacity)
                borderColor: Theme.alpha(Theme.systemGreen, Theme.promptSandboxFlashOutlineOpacity)
                borderWidth: Theme.promptSandboxFlashWidth

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.promptSandboxFlashMs
                        easing.type: Easing.OutCubic
                    }
                }
            }
            PromptSandboxTextEditor {
                id: editor
                anchors.fill: parent
                anchors.margins: Theme.spacingMedium
                name: section.title
                text: section.text
                placeholder: section.placeholder
                selectionStart: section.selectionStart
                selectionLength: section.selectionLength
                onUserEdited: text => section.userEdited(text)
                onSelectionMoved: (start, length) => section.selectionMoved(start, length)
            }
            // The editor clips what it draws, so its ring stands beside it, on the plate's margin.
            FocusRing {
                anchors.fill: editor
                shown: editor.area.activeFocus
                cornerRadius: Theme.radiusField
            }
        }
    }
}
