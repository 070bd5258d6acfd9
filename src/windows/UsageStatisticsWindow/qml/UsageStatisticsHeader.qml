// The window's header: the mascot, the title and the subtitle, over a rule that runs the full
// width. It holds no controls.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: header

    implicitHeight: Theme.usageStatisticsInset + Math.max(titles.height, Theme.usageStatisticsMascotSize)
                    + Theme.usageStatisticsHeaderBottom

    Row {
        x: Theme.usageStatisticsInset
        y: Theme.usageStatisticsInset
        spacing: Theme.spacingSection

        UsageStatisticsMascotGlyph {
            objectName: "mascot"
            width: Theme.usageStatisticsMascotSize
            height: Theme.usageStatisticsMascotSize
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: titles
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1

            Text {
                text: "Usage Statistics"
                color: Theme.usageStatisticsTextPrimary
                font.pixelSize: Theme.usageStatisticsTitleFont
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                // A text given a role of its own no longer names itself after what it shows.
                Accessible.name: text
            }
            ReadableText {
                text: "Local Activity Log"
                color: Theme.usageStatisticsTextSecondary
                font.pixelSize: Theme.usageStatisticsLabelFont
                textFormat: Text.PlainText
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.borderWidth
        color: Theme.usageStatisticsMutedBorder
    }
}
