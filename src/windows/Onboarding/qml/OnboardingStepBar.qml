// The wizard's top bar: one numbered circle per step with its title under it, the circles
// evenly spread and joined by connectors that turn green once both of their steps are done
// (complete or skipped).
import QtQuick
import Quillmot.Ui

Item {
    id: bar

    property var titles: []
    property list<bool> completeSteps
    property list<bool> skippedSteps
    property int currentStep: 0

    // The distance between two circles; the first and last stand `onboardingStepInset` in.
    readonly property real spacing: Math.max(width - 2 * Theme.onboardingStepInset, 1) / Math.max(titles.length - 1, 1)
    readonly property real titleWidth: Math.min(Math.max(spacing * 0.92, Theme.onboardingStepTitleMinWidth),
                                                Theme.onboardingStepTitleMaxWidth)
    // What each step and each connector draws, worked out here so that the rows need nothing
    // beyond their own entry.
    readonly property var steps: bar.titles.map((title, index) => ({
        "title": title,
        "number": index + 1,
        "centre": Theme.onboardingStepInset + bar.spacing * index,
        "titleWidth": bar.titleWidth,
        "complete": bar.completeSteps[index] === true,
        "skipped": bar.skippedSteps[index] === true,
        "current": index === bar.currentStep,
        "last": index === bar.titles.length - 1
    }))
    readonly property var connectors: bar.steps.slice(1).map((next, index) => ({
        "left": bar.steps[index].centre,
        "width": bar.spacing,
        "done": (bar.steps[index].complete || bar.steps[index].skipped) && (next.complete || next.skipped)
    }))

    Repeater {
        model: bar.connectors

        Rectangle {
            required property int index
            required property var modelData
            objectName: "connector" + index
            x: modelData.left
            y: Theme.onboardingConnectorCentre - height / 2
            width: modelData.width
            height: Theme.onboardingConnectorHeight
            color: modelData.done ? Theme.alpha(Theme.systemGreen, 0.7) : Theme.alpha(Theme.systemGray, 0.35)
        }
    }

    Repeater {
        model: bar.steps

        Column {
            id: column
            required property int index
            required property var modelData
            objectName: "step" + index
            width: modelData.titleWidth
            // The bar is read as one line per step: its title, then where the step stands.
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.title
            Accessible.description: "Step " + modelData.number + " of " + bar.steps.length
                                    + (modelData.complete ? ", done" : modelData.skipped ? ", skipped" : "")
                                    + (modelData.current ? ", current" : "")
            x: modelData.centre - width / 2
            y: Theme.onboardingStepCentre - height / 2
            spacing: Theme.spacingLarge

            OnboardingStepCircle {
                anchors.horizontalCenter: parent.horizontalCenter
                number: column.modelData.number
                complete: column.modelData.complete
                skipped: column.modelData.skipped
                current: column.modelData.current
                last: column.modelData.last
            }
            Text {
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData.title
                color: column.modelData.current ? Theme.text : Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: column.modelData.current ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
