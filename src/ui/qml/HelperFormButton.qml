// The look the Revert and Delete buttons of the helper forms share: a symbol and a word on a
// rounded plate with an outline. A click leaves the focus where it was; Tab reaches it like any
// control, so the forms work from the keyboard alone.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button

    property string symbol
    property color ink: Theme.text
    property color fill: Theme.helperSubduedButton
    property color outline: Theme.helperSubduedBorder

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Theme.helperButtonHeight
    leftPadding: Theme.spacingCard
    rightPadding: Theme.spacingCard
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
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
    font.pixelSize: Theme.helperButtonFont
    font.weight: Font.Medium
    Accessible.name: button.text

    contentItem: Row {
        spacing: Theme.helperButtonSpacing

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.helperButtonFont
            height: Theme.helperButtonFont
            sourceSize.width: Theme.helperButtonFont
            sourceSize.height: Theme.helperButtonFont
            source: "image://quillmot-symbols/" + button.symbol + "?weight=medium&color="
                    + encodeURIComponent(String(button.ink))
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.ink
            font: button.font
            textFormat: Text.PlainText
        }
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: button.fill
        border.color: button.outline
        border.width: Theme.borderWidth

        FocusRing {
            shown: button.activeFocus
            cornerRadius: parent.radius
        }

        Behavior on color {
            ColorAnimation {
                duration: Theme.shortAnimationMs
                easing.type: Easing.InOutQuad
            }
        }
    }
}
