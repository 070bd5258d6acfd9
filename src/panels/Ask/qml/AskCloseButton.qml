// The Ask panel's close dot: a small red circle that shows its cross while the pointer is on it.
// It never takes the keyboard; Escape closes the panel instead.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    implicitWidth: Theme.askCloseDotSize
    implicitHeight: Theme.askCloseDotSize
    padding: 0
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    hoverEnabled: true
    Accessible.name: "Close"

    background: Rectangle {
        radius: width / 2
        color: Theme.askCloseDot
        border.width: Theme.askCloseRim
        border.color: Theme.alpha(Theme.shade, 0.1)
    }

    contentItem: Item {
        Image {
            anchors.centerIn: parent
            visible: button.hovered
            width: Theme.askCloseSymbol
            height: Theme.askCloseSymbol
            sourceSize.width: Theme.askCloseSymbol
            sourceSize.height: Theme.askCloseSymbol
            source: "image://quillmot-symbols/xmark?weight=bold&color="
                    + encodeURIComponent(String(Theme.alpha(Theme.shade, 0.55)))
        }
    }

    SystemToolTip {
        text: "Close"
        shown: button.hovered
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was.
    FocusRing {
        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
    }
}
