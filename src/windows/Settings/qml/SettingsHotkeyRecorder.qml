// One window shortcut's field: the shortcut as key caps, "Press shortcut..." while it records,
// "No hotkey" when there is none, and a clear button for a complete one. A click anywhere in it
// begins recording. Why a shortcut was refused stays under it until the next attempt.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Column {
    id: recorder

    required property WindowHotkeyRecorderField field

    spacing: Theme.spacingTight

    Rectangle {
        id: frame
        width: Theme.settingsRecorderWidth
        height: Theme.settingsRecorderHeight
        radius: Theme.radiusButton
        color: Theme.textBackground
        border.width: recorder.field.isRecording || frame.activeFocus ? Theme.focusBorder : Theme.borderWidth
        border.color: recorder.field.hasIssue ? Theme.alpha(Theme.warning, 0.55)
                    : recorder.field.isRecording ? Theme.alpha(Theme.selection, 0.6)
                    : frame.activeFocus ? Theme.selection
                    : Theme.line
        // Tab reaches it and Return or Space begins recording, as a click does; while it records,
        // every key belongs to the shortcut.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: recorder.field.title
        Accessible.description: recorder.field.placeholder
        Accessible.onPressAction: frame.recordRequested()
        Keys.onPressed: event => {
            if (recorder.field.isRecording || event.modifiers !== Qt.NoModifier)
                return
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                frame.recordRequested()
                event.accepted = true
            }
        }
        // A click, a key or a screen reader's press: each begins recording.
        signal recordRequested
        onRecordRequested: recorder.field.beginRecording()

        MouseArea {
            anchors.fill: parent
            onClicked: frame.recordRequested()
        }

        ReadableText {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingMedium
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.placeholder.length > 0
            text: recorder.field.placeholder
            color: Theme.soft
            font.pixelSize: Theme.fontBody
            textFormat: Text.PlainText
        }

        KeyCaps {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingMedium
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.placeholder.length === 0
            tokens: recorder.field.keyCaps
        }

        IconButton {
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingTight
            anchors.verticalCenter: parent.verticalCenter
            visible: recorder.field.showsClearButton
            symbol: "xmark"
            hint: "Clear shortcut"
            // It goes with the shortcut it clears; the keyboard stays with the field.
            KeyboardFocus.replacement: frame
            onClicked: recorder.field.clearHotkey()
        }
    }

    ReadableText {
        width: Theme.settingsRecorderWidth
        visible: recorder.field.hasIssue
        text: recorder.field.issueTitle
        color: Theme.warning
        font.pixelSize: Theme.fontFootnote
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
