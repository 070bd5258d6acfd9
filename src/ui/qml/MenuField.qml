// A field that opens a menu of choices (a microphone, a sound, a model). It shows the choice at
// `currentIndex` and reports the user's pick through `activated`, so the owner's value decides.
// A symbol may stand before the title, and a line may part the menu after one of its rows.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.ComboBox {
    id: field

    // A symbol name drawn before the title; none when empty.
    property string symbol
    // The row after which the open menu draws a dividing line; -1 for none.
    property int dividerAfter: -1

    implicitWidth: 240
    implicitHeight: Theme.fieldHeight
    font.pixelSize: Theme.fontLabel
    opacity: enabled ? 1 : 0.45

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
        sourceSize: Qt.size(Theme.iconTiny, Theme.iconTiny)
        source: field.symbol.length > 0 ? "image://quillmot-symbols/" + field.symbol + "?weight=semibold&color="
                                          + encodeURIComponent(String(Theme.muted)) : ""
    }

    delegate: Basic.ItemDelegate {
        id: item

        required property int index

        width: ListView.view ? ListView.view.width : implicitWidth
        text: field.textAt(item.index)
        font.pixelSize: Theme.fontLabel
        font.weight: field.currentIndex === item.index ? Font.DemiBold : Font.Normal
        highlighted: field.highlightedIndex === item.index
        hoverEnabled: field.hoverEnabled

        Rectangle {
            visible: item.index === field.dividerAfter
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
        border.color: field.visualFocus ? Theme.selection : Theme.line
        border.width: 1
    }
}
