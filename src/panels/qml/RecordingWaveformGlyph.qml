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

    Behavior on displayedLevel {
        enabled: waveform.settled
        NumberAnimation {
            duration: 220
            easing.type: Easing.OutCubic
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: Theme.spacingLine

        Repeater {
            model: 5

            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.barWidth
                height: waveform.model.waveformBarHeights(waveform.displayedLevel)[index]
                radius: Theme.radiusHairline
                color: Theme.recording
            }
        }
    }
}
