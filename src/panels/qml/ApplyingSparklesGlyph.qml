// Three sparkles that shimmer while the model works, each on its own rhythm.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: sparkles

    required property StatusPanelModel model
    property color color: Theme.text
    property real time: model.sparkleTime()

    Timer {
        interval: 90
        repeat: true
        running: sparkles.visible
        onTriggered: sparkles.time = sparkles.model.sparkleTime()
    }

    Repeater {
        model: 3

        Image {
            id: sparkle

            required property int index
            readonly property var shape: sparkles.model.sparkle(index)
            readonly property var frame: sparkles.model.sparkleFrame(index, sparkles.time)
            readonly property int side: Math.round(shape.pointSize * 1.2)

            x: (sparkles.width - side) / 2 + shape.offsetX
            y: (sparkles.height - side) / 2 + shape.offsetY
            width: side
            height: side
            sourceSize: Qt.size(side, side)
            source: "image://quillmot-symbols/sparkle?weight=semibold&color=" + encodeURIComponent(String(sparkles.color))
            opacity: frame.opacity
            scale: frame.scale

            Behavior on opacity {
                NumberAnimation {
                    duration: 80
                    easing.type: Easing.Linear
                }
            }
            Behavior on scale {
                NumberAnimation {
                    duration: 80
                    easing.type: Easing.Linear
                }
            }
        }
    }
}
