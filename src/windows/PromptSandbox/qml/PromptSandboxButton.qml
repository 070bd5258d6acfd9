// A button of the editor pane: a rounded plate with an outline, in the window's grey (secondary)
// or filled with its blue (primary). An optional symbol stands before the title; while `busy`, a
// small spinner does. The whole button dims a little while pressed.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Button {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    property bool primary: false
    // The one Return presses when the focused control does not take it.
    property bool isDefault: false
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
    property bool busy: false
    // A symbol drawn before the title, by its name; none when empty.
    property string symbol
    readonly property color ink: button.primary ? Theme.onAccent : Theme.promptSandboxText

    implicitHeight: Theme.promptSandboxButtonHeight
    // A click leaves the keyboard where it was (the search field keeps its arrows, an editor its
    // caret); Tab still reaches the control.
    focusPolicy: Qt.TabFocus
    leftPadding: Theme.spacingCard
    rightPadding: Theme.spacingCard
    topPadding: 0
    bottomPadding: 0
    font.pixelSize: Theme.promptSandboxButtonFont
    font.weight: button.primary ? Font.DemiBold : Font.Medium
    opacity: !button.enabled ? Theme.promptSandboxDisabledOpacity : button.down ? Theme.promptSandboxPressedOpacity : 1
    Accessible.name: button.text

    contentItem: Row {
        spacing: button.busy ? Theme.spacingSmall : Theme.spacingIcon

        PromptSandboxSpinner {
            objectName: "busyIndicator"
            anchors.verticalCenter: parent.verticalCenter
            visible: button.busy
            color: button.ink
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.symbol.length > 0
            width: Theme.iconTiny
            height: Theme.iconTiny
            sourceSize.width: Theme.iconTiny
            sourceSize.height: Theme.iconTiny
            source: button.symbol.length > 0 ? "image://quillmot-symbols/" + button.symbol + "?weight=semibold&color="
                                               + encodeURIComponent(String(button.ink)) : ""
        }
        ReadableText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.ink
            font: button.font
            textFormat: Text.PlainText
        }
    }

    background: Rectangle {
        implicitHeight: Theme.promptSandboxButtonHeight
        radius: Theme.radiusField
        color: button.primary ? Theme.promptSandboxAccent : Theme.promptSandboxButton
        border.width: Theme.borderWidth
        border.color: button.visualFocus ? Theme.selection
                                         : button.primary ? Theme.alpha(Theme.promptSandboxAccent, Theme.promptSandboxPrimaryOutlineOpacity)
                                                          : Theme.promptSandboxBorder

        // The border alone is lost on the accent plate; the ring stands outside it.
        FocusRing {
            shown: button.visualFocus
            cornerRadius: parent.radius
        }
    }
}
