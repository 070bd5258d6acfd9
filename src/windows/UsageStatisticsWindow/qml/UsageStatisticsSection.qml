// A section of the statistics: its title in capitals over its body.
import QtQuick
import Quillmot.Ui

Column {
    id: section

    property string title
    default property alias body: content.data

    spacing: Theme.spacingCard

    Text {
        text: section.title.toUpperCase()
        color: Theme.usageStatisticsTextSecondary
        font.pixelSize: Theme.usageStatisticsLabelFont
        font.weight: Font.Bold
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        // Without a name of its own the heading is silent; the title in its own case reads
        // better aloud than the capitals drawn.
        Accessible.name: section.title
    }
    Item {
        id: content
        width: section.width
        height: childrenRect.height
    }
}
