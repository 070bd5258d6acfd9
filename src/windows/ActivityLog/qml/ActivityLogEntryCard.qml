// One entry of the list: its symbol in the colour of how the run ended, a two-line summary, the
// helper with the source or state under it, and the time. The selected entry is tinted blue. A
// click selects it and the keyboard stays where it was; Tab reaches it, and Return or Space
// selects it.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: card

    property string symbol
    property color symbolColor
    property string summary
    property string meta
    property bool metaIsError: false
    property string time
    property bool selected: false

    signal clicked

    implicitHeight: Math.max(mark.height, texts.implicitHeight, clock.implicitHeight) + 2 * Theme.spacingLarge
    radius: Theme.radiusField
    color: card.selected ? Theme.alpha(Theme.selection, 0.12) : Theme.activityLogCard
    border.width: card.activeFocus ? Theme.focusBorder : Theme.borderWidth
    border.color: card.activeFocus ? Theme.selection
                                   : card.selected ? Theme.alpha(Theme.selection, 0.65) : Theme.activityLogMutedBorder
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: card.summary
    Accessible.description: card.meta + ", " + card.time
    Accessible.selected: card.selected
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Keys.onSpacePressed: card.clicked()

    TapHandler {
        onTapped: card.clicked()
    }

    Image {
        id: mark
        x: Theme.spacingSection
        y: Theme.spacingLarge
        width: Theme.iconRow
        height: Theme.fontField
        sourceSize.width: Theme.fontField
        sourceSize.height: Theme.fontField
        fillMode: Image.PreserveAspectFit
        source: card.symbol.length > 0
                ? "image://quillmot-symbols/" + card.symbol + "?color=" + encodeURIComponent(String(card.symbolColor))
                : ""
    }
    Column {
        id: texts
        anchors.left: mark.right
        anchors.leftMargin: Theme.spacingLarge
        anchors.right: clock.left
        anchors.rightMargin: Theme.spacingMedium
        y: Theme.spacingLarge
        spacing: Theme.spacingIcon

        Text {
            objectName: "entrySnippet"
            width: parent.width
            text: card.summary
            color: Theme.activityLogText
            font.pixelSize: Theme.fontBody
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            objectName: "entryMeta"
            width: parent.width
            text: card.meta
            color: card.metaIsError ? Theme.activityLogError : Theme.activityLogSecondaryText
            font.pixelSize: Theme.fontLabel
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    Text {
        id: clock
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSection
        y: Theme.spacingLarge
        text: card.time
        color: Theme.activityLogSecondaryText
        font.pixelSize: Theme.fontLabel
        textFormat: Text.PlainText
    }
}
