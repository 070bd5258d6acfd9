// A template's card in the library: its title (with its category at the trailing edge in a
// search), two lines of its prompt, and up to four tags. The selected card is washed and
// outlined in the window's blue; the whole card takes the click, with no hover effect.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Basic.AbstractButton {
    id: card
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: card.clicked()

    property string categoryTitle
    property string preview
    property list<string> tags
    property bool hasTags: false
    property bool selected: false

    padding: Theme.spacingLarge
    // A click leaves the keyboard where it was (the search field keeps its arrows, an editor its
    // caret); Tab still reaches the control.
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            card.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            card.clicked()
    }
    Accessible.name: card.text
    Accessible.role: Accessible.Button
    // The card whose template the editor shows reads as selected, as a list's current row does:
    // each card is a button that loads its template, not one choice of a group.
    Accessible.selectable: true
    Accessible.selected: card.selected

    AccessibleSelection {
        target: card
        selected: card.selected
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingSmall

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMedium

            ReadableText {
                Layout.fillWidth: true
                text: card.text
                color: Theme.promptSandboxText
                font.pixelSize: Theme.promptSandboxCardTitleFont
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            ReadableText {
                objectName: "cardCategory"
                Layout.alignment: Qt.AlignBaseline
                Layout.maximumWidth: card.availableWidth / 2
                visible: card.categoryTitle.length > 0
                text: card.categoryTitle
                color: Theme.promptSandboxSecondaryText
                font.pixelSize: Theme.promptSandboxCountFont
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        ReadableText {
            objectName: "cardPreview"
            Layout.fillWidth: true
            text: card.preview
            color: Theme.promptSandboxSecondaryText
            font.pixelSize: Theme.promptSandboxPreviewFont
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Row {
            Layout.fillWidth: true
            visible: card.hasTags
            spacing: Theme.spacingSmall
            clip: true

            Repeater {
                model: card.tags

                PromptSandboxTagChip {
                    required property string modelData

                    text: modelData
                }
            }
        }
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: card.selected ? Theme.alpha(Theme.promptSandboxAccent, Theme.promptSandboxSelectedFillOpacity) : Theme.promptSandboxCard
        border.width: Theme.borderWidth
        border.color: card.visualFocus ? Theme.selection
                                       : card.selected ? Theme.alpha(Theme.promptSandboxAccent, Theme.promptSandboxSelectedOutlineOpacity)
                                                       : Theme.promptSandboxMutedBorder
    }
}
