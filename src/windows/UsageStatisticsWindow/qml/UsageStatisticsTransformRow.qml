// The transform card's row: the saved-time box, then one before/after card per much used
// helper, all sharing the width equally.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Row {
    id: row

    required property UsageStatisticsModel model

    readonly property real cellWidth: (row.width - cards.count * row.spacing) / (cards.count + 1)

    spacing: Theme.spacingLarge

    UsageStatisticsCard {
        objectName: "transformSaved"
        width: row.cellWidth
        minimumHeight: Theme.usageStatisticsTallCardMinHeight
        color: Theme.usageStatisticsSavedBlueSoft
        Accessible.role: Accessible.StaticText
        // Named as the card reads, so a screen reader says what is drawn.
        Accessible.name: "You've saved by transforms"
        Accessible.description: transformFigure.text

        Column {
            width: parent.width
            spacing: Theme.spacingMedium

            Row {
                spacing: Theme.spacingSmall

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "YOU'VE SAVED"
                    color: Theme.usageStatisticsTextSecondary
                    font.pixelSize: Theme.usageStatisticsLabelFont
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                }
                UsageStatisticsInfoButton {
                    objectName: "transformInfo"
                    anchors.verticalCenter: parent.verticalCenter
                    tint: Theme.usageStatisticsSavedBlue
                    title: row.model.transformSavedInfoTitle
                    explanation: row.model.transformSavedInfoText
                }
            }
            UsageStatisticsAnimatedFigure {
                id: transformFigure
                model: row.model
                value: row.model.transformSavedSeconds
                color: Theme.usageStatisticsSavedBlue
                font.pixelSize: Theme.usageStatisticsTransformSavedFont
                font.weight: Font.DemiBold
            }
        }
    }

    Repeater {
        id: cards
        model: row.model.beforeAfterCards

        UsageStatisticsBeforeAfterCard {
            id: beforeAfter

            // The row, reached through the card's parent: a delegate sees nothing of its file.
            readonly property UsageStatisticsTransformRow owner: beforeAfter.parent as UsageStatisticsTransformRow

            width: beforeAfter.owner ? beforeAfter.owner.cellWidth : 0
            reduceMotion: beforeAfter.owner ? beforeAfter.owner.model.reduceMotion : false
            durationMs: beforeAfter.owner ? beforeAfter.owner.model.countDurationMs : 0
        }
    }
}
