// The first card: the time saved in the range, counting up, with the range picker beside it;
// below, what dictation and transforms each saved (only those that saved any), then the helper
// uses and the active days.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property UsageStatisticsModel model

    padding: Theme.usageStatisticsTotalPadding

    Column {
        width: parent.width
        spacing: Theme.spacingSection

        Item {
            width: parent.width
            height: Math.max(total.height, picker.height)

            Column {
                id: total
                anchors.left: parent.left
                anchors.right: picker.left
                anchors.rightMargin: Theme.spacingCard
                spacing: Theme.spacingMedium
                Accessible.role: Accessible.StaticText
                Accessible.name: "Total saved time"
                Accessible.description: totalFigure.text

                Text {
                    text: "TOTAL SAVED TIME"
                    color: Theme.usageStatisticsTextSecondary
                    font.pixelSize: Theme.usageStatisticsLabelFont
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                }
                UsageStatisticsAnimatedFigure {
                    id: totalFigure
                    objectName: "totalSaved"
                    model: card.model
                    value: card.model.totalSavedSeconds
                    color: Theme.usageStatisticsGreenDeep
                    font.pixelSize: Theme.usageStatisticsTotalFont
                    font.weight: Font.DemiBold
                }
            }

            UsageStatisticsRangePicker {
                id: picker
                objectName: "rangePicker"
                anchors.right: parent.right
                anchors.top: parent.top
                model: card.model
            }
        }

        Row {
            id: split
            objectName: "splitRow"

            readonly property int cells: (card.model.showsDictationSplit ? 1 : 0) + (card.model.showsTransformSplit ? 1 : 0)
            readonly property real cellWidth: split.cells > 0 ? (split.width - (split.cells - 1) * split.spacing) / split.cells : 0

            visible: split.cells > 0
            width: parent.width
            spacing: Theme.spacingLarge

            UsageStatisticsSplitCell {
                visible: card.model.showsDictationSplit
                width: split.cellWidth
                title: "From dictation"
                valueText: card.model.dictationSplitText
            }
            UsageStatisticsSplitCell {
                visible: card.model.showsTransformSplit
                width: split.cellWidth
                title: "From transform"
                valueText: card.model.transformSplitText
            }
        }

        Row {
            id: counters
            width: parent.width
            spacing: Theme.spacingLarge

            UsageStatisticsCompactCell {
                objectName: "helpersUsed"
                width: (counters.width - counters.spacing) / 2
                valueText: card.model.helperUsesText
                label: "Helpers used"
            }
            UsageStatisticsCompactCell {
                objectName: "activeDays"
                width: (counters.width - counters.spacing) / 2
                valueText: card.model.activeDaysText
                label: "Active days"
                tinted: true
            }
        }
    }
}
