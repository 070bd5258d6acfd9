// One step of the indicator: a green tick once done, the number in the accent colour while
// current, a grey number ahead.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: circle

    property int number
    // "completed", "current" or "upcoming".
    property string state
    readonly property bool completed: circle.state === "completed"
    readonly property bool current: circle.state === "current"

    objectName: "stepCircle" + number
    width: Theme.createWizardStepCircle
    height: Theme.createWizardStepCircle
    radius: width / 2
    color: circle.completed ? Theme.alpha(Theme.systemGreen, 0.78)
           : circle.current ? Theme.alpha(Theme.helperAccent, 0.12) : Theme.windowBackground
    border.color: circle.completed ? Theme.systemGreen
                  : circle.current ? Theme.helperAccent : Theme.alpha(Theme.systemGray, 0.45)
    border.width: circle.current ? Theme.createWizardCurrentRing : Theme.createWizardStepRing

    Image {
        anchors.centerIn: parent
        visible: circle.completed
        width: Theme.createWizardStepNumberFont
        height: Theme.createWizardStepNumberFont
        sourceSize.width: Theme.createWizardStepNumberFont
        sourceSize.height: Theme.createWizardStepNumberFont
        source: "image://quillmot-symbols/checkmark?weight=bold&color=" + encodeURIComponent(String(Theme.onAccent))
    }
    Text {
        anchors.centerIn: parent
        visible: !circle.completed
        text: circle.number
        color: circle.current ? Theme.helperAccent : Theme.alpha(Theme.systemGray, 0.75)
        font.pixelSize: Theme.createWizardStepNumberFont
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
}
