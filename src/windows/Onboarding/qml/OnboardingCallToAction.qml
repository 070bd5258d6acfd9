// The wizard's large call to action: a white title on the accent colour, a shade darker while
// pressed, ringed when the keyboard reaches it. The page that places it gives it its size.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Button {
    id: button

    implicitWidth: Theme.onboardingCallToActionWidth
    implicitHeight: Theme.onboardingCallToActionHeight
    font.pixelSize: Theme.fontHeadline
    font.weight: Font.DemiBold
    opacity: enabled ? 1 : 0.45
    Accessible.name: button.text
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

    contentItem: Text {
        text: button.text
        color: Theme.onAccent
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    background: Rectangle {
        radius: Theme.radiusCallToAction
        color: Theme.alpha(Theme.selection, button.down ? 0.85 : 1)

        FocusRing {
            shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
            cornerRadius: parent.radius
        }
    }
}
