// A field that opens a menu of choices (a microphone, a sound, a model). It shows the choice at
// `currentIndex` and reports the user's pick through `activated`, so the owner's value decides.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.ComboBox {
    id: field

    implicitWidth: 240
    implicitHeight: Theme.fieldHeight
    font.pixelSize: Theme.fontLabel
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        leftPadding: Theme.spacingCard
        rightPadding: field.indicator.width + Theme.spacingSmall
        text: field.displayText
        color: Theme.text
        font: field.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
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
