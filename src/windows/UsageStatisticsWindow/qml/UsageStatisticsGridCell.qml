// One of the dictation card's four counters: a value that shrinks a little before it is cut, over
// a label of up to two lines that always keeps room for both, so the row's cells line up.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: cell

    property string valueText
    property string label

    padding: Theme.usageStatisticsGridCellPadding
    minimumHeight: Theme.usageStatisticsGridCellMinHeight
    color: Theme.alpha(Theme.usageStatisticsSurface, Theme.usageStatisticsInnerCellOpacity)
    Accessible.role: Accessible.StaticText
    Accessible.name: cell.label
    Accessible.description: cell.valueText

    Column {
        width: parent.width
        spacing: Theme.spacingTight

        Text {
            width: parent.width
            // A line of the full size, whatever size the value is drawn at.
            height: valueMetrics.height
            text: cell.valueText
            color: Theme.usageStatisticsTextPrimary
            font.pixelSize: Theme.usageStatisticsGridValueFont
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(Theme.usageStatisticsGridValueFont * Theme.usageStatisticsGridValueLeastScale)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText

            FontMetrics {
                id: valueMetrics
                font.pixelSize: Theme.usageStatisticsGridValueFont
                font.weight: Font.DemiBold
            }
        }
        Text {
            width: parent.width
            height: labelMetrics.lineSpacing * 2
            text: cell.label
            color: Theme.usageStatisticsTextSecondary
            font.pixelSize: Theme.usageStatisticsLabelFont
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText

            FontMetrics {
                id: labelMetrics
                font.pixelSize: Theme.usageStatisticsLabelFont
            }
        }
    }
}
