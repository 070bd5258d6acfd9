// The card of a run that ended in an error: the message, what was attempted when there was an
// input, and a button that copies the message as shown. A run whose recording is kept offers it
// to be played and retried.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: card

    required property ActivityLogDetailModel model
    property string attemptedInput
    property string message

    signal copyMessage

    implicitHeight: column.implicitHeight + 2 * Theme.spacingCard
    radius: Theme.radiusPanel
    color: Theme.activityLogPanel
    border.width: Theme.borderWidth
    border.color: Theme.activityLogMutedBorder

    ColumnLayout {
        id: column
        x: Theme.spacingCard
        y: Theme.spacingCard
        width: card.width - 2 * Theme.spacingCard
        spacing: Theme.spacingCard

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingLarge

            ActivityLogStateSymbol {
                symbol: "exclamationmark.triangle.fill"
                tint: Theme.activityLogError
            }
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                // The buttons wrap before the title is cut.
                Layout.minimumWidth: implicitWidth
                text: "Error Message"
                color: Theme.activityLogText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            // Wrapping onto further lines in a narrow window.
            ActivityLogWrappingRow {
                Layout.alignment: Qt.AlignVCenter
                spacing: Theme.spacingLarge

                ActivityLogActionButton {
                    objectName: "playButton"
                    visible: card.model.hasRecording
                    symbol: card.model.playButtonIcon
                    text: card.model.playButtonTitle
                    onClicked: card.model.triggerAction("play")
                }
                ActivityLogActionButton {
                    objectName: "retryButton"
                    visible: card.model.canRetry
                    symbol: "arrow.clockwise"
                    text: "Retry"
                    onClicked: card.model.triggerAction("retry")
                }
                ActivityLogActionButton {
                    objectName: "copyErrorButton"
                    symbol: "doc.on.doc"
                    text: "Copy Error"
                    onClicked: card.copyMessage()
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: card.attemptedInput.length > 0
            spacing: Theme.spacingMedium

            ActivityLogChip {
                text: "Attempted Action"
            }
            Text {
                objectName: "attemptedInput"
                Layout.fillWidth: true
                text: card.attemptedInput
                color: Theme.activityLogSecondaryText
                font.pixelSize: Theme.fontLabel
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        ActivityLogTextPanel {
            objectName: "errorMessage"
            label: "Error Message"
            Layout.fillWidth: true
            text: card.message
        }
    }
}
