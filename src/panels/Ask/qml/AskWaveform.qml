// The live level of a dictation as scrolling bars, in the Ask panel's blue: the full voice area's
// row or the compact bar's thinner one. Frames run only while a recording is active, the
// waveform is shown and its bars are not all at the level coming in; at rest every bar keeps the
// idle height.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: waveform

    property real level: 0
    property bool active: false
    property bool compact: false

    // The bars' numbers, for the bars themselves.
    readonly property LiveWaveformHistogramModel histogram: histogram

    clip: true

    LiveWaveformHistogramModel {
        id: histogram
        level: waveform.level
        active: waveform.active
        barCount: waveform.compact ? 30 : 34
        spacing: waveform.compact ? Theme.askCompactWaveformGap : Theme.askWaveformGap
        minHeightRatio: waveform.compact ? 0.14 : 0.1
        maxHeightRatio: waveform.compact ? 0.92 : 0.89
        idleLevel: 0.05
        scrollSpeed: waveform.compact ? 11 : 13
        viewWidth: waveform.width
        viewHeight: waveform.height
    }

    // The history starts full of the first sample once every setting above is in.
    Component.onCompleted: histogram.restart()

    FrameAnimation {
        running: waveform.visible && histogram.active && histogram.moving
        onTriggered: histogram.advance(Date.now() / 1000)
    }

    Repeater {
        model: histogram.effectiveBarCount

        Rectangle {
            id: barItem
            required property int index
            // The waveform, reached through the bar itself: a bar lives in the waveform.
            readonly property AskWaveform owner: barItem.parent as AskWaveform
            readonly property var bar: (owner ? owner.histogram.bars[index] : undefined)
                                       ?? { "x": 0, "y": 0, "width": 0, "height": 0, "opacity": 0 }

            x: bar.x - bar.width / 2
            y: bar.y - bar.height / 2
            width: bar.width
            height: bar.height
            radius: width / 2
            color: Theme.askWaveform
            opacity: bar.opacity
        }
    }
}
