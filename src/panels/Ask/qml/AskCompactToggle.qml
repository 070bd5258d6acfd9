// Switches between the full Ask panel and the compact voice bar. In the full panel it offers to
// compact and says so under the pointer; in the bar it offers to expand, without a hint.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    property bool compact: false

    implicitWidth: Theme.buttonHeight
    implicitHeight: Theme.buttonHeight
    padding: 0
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.name: compact ? "Full Assistant panel" : "Compact Assistant panel"

    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: Theme.fontFootnote
            height: Theme.fontFootnote
            sourceSize.width: Theme.fontFootnote
            sourceSize.height: Theme.fontFootnote
            mirror: true
            source: "image://quillmot-symbols/"
                    + (button.compact ? "arrow.up.left.and.arrow.down.right" : "arrow.down.right.and.arrow.up.left")
                    + "?weight=semibold&color=" + encodeURIComponent(String(Theme.muted))
        }
    }

    HoverHint {
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacingTight
        anchors.right: parent.right
        text: "Compact Assistant panel"
        shown: !button.compact && button.hovered
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was.
    FocusRing {
        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
    }
}
