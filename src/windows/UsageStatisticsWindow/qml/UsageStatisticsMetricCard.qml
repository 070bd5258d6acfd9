// A dark card of the dictation section: a symbol (and, for an estimate, the info symbol that
// explains it), a duration that shrinks a little before it is cut, and its label in capitals.
// Its colours are the same in both appearances.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: card

    property string symbol
    property string valueText
    property string label
    property color fill
    // Both set: the info symbol, with this explanation.
    property string infoTitle
    property string infoText

    implicitHeight: Math.max(Theme.usageStatisticsMetricCardMinHeight, column.height + 2 * Theme.spacingSection)
    radius: Theme.usageStatisticsMetricCardRadius
    color: card.fill
    Accessible.role: Accessible.StaticText
    Accessible.name: card.label
    Accessible.description: card.valueText

    Column {
        id: column
        x: Theme.spacingSection
        y: Theme.spacingSection
        width: card.width - 2 * Theme.spacingSection
        spacing: Theme.spacingLarge

        Item {
            width: parent.width
            height: Math.max(symbolImage.height, info.visible ? info.height : 0)

            Image {
                id: symbolImage
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.usageStatisticsCardSymbolSize
                height: Theme.usageStatisticsCardSymbolSize
                sourceSize.width: Theme.usageStatisticsCardSymbolSize
                sourceSize.height: Theme.usageStatisticsCardSymbolSize
                fillMode: Image.PreserveAspectFit
                source: "image://quillmot-symbols/" + card.symbol + "?weight=semibold&color="
                        + encodeURIComponent(String(Theme.alpha(Theme.onAccent, Theme.usageStatisticsCardSymbolOpacity)))
                Accessible.ignored: true
            }
            UsageStatisticsInfoButton {
                id: info
                visible: card.infoTitle.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                tint: Theme.alpha(Theme.onAccent, Theme.usageStatisticsCardInfoTintOpacity)
                title: card.infoTitle
                explanation: card.infoText
            }
        }
        Text {
            width: parent.width
            // A line of the full size, whatever size the value is drawn at.
            height: valueMetrics.height
            text: card.valueText
            color: Theme.onAccent
            font.pixelSize: Theme.usageStatisticsCardValueFont
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(Theme.usageStatisticsCardValueFont * Theme.usageStatisticsCardValueLeastScale)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText

            FontMetrics {
                id: valueMetrics
                font.pixelSize: Theme.usageStatisticsCardValueFont
                font.weight: Font.DemiBold
            }
        }
        Text {
            width: parent.width
            text: card.label.toUpperCase()
            color: Theme.alpha(Theme.onAccent, Theme.usageStatisticsCardLabelOpacity)
            font.pixelSize: Theme.usageStatisticsLabelFont
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
