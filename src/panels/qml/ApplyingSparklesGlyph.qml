// Three sparkles that shimmer while the model works, each on its own rhythm.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: sparkles

    required property StatusPanelModel model
    property color color: model.glyphColor
    property real time: model.sparkleTime()

    Timer {
        interval: 90
        repeat: true
        running: sparkles.visible
        onTriggered: sparkles.time = sparkles.model.sparkleTime()
    }

    // The three sparkles, each told its index, the clock and the colour: a sparkle reads no id
    // outside itself.
    component Sparkle: Image {
        required property StatusPanelModel model
        required property int index
        required property real time
        required property color tint
        readonly property var shape: model.sparkle(index)
        readonly property var frame: model.sparkleFrame(index, time)
        readonly property int side: Math.round(shape.pointSize * 1.2)

        x: (parent.width - side) / 2 + shape.offsetX
        y: (parent.height - side) / 2 + shape.offsetY
        width: side
        height: side
        sourceSize.width: side
        sourceSize.height: side
        source: "image://quillmot-symbols/sparkle?weight=semibold&color=" + encodeURIComponent(String(tint))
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

    Sparkle {
        model: sparkles.model
        index: 0
        time: sparkles.time
        tint: sparkles.color
    }
    Sparkle {
        model: sparkles.model
        index: 1
        time: sparkles.time
        tint: sparkles.color
    }
    Sparkle {
        model: sparkles.model
        index: 2
        time: sparkles.time
        tint: sparkles.color
    }
}
