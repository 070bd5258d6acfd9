// An on/off switch with its label before it, in the kit's look.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Switch {
    id: toggle

    font.pixelSize: Theme.fontBody
    spacing: Theme.spacingMedium

    indicator: Rectangle {
        x: toggle.width - width - toggle.rightPadding
        y: (toggle.height - height) / 2
        implicitWidth: 2 * Theme.keyCapHeight + Theme.spacingHair
        implicitHeight: Theme.keyCapHeight + Theme.spacingHair
        radius: height / 2
        color: toggle.checked ? Theme.selection : Theme.separator
        // A ring when reached with Tab, so the keyboard shows where it is.
        border.color: toggle.visualFocus ? Theme.selection : Theme.line
        border.width: toggle.visualFocus ? Theme.focusBorder : Theme.borderWidth
        opacity: toggle.enabled ? 1 : 0.45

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
