// The context menu of a text field: Cut, Copy, Paste and Select All, each enabled when it can act.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Menu {
    id: menu

    property bool canCut: false
    property bool canCopy: false
    property bool canPaste: false

    signal cut
    signal copy
    signal paste
    signal selectAll

    Basic.MenuItem {
        objectName: "cutItem"
        text: "Cut"
        enabled: menu.canCut
        onTriggered: menu.cut()
    }
    Basic.MenuItem {
        objectName: "copyItem"
        text: "Copy"
        enabled: menu.canCopy
        onTriggered: menu.copy()
    }
    Basic.MenuItem {
        objectName: "pasteItem"
        text: "Paste"
        enabled: menu.canPaste
        onTriggered: menu.paste()
    }
    Basic.MenuSeparator {}
    Basic.MenuItem {
        objectName: "selectAllItem"
        text: "Select All"
        onTriggered: menu.selectAll()
    }
}
