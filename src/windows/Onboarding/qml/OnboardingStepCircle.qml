// One step of the wizard's bar: a circle with the step's number, a check mark once it is done
// (grey when it was skipped), a flag for the last step, and a ring around the current one.
import QtQuick
import Quillmot.Ui

Item {
    id: step

    property int number: 1
    property bool complete: false
    property bool skipped: false
    property bool current: false
    property bool last: false

    readonly property string mark: complete || skipped ? "checkmark" : last ? "flag.fill" : ""
    readonly property color markColor: complete ? Theme.onAccent
                                                : skipped ? Theme.alpha(Theme.systemGray, 0.7)
                                                          : current ? Theme.selection : Theme.muted

    implicitWidth: Theme.onboardingStepCircleBox
    implicitHeight: Theme.onboardingStepCircleBox

    Rectangle {
        objectName: "stepCircleFill"
        anchors.centerIn: parent
        width: Theme.onboardingStepCircle
        height: Theme.onboardingStepCircle
        radius: width / 2
        color: step.complete ? Theme.systemGreen
                             : step.current ? Theme.onboardingCurrentStepFill : Theme.onboardingOtherStepFill
        border.width: Theme.hairline
        border.color: step.complete ? Theme.systemGreen
                                    : step.current ? Theme.selection : Theme.alpha(Theme.systemGray, 0.45)
    }

    // The ring stands a little outside the circle.
    Rectangle {
        objectName: "stepRing"
        anchors.centerIn: parent
        visible: step.current
        width: Theme.onboardingStepCircle + 2 * Theme.spacingLine
        height: width
        radius: width / 2
        color: Theme.clear
        border.width: Theme.focusBorder
        border.color: step.complete ? Theme.systemGreen : Theme.selection
    }

    Image {
        anchors.centerIn: parent
        visible: step.mark.length > 0
        width: Theme.fontFootnote
        height: Theme.fontFootnote
        sourceSize.width: Theme.fontFootnote
        sourceSize.height: Theme.fontFootnote
        source: step.mark.length > 0
                ? "image://quillmot-symbols/" + step.mark + "?weight=" + (step.last && !step.complete && !step.skipped ? "semibold" : "bold")
                  + "&color=" + encodeURIComponent(String(step.markColor))
                : ""
    }

    Text {
        anchors.centerIn: parent
        visible: step.mark.length === 0
        text: step.number
        color: step.markColor
        font.pixelSize: Theme.fontLabel
        font.weight: Font.DemiBold
    }
}
