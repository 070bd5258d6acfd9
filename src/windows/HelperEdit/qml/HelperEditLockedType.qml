// The type of a helper that cannot switch it: a symbol and a title on a plate.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

Rectangle {
    id: plate

    property string symbolName
    property string title

    // As tall as the type picker it stands for, so its caption sits where the picker's would.
    implicitHeight: Theme.helperEditControlHeight + 2 * Theme.spacingHair
    radius: Theme.helperEditLockedTypeRadius
    color: Theme.helperField
    border.width: Theme.borderWidth
    border.color: Theme.helperLine

    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingCard
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingSmall

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.iconSmall + 3
            height: Theme.iconSmall
            fillMode: Image.PreserveAspectFit
            sourceSize.width: Theme.iconSmall
            sourceSize.height: Theme.iconSmall
            source: "image://quillmot-symbols/" + plate.symbolName + "?weight=semibold&color="
                    + encodeURIComponent(String(Theme.helperAccent))
        }
        ReadableText {
            anchors.verticalCenter: parent.verticalCenter
            text: plate.title
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
    }
}
