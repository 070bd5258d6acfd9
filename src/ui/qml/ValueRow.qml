// One setting in a card: its title and a line of detail on the left, its control on the right.
import QtQuick
import Quillmot.Ui

Item {
    id: row

    property string title
    property string detail
    // The control, placed at the row's right edge.
    default property alias control: trailing.data

    implicitWidth: Theme.valueRowWidth
    implicitHeight: Math.max(texts.implicitHeight, trailing.childrenRect.height) + 2 * Theme.spacingCard

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: trailing.left
        anchors.rightMargin: Theme.spacingLarge
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingHair

        ReadableText {
            width: parent.width
            text: row.title
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        ReadableText {
            width: parent.width
            visible: row.detail.length > 0
            text: row.detail
            color: Theme.muted
            font.pixelSize: Theme.fontFootnote
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
