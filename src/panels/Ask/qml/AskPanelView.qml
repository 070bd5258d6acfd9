// The Ask panel: the full panel (header, the typed or dictated instruction, the footer) or the
// compact voice bar. Everything it shows comes from the model; the only thing it writes there is
// the typed instruction, and every other action goes back through the model's intents. Its keys
// (Escape, Return, Ctrl+K, Ctrl+M) are taken before they reach this view.
import QtQuick
import QtQuick.Layouts
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: root

    required property AskPanelModel model
    required property bool translucent

    readonly property bool compact: root.model.showsCompactLayout
    // Opened for voice input, the panel has the keyboard on Send, where a spoken send leaves it;
    // for typing, in the question.
    KeyboardFocus.first: root.model.keyboardInput ? keyboardInput.editor : root.sendButton

    width: root.compact ? Theme.askCompactWidth : Theme.askPanelWidth
    height: root.compact ? Theme.askCompactHeight : Theme.askPanelHeight

    // The plate and its outline, drawn inside the edge.
    Rectangle {
        anchors.fill: parent
        radius: root.compact ? Theme.radiusField : Theme.radiusPanel
        color: Theme.alpha(Theme.windowBackground, root.translucent ? 0.96 : 1)
        border.width: Theme.borderWidth
        border.color: Theme.separator
    }

    AskCompactBar {
        id: compactBar
        anchors.fill: parent
        anchors.margins: Theme.spacingTight
        visible: root.compact
        model: root.model
    }

    ColumnLayout {
        id: full
        objectName: "fullLayout"
        anchors.fill: parent
        anchors.margins: Theme.spacingCard
        visible: !root.compact
        spacing: Theme.spacingCard

        RowLayout {
            objectName: "header"
            z: 30
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.askHeaderHeight
            spacing: Theme.spacingCard

            AskCloseButton {
                objectName: "closeButton"
                onClicked: root.model.close()
            }
            ReadableText {
                objectName: "title"
                Layout.fillWidth: true
                text: root.model.displayTitle
                color: Theme.text
                font.pixelSize: Theme.fontField
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
                // Read out with the panel, as the helper's or action's name it asks.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // The input-mode switch: voice or keyboard, on one small plate.
            Rectangle {
                implicitWidth: modes.implicitWidth + 2 * Theme.spacingLine
                implicitHeight: modes.implicitHeight + 2 * Theme.spacingLine
                radius: Theme.radiusPlate
                color: Theme.alpha(Theme.button, 0.78)
                border.width: Theme.askSwitcherOutline
                border.color: Theme.alpha(Theme.separator, 0.55)

                Row {
                    id: modes
                    anchors.centerIn: parent
                    spacing: Theme.spacingTight

                    AskModeButton {
                        objectName: "voiceMode"
                        symbol: "mic.fill"
                        hint: "Voice input"
                        selected: !root.model.keyboardInput
                        enabled: !root.model.isRunning
                        onClicked: root.model.switchToVoiceInput()
                    }
                    AskModeButton {
                        objectName: "keyboardMode"
                        symbol: "keyboard"
                        hint: "Keyboard input"
                        selected: root.model.keyboardInput
                        enabled: !root.model.isRunning
                        onClicked: root.model.switchToKeyboardInput()
                    }
                }
            }
            AskCompactToggle {
                objectName: "compactToggle"
                compact: false
                enabled: root.model.compactToggleEnabled
                onClicked: root.model.toggleCompactView()
            }
        }

        // The typed or the dictated instruction; a change of input mode cross-fades the two.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AskKeyboardInput {
                id: keyboardInput
                anchors.fill: parent
                model: root.model
                opacity: root.model.keyboardInput ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.askModeFadeMs
                        easing.type: Easing.InOutQuad
                    }
                }
            }
            AskVoiceInput {
                anchors.fill: parent
                model: root.model
                opacity: root.model.keyboardInput ? 0 : 1
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.askModeFadeMs
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }

        AskPanelFooter {
            id: footer
            objectName: "footer"
            z: 20
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            model: root.model
        }
    }

    // The editor takes the keyboard once keyboard input is on (the next turn, when it shows), and
    // lets go of it at once for voice input, to Send, where Return sends what is said.
    property bool focusedForKeyboard: false
    function focusKeyboardIfNeeded() {
        if (root.model.keyboardInput === root.focusedForKeyboard)
            return
        root.focusedForKeyboard = root.model.keyboardInput
        root.sendAwaitsKeyboard = false
        if (root.model.keyboardInput) {
            Qt.callLater(() => keyboardInput.editor.forceActiveFocus())
        } else if (keyboardInput.editor.activeFocus) {
            keyboardInput.editor.focus = false
            root.sendAwaitsKeyboard = true
            root.focusSendIfAwaited()
        }
    }
    // Send takes the keyboard the editor gave up once it can (the recording it sends has started).
    property bool sendAwaitsKeyboard: false
    function focusSendIfAwaited() {
        if (!root.sendAwaitsKeyboard || root.model.keyboardInput || !root.sendButton.enabled)
            return
        root.sendAwaitsKeyboard = false
        root.sendButton.forceActiveFocus(Qt.OtherFocusReason)
    }
    readonly property bool sendEnabled: root.sendButton.enabled
    onSendEnabledChanged: root.focusSendIfAwaited()
    Component.onCompleted: focusKeyboardIfNeeded()
    // A panel opened again in keyboard input gives the editor the keyboard anew, wherever Tab had
    // left it when it closed.
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (!root.Window.window.visible) {
                root.focusedForKeyboard = false
                root.refocusAfterRun = false
                root.sendAwaitsKeyboard = false
            }
        }
    }
    Connections {
        target: root.model
        function onLayoutChanged() {
            root.focusKeyboardIfNeeded()
        }
        function onSubmitStateChanged() {
            if (root.model.isRunning)
                root.refocusAfterRun = true
            else
                root.refocusIfNeeded()
        }
        // Back from a capture or the image picker with nothing taken: the keyboard is where it
        // was before, in the question with the caret after the words typed so far, or on Send
        // while listening; never on the button that opened the step-aside, where the next Space
        // would open it again.
        function onKeyboardReturned() {
            root.focusedForKeyboard = root.model.keyboardInput
            root.sendAwaitsKeyboard = false
            if (root.model.keyboardInput) {
                keyboardInput.editor.cursorPosition = keyboardInput.editor.length
                keyboardInput.editor.forceActiveFocus(Qt.OtherFocusReason)
            } else {
                root.sendAwaitsKeyboard = true
                root.focusSendIfAwaited()
            }
        }
    }

    // "Running" disables every control, and the keyboard goes with the control that held it. A
    // send that ends with the panel still open gives it back where the user goes on: the editor
    // when typing, Send once the panel listens again.
    property bool refocusAfterRun: false
    readonly property Item sendButton: root.compact ? compactBar.sendButton : footer.sendButton
    function refocusIfNeeded() {
        if (!root.refocusAfterRun || root.model.isRunning || !root.Window.window || !root.Window.window.visible)
            return
        if (root.model.keyboardInput) {
            root.refocusAfterRun = false
            Qt.callLater(() => keyboardInput.editor.forceActiveFocus(Qt.TabFocusReason))
        } else if (root.sendButton.enabled) {
            root.refocusAfterRun = false
            root.sendButton.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
