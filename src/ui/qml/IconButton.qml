// A small button that is only a symbol, with its meaning in `hint` for the hover hint and for
// screen readers.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button

    property string symbol
    property string hint

    implicitWidth: Theme.smallButtonHeight
    implicitHeight: Theme.smallButtonHeight
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.45
    Accessible.name: button.hint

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
    }

    HoverHint {
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacingTight
        anchors.horizontalCenter: parent.horizontalCenter
        delay: 600
        text: button.hint
        shown: button.hovered && button.hint.length > 0
    }
}
