// The compact voice bar: the mascot, the selected-text mark when there is a selection, the
// waveform, Send and the button back to the full panel. It has no close button, title or mode
// switch; closing and submitting go through the panel's keys.
import QtQuick
import QtQuick.Layouts
import Quillmot.Panels
import Quillmot.Ui

RowLayout {
    id: bar

    required property AskPanelModel model

    objectName: "compactBar"
    spacing: Theme.spacingSmall

    readonly property Item sendButton: send

    MascotGlyph {
        objectName: "mascot"
        Layout.preferredWidth: Theme.askMascotSize
        Layout.preferredHeight: Theme.askMascotSize
        bold: true
        color: Theme.success
        documentProgress: 1
        foldProgress: 1
        smileProgress: 1
        eyesOpacity: 1
        Accessible.ignored: true
    }

    Rectangle {
        visible: bar.model.selectedTextFound
        Layout.preferredWidth: Theme.borderWidth
        Layout.preferredHeight: Theme.askDividerHeight
        color: Theme.separator
    }
    AskSelectedTextMark {
        objectName: "compactSelectedTextMark"
        visible: bar.model.selectedTextFound
        scale: Theme.askCompactMarkScale
        selected: true
        nativeHint: true
        hintText: bar.model.selectedTextHint
    }

    AskWaveformFrame {
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.buttonHeight
        compact: true
        recording: bar.model.isRecording

        AskWaveform {
            objectName: "compactWaveform"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: Theme.askCompactWaveformHeight
            compact: true
            level: bar.model.recordingLevel
            active: bar.model.isRecording
        }
    }

    AskTextButton {
        id: send
        objectName: "compactSend"
        text: bar.model.compactSendLabel
        symbol: "return"
        enabled: bar.model.compactSendEnabled
        onClicked: bar.model.submitRecording()
    }

    AskCompactToggle {
        objectName: "expandToggle"
        compact: true
        enabled: bar.model.compactToggleEnabled
        onClicked: bar.model.toggleCompactView()
    }
}
