// A push button in the kit's look: a tinted plate with a title and an optional symbol. An accent
// button is filled with the selection colour; a destructive one draws in the warning colour.
// Return and Space press the focused button; the window's default button (`isDefault`) is the one
// Return presses where the focused control takes no Return (a one-line field, a list).
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui

Basic.Button {
    id: button

    property bool accent: false
    property bool destructive: false
    // A symbol drawn before the title, by its name.
    property string symbol
    // Pressed by Return anywhere in its window that leaves the key unused.
    property bool isDefault: false
    readonly property color ink: accent ? Theme.onAccent : destructive ? Theme.warning : Theme.muted

    implicitHeight: Theme.buttonHeight
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    font.pixelSize: Theme.fontLabel
    font.weight: Font.DemiBold
    opacity: enabled ? 1 : 0.45
    Accessible.name: button.text
    // Qt's own press of a Controls button reports success and clicks nothing.
    Accessible.onPressAction: {
        if (button.enabled)
            button.clicked()
    }
    // Plain Return presses the focused button, as Space does, and goes no further (not on to the
    // window's default button); Ctrl+Return and the like stay the window's.
    Keys.onReturnPressed: event => {
        event.accepted = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.accepted && !event.isAutoRepeat)
            button.clicked()
    }
    Keys.onEnterPressed: event => {
        event.accepted = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.accepted && !event.isAutoRepeat)
            button.clicked()
    }

    // Centred when the button is given more width than its title needs.
    contentItem: RowLayout {
        spacing: 0

        Item {
            Layout.fillWidth: true
        }
        Image {
            visible: button.symbol.length > 0
            Layout.preferredWidth: Theme.fontLabel
            Layout.preferredHeight: Theme.fontLabel
            Layout.rightMargin: Theme.spacingSmall - 1
            sourceSize.width: Theme.fontLabel
            sourceSize.height: Theme.fontLabel
            source: button.symbol.length > 0
                    ? "image://quillmot-symbols/" + button.symbol + "?weight=semibold&color="
                      + encodeURIComponent(String(button.ink))
                    : ""
        }
        Text {
            text: button.text
            color: button.ink
            font: button.font
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        radius: Theme.radiusSmallButton
        color: button.accent ? Theme.alpha(Theme.selection, button.down ? 0.82 : 0.96)
                             : Theme.alpha(Theme.button, button.down ? 0.72 : 0.58)
        border.color: button.accent ? Theme.alpha(Theme.onAccent, 0.3) : Theme.line
        border.width: Theme.borderWidth

        FocusRing {
            shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
            cornerRadius: parent.radius
        }
    }
}
