// One row of a before/after card: its label, the bar, and the word count.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: row

    property string label
    property string wordsText
    property real ratio
    property string animationKey
    property color tint
    property bool reduceMotion: false
    property int durationMs: 0

    implicitHeight: Math.max(labelText.height, words.height, bar.height)
    // Read as one, the label and its count ("Before", "120 words"); the bar only draws them.
    Accessible.role: Accessible.StaticText
    Accessible.name: row.label
    Accessible.description: row.wordsText

    Text {
        id: labelText
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.usageStatisticsBarLabelWidth
        text: row.label
        color: Theme.usageStatisticsTextSecondary
        font.pixelSize: Theme.usageStatisticsLabelFont
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    UsageStatisticsBar {
        id: bar
        objectName: "bar" + row.label
        anchors.left: labelText.right
        anchors.right: words.left
        anchors.leftMargin: Theme.spacingMedium
        anchors.rightMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        targetRatio: row.ratio
        tint: row.tint
        animationKey: row.animationKey
        reduceMotion: row.reduceMotion
        durationMs: row.durationMs
    }
    Text {
        id: words
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.usageStatisticsBarCountWidth
        text: row.wordsText
        color: Theme.usageStatisticsTextSecondary
        font.pixelSize: Theme.usageStatisticsLabelFont
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideLeft
        textFormat: Text.PlainText
    }
}
