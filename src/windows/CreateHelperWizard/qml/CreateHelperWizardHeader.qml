// The step indicator: three numbered circles with their names, joined by bars. The first and last
// circle sit a fixed distance from the edges; the middle one halfway between.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: header

    required property CreateHelperWizardModel model
    readonly property real segment: Math.max(header.width - 2 * Theme.createWizardStepEdge, 1) * 0.5
    readonly property real labelWidth: Math.min(Theme.createWizardStepLabelMax,
                                                Math.max(Theme.createWizardStepLabelMin, header.segment * 0.92))
    readonly property real connectorLength: Math.max(header.segment - Theme.createWizardStepCircle, 0)

    Repeater {
        model: 2

        Rectangle {
            required property int index
            readonly property string tone: header.model.connectorTones[index]

            objectName: "connector" + index
            x: Theme.createWizardStepEdge + header.segment * index + Theme.createWizardStepCircle / 2
            y: Theme.createWizardConnectorY - height / 2
            width: header.connectorLength
            height: Theme.createWizardConnectorHeight
            color: tone === "done" ? Theme.alpha(Theme.systemGreen, 0.58)
                   : tone === "idle" ? Theme.alpha(Theme.systemGray, 0.2)
                   : Theme.alpha(Theme.helperAccent, 0.25)
        }
    }

    Repeater {
        model: ["Type", "Prompt", "Setup"]

        Column {
            required property int index
            required property string modelData
            readonly property bool current: header.model.stepStates[index] === "current"

            x: Theme.createWizardStepEdge + header.segment * index - width / 2
            y: Theme.createWizardConnectorY - Theme.createWizardStepCircle / 2
            width: header.labelWidth
            spacing: Theme.createWizardStepGap

            CreateHelperWizardStepCircle {
                anchors.horizontalCenter: parent.horizontalCenter
                number: index + 1
                state: header.model.stepStates[index]
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                color: parent.current ? Theme.text : Theme.muted
                font.pixelSize: Theme.createWizardStepLabelFont
                font.weight: parent.current ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
