// The context menu of a text field: Cut, Copy, Paste and Select All, each enabled when it can act,
// and each pressed by a screen reader as by a click.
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

    function press(item: Basic.MenuItem) {
        if (!item.enabled)
            return
        item.triggered()
        menu.dismiss()
    }

    Basic.MenuItem {
        objectName: "cutItem"
        text: "Cut"
        enabled: menu.canCut
        onTriggered: menu.cut()
        Accessible.onPressAction: menu.press(this)
    }
    Basic.MenuItem {
        objectName: "copyItem"
        text: "Copy"
        enabled: menu.canCopy
        onTriggered: menu.copy()
        Accessible.onPressAction: menu.press(this)
    }
    Basic.MenuItem {
        objectName: "pasteItem"
        text: "Paste"
        enabled: menu.canPaste
        onTriggered: menu.paste()
        Accessible.onPressAction: menu.press(this)
    }
    Basic.MenuSeparator {}
    Basic.MenuItem {
        objectName: "selectAllItem"
        text: "Select All"
        onTriggered: menu.selectAll()
        Accessible.onPressAction: menu.press(this)
    }
}
