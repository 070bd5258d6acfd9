// A titled one-line field of the word sheet. Return in it is left to the sheet, which submits
// once per key press whichever field has the caret.
import QtQuick
import Quillmot.Ui

Column {
    id: field

    property string title
    property alias text: input.text
    // The field that takes the caret, for the sheet's focus moves and the tests.
    readonly property alias input: input
    // The user changed the text (not a binding).
    signal edited(string text)

    spacing: Theme.spacingSmall

    ReadableText {
        text: field.title
        color: Theme.muted
        font.pixelSize: Theme.fontFootnote
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    TextField {
        id: input
        objectName: "fieldInput"
        width: field.width
        implicitHeight: contentHeight + 2 * Theme.spacingMedium
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingLarge
        topPadding: Theme.spacingMedium
        bottomPadding: Theme.spacingMedium
        font.pixelSize: Theme.fontBody
        Accessible.name: field.title
        onTextEdited: field.edited(input.text)

        background: Rectangle {
            radius: Theme.radiusButton
            color: Theme.dictionaryField
            border.width: Theme.borderWidth
            border.color: input.activeFocus ? Theme.alpha(Theme.selection, 0.86) : Theme.dictionaryLine
        }
    }
}
