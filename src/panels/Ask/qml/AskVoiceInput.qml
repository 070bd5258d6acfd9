// The dictated instruction: a heading, the live waveform and the recording's clock against its
// five-minute limit, centred in the voice field.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

AskWaveformFrame {
    id: area

    required property AskPanelModel model

    recording: area.model.isRecording

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: Theme.spacingCard

        ReadableText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "The mic is yours"
            color: Theme.muted
            font.pixelSize: Theme.askHeadingFont
            font.weight: Font.Light
            textFormat: Text.PlainText
        }

        Column {
            width: parent.width
            spacing: Theme.spacingHair

            AskWaveform {
                objectName: "waveform"
                width: parent.width
                height: Theme.askWaveformHeight
                level: area.model.recordingLevel
                active: area.model.isRecording
            }
            ReadableText {
                objectName: "clock"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: area.model.recordingClockLine
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                textFormat: Text.PlainText
            }
        }
    }
}
