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

    Row {
        anchors.centerIn: parent
        spacing: Theme.spacingLine

        Repeater {
            model: 5

            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.barWidth
                height: waveform.barHeights[index]
                radius: Theme.radiusHairline
                color: Theme.recording
            }
        }
    }
}
