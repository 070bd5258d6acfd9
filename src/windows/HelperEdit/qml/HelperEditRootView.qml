// The "Edit Helper" window: the form of its target (a custom helper, the Ask window or the
// Screenshot action) over the whole window, then the footer. Nothing scrolls: the prompt editor
// takes whatever height the other rows leave.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property HelperEditFormModel model

    color: Theme.helperSubduedWindow

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.helperEditPaddingX
        anchors.rightMargin: Theme.helperEditPaddingX
        anchors.topMargin: Theme.helperEditPaddingTop
        spacing: 0

        HelperEditSaveProblemLine {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spacingLarge
            visible: root.model.hasSaveProblem
            title: root.model.saveProblemTitle
            detail: root.model.saveProblemDetail
        }
        HelperEditSaveProblemLine {
            objectName: "promptClashNotice"
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spacingLarge
            visible: root.model.hasPromptClashNotice
            tint: Theme.helperAccent
            title: root.model.promptClashTitle
            detail: root.model.promptClashDetail
        }

        // Only the target's form is made: the others' controls have no model to show.
        Loader {
            id: form
            objectName: "form"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Component.onCompleted: form.setSource(root.model.isCustom ? "HelperEditCustomForm.qml"
                                                  : root.model.isAsk ? "HelperEditAskForm.qml"
                                                  : "HelperEditCaptureForm.qml", { "model": root.model })
        }

        HelperEditFooter {
            Layout.fillWidth: true
            Layout.topMargin: Theme.helperEditFooterTop
            Layout.bottomMargin: Theme.helperEditFooterBottom
            model: root.model
        }
    }
}
