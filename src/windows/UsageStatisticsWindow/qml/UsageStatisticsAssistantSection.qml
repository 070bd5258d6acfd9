// The assistant card: how often the assistant helpers ran, and how many words they wrote.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property UsageStatisticsModel model

    Row {
        id: row
        width: parent.width
        spacing: Theme.spacingLarge

        UsageStatisticsCompactCell {
            objectName: "assistantHelpersUsed"
            width: (row.width - row.spacing) / 2
            valueText: card.model.assistantHelperUsesText
            label: "Helpers used"
        }
        UsageStatisticsCompactCell {
            objectName: "wordsGenerated"
            width: (row.width - row.spacing) / 2
            valueText: card.model.wordsGeneratedText
            label: "Words generated"
        }
    }
}
