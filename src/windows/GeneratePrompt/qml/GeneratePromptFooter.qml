// The foot of the Generate Prompt window: after a result in the standalone mode "Generate again"
// and "Copy"; otherwise "Generate", dimmed and inert while the description is blank, and while its
// request runs a dimmed plate with the progress in its place.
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

    Basic.Button {
        id: generateButton

        readonly property bool generating: footer.model.isGenerating

        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: generateButton.clicked()
        objectName: "generateButton"
        // While its request runs it stays on screen as the progress plate, dimmed: it keeps the
        // keyboard there (a key typed meanwhile goes into no field and asks nothing more), and a
        // screen reader finds the focus on what the window shows.
        anchors.centerIn: parent
        width: generateButton.generating ? Math.max(Theme.generatePromptProgressWidth,
                                                    progressRow.implicitWidth + 2 * Theme.spacingCard)
                                         : parent.width
        height: parent.height
        visible: !(footer.model.isStandalone && footer.model.hasStandaloneGeneratedResult)
        enabled: footer.model.canGenerate
        flat: true
        padding: 0
        // The title is drawn by the content item; the button itself carries it for screen readers.
        text: generateButton.generating ? "Generating prompt..." : "Generate"
        Accessible.name: text
        // The one Return presses when the focused control does not take it.
        readonly property bool isDefault: true
        Keys.onReturnPressed: generateButton.clicked()
        Keys.onEnterPressed: generateButton.clicked()
        onClicked: footer.model.generate()
        // Dimmed while its request runs, it keeps the keyboard and has it back when it works
        // again, or hands it to "Generate again" once that takes its place with the result.
        KeyboardFocus.replacement: resultActions.visible ? generateAgainButton as Item : generateButton as Item

        contentItem: Text {
            visible: !generateButton.generating
            text: generateButton.text
            color: Theme.onAccent
            font.pixelSize: Theme.generatePromptButtonFont
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        background: Rectangle {
            radius: generateButton.generating ? Theme.radiusButton : Theme.radiusField
            color: generateButton.generating ? Theme.button
                                             : Theme.alpha(Theme.selection, footer.model.canGenerate
                                                           ? (generateButton.down ? 0.86 : 1) : 0.45)
            border.color: Theme.selection
            border.width: generateButton.visualFocus ? Theme.focusBorder : 0

            // The border alone is lost on the accent plate; the ring stands outside it.
            FocusRing {
                shown: generateButton.visualFocus
                cornerRadius: parent.radius
            }
        }

        // What the plate shows while the request runs.
        Row {
            id: progressRow
            objectName: "progress"
            anchors.centerIn: parent
            visible: generateButton.generating
            spacing: Theme.spacingMedium

            Basic.BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconLarge
                height: Theme.iconLarge
                padding: 0
                running: progressRow.visible
                palette.dark: Theme.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: generateButton.text
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: Font.Medium
                textFormat: Text.PlainText
            }
        }
    }
}
