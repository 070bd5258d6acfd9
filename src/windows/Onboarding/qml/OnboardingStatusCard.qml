// A symbol and a sentence on a grey plate, centred in the page's width: what the step has come to
// (granted, or what to do next). Green symbol for a success.
import QtQuick
import Quillmot.Ui

Item {
    id: status

    property string symbol
    property string detail
    property bool success: false

    implicitHeight: plate.height

    Rectangle {
        id: plate
        anchors.horizontalCenter: parent.horizontalCenter
        width: row.implicitWidth + 2 * Theme.spacingSection
        height: row.implicitHeight + 2 * Theme.spacingSection
        radius: Theme.radiusField
        color: Theme.alpha(Theme.systemGray, 0.1)

        Row {
            id: row
            objectName: "statusCardContent"
            anchors.centerIn: parent
            spacing: Theme.spacingLarge

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.fontField
                height: Theme.fontField
                sourceSize.width: Theme.fontField
                sourceSize.height: Theme.fontField
                source: "image://quillmot-symbols/" + status.symbol + "?weight=semibold&color="
                        + encodeURIComponent(String(status.success ? Theme.systemGreen : Theme.muted))
            }
            ReadableText {
                objectName: "statusCardText"
                anchors.verticalCenter: parent.verticalCenter
                // A long sentence wraps rather than leave the page.
                width: Math.min(implicitWidth, status.width - 2 * Theme.spacingSection - Theme.fontField - row.spacing)
                text: status.detail
                color: Theme.muted
                font.pixelSize: Theme.fontField
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}
