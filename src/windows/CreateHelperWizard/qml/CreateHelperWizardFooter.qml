// Back (while there is a step to go back to) and the primary button: "Next", or "Create Helper"
// on the last step, with a small progress ring over it while the helper is being made.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

RowLayout {
    id: footer

    required property CreateHelperWizardModel model
    readonly property bool lastStep: footer.model.step === 2

    Layout.leftMargin: Theme.createWizardFooterLeft
    Layout.rightMargin: Theme.createWizardFooterRight
    Layout.topMargin: Theme.createWizardFooterY
    Layout.bottomMargin: Theme.createWizardFooterY

    Button {
        objectName: "backButton"
        visible: footer.model.canGoBack
        implicitHeight: Theme.createWizardPrimaryHeight
        text: "Back"
        onClicked: footer.model.goBack()
    }
    Item {
        Layout.fillWidth: true
    }
    // The ring lies over the button rather than in it, so the dimmed button does not dim it.
    Item {
        Layout.minimumWidth: footer.lastStep ? Theme.createWizardCreateWidth : Theme.createWizardNextWidth
        Layout.preferredWidth: primary.implicitWidth
        Layout.rightMargin: Theme.createWizardFooterLeft - Theme.createWizardFooterRight
        implicitHeight: Theme.createWizardPrimaryHeight

        Button {
            id: primary
            objectName: "primaryButton"
            anchors.fill: parent
            // While the helper is made, the ring stands in for the title.
            text: footer.model.isCreating ? "" : footer.lastStep ? "Create Helper" : "Next"
            accent: true
            isDefault: true
            // Named by its title while the ring stands in for it.
            Accessible.name: footer.lastStep ? "Create Helper" : "Next"
            enabled: footer.model.canGoNext
            onClicked: footer.model.goNext()
        }
        CreateHelperWizardProgress {
            anchors.centerIn: parent
            visible: footer.model.isCreating
        }
    }
}
