// One cell of the split row: where part of the saved time came from, and how much.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: cell

    property string title
    property string valueText

    implicitHeight: column.height + 2 * Theme.spacingCard
    radius: Theme.usageStatisticsSplitCellRadius
    color: Theme.alpha(Theme.usageStatisticsSurface, Theme.usageStatisticsInnerCellOpacity)
    border.color: Theme.usageStatisticsMutedBorder
    border.width: Theme.borderWidth
    Accessible.role: Accessible.StaticText
    Accessible.name: cell.title
    Accessible.description: cell.valueText

    Column {
        id: column
        x: Theme.spacingCard
        y: Theme.spacingCard
        width: cell.width - 2 * Theme.spacingCard
        spacing: Theme.spacingSmall

        Text {
            width: parent.width
            text: cell.title.toUpperCase()
            color: Theme.usageStatisticsTextSecondary
            font.pixelSize: Theme.usageStatisticsLabelFont
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: cell.valueText
            color: Theme.usageStatisticsTextPrimary
            font.pixelSize: Theme.usageStatisticsSplitValueFont
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
