// The dictation card: speaking and typing time side by side, the time saved, four counters, and
// a note when some dictations had no recorded speaking time (their speaking time is estimated).
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property UsageStatisticsModel model

    Column {
        width: parent.width
        spacing: Theme.spacingLarge

        Row {
            id: times
            width: parent.width
            spacing: Theme.spacingLarge

            UsageStatisticsMetricCard {
                objectName: "speakingTime"
                width: (times.width - times.spacing) / 2
                symbol: "mic.fill"
                valueText: card.model.speakingTimeText
                label: "Speaking Time"
                fill: Theme.usageStatisticsSpeakingCard
            }
            UsageStatisticsMetricCard {
                objectName: "typingTime"
                width: (times.width - times.spacing) / 2
                symbol: "keyboard.fill"
                valueText: card.model.typingTimeText
                label: "Typing Time"
                fill: Theme.usageStatisticsTypingCard
                infoTitle: card.model.typingTimeInfoTitle
                infoText: card.model.typingTimeInfoText
            }
        }

        UsageStatisticsCard {
            objectName: "dictationSaved"
            width: parent.width
            padding: 0
            verticalPadding: Theme.usageStatisticsTotalPadding
            color: Theme.usageStatisticsSavedBlueSoft
            Accessible.role: Accessible.StaticText
            // Named as the card reads, so a screen reader says what is drawn.
            Accessible.name: "You've saved by dictation"
            Accessible.description: dictationFigure.text

            Column {
                width: parent.width
                spacing: Theme.spacingSmall

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "YOU'VE SAVED"
                    color: Theme.alpha(Theme.usageStatisticsSavedBlue, Theme.usageStatisticsSavedLabelOpacity)
                    font.pixelSize: Theme.usageStatisticsLabelFont
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                }
                UsageStatisticsAnimatedFigure {
                    id: dictationFigure
                    anchors.horizontalCenter: parent.horizontalCenter
                    model: card.model
                    value: card.model.dictationSavedSeconds
                    color: Theme.usageStatisticsSavedBlue
                    font.pixelSize: Theme.usageStatisticsDictationSavedFont
                    font.weight: Font.DemiBold
                }
            }
        }

        Grid {
            id: grid
            width: parent.width
            columns: 4
            spacing: Theme.spacingMedium

            readonly property real cellWidth: (grid.width - 3 * grid.spacing) / 4

            UsageStatisticsGridCell {
                width: grid.cellWidth
                valueText: card.model.wordsDictatedText
                label: "Words dictated"
            }
            UsageStatisticsGridCell {
                width: grid.cellWidth
                valueText: card.model.dictationCountText
                label: "Dictations"
            }
            UsageStatisticsGridCell {
                width: grid.cellWidth
                valueText: card.model.averageDictationTimeText
                label: "Avg dictation time"
            }
            UsageStatisticsGridCell {
                width: grid.cellWidth
                valueText: card.model.averageWordsPerDictationText
                label: "Avg words per dictation"
            }
        }

        ReadableText {
            objectName: "partialNote"
            visible: card.model.speakingDurationIsPartial
            width: parent.width
            text: "Some dictations are missing recorded speaking time."
            color: Theme.usageStatisticsTextSecondary
            font.pixelSize: Theme.usageStatisticsLabelFont
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
}
