// An on/off switch with its label before it, in the kit's look. A screen reader's press turns it
// over as a click does (Qt's own press would only report a click and leave it as it was).
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Switch {
    id: toggle

    font.pixelSize: Theme.fontBody
    spacing: Theme.spacingMedium
    Accessible.name: toggle.text
    Accessible.onPressAction: toggle.turnOver()
    Accessible.onToggleAction: toggle.turnOver()
    // Plain Return turns the focused switch over, as Space does, and goes no further (not on to the
    // window's default button); Ctrl+Return and the like stay the window's.
    Keys.onReturnPressed: event => {
        event.accepted = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.accepted && !event.isAutoRepeat)
            toggle.turnOver()
    }
    Keys.onEnterPressed: event => {
        event.accepted = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.accepted && !event.isAutoRepeat)
            toggle.turnOver()
    }

    function turnOver() {
        if (!toggle.enabled)
            return
        toggle.toggle()
        toggle.toggled()
        toggle.clicked()
    }

    indicator: Rectangle {
        x: toggle.width - width - toggle.rightPadding
        y: (toggle.height - height) / 2
        implicitWidth: 2 * Theme.keyCapHeight + Theme.spacingHair
        implicitHeight: Theme.keyCapHeight + Theme.spacingHair
        radius: height / 2
        color: toggle.checked ? Theme.selection : Theme.separator
        border.color: Theme.line
        border.width: Theme.borderWidth
        opacity: toggle.enabled ? 1 : 0.45

        FocusRing {
            shown: toggle.activeFocus && toggle.focusReason !== Qt.MouseFocusReason
            cornerRadius: parent.radius
        }

        Rectangle {
            x: toggle.checked ? parent.width - width - Theme.spacingHair / 2 : Theme.spacingHair / 2
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.keyCapHeight
            height: Theme.keyCapHeight
            radius: height / 2
            color: Theme.onAccent
            border.color: Theme.line
            border.width: Theme.borderWidth

            Behavior on x {
                NumberAnimation {
                    duration: Theme.shortAnimationMs
                }
            }
        }
    }

    contentItem: Text {
        rightPadding: toggle.indicator.width + toggle.spacing
        text: toggle.text
        color: Theme.text
        font: toggle.font
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
