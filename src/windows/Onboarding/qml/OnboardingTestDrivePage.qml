// The test drive: the user picks the key to hold, holds it and speaks, and the text of each
// recording lands in the read-only area below. The page only shows what the model does with
// the key; the one thing it changes is which key that is.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property OnboardingModel model

    // A little closer than the other pages: the area, its status line and a message card all
    // fit the body without a scroll.
    spacing: Theme.spacingCard

    ReadableText {
        Layout.fillWidth: true
        text: "Your First Voice Input with Quillmot"
        color: Theme.text
        font.pixelSize: Theme.fontLargeTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    RowLayout {
        spacing: Theme.spacingMedium

        ReadableText {
            text: "Hold"
            color: Theme.muted
            font.pixelSize: Theme.onboardingLeadFont
            textFormat: Text.PlainText
        }

        // The key's title as a tinted tag; a click offers the other keys.
        Basic.AbstractButton {
            id: holdKeyButton
            objectName: "holdKeyMenuButton"
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingLarge
            topPadding: Theme.spacingTight
            bottomPadding: Theme.spacingTight
            text: page.model.testDriveInstructionKeyTitle
            Accessible.role: Accessible.Button
            // Named by the key it shows, as the sentence around it reads.
            Accessible.name: holdKeyButton.text
            Accessible.description: "Hold key"
            Accessible.onPressAction: holdKeyMenu.open()
            onClicked: holdKeyMenu.open()
            Keys.onReturnPressed: holdKeyButton.clicked()
            Keys.onEnterPressed: holdKeyButton.clicked()

            contentItem: Text {
                text: holdKeyButton.text
                color: Theme.selection
                font.pixelSize: Theme.onboardingKeyFont
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            background: Rectangle {
                radius: Theme.radiusSmallButton
                color: Theme.alpha(Theme.selection, holdKeyButton.down ? 0.2 : 0.12)

                FocusRing {
                    shown: holdKeyButton.activeFocus && holdKeyButton.focusReason !== Qt.MouseFocusReason
                    cornerRadius: parent.radius
                }
            }

            OnboardingHoldKeyMenu {
                id: holdKeyMenu
                objectName: "holdKeyMenu"
                y: holdKeyButton.height + Theme.spacingTight
                options: page.model.testDriveHoldKeyOptions
                onChosen: id => page.model.selectTestDriveHoldKey(id)
            }
        }

        ReadableText {
            text: "and start dictating"
            color: Theme.muted
            font.pixelSize: Theme.onboardingLeadFont
            textFormat: Text.PlainText
        }
    }

    // What the recordings gave, read-only; the hint stands in it while it holds nothing but
    // blanks.
    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.onboardingTranscriptHeight

        TextArea {
            id: transcript
            objectName: "transcript"
            anchors.fill: parent
            readOnly: true
            label: "Transcript"
            text: page.model.testDriveInputText
            leftPadding: Theme.spacingCard
            rightPadding: Theme.spacingCard
            topPadding: Theme.spacingLarge
            bottomPadding: Theme.spacingLarge
            editor.font.pixelSize: Theme.fontField

            background: Rectangle {
                radius: Theme.radiusCard
                color: Theme.textBackground
                border.width: Theme.hairline
                border.color: Theme.alpha(Theme.selection, 0.55)

                FocusRing {
                    shown: transcript.editor.activeFocus
                    cornerRadius: parent.radius
                }
            }
        }

        ReadableText {
            objectName: "transcriptPlaceholder"
            visible: page.model.testDriveInputText.trim().length === 0
            x: Theme.spacingCard + Theme.spacingSmall
            y: Theme.spacingLarge + Theme.spacingLine
            width: parent.width - 2 * x
            text: "Speak naturally in any language, including mixed language input, no need to phrase it carefully"
            color: Theme.muted
            font.pixelSize: Theme.fontField
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    ReadableText {
        objectName: "testDriveStatusLine"
        Layout.fillWidth: true
        text: page.model.isTestDriveRecording
              ? "Recording. Release " + page.model.testDriveInstructionKeyTitle + " to process your text."
              : "Quillmot will transcribe your speech and then apply the \"Clear and Concise\" prompt"
        color: page.model.isTestDriveRecording ? Theme.selection : Theme.muted
        font.pixelSize: Theme.fontBody
        font.weight: page.model.isTestDriveRecording ? Font.Medium : Font.Normal
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // The test drive's message (a failed recording, say), set apart from the line above; the
    // space below it is the page's free height, so a card that is not there takes none.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        implicitHeight: statusCard.visible ? statusCard.y + statusCard.implicitHeight : 0

        OnboardingStatusCard {
            id: statusCard
            objectName: "statusCard"
            visible: page.model.stepMessage.length > 0
            y: Theme.spacingSmall
            width: parent.width
            symbol: "info.circle.fill"
            detail: page.model.stepMessage
        }
    }
}
