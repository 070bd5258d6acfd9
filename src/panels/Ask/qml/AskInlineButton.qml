// A button of the footer's attachment row (Capture, Add File): a symbol and a title on the
// control background, with a fast hint above it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()
    Accessible.name: button.text
    Accessible.description: button.hint

    property string symbol
    property string hint

    implicitHeight: Theme.buttonHeight
    leftPadding: Theme.askInlinePadding
    rightPadding: Theme.askInlinePadding
    topPadding: 0
    bottomPadding: 0
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    hoverEnabled: true
    font.pixelSize: Theme.fontBody
    font.weight: Font.DemiBold
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        radius: Theme.radiusButton
        color: Theme.alpha(Theme.button, button.down ? 0.92 : 0.74)
        border.width: Theme.borderWidth
        border.color: Theme.line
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
                    + encodeURIComponent(String(Theme.text))
        }
        ReadableText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: Theme.text
            textFormat: Text.PlainText
        }
    }

    HoverHint {
        anchors.bottom: parent.top
        anchors.bottomMargin: Theme.spacingTight
        anchors.left: parent.left
        text: button.hint
        shown: button.hovered && button.hint.length > 0
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was.
    FocusRing {
        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
    }
}
