// One topic of the Security & Privacy section: a title, its paragraphs and its bullet points.
import QtQuick
import Quillmot.Ui

Column {
    id: topic

    required property string title
    property list<string> paragraphs
    property list<string> bulletPoints

    spacing: Theme.spacingSmall

    ReadableText {
        width: topic.width
        text: topic.title
        color: Theme.text
        font.pixelSize: Theme.fontBody
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Repeater {
        model: topic.paragraphs

        delegate: ReadableText {
            required property string modelData
            width: parent ? parent.width : 0
            text: modelData
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    Repeater {
        model: topic.bulletPoints

        delegate: ReadableText {
            required property string modelData
            width: parent ? parent.width : 0
            leftPadding: Theme.spacingMedium
            text: "\u2022 " + modelData
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
