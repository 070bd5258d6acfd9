// A much used transform helper: its name and how much longer or shorter its output is than its
// input, and two bars comparing its average input and output length.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property string name
    required property string deltaText
    required property bool deltaNegative
    required property string beforeWordsText
    required property string afterWordsText
    required property real beforeRatio
    required property real afterRatio
    required property string beforeAnimationKey
    required property string afterAnimationKey
    property bool reduceMotion: false
    property int durationMs: 0

    objectName: "beforeAfterCard"
    padding: Theme.spacingCard
    minimumHeight: Theme.usageStatisticsTallCardMinHeight
    color: Theme.alpha(Theme.usageStatisticsSurface, Theme.usageStatisticsInnerCellOpacity)
    Accessible.role: Accessible.StaticText
    Accessible.name: card.name
    Accessible.description: card.deltaText

    Column {
        width: parent.width
        spacing: Theme.spacingLarge

        Item {
            width: parent.width
            height: Math.max(nameText.height, delta.height)

            Text {
                id: nameText
                anchors.left: parent.left
                anchors.right: delta.left
                anchors.rightMargin: Theme.spacingMedium
                anchors.verticalCenter: parent.verticalCenter
                text: card.name
                color: Theme.usageStatisticsTextPrimary
                font.pixelSize: Theme.usageStatisticsPanelTitleFont
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                id: delta
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.deltaText
                color: card.deltaNegative ? Theme.usageStatisticsRose : Theme.usageStatisticsGreen
                font.pixelSize: Theme.usageStatisticsChangeFont
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }
        UsageStatisticsBarRow {
            width: parent.width
            label: "Before"
            wordsText: card.beforeWordsText
            ratio: card.beforeRatio
            animationKey: card.beforeAnimationKey
            tint: Theme.usageStatisticsBlue
            reduceMotion: card.reduceMotion
            durationMs: card.durationMs
        }
        UsageStatisticsBarRow {
            width: parent.width
            label: "After"
            wordsText: card.afterWordsText
            ratio: card.afterRatio
            animationKey: card.afterAnimationKey
            tint: Theme.usageStatisticsGreen
            reduceMotion: card.reduceMotion
            durationMs: card.durationMs
        }
    }
}
