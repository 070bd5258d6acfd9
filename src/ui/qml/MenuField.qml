// A field that opens a menu of choices (a microphone, a sound, a model). It shows the choice at
// `currentIndex` and reports the user's pick through `activated`, so the owner's value decides.
// A symbol may stand before the title, and a line may part the menu after one of its rows. A screen
// reader knows the field by the `label` the window shows beside it and reads the choice as its
// value; its press opens the menu, as a click does.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.ComboBox {
    id: field

    // A symbol name drawn before the title; none when empty.
    property string symbol
    // The row after which the open menu draws a dividing line; -1 for none.
    property int dividerAfter: -1
    // What the window's label beside it says ("OpenAI Text Model").
    property string label

    implicitWidth: Theme.menuFieldWidth
    implicitHeight: Theme.fieldHeight
    font.pixelSize: Theme.fontLabel
    opacity: enabled ? 1 : 0.45
    Accessible.name: field.label.length > 0 ? field.label : field.displayText
    Accessible.description: field.displayText
    Accessible.onPressAction: {
        if (field.enabled)
            field.popup.open()
    }

    contentItem: Text {
        leftPadding: field.symbol.length > 0 ? 2 * Theme.spacingCard + Theme.iconTiny : Theme.spacingCard
        rightPadding: field.indicator.width + Theme.spacingSmall
        text: field.displayText
        color: Theme.text
        font: field.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }

    Image {
        visible: field.symbol.length > 0
        x: Theme.spacingCard
        y: (field.height - height) / 2
        width: Theme.iconTiny
        height: Theme.iconTiny
        sourceSize.width: Theme.iconTiny
        sourceSize.height: Theme.iconTiny
        source: field.symbol.length > 0 ? "image://quillmot-symbols/" + field.symbol + "?weight=semibold&color="
                                          + encodeURIComponent(String(Theme.muted)) : ""
    }

    popup: Basic.Popup {
        y: field.height
        width: field.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        topMargin: Theme.spacingSmall
        bottomMargin: Theme.spacingSmall
        padding: Theme.borderWidth

        contentItem: MenuFieldList {
            field: field
            dividerAfter: field.dividerAfter
            model: field.popup.visible ? field.delegateModel : null
        }
        background: Rectangle {
            color: Theme.textBackground
            border.color: Theme.line
            border.width: Theme.borderWidth
        }
    }

    delegate: Basic.ItemDelegate {
        id: item

        required property int index
        readonly property MenuFieldList list: item.ListView.view as MenuFieldList
        readonly property bool chosen: item.list !== null && item.list.field.currentIndex === item.index

        width: item.list ? item.list.width : implicitWidth
        text: item.list ? item.list.field.textAt(item.index) : ""
        font.pixelSize: Theme.fontLabel
        font.weight: item.chosen ? Font.DemiBold : Font.Normal
        highlighted: item.ListView.isCurrentItem
        Accessible.name: item.text
        // The field picks the row on its click; a screen reader's press gives it the same.
        Accessible.onPressAction: item.clicked()

        // The rows fill the menu, so they carry the theme's colours over the style's own.
        contentItem: Text {
            text: item.text
            color: Theme.text
            font: item.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        background: Rectangle {
            color: item.highlighted ? Theme.alpha(Theme.selection, 0.22) : Theme.clear
        }

        Rectangle {
            visible: item.list !== null && item.index === item.list.dividerAfter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.borderWidth
            color: Theme.separator
        }
    }

    indicator: Text {
        x: field.width - width - Theme.spacingCard
        y: (field.height - height) / 2
        text: "⌄"
        color: Theme.soft
        font.pixelSize: Theme.fontLabel
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.textBackground
        border.color: Theme.line
        border.width: Theme.borderWidth

        FocusRing {
            shown: field.activeFocus && field.focusReason !== Qt.MouseFocusReason && !field.popup.visible
            cornerRadius: parent.radius
        }
    }
}
