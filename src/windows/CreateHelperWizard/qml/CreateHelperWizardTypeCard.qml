// One kind of helper: its name and what it does over a large faint symbol, on its own tint; the
// chosen card is outlined in the accent colour. A click chooses it; it never takes the keyboard.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: card

    // "transform", "dictate", "universal" or "assistant".
    property string kind
    property string title
    property string subtitle
    property string symbol
    property bool selected: false

    signal chosen()

    objectName: "typeCard-" + kind
    height: Theme.createWizardTypeCardHeight
    radius: Theme.createWizardTypeCardRadius
    clip: true
    color: card.selected ? Theme.alpha(Theme.selection, 0.12) : Theme.createWizardTypeFill(card.kind)
    border.color: card.selected ? Theme.selection : Theme.alpha(Theme.muted, 0.22)
    border.width: card.selected ? Theme.focusBorder : Theme.borderWidth
    Accessible.role: Accessible.RadioButton
    Accessible.name: card.title
    Accessible.description: card.subtitle
    Accessible.checkable: true
    Accessible.checked: card.selected
    Accessible.onPressAction: card.chosen()
    // Tab reaches every card and Space picks it; Return stays with the window's default button.
    activeFocusOnTab: true
    Keys.onSpacePressed: card.chosen()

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
        onClicked: card.chosen()
    }

    // The card clips what stands outside it, so its ring sits just inside the edge, apart from
    // the outline a chosen card wears.
    FocusRing {
        anchors.margins: Theme.spacingLine
        radius: card.radius - Theme.spacingLine
        shown: card.activeFocus
    }
}
