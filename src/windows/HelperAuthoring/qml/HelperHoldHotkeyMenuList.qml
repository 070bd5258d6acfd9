// The hold-key menu's rows, one per key the editor offers; a choice goes to the editor.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Column {
    id: menuList

    required property HelperHotkeyEditorModel editor
    required property int rowWidth

    // A row was chosen; the menu closes.
    signal chosen

    Repeater {
        model: menuList.editor.holdMenuTitles

        Rectangle {
            id: row

            required property string modelData
            required property int index
            // The list, reached through the parent the repeater gives a row; none once let go.
            readonly property HelperHoldHotkeyMenuList owner: row.parent as HelperHoldHotkeyMenuList

            width: row.owner ? row.owner.rowWidth : 0
            height: Theme.smallButtonHeight
            radius: Theme.radiusSmallButton
            color: rowArea.containsMouse ? Theme.alpha(Theme.helperAccent, 0.18) : Theme.clear
            Accessible.role: Accessible.MenuItem
            Accessible.name: row.modelData
            Accessible.onPressAction: row.picked()
            activeFocusOnTab: true
            Keys.onSpacePressed: row.picked()
            Keys.onReturnPressed: row.picked()
            Keys.onEnterPressed: row.picked()

            // A click, a key or a screen reader's press: each chooses the row's key.
            signal picked
            onPicked: {
                if (!row.owner)
                    return
                row.owner.chosen()
                row.owner.editor.chooseHoldOption(row.index)
            }

            FocusRing {
                shown: row.activeFocus
                cornerRadius: row.radius
            }

            ReadableText {
                anchors.left: parent.left
                anchors.leftMargin: Theme.spacingSmall
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData
                color: Theme.text
                font.pixelSize: Theme.fontBody
                textFormat: Text.PlainText
            }

            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: row.picked()
            }
        }
    }
}
