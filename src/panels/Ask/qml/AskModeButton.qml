// One button of the input-mode switch: a symbol on a light blue plate while its mode is the one
// in use. A click on the selected mode still reaches the panel.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    property string symbol
    property string hint
    property bool selected: false

    implicitWidth: Theme.askModeButtonWidth
    implicitHeight: Theme.smallButtonHeight
    padding: 0
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    hoverEnabled: true
    opacity: !enabled ? 0.45 : down ? 0.82 : 1
    Accessible.name: hint
    // A screen reader tells which mode is on, as the plate does. The button's own `checked` says
    // it too: the button writes that over `Accessible.checked` once a screen reader connects. Not
    // checkable, so a click leaves it to the panel.
    checked: button.selected
    Accessible.checkable: true
    Accessible.checked: button.selected

    background: Rectangle {
        radius: Theme.radiusSmallButton
        color: button.selected ? Theme.alpha(Theme.askSelectedFill, button.down ? 0.76 : 0.92) : Theme.clear
    }

    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: Theme.iconTiny
            height: Theme.iconTiny
            sourceSize.width: Theme.iconTiny
            sourceSize.height: Theme.iconTiny
            source: "image://quillmot-symbols/" + button.symbol + "?weight=semibold&color="
                    + encodeURIComponent(String(button.selected ? Theme.askSelectedInk : Theme.muted))
        }
    }

    HoverHint {
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacingTight
        anchors.right: parent.right
        text: button.hint
        shown: button.hovered
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was.
    FocusRing {
        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
    }
}
