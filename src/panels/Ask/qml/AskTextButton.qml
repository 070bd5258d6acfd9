// The Ask panel's primary button: a white title after its symbol on the panel's blue, as wide as
// its title needs.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()
    Accessible.name: button.text

    property string symbol

    implicitHeight: Theme.buttonHeight
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    topPadding: 0
    bottomPadding: 0
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    font.pixelSize: Theme.fontBody
    font.weight: Font.DemiBold
    opacity: !enabled ? 0.45 : down ? 0.84 : 1

    background: Rectangle {
        radius: Theme.radiusButton
        color: Theme.alpha(Theme.askBlue, button.down ? 0.78 : 0.92)
        border.width: Theme.askButtonOutline
        border.color: Theme.alpha(Theme.askBlueOutline, 0.72)
    }

    contentItem: Row {
        spacing: Theme.spacingIcon

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.fontBody
            height: Theme.fontBody
            sourceSize.width: Theme.fontBody
            sourceSize.height: Theme.fontBody
            source: "image://quillmot-symbols/" + button.symbol + "?weight=semibold&color="
                    + encodeURIComponent(String(Theme.onAccent))
        }
        ReadableText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: Theme.onAccent
            textFormat: Text.PlainText
        }
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was.
    FocusRing {
        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
    }
}
