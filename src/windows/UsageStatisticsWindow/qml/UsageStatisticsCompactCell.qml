// A counter: a value over its label, on a plain or blue-tinted card. The value is shown as the
// model words it, never shortened here.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: cell

    property string valueText
    property string label
    property bool tinted: false

    padding: Theme.spacingCard
    color: cell.tinted ? Theme.usageStatisticsSoftBlue : Theme.usageStatisticsCard
    Accessible.role: Accessible.StaticText
    Accessible.name: cell.label
    Accessible.description: cell.valueText

    Column {
        width: parent.width
        spacing: Theme.spacingTight

        Text {
            objectName: "value"
            text: cell.valueText
            color: Theme.usageStatisticsTextPrimary
            font.pixelSize: Theme.usageStatisticsCompactValueFont
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: cell.label
            color: Theme.usageStatisticsTextSecondary
            font.pixelSize: Theme.usageStatisticsLabelFont
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
