// The step indicator: three numbered circles with their names, joined by bars. The first and last
// circle sit a fixed distance from the edges; the middle one halfway between.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: stepBar

    required property CreateHelperWizardModel model
    readonly property real segment: Math.max(stepBar.width - 2 * Theme.createWizardStepEdge, 1) * 0.5
    readonly property real labelWidth: Math.min(Theme.createWizardStepLabelMax,
                                                Math.max(Theme.createWizardStepLabelMin, stepBar.segment * 0.92))
    readonly property var titles: ["Type", "Prompt", "Setup"]
    readonly property var tones: stepBar.model.connectorTones
    readonly property var stepStates: stepBar.model.stepStates
    // What each delegate draws, worked out here so the delegates need nothing from outside.
    readonly property var connectors: stepBar.tones.map((tone, index) => ({
        "left": Theme.createWizardStepEdge + stepBar.segment * index + Theme.createWizardStepCircle / 2,
        "width": Math.max(stepBar.segment - Theme.createWizardStepCircle, 0),
        "color": tone === "done" ? Theme.alpha(Theme.systemGreen, 0.58)
                 : tone === "idle" ? Theme.alpha(Theme.systemGray, 0.2)
                 : Theme.alpha(Theme.helperAccent, 0.25)
    }))
    readonly property var steps: stepBar.titles.map((title, index) => ({
        "title": title,
        "number": index + 1,
        "state": stepBar.stepStates[index],
        "centre": Theme.createWizardStepEdge + stepBar.segment * index,
        "width": stepBar.labelWidth
    }))

    Repeater {
        model: stepBar.connectors

        Rectangle {
            required property int index
            required property var modelData

            objectName: "connector" + index
            x: modelData.left
            y: Theme.createWizardConnectorY - height / 2
            width: modelData.width
            height: Theme.createWizardConnectorHeight
            color: modelData.color
        }
    }

    Repeater {
        model: stepBar.steps

        Column {
            id: stepColumn

            required property var modelData
            readonly property bool current: stepColumn.modelData.state === "current"

            x: stepColumn.modelData.centre - width / 2
            y: Theme.createWizardConnectorY - Theme.createWizardStepCircle / 2
            width: stepColumn.modelData.width
            spacing: Theme.createWizardStepGap
            // Read as one line per step: its title, then where the step stands.
            Accessible.role: Accessible.StaticText
            Accessible.name: stepColumn.modelData.title
            Accessible.description: "Step " + stepColumn.modelData.number + " of " + stepBar.steps.length
                                    + (stepColumn.modelData.state === "done" ? ", done"
                                       : stepColumn.current ? ", current" : "")

            CreateHelperWizardStepCircle {
                anchors.horizontalCenter: parent.horizontalCenter
                number: stepColumn.modelData.number
                state: stepColumn.modelData.state
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: stepColumn.modelData.title
                color: stepColumn.current ? Theme.text : Theme.muted
                font.pixelSize: Theme.createWizardStepLabelFont
                font.weight: stepColumn.current ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
