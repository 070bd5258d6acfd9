// The Ask window's shortcut field: the recording area with its own key caps, a "×" beside it, and
// under it the message of the last refusal until the next recording or an accepted change.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Column {
    id: recorder

    required property AskWindowHotkeyRecorderField field

    spacing: Theme.spacingSmall
    // A field that leaves the screen stops listening, which lowers the shield again.
    Component.onDestruction: {
        if (recorder.field)
            recorder.field.stopRecording()
    }

    Rectangle {
        id: frame
        width: Theme.menuFieldWidth + 2 * Theme.spacingCard
        height: Theme.settingsRecorderHeight + Theme.spacingTight
        radius: Theme.radiusButton
        color: Theme.helperField
        border.width: recorder.field.isRecording ? Theme.focusBorder : Theme.borderWidth
        border.color: recorder.field.hasIssue ? Theme.alpha(Theme.helperDanger, 0.55)
                    : recorder.field.isRecording ? Theme.alpha(Theme.helperAccent, 0.65)
                    : Theme.helperLine

        MouseArea {
            id: recordArea
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: clear.left
            // Tab reaches it and Return or Space begins recording, as a click does; while it
            // records, every key belongs to the shortcut.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Ask window shortcut"
            Accessible.description: recorder.field.placeholder
            Accessible.onPressAction: recordArea.recordRequested()
            Keys.onPressed: event => {
                if (recorder.field.isRecording || event.modifiers !== Qt.NoModifier)
                    return
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    recordArea.recordRequested()
                    event.accepted = true
                }
            }
            onClicked: recordArea.recordRequested()
            // A click, a key or a screen reader's press: each begins recording.
            signal recordRequested
            onRecordRequested: recorder.field.beginRecording()

            FocusRing {
                shown: parent.activeFocus
                cornerRadius: Theme.radiusButton
            }
        }

        ReadableText {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.placeholder.length > 0
            text: recorder.field.placeholder
            color: Theme.soft
            font.pixelSize: Theme.fontBody
            textFormat: Text.PlainText
        }

        KeyCaps {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingLarge
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.placeholder.length === 0
            tokens: recorder.field.keyCaps
        }

        IconButton {
            id: clear
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingTight
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.showsClearButton
            symbol: "xmark"
            hint: "Clear shortcut"
            // It goes with the shortcut it clears; the keyboard stays with the field.
            KeyboardFocus.replacement: recordArea
            onClicked: recorder.field.clearHotkey()
        }
    }

    ReadableText {
        width: frame.width
        visible: recorder.field.hasIssue
        text: recorder.field.issueText
        color: Theme.helperDanger
        font.pixelSize: Theme.fontLabel
        maximumLineCount: 2
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
