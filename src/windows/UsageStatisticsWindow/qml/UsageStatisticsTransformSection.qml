// The transform card: the time transforms saved (with how it is estimated), then a before/after
// card for each of the most used transform helpers; the box and the cards share the row equally.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property UsageStatisticsModel model

    Row {
        id: row

        readonly property real cellWidth: (row.width - cards.count * row.spacing) / (cards.count + 1)

        width: parent.width
        spacing: Theme.spacingLarge

        UsageStatisticsCard {
            objectName: "transformSaved"
            width: row.cellWidth
            minimumHeight: Theme.usageStatisticsTallCardMinHeight
            color: Theme.usageStatisticsSavedBlueSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: "Saved by transforms"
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
                        title: card.model.transformSavedInfoTitle
                        explanation: card.model.transformSavedInfoText
                    }
                }
                UsageStatisticsAnimatedFigure {
                    id: transformFigure
                    model: card.model
                    value: card.model.transformSavedSeconds
                    color: Theme.usageStatisticsSavedBlue
                    font.pixelSize: Theme.usageStatisticsTransformSavedFont
                    font.weight: Font.DemiBold
                }
            }
        }

        Repeater {
            id: cards
            model: card.model.beforeAfterCards

            UsageStatisticsBeforeAfterCard {
                width: row.cellWidth
                reduceMotion: card.model.reduceMotion
                durationMs: card.model.countDurationMs
            }
        }
    }
}
