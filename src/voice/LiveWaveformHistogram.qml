import QtQuick

// The live level of a recording as scrolling bars: a thin view over a LiveWaveformHistogramModel,
// which holds every number. Frames run only while a recording is active and the view is shown.
Item {
    id: root

    required property QtObject histogram
    property color color: Qt.rgba(0.17, 0.45, 0.88, 1)

    clip: true

    Binding {
        target: root.histogram
        property: "viewWidth"
        value: root.width
    }
    Binding {
        target: root.histogram
        property: "viewHeight"
        value: root.height
    }

    Component.onCompleted: root.histogram.restart()

    FrameAnimation {
        running: root.visible && root.histogram.active && root.histogram.moving
        onTriggered: root.histogram.advance(Date.now() / 1000)
    }

    Repeater {
        model: root.histogram.effectiveBarCount

        Rectangle {
            required property int index
            readonly property var bar: root.histogram.bars[index] ?? { "x": 0, "y": 0, "width": 0, "height": 0, "opacity": 0 }

            x: bar.x - bar.width / 2
            y: bar.y - bar.height / 2
            width: bar.width
            height: bar.height
            radius: width / 2
            color: root.color
            opacity: bar.opacity
        }
    }
}
