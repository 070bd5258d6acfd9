// The card of a run that did not finish: where it stopped, its helper, source and state, the
// recording when one is kept, what happened, the source (folded when long) and the prompt. Its
// buttons play the recording, retry the run when it can be retried, and delete the entry.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: card

    required property ActivityLogDetailModel model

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
                symbol: card.model.cardSymbolName
                tint: Theme.activityLogTone(card.model.cardSymbolTone)
            }
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                // The buttons wrap before the title is cut.
                Layout.minimumWidth: implicitWidth
                text: card.model.cardTitle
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
                ActivityLogDeleteButton {
                    objectName: "deleteButton"
                    armed: card.model.deleteArmed
                    onClicked: card.model.triggerAction("delete")
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingMedium

            Repeater {
                model: card.model.cardChips

                delegate: ActivityLogChip {
                    required property string modelData
                    text: modelData
                }
            }
        }

        Rectangle {
            objectName: "recordingRow"
            Layout.fillWidth: true
            visible: card.model.hasRecording
            implicitHeight: recording.implicitHeight + 2 * Theme.spacingLarge
            radius: Theme.activityLogSurfaceRadius
            color: Theme.activityLogCard
            border.width: Theme.borderWidth
            border.color: Theme.activityLogBorder

            RowLayout {
                id: recording
                x: Theme.spacingCard
                width: parent.width - 2 * Theme.spacingCard
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingMedium

                Image {
                    Layout.preferredWidth: Theme.iconMedium
                    Layout.preferredHeight: Theme.iconMedium
                    sourceSize.width: Theme.iconMedium
                    sourceSize.height: Theme.iconMedium
                    source: "image://quillmot-symbols/waveform?color="
                            + encodeURIComponent(String(Theme.activityLogSecondaryText))
                }
                Text {
                    objectName: "recordingLabel"
                    Layout.fillWidth: true
                    text: "Recording: " + card.model.recordingLabel
                    color: Theme.activityLogSecondaryText
                    font.pixelSize: Theme.fontCallout
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
            }
        }

        ActivityLogTextPanel {
            objectName: "cardSummary"
            label: card.model.cardTitle
            Layout.fillWidth: true
            visible: card.model.cardSummary.length > 0
            text: card.model.cardSummary
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: card.model.cardSourceText.length > 0
            spacing: Theme.spacingMedium

            Text {
                text: "Source"
                color: Theme.activityLogText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            ActivityLogTextPanel {
                objectName: "cardSource"
                label: "Source"
                Layout.fillWidth: true
                text: card.model.cardSourceText
                shouldCollapse: card.model.cardSourceCollapses
                expanded: card.model.cardSourceExpanded
                onToggle: card.model.toggleCardSourceExpanded()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: card.model.cardPromptText.length > 0
            spacing: Theme.spacingMedium

            Text {
                text: "Prompt"
                color: Theme.activityLogText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            ActivityLogTextPanel {
                objectName: "cardPrompt"
                label: "Prompt"
                Layout.fillWidth: true
                text: card.model.cardPromptText
            }
        }
    }
}
