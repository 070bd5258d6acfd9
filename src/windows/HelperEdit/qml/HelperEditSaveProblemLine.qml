// Why the last save of the form was refused, over the form until a save succeeds: the edit is
// still unsaved and the next change or the close tries again. In the accent's tint it tells what a
// merge with another program's edit did instead.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: line

    property string title
    property string detail
    property color tint: Theme.helperDanger

    objectName: "saveProblem"
    implicitHeight: lines.implicitHeight + 2 * Theme.spacingSmall
    radius: Theme.radiusField
    color: Theme.alpha(line.tint, 0.12)
    border.color: Theme.alpha(line.tint, 0.45)
    border.width: Theme.borderWidth

    Column {
        id: lines
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: Theme.spacingCard
        anchors.rightMargin: Theme.spacingCard
        spacing: Theme.spacingHair

        ReadableText {
            width: parent.width
            text: line.title
            color: Theme.text
            font.pixelSize: Theme.fontLabel
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        ReadableText {
            width: parent.width
            visible: line.detail.length > 0
            text: line.detail
            color: Theme.muted
            font.pixelSize: Theme.fontFootnote
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
