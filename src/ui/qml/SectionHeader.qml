// The title over a group of settings or fields, a heading to a screen reader.
import QtQuick
import Quillmot.Ui

Text {
    Accessible.role: Accessible.Heading
    Accessible.name: text
    leftPadding: Theme.spacingTight
    color: Theme.muted
    font.pixelSize: Theme.fontLabel
    font.weight: Font.DemiBold
    textFormat: Text.PlainText
}
