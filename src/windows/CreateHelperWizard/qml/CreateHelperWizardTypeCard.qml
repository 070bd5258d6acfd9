// One kind of helper: its name and what it does over a large faint symbol, on its own tint; the
// chosen card is outlined in the accent colour. A click chooses it; from the keyboard the cards
// are one radio group (the arrows move the choice).
import QtQuick
import Quillmot.Ui

RadioChoice {
    id: card

    // "transform", "dictate", "universal" or "assistant".
    property string kind
    property string subtitle
    property string symbol

    objectName: "typeCard-" + kind
    height: Theme.createWizardTypeCardHeight
    radius: Theme.createWizardTypeCardRadius
    color: card.selected ? Theme.alpha(Theme.selection, 0.12) : Theme.createWizardTypeFill(card.kind)
    border.color: card.selected ? Theme.selection : Theme.alpha(Theme.muted, 0.22)
    border.width: card.selected ? Theme.focusBorder : Theme.borderWidth
    Accessible.description: card.subtitle

    // The symbol is cut at the card's edge; the focus ring outside it is not.
    Item {
        anchors.fill: parent
        clip: true

        Image {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: Theme.createWizardWatermarkTop
            anchors.rightMargin: Theme.createWizardWatermarkRight
            width: Theme.createWizardWatermarkSize
            height: Theme.createWizardWatermarkSize
            sourceSize.width: Theme.createWizardWatermarkSize
            sourceSize.height: Theme.createWizardWatermarkSize
            source: "image://quillmot-symbols/" + card.symbol + "?weight=bold&color="
                    + encodeURIComponent(String(Theme.createWizardTypeWatermark(card.kind)))
        }
    }

    Column {
        Accessible.ignored: true
        anchors.fill: parent
        anchors.topMargin: Theme.createWizardCardTextTop
        anchors.leftMargin: Theme.createWizardCardTextX
        anchors.rightMargin: Theme.createWizardCardTextX
        anchors.bottomMargin: Theme.createWizardCardTextBottom
        spacing: Theme.spacingLarge

        Text {
            width: parent.width
            text: card.title
            color: Theme.text
            font.pixelSize: Theme.createWizardCardTitleFont
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: card.subtitle
            color: Theme.muted
            font.pixelSize: Theme.createWizardCardSubtitleFont
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.choose()
    }
}
