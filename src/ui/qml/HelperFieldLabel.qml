// The title of a section or a field of the helper forms ("NAME", "STYLE", "OUTPUT" …).
import QtQuick
import Quillmot.Ui

ReadableText {
    color: Theme.muted
    font.pixelSize: Theme.fontCaption
    font.weight: Font.Bold
}
