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

    // No easing of its own: the level arrives already smoothed, at most every 45 ms and only when
    // a bar would move, so the panel draws a frame per visible change instead of sixty a second
    // for as long as someone speaks.
    readonly property var barHeights: model.waveformBarHeights(displayedLevel)

    Row {
        anchors.centerIn: parent
        spacing: 3

        Repeater {
            model: 5

            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: waveform.barHeights[index]
                radius: 1.5
                color: Qt.rgba(0.78, 0.38, 0.42, 0.85)
            }
        }
    }
}
