// The foot of the Generate Prompt window, one of three: after a result in the standalone mode
// "Generate again" and "Copy"; while a request runs, its progress; otherwise "Generate", dimmed
// and inert while the description is blank.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: footer

    required property GeneratePromptFlowModel model

    implicitHeight: Theme.generatePromptFooterHeight

    RowLayout {
        id: resultActions
        objectName: "resultActions"
        anchors.fill: parent
        spacing: Theme.spacingCard
        visible: footer.model.isStandalone && footer.model.hasStandaloneGeneratedResult

        Button {
            id: generateAgainButton
            objectName: "generateAgainButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            text: "Generate again"
            accent: true
            font.pixelSize: Theme.fontBody
            enabled: !footer.model.isGenerating
            onClicked: footer.model.generate()
        }
        Button {
            objectName: "copyButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            text: "Copy"
            font.pixelSize: Theme.fontBody
            enabled: !footer.model.isGenerating
            onClicked: footer.model.copyDescription()
        }
    }

    Rectangle {
        objectName: "progress"
        anchors.centerIn: parent
        visible: !(footer.model.isStandalone && footer.model.hasStandaloneGeneratedResult) && footer.model.isGenerating
        width: Math.max(Theme.generatePromptProgressWidth, progressRow.implicitWidth + 2 * Theme.spacingCard)
        height: parent.height
        radius: Theme.radiusButton
        color: Theme.button

        Row {
            id: progressRow
            anchors.centerIn: parent
            spacing: Theme.spacingMedium

            Basic.BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconLarge
                height: Theme.iconLarge
                padding: 0
                running: parent.parent.visible
                palette.dark: Theme.muted
            }
            ReadableText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Generating prompt..."
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: Font.Medium
                textFormat: Text.PlainText
            }
        }
    }

    Basic.Button {
        id: generateButton
        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: generateButton.clicked()
        objectName: "generateButton"
        anchors.fill: parent
        visible: !(footer.model.isStandalone && footer.model.hasStandaloneGeneratedResult) && !footer.model.isGenerating
        enabled: footer.model.canGenerate
        flat: true
        padding: 0
        // The title is drawn by the content item; the button itself carries it for screen readers.
        text: "Generate"
        Accessible.name: text
        // The one Return presses when the focused control does not take it.
        readonly property bool isDefault: true
        Keys.onReturnPressed: generateButton.clicked()
        Keys.onEnterPressed: generateButton.clicked()
        onClicked: footer.model.generate()
        // Hidden while its request runs, it keeps the keyboard (a key typed meanwhile goes into no
        // field) and has it back when it shows again, or hands it to "Generate again" once that
        // takes its place with the result.
        KeyboardFocus.replacement: resultActions.visible ? generateAgainButton as Item : generateButton as Item

        contentItem: Text {
            text: generateButton.text
            color: Theme.onAccent
            font.pixelSize: Theme.generatePromptButtonFont
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        background: Rectangle {
            radius: Theme.radiusField
            color: Theme.alpha(Theme.selection, footer.model.canGenerate ? (generateButton.down ? 0.86 : 1) : 0.45)
            border.color: Theme.selection
            border.width: generateButton.visualFocus ? Theme.focusBorder : 0

            // The border alone is lost on the accent plate; the ring stands outside it.
            FocusRing {
                shown: generateButton.visualFocus
                cornerRadius: parent.radius
            }
        }
    }
}
