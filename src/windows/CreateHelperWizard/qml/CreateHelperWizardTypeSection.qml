// A caption in capitals over a row of type cards.
import QtQuick
import Quillmot.Ui

Column {
    id: section

    property string title
    default property alias cards: row.data

    spacing: Theme.spacingMedium

    ReadableText {
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
        text: section.title.toUpperCase()
        color: Theme.muted
        font.pixelSize: Theme.createWizardSectionFont
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
    Row {
        id: row
        spacing: Theme.createWizardTypeCardGap
    }
}
