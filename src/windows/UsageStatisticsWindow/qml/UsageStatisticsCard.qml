// The plate every card and cell of the statistics sits on: rounded corners, a fill, and an
// outline drawn inside its edge. Its content is laid out inside the padding, and the card is as
// tall as its content (or `minimumHeight`).
import QtQuick
import Quillmot.Ui

Rectangle {
    id: card

    default property alias content: inner.data
    property real padding: Theme.spacingSection
    property real verticalPadding: card.padding
    property real minimumHeight: 0

    implicitHeight: Math.max(card.minimumHeight, inner.childrenRect.height + 2 * card.verticalPadding)
    radius: Theme.usageStatisticsCardRadius
    color: Theme.usageStatisticsCard
    border.color: Theme.usageStatisticsCardBorder
    border.width: Theme.borderWidth

    Item {
        id: inner
        x: card.padding
        y: card.verticalPadding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.verticalPadding
    }
}
