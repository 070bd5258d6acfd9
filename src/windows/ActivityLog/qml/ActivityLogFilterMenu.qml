// The choices of a filter menu, one row each, the current one marked; a row under the pointer is
// tinted. A click reports the row through `picked`. As wide as the widest row, and never
// narrower than the menu's least width.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Column {
    id: menu

    // The current choice: its row is marked.
    property string title
    // The choices, in the order shown: a list of texts, each also the row's identity.
    property alias items: choices.model
    property real widestRow: 0

    signal picked(string item)

    spacing: Theme.spacingTight

    Repeater {
        id: choices

        delegate: Basic.AbstractButton {
            id: row
            objectName: "pickerRow"
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: row.clicked()

            required property string modelData
            // The menu, reached through the column the repeater puts a row in; a row let go has none.
            readonly property ActivityLogFilterMenu owner: row.parent as ActivityLogFilterMenu
            readonly property bool chosen: row.owner !== null && row.modelData === row.owner.title

            width: row.owner ? Math.max(Theme.activityLogPickerWidth, row.owner.widestRow) : implicitWidth
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(Theme.buttonHeight, implicitContentHeight)
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            // The open menu holds the keyboard: Tab walks its rows, Return or Space picks one.
            focusPolicy: Qt.TabFocus
            focus: row.chosen
            hoverEnabled: true
            Accessible.role: Accessible.MenuItem
            Accessible.checkable: true
            Accessible.checked: row.chosen
            Keys.onReturnPressed: row.clicked()
            Keys.onEnterPressed: row.clicked()
            text: row.modelData
            font.pixelSize: Theme.fontBody
            onOwnerChanged: row.owner && (row.owner.widestRow = Math.max(row.owner.widestRow, row.implicitWidth))
            onImplicitWidthChanged: row.owner && (row.owner.widestRow = Math.max(row.owner.widestRow, row.implicitWidth))
            onClicked: row.owner.picked(row.modelData)

            contentItem: Text {
                text: row.text
                color: Theme.activityLogText
                font: row.font
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
            background: Rectangle {
                radius: Theme.radiusHint
                color: row.chosen ? Theme.alpha(Theme.selection, 0.18)
                                  : row.hovered ? Theme.activityLogPickerHover : Theme.clear
                border.width: row.visualFocus ? Theme.focusBorder : Theme.borderWidth
                border.color: row.visualFocus ? Theme.selection : row.chosen ? Theme.alpha(Theme.selection, 0.55) : Theme.clear
            }
        }
    }
}
