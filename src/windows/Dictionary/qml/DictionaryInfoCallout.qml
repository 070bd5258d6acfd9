// A tinted note with an info symbol: its paragraphs one under the other, the first occurrence of
// each emphasised word (matched with its case) set in semibold.
pragma ComponentBehavior: Bound
import QtQuick
import Quillmot.Ui

Rectangle {
    id: callout

    required property list<string> paragraphs
    required property list<string> emphasized
    readonly property list<string> styledParagraphs: {
        const styled = []
        for (const paragraph of callout.paragraphs)
            styled.push(callout.styled(paragraph))
        return styled
    }

    // The paragraph as rich text: plain text escaped, the emphasised ranges wrapped.
    function styled(paragraph: string): string {
        const strong = new Array(paragraph.length).fill(false)
        for (const word of callout.emphasized) {
            const at = paragraph.indexOf(word)
            if (word.length === 0 || at < 0)
                continue
            for (let index = at; index < at + word.length; ++index)
                strong[index] = true
        }
        const escape = character => character === "&" ? "&amp;" : character === "<" ? "&lt;" : character === ">" ? "&gt;" : character
        let html = ""
        for (let index = 0; index < paragraph.length; ++index) {
            if (strong[index] && (index === 0 || !strong[index - 1]))
                html += "<span style=\"font-weight:600\">"
            html += escape(paragraph[index])
            if (strong[index] && (index === paragraph.length - 1 || !strong[index + 1]))
                html += "</span>"
        }
        return html
    }

    implicitHeight: texts.implicitHeight + 2 * Theme.spacingCard
    radius: Theme.radiusField
    color: Theme.dictionaryCallout

    Image {
        id: symbol
        x: Theme.spacingCard
        y: Theme.spacingCard + Theme.nudge
        width: Theme.iconMedium
        height: Theme.iconMedium
        sourceSize.width: Theme.iconMedium
        sourceSize.height: Theme.iconMedium
        source: "image://quillmot-symbols/info.circle.fill?weight=semibold&color="
                + encodeURIComponent(String(Theme.dictionaryAccent))
    }

    Column {
        id: texts
        anchors.left: symbol.right
        anchors.leftMargin: Theme.spacingLarge
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingCard
        y: Theme.spacingCard
        spacing: Theme.spacingMedium

        Repeater {
            model: callout.styledParagraphs

            ReadableText {
                required property string modelData
                required property int index
                width: parent ? parent.width : 0
                text: modelData
                textFormat: Text.RichText
                // A reader says the words, not the markup that sets some of them in semibold.
                Accessible.name: callout.paragraphs[index] ?? ""
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontLabel
            }
        }
    }
}
