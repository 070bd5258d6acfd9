// Said in place of a source image whose file is gone or cannot be read.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

Rectangle {
    id: panel

    property string detail

    implicitHeight: row.implicitHeight + 2 * Theme.spacingCard
    radius: Theme.radiusCard
    color: Theme.activityLogCard
    border.width: Theme.borderWidth
    border.color: Theme.activityLogBorder

    RowLayout {
        id: row
        x: Theme.spacingCard
        y: Theme.spacingCard
        width: panel.width - 2 * Theme.spacingCard
        spacing: Theme.spacingLarge

        Image {
            Layout.preferredWidth: Theme.iconLarge
            Layout.preferredHeight: Theme.iconLarge
            sourceSize.width: Theme.iconLarge
            sourceSize.height: Theme.iconLarge
            source: "image://quillmot-symbols/photo.badge.exclamationmark?weight=semibold&color="
                    + encodeURIComponent(String(Theme.activityLogSecondaryText))
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingHair

            Text {
                Layout.fillWidth: true
                text: "Source image unavailable"
                color: Theme.activityLogSecondaryText
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                visible: panel.detail.length > 0
                text: panel.detail
                color: Theme.activityLogSecondaryText
                font.pixelSize: Theme.fontLabel
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}
