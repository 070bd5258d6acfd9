// A helper's shortcut field: the shortcut as key caps, "Press shortcut..." while it listens,
// "No hotkey" without one, and a clear button. A click anywhere in it begins recording; the
// messages go to the editor around it.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: recorder

    required property HelperHotkeyRecorderField field

    implicitWidth: Theme.settingsRecorderWidth
    implicitHeight: Theme.settingsRecorderHeight
    radius: Theme.radiusButton
    color: Theme.helperField
    border.width: recorder.field.isRecording ? Theme.focusBorder : Theme.borderWidth
    border.color: recorder.field.isRecording ? Theme.alpha(Theme.helperAccent, 0.6) : Theme.helperLine
    Accessible.role: Accessible.Button
    Accessible.name: "Shortcut"
    Accessible.description: recorder.field.placeholder
    // A screen reader's press, and Space or Return from the keyboard, begin recording as a click
    // does; while it records, every key belongs to the shortcut.
    Accessible.onPressAction: recorder.recordRequested()
    activeFocusOnTab: true
    Keys.onSpacePressed: event => recorder.keyPressed(event)
    Keys.onReturnPressed: event => recorder.keyPressed(event)
    Keys.onEnterPressed: event => recorder.keyPressed(event)

    signal recordRequested
    onRecordRequested: recorder.record()

    function keyPressed(event) {
        event.accepted = !recorder.field.isRecording && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.accepted)
            recorder.recordRequested()
    }

    function record() {
        // No text field keeps the keyboard while the field listens.
        recorder.forceActiveFocus()
        recorder.field.beginRecording()
    }
    // A field that leaves the screen stops listening, which lowers the shield again.
    Component.onDestruction: {
        if (recorder.field)
            recorder.field.stopRecording()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: recorder.recordRequested()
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

    FocusRing {
        shown: recorder.activeFocus && !recorder.field.isRecording
        cornerRadius: recorder.radius
    }

    IconButton {
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingLine
        anchors.verticalCenter: parent.verticalCenter
        visible: recorder.field.hasHotkey && !recorder.field.isRecording
        symbol: "xmark.circle.fill"
        hint: "Clear shortcut"
        // It goes with the shortcut it clears; the keyboard stays with the field.
        KeyboardFocus.replacement: recorder
        onClicked: recorder.field.clearHotkey()
    }
}
