// The wizard's top bar: one numbered circle per step with its title under it, the circles
// evenly spread and joined by connectors that turn green once both of their steps are done
// (complete or skipped).
import QtQuick
import Quillmot.Ui

Item {
    id: bar

    property list<string> titles
    property list<bool> completeSteps
    property list<bool> skippedSteps
    property int currentStep: 0

    // The distance between two circles; the first and last stand `onboardingStepInset` in.
    readonly property real spacing: Math.max(width - 2 * Theme.onboardingStepInset, 1) / Math.max(titles.length - 1, 1)

    function done(index: int): bool {
        return bar.completeSteps[index] === true || bar.skippedSteps[index] === true
    }
    function centreX(index: int): real {
        return Theme.onboardingStepInset + bar.spacing * index
    }

    Repeater {
        model: Math.max(bar.titles.length - 1, 0)

        Rectangle {
            required property int index
            objectName: "connector" + index
            x: bar.centreX(index)
            y: Theme.onboardingConnectorCentre - height / 2
            width: bar.spacing
            height: Theme.onboardingConnectorHeight
            color: bar.done(index) && bar.done(index + 1) ? Theme.alpha(Theme.systemGreen, 0.7)
                                                            : Theme.alpha(Theme.systemGray, 0.35)
        }
    }

    Repeater {
        model: bar.titles

        Column {
            id: column
            required property int index
            required property string modelData
            objectName: "step" + index
            readonly property bool current: index === bar.currentStep
            x: bar.centreX(index) - width / 2
            y: Theme.onboardingStepCentre - height / 2
            width: Math.min(Math.max(bar.spacing * 0.92, Theme.onboardingStepTitleMinWidth), Theme.onboardingStepTitleMaxWidth)
            spacing: Theme.spacingLarge

            OnboardingStepCircle {
                anchors.horizontalCenter: parent.horizontalCenter
                number: column.index + 1
                complete: bar.completeSteps[column.index] === true
                skipped: bar.skippedSteps[column.index] === true
                current: column.current
                last: column.index === bar.titles.length - 1
            }
            Text {
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                text: column.modelData
                color: column.current ? Theme.text : Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: column.current ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
