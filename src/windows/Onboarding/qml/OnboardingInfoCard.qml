// The grey card at the foot of a setup page: a few paragraphs on why the step matters. It reaches
// a little further right than the rest of the page.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: card

    property list<string> paragraphs

    implicitHeight: column.implicitHeight + 2 * (Theme.spacingSection + Theme.spacingHair)
    radius: Theme.radiusField
    color: Theme.alpha(Theme.systemGray, 0.08)

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: Theme.spacingSection
        anchors.rightMargin: Theme.spacingSection
        spacing: Theme.spacingSection

        Repeater {
            model: card.paragraphs

            ReadableText {
                id: paragraph
                required property string modelData
                width: parent ? parent.width : 0
                text: modelData
                color: Theme.muted
                font.pixelSize: Theme.fontCallout
                // The font's own line and a little air between the lines.
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(metrics.height) + Theme.spacingTight
                wrapMode: Text.Wrap
                textFormat: Text.PlainText

                FontMetrics {
                    id: metrics
                    font: paragraph.font
                }
            }
        }
    }
}
