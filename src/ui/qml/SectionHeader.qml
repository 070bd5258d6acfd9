// The title over a group of settings or fields.
import QtQuick
import Quillmot.Ui

Text {
    leftPadding: Theme.spacingTight
    color: Theme.muted
    font.pixelSize: Theme.fontLabel
    font.weight: Font.DemiBold
    textFormat: Text.PlainText
}
