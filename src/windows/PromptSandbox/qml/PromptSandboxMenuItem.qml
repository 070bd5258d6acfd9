// A row of the recent-entries menu in the window's colours.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.MenuItem {
    id: item

    font.pixelSize: Theme.fontBody
    Accessible.name: item.text

    contentItem: Text {
        leftPadding: Theme.spacingSmall
        text: item.text
        color: Theme.promptSandboxText
        font: item.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: Theme.radiusKeyCap
        color: item.highlighted ? Theme.alpha(Theme.selection, 0.22) : Theme.clear
    }
}
