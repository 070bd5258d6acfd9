// A word row's delete control, which asks for a second click: the first one arms it (red, "Click
// again to delete"), the next one on the armed button deletes. The row says which of its entry
// is armed; nothing here remembers it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    property bool armed: false
    signal armDelete
    signal confirmDelete

    implicitWidth: Theme.dictionaryDeleteSize
    implicitHeight: Theme.dictionaryDeleteSize
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Accessible.name: button.armed ? "Click again to delete" : "Delete word"
    onClicked: button.armed ? button.confirmDelete() : button.armDelete()

    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: Theme.iconSmall
            height: Theme.iconSmall
            sourceSize.width: Theme.iconSmall
            sourceSize.height: Theme.iconSmall
            source: "image://quillmot-symbols/trash?weight=semibold&color="
                    + encodeURIComponent(String(button.armed ? Theme.dictionaryDanger : Theme.muted))
        }
    }

    background: Rectangle {
        radius: Theme.radiusHint
        color: button.armed ? Theme.alpha(Theme.dictionaryDanger, 0.18) : Theme.clear
        border.width: Theme.borderWidth
        border.color: button.armed ? Theme.alpha(Theme.dictionaryDanger, 0.65) : Theme.clear
    }

    HoverHint {
        objectName: "deleteHint"
        // Beside the button rather than over it: the list clips what leaves its rows.
        anchors.right: parent.left
        anchors.rightMargin: Theme.spacingTight
        anchors.verticalCenter: parent.verticalCenter
        delay: 600
        text: button.armed ? "Click again to delete" : "Delete word"
        shown: button.hovered
    }

    // Tab reaches it; a click leaves the keyboard where it was.
    FocusRing {
        shown: button.visualFocus
    }
}
