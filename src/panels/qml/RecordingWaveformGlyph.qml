// Five bars that follow the microphone level while recording.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: waveform

    required property StatusPanelModel model
    property real displayedLevel: 0
    property bool settled: false

    Component.onCompleted: {
        displayedLevel = model.waveformTarget
        settled = true
    }

    Binding {
        target: waveform
        property: "displayedLevel"
        when: waveform.settled
        value: waveform.model.waveformTarget
    }

    // No easing of its own: the level arrives already smoothed, at most every 45 ms and only when
    // a bar would move, so the panel draws a frame per visible change instead of sixty a second
    // for as long as someone speaks.
    readonly property var barHeights: model.waveformBarHeights(displayedLevel)

    // A bar is told its height; it reads no id outside itself.
    component Bar: Rectangle {
        required property real barHeight
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.barWidth
        height: barHeight
        radius: Theme.radiusHairline
        color: Theme.recording
    }

    Row {
        anchors.centerIn: parent
        spacing: Theme.spacingLine

        Bar {
            barHeight: waveform.barHeights[0]
        }
        Bar {
            barHeight: waveform.barHeights[1]
        }
        Bar {
            barHeight: waveform.barHeights[2]
        }
        Bar {
            barHeight: waveform.barHeights[3]
        }
        Bar {
            barHeight: waveform.barHeights[4]
        }
    }
}
