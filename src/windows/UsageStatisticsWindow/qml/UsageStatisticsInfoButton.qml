// The info symbol beside an estimated figure. While the pointer rests on it, a bubble below it
// explains how the figure is estimated; the bubble goes when the pointer leaves. A click does
// nothing.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Item {
    id: info

    property color tint
    property string title
    property string explanation

    implicitWidth: Theme.usageStatisticsInfoSize
    implicitHeight: Theme.usageStatisticsInfoSize
    Accessible.role: Accessible.StaticText
    Accessible.name: info.title
    Accessible.description: info.explanation

    Image {
        anchors.centerIn: parent
        width: Theme.usageStatisticsInfoSymbolSize
        height: Theme.usageStatisticsInfoSymbolSize
        sourceSize.width: Theme.usageStatisticsInfoSymbolSize
        sourceSize.height: Theme.usageStatisticsInfoSymbolSize
        fillMode: Image.PreserveAspectFit
        source: "image://quillmot-symbols/info.circle?color="
                + encodeURIComponent(String(Theme.alpha(info.tint, Theme.usageStatisticsInfoSymbolOpacity)))
        Accessible.ignored: true
    }

    FontMetrics {
        id: textMetrics
        font.pixelSize: Theme.usageStatisticsInfoTextFont
    }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hover.hovered)
                bubble.open()
            else
                bubble.close()
        }
    }

    Basic.Popup {
        id: bubble
        objectName: "explanation"

        // Where the arrow meets the bubble's top edge, from its left side.
        property real arrowX: bubble.width / 2

        width: Theme.usageStatisticsExplanationWidth
        padding: Theme.spacingSection
        topPadding: Theme.spacingSection + Theme.usageStatisticsArrowSize
        closePolicy: Basic.Popup.CloseOnEscape
        // Below the symbol, its arrow on the symbol's centre, moved sideways to stay inside the
        // window.
        onAboutToShow: {
            const centre = info.mapToItem(null, info.width / 2, 0).x
            const windowWidth = info.Window.width
            const left = Math.max(Theme.spacingMedium,
                                  Math.min(centre - bubble.width / 2, windowWidth - bubble.width - Theme.spacingMedium))
            bubble.x = left - (centre - info.width / 2)
            bubble.y = info.height
            bubble.arrowX = centre - left
        }

        background: Item {
            Rectangle {
                x: bubble.arrowX - width / 2
                y: Theme.usageStatisticsArrowSize / 2
                width: Theme.usageStatisticsArrowSize * Math.SQRT2
                height: width
                rotation: 45
                color: Theme.usageStatisticsExplanationBackground
                border.color: Theme.usageStatisticsCardBorder
                border.width: Theme.borderWidth
            }
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: Theme.usageStatisticsArrowSize
                radius: Theme.usageStatisticsCardRadius
                color: Theme.usageStatisticsExplanationBackground
                border.color: Theme.usageStatisticsCardBorder
                border.width: Theme.borderWidth
            }
            // The arrow's base, over the bubble's outline, so the two read as one shape.
            Rectangle {
                x: bubble.arrowX - width / 2
                y: Theme.usageStatisticsArrowSize
                width: Theme.usageStatisticsArrowSize * 2 - 2 * Theme.borderWidth
                height: Theme.borderWidth
                color: Theme.usageStatisticsExplanationBackground
            }
        }

        contentItem: Column {
            spacing: Theme.spacingLarge

            Text {
                width: parent.width
                text: info.title
                color: Theme.usageStatisticsExplanationText
                font.pixelSize: Theme.usageStatisticsInfoTitleFont
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: info.explanation
                color: Theme.usageStatisticsExplanationText
                font.pixelSize: Theme.usageStatisticsInfoTextFont
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(textMetrics.lineSpacing) + Theme.usageStatisticsExplanationLineSpacing
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }
}
