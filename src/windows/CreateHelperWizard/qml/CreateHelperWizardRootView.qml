// The "Create Helper" window: the step indicator, the page of the current step, a refused save
// (until the next try), then Back and Next / Create Helper. The pages are made once and switched,
// so what the user typed on one survives a visit to another.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property CreateHelperWizardModel model

    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CreateHelperWizardHeader {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.createWizardHeaderHeight
            Layout.leftMargin: Theme.createWizardPaddingX
            Layout.rightMargin: Theme.createWizardPaddingX
            model: root.model
        }

        HelperEditDivider {}

        StackLayout {
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Theme.createWizardPaddingX
            Layout.rightMargin: Theme.createWizardPaddingX
            Layout.topMargin: Theme.createWizardPaddingTop
            currentIndex: root.model.step

            CreateHelperWizardTypePage {
                model: root.model
            }
            CreateHelperWizardPromptPage {
                model: root.model
            }
            CreateHelperWizardSetupPage {
                model: root.model
            }
        }

        HelperEditSaveProblemLine {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.createWizardPaddingX
            Layout.rightMargin: Theme.createWizardPaddingX
            Layout.bottomMargin: Theme.spacingMedium
            visible: root.model.hasCreateProblem
            title: root.model.createProblemTitle
            detail: root.model.createProblemDetail
        }

        HelperEditDivider {}

        CreateHelperWizardFooter {
            Layout.fillWidth: true
            model: root.model
        }
    }
}
