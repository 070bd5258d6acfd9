// The field the voice input draws in, in the full panel and in the compact bar: the text
// background with a thin outline that turns blue while a recording runs.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: frame

    property bool compact: false
    property bool recording: false
    // What the frame holds, laid out inside its padding.
    default property alias content: inside.data

    radius: compact ? Theme.radiusSmallButton : Theme.radiusField
    color: Theme.alpha(Theme.textBackground, 0.86)
    clip: true

    Item {
        id: inside
        anchors.fill: parent
        anchors.leftMargin: frame.compact ? Theme.spacingTight : Theme.spacingCard
        anchors.rightMargin: frame.compact ? Theme.spacingTight : Theme.spacingCard
        anchors.topMargin: Theme.spacingMedium
        anchors.bottomMargin: Theme.spacingMedium
    }

    // The outline, drawn inside the edge over the content.
    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: Theme.clear
        border.width: Theme.borderWidth
        border.color: frame.recording ? Theme.alpha(Theme.askBlue, 0.34) : Theme.alpha(Theme.separator, 0.7)

        Behavior on border.color {
            ColorAnimation {
                duration: Theme.askOutlineFadeMs
                easing.type: Easing.InOutQuad
            }
        }
    }
}
