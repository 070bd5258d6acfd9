// The hold key's menu button. Opening the menu moves the helper to hold mode; the menu lists the
// keys the editor offers besides the current one. Its pale title is a placeholder, not a disabled
// look: a click, Space, Return or a screen reader's press opens the menu.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: picker

    required property HelperHotkeyEditorModel editor

    implicitWidth: Theme.settingsRecorderWidth
    implicitHeight: Theme.settingsRecorderHeight
    radius: Theme.radiusButton
    color: Theme.helperField
    border.width: Theme.borderWidth
    border.color: Theme.helperLine
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Hold key"
    Accessible.description: picker.editor.holdSelectedTitle
    Accessible.onPressAction: picker.activated()
    activeFocusOnTab: true
    Keys.onSpacePressed: picker.activated()
    Keys.onReturnPressed: picker.activated()
    Keys.onEnterPressed: picker.activated()

    // A click, a key or a screen reader's press: each opens the menu.
    signal activated
    onActivated: {
        picker.editor.openHoldMenu()
        menu.open()
    }

    FocusRing {
        shown: picker.activeFocus
        cornerRadius: picker.radius
    }

    ReadableText {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingLarge
        anchors.right: chevron.left
        anchors.rightMargin: Theme.spacingSmall
        anchors.verticalCenter: parent.verticalCenter
        text: picker.editor.holdSelectedTitle
        color: picker.editor.holdLabelIsSet ? Theme.text : Theme.soft
        font.pixelSize: Theme.fontBody
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    Image {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingLarge
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.iconTiny
        height: Theme.iconTiny
        sourceSize.width: Theme.iconTiny
        sourceSize.height: Theme.iconTiny
        source: "image://quillmot-symbols/chevron.down?weight=semibold&color=" + encodeURIComponent(String(Theme.soft))
    }

    MouseArea {
        anchors.fill: parent
        onClicked: picker.activated()
    }

    Basic.Popup {
        id: menu
        y: picker.height + Theme.spacingTight
        width: picker.width
        // Takes the keyboard while open, so that Tab walks its rows and Escape closes it; once it
        // closes, the keyboard is back on the button that opened it, not nowhere.
        focus: true
        onClosed: {
            const focused = picker.Window.activeFocusItem
            if (picker.visible && (focused === null || focused === picker.Window.contentItem))
                picker.forceActiveFocus(Qt.OtherFocusReason)
        }
        // The rows fill the menu inside this padding.
        padding: Theme.spacingTight
        background: Rectangle {
            radius: Theme.radiusButton
            color: Theme.helperField
            border.color: Theme.helperLine
            border.width: Theme.borderWidth
        }

        HelperHoldHotkeyMenuList {
            editor: picker.editor
            rowWidth: picker.width - 2 * Theme.spacingTight
            onChosen: menu.close()
        }
    }
}
