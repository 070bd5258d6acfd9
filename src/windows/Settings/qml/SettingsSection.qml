// One section of the Settings page: its title and subtitle over a card holding its rows.
import QtQuick
import Quillmot.Ui

Column {
    id: section

    required property string title
    required property string subtitle
    default property alias rows: body.data

    spacing: Theme.spacingMedium

    Column {
        spacing: Theme.spacingHair

        ReadableText {
            text: section.title
            color: Theme.text
            font.pixelSize: Theme.fontHeadline
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        ReadableText {
            text: section.subtitle
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            textFormat: Text.PlainText
        }
    }

    Card {
        width: section.width
        padding: Theme.spacingCard

        Column {
            id: body
            width: parent.width
        }
    }
}
