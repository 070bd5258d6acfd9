// Five bars that follow the microphone level while recording.
import QtQuick

Item {
    id: waveform

    required property QtObject model
    property real displayedLevel: 0
    property bool settled: false

    Component.onCompleted: {
        displayedLevel = model.waveformTarget
        settled = true
    }

    Binding on displayedLevel {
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
        spacing: 3

        Repeater {
            model: 5

            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: waveform.model.waveformBarHeights(waveform.displayedLevel)[index]
                radius: 1.5
                color: Qt.rgba(0.78, 0.38, 0.42, 0.85)
            }
        }
    }
}
