// The dictionary window's notice at the top of the page: a title over a detail, the same look for
// a confirmation and a failure. It stays until its close button or the next notice.
import QtQuick
import Quillmot.Ui

Item {
    id: banner

    property string title
    property string detail
    signal dismissed

    implicitHeight: plate.implicitHeight

    // A soft shadow under the plate, a little lower.
    Rectangle {
        x: plate.x
        y: plate.y + Theme.spacingTight
        width: plate.width
        height: plate.height
        radius: plate.radius
        color: Theme.alpha(Theme.shade, 0.08)
    }

    Rectangle {
        id: plate
        width: banner.width
        implicitHeight: Math.max(lines.implicitHeight, close.implicitHeight) + 2 * Theme.spacingLarge
        height: implicitHeight
        radius: Theme.radiusField
        color: Theme.dictionaryCard
        border.width: Theme.borderWidth
        border.color: Theme.dictionaryLine

        Column {
            id: lines
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingCard
            anchors.right: close.left
            anchors.rightMargin: Theme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingHair

            ReadableText {
                objectName: "bannerTitle"
                width: parent.width
                text: banner.title
                color: Theme.text
                font.pixelSize: Theme.fontLabel
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            ReadableText {
                objectName: "bannerDetail"
                width: parent.width
                visible: banner.detail.length > 0
                text: banner.detail
                color: Theme.muted
                font.pixelSize: Theme.fontFootnote
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        IconButton {
            id: close
            objectName: "bannerClose"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingSmall
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            hint: "Close"
            onClicked: banner.dismissed()
        }
    }
}
