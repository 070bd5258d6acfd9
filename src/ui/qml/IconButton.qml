// A small button that is only a symbol, with its meaning in `hint` for the hover hint and for
// screen readers. It takes the focus with Tab but not from a click, so that clearing a search
// leaves the keyboard in the field.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button

    property string symbol
    property string hint

    implicitWidth: Theme.smallButtonHeight
    implicitHeight: Theme.smallButtonHeight
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: button.hint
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

    contentItem: Image {
        width: Theme.iconSmall
        height: Theme.iconSmall
        sourceSize.width: Theme.iconSmall
        sourceSize.height: Theme.iconSmall
        fillMode: Image.PreserveAspectFit
        source: button.symbol.length > 0
                ? "image://quillmot-symbols/" + button.symbol + "?weight=semibold&color="
                  + encodeURIComponent(String(button.hovered ? Theme.text : Theme.muted))
                : ""
    }

    background: Rectangle {
        radius: Theme.radiusSmallButton
        color: button.down ? Theme.alpha(Theme.button, 0.72) : button.hovered ? Theme.alpha(Theme.button, 0.5) : Theme.clear

        FocusRing {
            shown: button.activeFocus
            cornerRadius: parent.radius
        }
    }

    HoverHint {
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacingTight
        anchors.horizontalCenter: parent.horizontalCenter
        delay: 600
        text: button.hint
        shown: (button.hovered || button.activeFocus) && button.hint.length > 0
    }
}
