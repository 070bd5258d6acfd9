// A mix panel: its title, then one row per kind that was used, with its share in whole percent.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: panel

    property string title
    property ValueListModelBase rows

    padding: Theme.spacingCard

    Column {
        width: parent.width
        spacing: Theme.spacingMedium

        Text {
            text: panel.title
            color: Theme.usageStatisticsTextPrimary
            font.pixelSize: Theme.usageStatisticsPanelTitleFont
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: panel.rows

            Item {
                id: mixRow

                required property string name
                required property string percentText

                width: parent ? parent.width : 0
                height: Math.max(nameText.height, percent.height)
                Accessible.role: Accessible.StaticText
                Accessible.name: mixRow.name
                Accessible.description: mixRow.percentText

                Text {
                    id: nameText
                    anchors.left: parent.left
                    anchors.right: percent.left
                    anchors.rightMargin: Theme.spacingMedium
                    text: mixRow.name
                    color: Theme.usageStatisticsTextSecondary
                    font.pixelSize: Theme.usageStatisticsLabelFont
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    id: percent
                    anchors.right: parent.right
                    text: mixRow.percentText
                    color: Theme.usageStatisticsTextPrimary
                    font.pixelSize: Theme.usageStatisticsLabelFont
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
